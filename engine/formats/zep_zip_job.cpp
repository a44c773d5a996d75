/*
 * Extracts a ZIP archive with two worker threads joined by a pipe. Run starts the outer thread for
 * UnzipAll, which selects and checks the entries, then starts the inner thread for CopyPipeToFile.
 * For each entry the outer thread sets currentItem_ and a new pipe, signals itemEvent_,
 * decompresses into the pipe and waits for doneEvent_. These shared members have no lock: the two
 * events decide whose turn it is, so the order of assignments and signals must be kept.
 */
#include "engine/formats/zep_zip_job.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/formats/zep_zip_job_thread.h"
#include "engine/formats/zip_archive_names.h"
#include "engine/formats/zip_archive_source.h"
#include "foundation/app_messages.h"
#include "foundation/wait_with_message_pump.h"
#include "platform/encoding/convert.h"
#include "platform/win/utf8.h"

namespace {

constexpr std::size_t kPipeBlock = 4096;
constexpr int kJobFailed = 1;

std::string Narrow(const std::wstring& path) { return win::Utf8FromWide(path); }

// Starts a worker thread and hands it its task; null when the thread could not start.
std::unique_ptr<CZEPZIPThread> StartWorker(CZEPZIPJob* job, win::UINT task) {
  auto thread = std::make_unique<CZEPZIPThread>(job);
  if (!thread->StartEvent() || !thread->DoneEvent() || !thread->Start()) return nullptr;
  // The task is posted only after the thread reports its start, and repeated every 100 ms until it
  // is accepted. It must not get lost, because the callers go on to wait for the thread's done
  // event.
  win::WaitForSingleObject(thread->StartEvent(), win::INFINITE);
  while (!thread->PostThreadMessage(task, 0, 0)) win::Sleep(100);
  return thread;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Marked as closed, because the system reuses descriptor numbers and a second close could hit an
  // unrelated file.
  fd = -1;
}

class ScopedEvent {
 public:
  // A manual-reset event, unset at first: whoever waits for it must reset it before the next
  // round.
  ScopedEvent() : handle_(win::CreateEventW(win::TRUE, win::FALSE, nullptr)) {}
  ~ScopedEvent() {
    if (handle_) win::CloseHandle(handle_);
  }
  ScopedEvent(const ScopedEvent&) = delete;
  ScopedEvent& operator=(const ScopedEvent&) = delete;
  win::HANDLE get() const { return handle_; }

 private:
  win::HANDLE handle_;
};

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

CZEPZIPJob::CZEPZIPJob() = default;

CZEPZIPJob::~CZEPZIPJob() {
  CloseFd(pipeRead_);
  CloseFd(pipeWrite_);
}

int CZEPZIPJob::Run(const std::wstring& archivePath, const std::wstring& targetFolder, bool keepSubFolders) {
  targetFolder_ = targetFolder;
  // Entry names are appended directly, and ExtractEntry relies on finding at least this slash in
  // the full path.
  if (targetFolder_.empty() || targetFolder_.back() != L'/') targetFolder_ += L'/';
  archivePath_ = archivePath;
  keepSubFolders_ = keepSubFolders ? 1 : 0;

  std::unique_ptr<CZEPZIPThread> thread = StartWorker(this, ZEP_ZIP_THREADEXTRACT);
  if (!thread) return kJobFailed;
  WaitWithMessagePump(thread->DoneEvent());
  // The quit message ends the worker's message loop. Waiting for the handle afterwards makes sure
  // that the thread is gone before its object and this job's members are touched again.
  thread->PostThreadMessage(win::WM_QUIT, 0, 0);
  WaitWithMessagePump(thread->GetThreadHandle());
  return thread->Result();
}

int CZEPZIPJob::UnzipAll() {
  ScopedZip zip(OpenZipHandle(archivePath_.c_str(), 0, kZipFromFileName));
  if (!zip.get()) return kJobFailed;
  ZipEntry summary;
  // Index -1 asks for the archive's summary, whose index field holds the number of entries.
  int result = GetZipItem(zip.get(), -1, &summary);
  if (result != kZipOk) return result;

  std::vector<ZipEntry> kept;
  for (int index = 0; index < summary.index; ++index) {
    ZipEntry entry;
    if (GetZipItem(zip.get(), index, &entry) != kZipOk) continue;
    // Without subfolders, entries with a "/" in their name are dropped, not moved to the top
    // folder.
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
    // Compared by subtraction, so the sum cannot overflow; declared never exceeds the limit here.
    // With a limit of 100 and 70 declared, an entry of 30 passes and one of 31 is refused.
    if (entry.uncompressedSize > extractionLimit_ - declared) return kZipErrCorrupt;
    declared += entry.uncompressedSize;
  }
  return kZipOk;
}

int CZEPZIPJob::ExtractEntries(ZipHandle zip, const std::vector<ZipEntry>& entries) {
  ScopedEvent itemEvent, doneEvent;
  if (!itemEvent.get() || !doneEvent.get()) return kJobFailed;
  // Both handles must be in place before the reader starts, since it waits on itemEvent_ at once.
  itemEvent_ = itemEvent.get();
  doneEvent_ = doneEvent.get();

  int result = kZipOk;
  std::unique_ptr<CZEPZIPThread> reader = StartWorker(this, ZEP_ZIP_THREADREAD);
  if (!reader) result = kJobFailed;
  for (std::size_t i = 0; result == kZipOk && i < entries.size(); ++i) result = ExtractEntry(zip, entries[i]);

  if (reader) {
    // A signal without an item tells the reader to leave its loop. It must have ended before this
    // function returns, because the events are closed then.
    currentItem_ = nullptr;
    win::SetEvent(itemEvent_);
    win::WaitForSingleObject(reader->DoneEvent(), win::INFINITE);
    reader->PostThreadMessage(win::WM_QUIT, 0, 0);
    win::WaitForSingleObject(reader->GetThreadHandle(), win::INFINITE);
    // A small entry can fit whole into the pipe's buffer, so decompression may succeed although
    // the file could not be written. The reader's own result reveals that.
    if (result == kZipOk) result = reader->Result();
  }
  itemEvent_ = doneEvent_ = nullptr;
  return result;
}

int CZEPZIPJob::ExtractEntry(ZipHandle zip, const ZipEntry& entry) {
  const std::wstring targetPath = targetFolder_ + entry.name;
  const std::size_t slash = targetPath.rfind(L'/');
  std::error_code ignored;
  // An error is ignored here because opening the file in CopyItem then fails and reports it.
  std::filesystem::create_directories(Narrow(targetPath.substr(0, slash)), ignored);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return kJobFailed;
  pipeRead_ = ends[0];
  pipeWrite_ = ends[1];

  CZEPZIPData item;
  item.archivePath = archivePath_;
  // For the target "/out/" and the entry "a/b/c.txt", the folder is "a/b/" and the file name
  // "c.txt". An entry "a/b/" leaves the file name empty, which marks a folder.
  item.fileName = targetPath.substr(slash + 1);
  const std::size_t entrySlash = entry.name.rfind(L'/');
  if (entrySlash != std::wstring::npos) item.entryFolder = entry.name.substr(0, entrySlash + 1);

  currentItem_ = &item;
  win::SetEvent(itemEvent_);
  const int result = UnzipItem(zip, entry.index, ZipFd(pipeWrite_), 0, kZipFromDescriptor);
  // Closing the write end is what tells the reader the entry is complete.
  CloseFd(pipeWrite_);
  // The item lives on this stack frame, so the reader must be finished with it before the function
  // returns. The write end has to be closed first, or both threads would wait for each other.
  win::WaitForSingleObject(doneEvent_, win::INFINITE);
  win::ResetEvent(doneEvent_);
  currentItem_ = nullptr;
  return result;
}

int CZEPZIPJob::CopyPipeToFile() {
  int result = kZipOk;
  for (;;) {
    win::WaitForSingleObject(itemEvent_, win::INFINITE);
    win::ResetEvent(itemEvent_);
    if (!currentItem_) break;
    if (result == kZipOk) result = CopyItem(*currentItem_);
    // After a failure every further entry is only acknowledged: closing the read end
    // makes the writer's next write fail, which ends the run.
    CloseFd(pipeRead_);
    // Signalled only after the read end is closed: from here on the outer thread may store the
    // next pipe in pipeRead_.
    win::SetEvent(doneEvent_);
  }
  return result;
}

int CZEPZIPJob::CopyItem(const CZEPZIPData& item) {
  const std::string path = Narrow(targetFolder_ + item.entryFolder + item.fileName);
  if (item.fileName.empty()) {
    ::mkdir(path.c_str(), 0777);
    return kZipOk;
  }
  // Never through a link that is already there: the entry lands at its own name.
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (file < 0) return kJobFailed;
  int result = kZipOk;
  char block[kPipeBlock];
  for (;;) {
    const ssize_t got = ::read(pipeRead_, block, sizeof block);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!zipdetail::WriteFully(file, block, static_cast<std::size_t>(got))) {
      result = kJobFailed;
      break;
    }
  }
  ::close(file);
  return result;
}
