#include "engine/formats/zip/zep_zip_job.h"

#include <filesystem>
#include <memory>
#include <system_error>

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

}  // namespace

int CZEPZIPJob::Run(const std::wstring& archivePath, const std::wstring& targetFolder, bool keepSubFolders) {
  targetFolder_ = targetFolder;
  if (targetFolder_.empty() || targetFolder_.back() != L'/') targetFolder_ += L'/';
  archivePath_ = archivePath;
  keepSubFolders_ = keepSubFolders ? 1 : 0;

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

int CZEPZIPJob::CheckEntries(const std::vector<ZipEntry>& entries) const {
  std::uint64_t declared = 0;
  for (const ZipEntry& entry : entries) {
    if (!zipnames::IsSafeEntryName(entry.name) || (entry.attributes & kZipAttrSymlink)) return kZipErrCorrupt;
    if (entry.uncompressedSize > extractionLimit_ - declared) return kZipErrCorrupt;
    declared += entry.uncompressedSize;
  }
  return kZipOk;
}

int CZEPZIPJob::ExtractEntries(ZipHandle zip, const std::vector<ZipEntry>& entries) {
  madeFolder_.clear();
  for (const ZipEntry& entry : entries)
    if (const int result = ExtractEntry(zip, entry); result != kZipOk) return result;
  return kZipOk;
}

int CZEPZIPJob::ExtractEntry(ZipHandle zip, const ZipEntry& entry) {
  const std::wstring targetPath = targetFolder_ + entry.name;
  const std::size_t slash = targetPath.rfind(L'/');
  // Archivers list a folder's entries together: one check per folder, not per entry.
  std::wstring folder = targetPath.substr(0, slash);
  if (folder != madeFolder_) {
    std::error_code ignored;
    std::filesystem::create_directories(Narrow(folder), ignored);
    madeFolder_ = std::move(folder);
  }
  if (slash + 1 == targetPath.size()) return kZipOk;

  // Never through a link that is already there: the entry lands at its own name.
  const int file = ::open(Narrow(targetPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (file < 0) return kJobFailed;
  const int result = UnzipItem(zip, entry.index, ZipFd(file), 0, kZipFromDescriptor);
  ::close(file);
  return result;
}
