/*
 * Opens ZIP archives through minizip and serves entry details, name lookup and extraction behind
 * an opaque handle. OpenZipHandle turns a descriptor, path or memory block into a byte source, has
 * the reader index the central directory, and hands out a record that owns both. Calls that return
 * a code check the handle first and then pass the work to its reader; allocation failures become a
 * result code at this boundary. A reader has one minizip cursor, so a method that needs an entry
 * moves the cursor there itself.
 */
#include "engine/formats/zip/archive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include "engine/formats/zip/archive_entry.h"
#include "engine/formats/zip/archive_names.h"
#include "engine/formats/zip/archive_source.h"
#include "platform/encoding/convert.h"
#include "platform/win/file_io.h"
#include "platform/win/utf8.h"

namespace {

constexpr int kReaderKind = 1;
constexpr std::size_t kInflateBlock = 16384;

// Shared by all handles and threads, so a later success overwrites an earlier failure. Relaxed
// order is enough because no other data is published through it.
std::atomic<int> g_lastResult{kZipOk};

int Store(int code) {
  g_lastResult.store(code, std::memory_order_relaxed);
  return code;
}

// Reverses ZipFd: the pointer value is the descriptor number and is not dereferenced. Descriptor 0
// therefore arrives as a null pointer.
int FdOf(const void* value) { return static_cast<int>(reinterpret_cast<std::intptr_t>(value)); }

// A descriptor that fstat rejects counts as not regular.
bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A pipe whose reader has gone must fail the write with EPIPE instead of ending the
// process; the signal is blocked on this thread for the writes and any signal they
// raised is taken back before it is unblocked.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the guard belongs to someone else; remembering it keeps
    // the destructor from swallowing it.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec none{0, 0};
      // The zero timeout makes this a poll. Standard signals do not queue, so taking one is
      // enough, and only an interrupted wait is repeated.
      while (sigtimedwait(&pipeSet_, nullptr, &none) == -1 && errno == EINTR) {
      }
    }
    // Must come after the pending signal is taken: unblocking first would deliver it and, by
    // default, end the process.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipeSet_{};
  sigset_t previous_{};
  bool wasPending_ = false;
};

// Folds only A to Z, so "É" and "é" stay different even with ignoreCase. The size test also keeps
// b[i] in range.
bool AsciiEqual(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (ignoreCase) {
      if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
      if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    }
    if (x != y) return false;
  }
  return true;
}

}  // namespace

namespace zipdetail {

class ZipReader {
 public:
  // The destructor body runs before the members are destroyed, so source_ is still there for the
  // callbacks that unzClose may make.
  ~ZipReader() {
    if (unz_) unzClose(unz_);
  }

  // Opens the archive on the source and indexes its central directory once, so that
  // any entry can be reached without walking from the first.
  int Open(std::unique_ptr<ZipArchiveSource> source) {
    // Stored before minizip sees it, because the callbacks keep using this pointer for as long as
    // unz_ is open.
    source_ = std::move(source);
    zlib_filefunc64_def functions = source_->FileFunctions();
    unz_ = unzOpen2_64(source_.get(), &functions);
    // An empty archive leaves unz_ null. That works because Count() is then 0: entry indexes are
    // refused, and the summary loop has nothing to visit.
    if (!unz_) return IsEmptyArchive() ? kZipOk : kZipErrCorrupt;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(unz_, &global) != UNZ_OK) return kZipErrCorrupt;
    if (global.number_entry == 0) return kZipOk;
    int rc = unzGoToFirstFile(unz_);
    while (rc == UNZ_OK) {
      unz64_file_pos position{};
      unz_file_info64 info{};
      if (unzGetFilePos64(unz_, &position) != UNZ_OK) return kZipErrCorrupt;
      std::string rawName;
      if (ReadCurrentInfo(info, rawName) != kZipOk) return kZipErrCorrupt;
      positions_.push_back(position);
      // Decoded once here; Find and ReadEntry both use this text, so a name reported for an entry
      // can be found again.
      names_.push_back(zipnames::DecodeEntryName(rawName, info.flag & zipnames::kUtf8NameFlag));
      // Keeps each index, and the count that Summary reports, within an int.
      if (positions_.size() > static_cast<std::size_t>(INT32_MAX - 1)) return kZipErrCorrupt;
      rc = unzGoToNextFile(unz_);
    }
    // Only minizip's end-of-list code is a normal finish. A walk that breaks off earlier fails the
    // whole open, even if some entries were indexed.
    return rc == UNZ_END_OF_LIST_OF_FILE ? kZipOk : kZipErrCorrupt;
  }

  int Count() const { return static_cast<int>(positions_.size()); }

  // Scans in directory order, so among duplicate names the first one wins.
  int Find(std::wstring_view name, bool ignoreCase) const {
    for (int i = 0; i < Count(); ++i)
      if (AsciiEqual(names_[i], name, ignoreCase)) return i;
    return -1;
  }

  // Index -1 asks for the archive summary. For other indexes the last entry read is kept, so
  // asking for an entry's details and then extracting it reads its headers once.
  int GetItem(int index, ZipEntry& entry) {
    if (index < -1 || index >= Count()) return kZipErrArgs;
    if (index == -1) return Summary(entry);
    // An empty cache has index -1, which cannot match here because -1 was handled above.
    if (index == cachedIndex_) {
      entry = cached_;
      return kZipOk;
    }
    int rc = ReadEntry(index, entry);
    if (rc == kZipOk) {
      // Updated only after success, so a failed read leaves the earlier entry and its index
      // matching.
      cached_ = entry;
      cachedIndex_ = index;
    }
    return rc;
  }

  // Writes one entry to fd, which stays open and belongs to the caller. A folder succeeds without
  // writing anything.
  int Unzip(int index, int fd) {
    if (index < 0 || index >= Count() || fd < 0) return kZipErrArgs;
    ZipEntry entry;
    int rc = GetItem(index, entry);
    if (rc != kZipOk) return rc;
    if (entry.attributes & kZipAttrDirectory) return kZipOk;
    // Needed even right after GetItem: a cached answer does not move the cursor.
    if (unzGoToFilePos64(unz_, &positions_[index]) != UNZ_OK) return kZipErrCorrupt;
    rc = unzOpenCurrentFile(unz_);
    if (rc != UNZ_OK) return rc == UNZ_ERRNO ? kZipErrRead : kZipErrCorrupt;
    const bool regularFile = IsRegularFile(fd);
    {
      // Only a pipe or socket can raise the signal; an unpacked book writes thousands of
      // files, each of which would otherwise pay for the guard's system calls.
      std::optional<SigpipeGuard> guard;
      if (!regularFile) guard.emplace();
      rc = CopyCurrentTo(fd, entry.uncompressedSize);
    }
    // Closes after a failed copy too, to release the decompressor. minizip reports a checksum
    // mismatch from this call, not from the reads.
    const int closed = unzCloseCurrentFile(unz_);
    // Data that does not match its checksum is damaged, however much of it came out.
    if (rc == kZipOk && closed == UNZ_CRCERROR) rc = kZipErrCorrupt;
    // Times are set after the last write, which would otherwise change the modification time
    // again. The result is ignored, so a file system that refuses them does not fail the
    // extraction.
    if (rc == kZipOk && regularFile) {
      // futimens expects the access time first, then the modification time.
      const timespec times[2] = {{static_cast<time_t>(entry.accessTime), 0},
                                 {static_cast<time_t>(entry.modifyTime), 0}};
      ::futimens(fd, times);
    }
    return rc;
  }

 private:
  // minizip never finds an end record at the very start of the source, which is where
  // an archive without entries has it.
  bool IsEmptyArchive() {
    // The end record is 22 bytes when no archive comment follows it; a shorter source cannot be an
    // empty archive.
    unsigned char record[22];
    if (!source_->Seek(0, ZLIB_FILEFUNC_SEEK_SET) || source_->Read(record, sizeof record) != sizeof record)
      return false;
    static constexpr unsigned char kEndSignature[] = {'P', 'K', 5, 6};
    if (!std::equal(std::begin(kEndSignature), std::end(kEndSignature), record)) return false;
    // Bytes 8 to 19 hold the two entry counts and the directory's size and offset, all zero
    // without entries. The disk numbers before them and the comment length after them are not
    // checked.
    return std::all_of(record + 8, record + 20, [](unsigned char b) { return b == 0; });
  }

  // Asks twice: first for the name's length, then for its bytes into a buffer of exactly that
  // size. An empty name needs no second call.
  int ReadCurrentInfo(unz_file_info64& info, std::string& rawName) {
    if (unzGetCurrentFileInfo64(unz_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kZipErrCorrupt;
    rawName.assign(info.size_filename, '\0');
    if (info.size_filename > 0 &&
        unzGetCurrentFileInfo64(unz_, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      return kZipErrCorrupt;
    return kZipOk;
  }

  // Visits every entry on each call, as the sums are not cached. Two entries of 100 and 250
  // uncompressed bytes give index 2 and uncompressedSize 350.
  int Summary(ZipEntry& entry) {
    // Built locally, so a failure halfway leaves the caller's entry untouched.
    ZipEntry summary;
    summary.index = Count();
    for (int i = 0; i < Count(); ++i) {
      if (unzGoToFilePos64(unz_, &positions_[i]) != UNZ_OK) return kZipErrCorrupt;
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(unz_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kZipErrCorrupt;
      summary.compressedSize += info.compressed_size;
      summary.uncompressedSize += info.uncompressed_size;
    }
    entry = summary;
    return kZipOk;
  }

  int ReadEntry(int index, ZipEntry& entry) {
    if (unzGoToFilePos64(unz_, &positions_[index]) != UNZ_OK) return kZipErrCorrupt;
    unz_file_info64 info{};
    std::string rawName;
    if (ReadCurrentInfo(info, rawName) != kZipOk) return kZipErrCorrupt;
    std::vector<unsigned char> extra;
    // Works on the entry under the cursor, so it has to follow the move above. A failure here
    // fails the whole entry.
    if (int rc = ReadLocalExtra(extra); rc != kZipOk) return rc;

    ZipEntry result;
    result.index = index;
    result.name = names_[index];
    // Takes the decoded name because a trailing slash also marks a folder.
    result.attributes = zipentry::Attributes(static_cast<std::uint32_t>(info.external_fa), result.name);
    const tm_unz& d = info.tmu_date;
    result.modifyTime =
        zipentry::DosTimeToUnix(static_cast<int>(d.tm_year), static_cast<int>(d.tm_mon), static_cast<int>(d.tm_mday),
                                static_cast<int>(d.tm_hour), static_cast<int>(d.tm_min), static_cast<int>(d.tm_sec));
    // The DOS field holds a single time, which stands in for all three. The extended timestamp
    // must be applied afterwards, so that it replaces just the times it carries.
    result.accessTime = result.creationTime = result.modifyTime;
    zipentry::ApplyExtendedTimestamp(extra.data(), extra.size(), result);
    result.compressedSize = info.compressed_size;
    result.uncompressedSize = info.uncompressed_size;
    entry = std::move(result);
    return kZipOk;
  }

  // The local header may carry more than the central directory (all three times of an
  // extended timestamp); reading it raw needs no decompressor for the entry's method.
  int ReadLocalExtra(std::vector<unsigned char>& extra) {
    int method = 0, level = 0;
    int rc = unzOpenCurrentFile2(unz_, &method, &level, 1);
    if (rc != UNZ_OK) return rc == UNZ_ERRNO ? kZipErrRead : kZipErrCorrupt;
    int result = kZipOk;
    // With a null buffer minizip returns the size of the field instead of copying it.
    const int size = unzGetLocalExtrafield(unz_, nullptr, 0);
    if (size < 0) {
      result = kZipErrRead;
    } else if (size > 0) {
      extra.resize(static_cast<std::size_t>(size));
      if (unzGetLocalExtrafield(unz_, extra.data(), static_cast<unsigned>(size)) != size) {
        result = kZipErrRead;
        extra.clear();
      }
    }
    // The status is dropped because no entry data was read, so there is no checksum to judge.
    unzCloseCurrentFile(unz_);
    return result;
  }

  // Copies block by block until minizip reports the end. An entry of 40000 bytes goes out as
  // 16384, 16384 and 7232, and the fourth read returns 0.
  int CopyCurrentTo(int fd, std::uint64_t declaredSize) {
    std::vector<char> block(kInflateBlock);
    std::uint64_t total = 0;
    for (;;) {
      const int got = unzReadCurrentFile(unz_, block.data(), static_cast<unsigned>(block.size()));
      if (got < 0) return kZipErrWrite;
      if (got == 0) return kZipOk;
      total += static_cast<std::uint64_t>(got);
      // Never more than the entry declares, whatever its compressed stream holds.
      if (total > declaredSize) return kZipErrWrite;
      // Reached only after the size check, so a block that crosses the declared size is not
      // written even in part.
      if (!win::WriteAll(fd, block.data(), static_cast<std::size_t>(got))) return kZipErrWrite;
    }
  }

  std::unique_ptr<ZipArchiveSource> source_;
  // Null before Open and for an archive without entries.
  unzFile unz_ = nullptr;
  // Parallel to names_: the same index describes the same entry in both, in central directory
  // order.
  std::vector<unz64_file_pos> positions_;
  std::vector<std::wstring> names_;
  // Meaningful only while cachedIndex_ is not -1.
  ZipEntry cached_;
  int cachedIndex_ = -1;
};

}  // namespace zipdetail

// What a ZipHandle points to. The kind tag is compared before the reader is used.
struct ZipHandleRecord {
  int kind = kReaderKind;
  std::unique_ptr<zipdetail::ZipReader> reader;
};

namespace {

// Which check a handle fails, or kZipOk for a usable reader handle.
int CheckHandle(ZipHandle handle) {
  if (!handle) return kZipErrArgs;
  if (handle->kind != kReaderKind || !handle->reader) return kZipErrNotReader;
  return kZipOk;
}

using SourcePtr = std::unique_ptr<zipdetail::ZipArchiveSource>;

// Takes over an open descriptor, refusing what is not a regular file: minizip seeks.
SourcePtr AdoptDescriptor(int fd, int failure, bool fromCurrentOffset, int& code) {
  // A negative fd means the caller's open or duplication failed; failure says which of the two it
  // was.
  if (fd < 0) {
    code = failure;
    return nullptr;
  }
  if (!IsRegularFile(fd)) {
    ::close(fd);
    code = kZipErrNoSeek;
    return nullptr;
  }
  // With the descriptor at offset 512, byte 512 of the file becomes byte 0 of the archive. A
  // failed lseek gives -1 and falls back to 0.
  const off_t start = fromCurrentOffset ? ::lseek(fd, 0, SEEK_CUR) : 0;
  return zipdetail::ZipArchiveSource::FromDescriptor(fd, start > 0 ? static_cast<std::uint64_t>(start) : 0);
}

SourcePtr OpenSource(const void* source, std::size_t length, unsigned kind, int& code) {
  code = kZipOk;
  switch (kind) {
    case kZipFromDescriptor:
      // The source closes its own duplicate, so the caller's descriptor stays open. Null is not
      // refused here, since it stands for descriptor 0.
      return AdoptDescriptor(::fcntl(FdOf(source), F_DUPFD_CLOEXEC, 0), kZipErrDuplicate, true, code);
    case kZipFromFileName: {
      // Leaves the switch for the argument error at the end.
      if (!source) break;
      const std::string path = win::Utf8FromWide(static_cast<const wchar_t*>(source));
      // Non-blocking, so that a FIFO given as the archive cannot hang the open.
      return AdoptDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), kZipErrOpen, false, code);
    }
    case kZipFromMemory:
      if (!source) break;
      return zipdetail::ZipArchiveSource::FromMemory(source, length);
    default: break;
  }
  code = kZipErrArgs;
  return nullptr;
}

}  // namespace

ZipHandle OpenZipHandle(const void* source, std::size_t length, unsigned kind) {
  try {
    int code = kZipOk;
    auto archiveSource = OpenSource(source, length, kind, code);
    if (!archiveSource) {
      Store(code);
      return nullptr;
    }
    auto reader = std::make_unique<zipdetail::ZipReader>();
    if (int rc = reader->Open(std::move(archiveSource)); rc != kZipOk) {
      Store(rc);
      return nullptr;
    }
    auto record = std::make_unique<ZipHandleRecord>();
    record->reader = std::move(reader);
    Store(kZipOk);
    // Ownership passes to the caller, who returns it through CloseZipHandle. Until here the smart
    // pointers free everything on a failure or exception.
    return record.release();
  } catch (const std::bad_alloc&) {
    Store(kZipErrAlloc);
    return nullptr;
  }
}

int GetZipItem(ZipHandle handle, int index, ZipEntry* entry) {
  if (int rc = CheckHandle(handle); rc != kZipOk) return Store(rc);
  if (!entry) return Store(kZipErrArgs);
  try {
    return Store(handle->reader->GetItem(index, *entry));
  } catch (const std::bad_alloc&) {
    return Store(kZipErrAlloc);
  }
}

int FindZipEntry(ZipHandle handle, const wchar_t* name, bool ignoreCase, int* index, ZipEntry* entry) {
  // Set before any check, so each early failure leaves -1 behind.
  if (index) *index = -1;
  if (int rc = CheckHandle(handle); rc != kZipOk) return Store(rc);
  if (!name || !index) return Store(kZipErrArgs);
  const int found = handle->reader->Find(name, ignoreCase);
  if (found < 0) return Store(kZipErrNotFound);
  *index = found;
  // The entry is optional: without it only the index is looked up.
  if (!entry) return Store(kZipOk);
  try {
    // If reading the details fails, *index still holds the match.
    return Store(handle->reader->GetItem(found, *entry));
  } catch (const std::bad_alloc&) {
    return Store(kZipErrAlloc);
  }
}

int UnzipItem(ZipHandle handle, int index, const void* destination, std::size_t, unsigned kind) {
  if (int rc = CheckHandle(handle); rc != kZipOk) return Store(rc);
  if (kind != kZipFromDescriptor) return Store(kZipErrArgs);
  try {
    return Store(handle->reader->Unzip(index, FdOf(destination)));
  } catch (const std::bad_alloc&) {
    return Store(kZipErrAlloc);
  }
}

int CloseZipHandle(ZipHandle handle) {
  if (int rc = CheckHandle(handle); rc != kZipOk) return Store(rc);
  // Destroys the record and with it the reader, minizip's handle and the source. The handle must
  // not be used again.
  std::unique_ptr<ZipHandleRecord> owned(handle);
  return Store(kZipOk);
}

bool IsZipHandle(ZipHandle handle) { return !handle || handle->kind == kReaderKind; }

// Reading does not reset the code; it stays until the next call on any thread stores one.
int GetLastZipResult() { return g_lastResult.load(std::memory_order_relaxed); }
