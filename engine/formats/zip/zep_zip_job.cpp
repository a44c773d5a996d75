#include "engine/formats/zip/zep_zip_job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

#include "engine/formats/zip/archive_names.h"
#include "engine/formats/zip/zep_zip_job_thread.h"
#include "foundation/app_messages.h"
#include "foundation/wait_with_message_pump.h"
#include "platform/win/utf8.h"

namespace {

constexpr int kJobFailed = 1;

std::string Narrow(const std::wstring& path) { return win::Utf8FromWide(path); }

// Starts a worker thread and hands it its task; null when the thread could not start.
std::unique_ptr<CZEPZIPThread> StartWorker(CZEPZIPJob* job, win::UINT task) {
  auto thread = std::make_unique<CZEPZIPThread>(job);
  if (!thread->StartEvent() || !thread->DoneEvent() || !thread->Start()) return nullptr;
  win::WaitForSingleObject(thread->StartEvent(), win::INFINITE);
  while (!thread->PostThreadMessage(task, 0, 0)) win::Sleep(100);
  return thread;
}

class ScopedZip {
 public:
  explicit ScopedZip(ZipHandle handle) : handle_(handle) {}
  ~ScopedZip() {
    if (handle_) CloseZipHandle(handle_);
  }
  ScopedZip(const ScopedZip&) = delete;
  ScopedZip& operator=(const ScopedZip&) = delete;
  ZipHandle get() const { return handle_; }

 private:
  ZipHandle handle_;
};

// Where an entry lands, relative to the folder: empty and "." components left out.
std::wstring LandingPath(const std::wstring& name) {
  std::wstring path;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find(L'/', start);
    if (end == std::wstring::npos) end = name.size();
    const std::wstring_view part = std::wstring_view(name).substr(start, end - start);
    if (!part.empty() && part != L".") {
      if (!path.empty()) path += L'/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

// Whether the entries come out the same in any order: no two land on one file, and no
// file lands where another entry needs a folder. A broken or hostile archive that fails
// this is unpacked in its own order.
bool OrderFree(const std::vector<ZipEntry>& entries) {
  std::unordered_set<std::wstring> files;
  std::unordered_set<std::wstring> folders;
  for (const ZipEntry& entry : entries) {
    const std::wstring path = LandingPath(entry.name);
    for (std::size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1))
      folders.insert(path.substr(0, slash));
    if (!entry.name.empty() && entry.name.back() == L'/')
      folders.insert(path);
    else if (!files.insert(path).second)
      return false;
  }
  return std::none_of(files.begin(), files.end(), [&](const std::wstring& file) { return folders.count(file) > 0; });
}

// Whether the entries declare more than one entry or the whole run may write.
bool OverBounds(const std::vector<ZipEntry>& entries, std::uint64_t entryLimit, std::uint64_t extractionLimit) {
  std::uint64_t declared = 0;
  for (const ZipEntry& entry : entries) {
    if (entry.uncompressedSize > entryLimit || entry.uncompressedSize > extractionLimit - declared) return true;
    declared += entry.uncompressedSize;
  }
  return false;
}

}  // namespace

bool CZEPZIPJob::IsTooLargeToUnpack(const std::wstring& archivePath) {
  ScopedZip zip(OpenZipHandle(archivePath.c_str(), 0, kZipFromFileName));
  ZipEntry summary;
  if (!zip.get() || GetZipItem(zip.get(), -1, &summary) != kZipOk) return false;
  std::vector<ZipEntry> entries;
  for (int index = 0; index < summary.index; ++index)
    if (ZipEntry entry; GetZipItem(zip.get(), index, &entry) == kZipOk) entries.push_back(std::move(entry));
  return OverBounds(entries, kDefaultEntryLimit, kDefaultExtractionLimit);
}

int CZEPZIPJob::Run(const std::wstring& archivePath, const std::wstring& targetFolder, bool keepSubFolders) {
  targetFolder_ = targetFolder;
  if (targetFolder_.empty() || targetFolder_.back() != L'/') targetFolder_ += L'/';
  archivePath_ = archivePath;
  keepSubFolders_ = keepSubFolders ? 1 : 0;
  refusedForSize_ = false;

  std::unique_ptr<CZEPZIPThread> thread = StartWorker(this, ZEP_ZIP_THREADEXTRACT);
  if (!thread) return kJobFailed;
  WaitWithMessagePump(thread->DoneEvent());
  thread->PostThreadMessage(win::WM_QUIT, 0, 0);
  WaitWithMessagePump(thread->GetThreadHandle());
  return thread->Result();
}

int CZEPZIPJob::UnzipAll() {
  ScopedZip zip(OpenZipHandle(archivePath_.c_str(), 0, kZipFromFileName));
  if (!zip.get()) return kJobFailed;
  ZipEntry summary;
  int result = GetZipItem(zip.get(), -1, &summary);
  if (result != kZipOk) return result;

  std::vector<ZipEntry> kept;
  for (int index = 0; index < summary.index; ++index) {
    ZipEntry entry;
    if (GetZipItem(zip.get(), index, &entry) != kZipOk) continue;
    if (keepSubFolders_ == 1 || entry.name.find(L'/') == std::wstring::npos) kept.push_back(std::move(entry));
  }
  if (kept.empty()) return result;
  result = CheckEntries(kept);
  if (result != kZipOk) return result;
  return ExtractEntries(zip.get(), kept);
}

int CZEPZIPJob::CheckEntries(const std::vector<ZipEntry>& entries) {
  for (const ZipEntry& entry : entries)
    if (!zipnames::IsSafeEntryName(entry.name) || (entry.attributes & kZipAttrSymlink)) return kZipErrCorrupt;
  if (OverBounds(entries, entryLimit_, extractionLimit_)) {
    refusedForSize_ = true;
    return kZipErrCorrupt;
  }
  return kZipOk;
}

int CZEPZIPJob::ExtractEntries(ZipHandle zip, const std::vector<ZipEntry>& entries) {
  // Entries are taken in archive order by this thread and by a few helpers with
  // readers of their own: decompressing and writing thousands of small files is
  // otherwise the larger part of opening a big publication.
  const unsigned cores = std::thread::hardware_concurrency();
  std::size_t helpers =
      std::min<std::size_t>({cores > 1 ? cores - 1 : 0, kMostHelpers, entries.size() / kEntriesPerHelper});
  if (helpers > 0 && !OrderFree(entries)) helpers = 0;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> next{0};
  // The first entry that failed and its result; entries after it are taken no more.
  std::atomic<std::size_t> failedAt{kNone};
  std::mutex lock;
  int failure = kZipOk;
  // Which entries have a file this run created or truncated; each is set by the one
  // worker that took the entry.
  std::vector<unsigned char> written(entries.size(), 0);
  const auto work = [&](ZipHandle reader) {
    std::wstring madeFolder;
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= entries.size() || index > failedAt.load()) return;
      bool wrote = false;
      int result = kJobFailed;
      try {
        result = ExtractEntry(reader, entries[index], madeFolder, &wrote);
      } catch (const std::exception&) {
        // Out of memory for a path: the entry fails as a file that cannot be made.
      }
      written[index] = wrote ? 1 : 0;
      if (result == kZipOk) continue;
      std::lock_guard<std::mutex> hold(lock);
      if (index < failedAt.load()) {
        failedAt = index;
        failure = result;
      }
      return;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back([&] {
        // A helper whose reader cannot be opened leaves the entries to the others.
        ScopedZip own(OpenZipHandle(archivePath_.c_str(), 0, kZipFromFileName));
        if (own.get()) work(own.get());
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  work(zip);
  for (std::thread& thread : threads) thread.join();
  if (failedAt == kNone) return kZipOk;
  // The entries after the failure are not left behind, whichever worker got to them.
  for (std::size_t index = failedAt + 1; index < entries.size(); ++index)
    if (written[index]) ::unlink(Narrow(targetFolder_ + entries[index].name).c_str());
  return failure;
}

int CZEPZIPJob::ExtractEntry(ZipHandle zip, const ZipEntry& entry, std::wstring& madeFolder, bool* wrote) const {
  const std::wstring targetPath = targetFolder_ + entry.name;
  const std::size_t slash = targetPath.rfind(L'/');
  // Archivers list a folder's entries together: one check per folder, not per entry.
  std::wstring folder = targetPath.substr(0, slash);
  if (folder != madeFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(Narrow(folder), ignored);
    madeFolder = std::move(folder);
  }
  if (slash + 1 == targetPath.size()) return kZipOk;

  // Never through a link that is already there: the entry lands at its own name.
  const int file = ::open(Narrow(targetPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (file < 0) return kJobFailed;
  *wrote = true;
  const int result = UnzipItem(zip, entry.index, ZipFd(file), 0, kZipFromDescriptor);
  ::close(file);
  return result;
}
