/*
 * Lists, detects and converts code pages through the platform's encoding functions, and reads the
 * start of a file for detection. Until Create succeeds, listing and byte detection return 0 and
 * conversion returns -1. Both detection calls fill one shared result array, which
 * GetDetectedCodePage reads, so a new detection replaces the results of the last. The converters
 * stay open between calls and are reopened when either code page changes.
 */
#include "engine/synch/text_encoding_code_pages.h"

#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"
#include "platform/win/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    // A failed open leaves -1 here, which must not be closed.
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Defined here because the header only declares CodePageConverter, and unique_ptr needs the
// complete type to delete one.
CMLangCodePages::CMLangCodePages() = default;

CMLangCodePages::~CMLangCodePages() { Release(); }

int CMLangCodePages::Create() {
  // The converters are part of the program; they are ready once a code page can be opened.
  created_ = encoding::FindCodePage(encoding::kUtf8) != nullptr;
  return created_ ? 0 : -1;
}

int CMLangCodePages::EnumCodePages() {
  codePages_.clear();
  if (!created_) return 0;
  for (const encoding::CodePageInfo& info : encoding::AvailableCodePages())
    codePages_.push_back({info.codePage, info.description, info.webCharset});
  return static_cast<int>(codePages_.size());
}

int CMLangCodePages::DetectCodePage(const unsigned char* bytes, int length) {
  detectedCount_ = 0;
  if (!bytes || !created_) return 0;
  const size_t size = length < 1 ? std::strlen(reinterpret_cast<const char*>(bytes)) : size_t(length);
  // maxResults equals the size of detected_; the loop below relies on that cap, having no bound of
  // its own.
  const auto found = encoding::DetectCodePages(bytes, size, {.html = true, .maxResults = kMaxDetected});
  for (const encoding::Detection& d : found) {
    detected_[detectedCount_++] = {static_cast<uint32_t>(d.languageId), d.codePage, d.percent, d.confidence};
  }
  return detectedCount_;
}

int CMLangCodePages::GetDetectedCodePage(int index, DetectEncodingInfo* info) const {
  if (index < 0 || index >= detectedCount_ || !info) return -1;
  *info = detected_[index];
  return 0;
}

const MIMECPINFO* CMLangCodePages::FindCodePageInfo(uint32_t codePage) const {
  // The pointer handed out goes into codePages_, so EnumCodePages and Release make it invalid.
  for (const MIMECPINFO& info : codePages_)
    if (info.uiCodePage == codePage) return &info;
  return nullptr;
}

int CMLangCodePages::Convert(const unsigned char* source, uint32_t sourceLength, uint32_t sourceCodePage,
                             unsigned char* target, uint32_t* targetLength, uint32_t targetCodePage,
                             uint32_t /*flags*/) {
  if (!source || !target || !targetLength || !created_) return -1;
  // One converter decodes to Unicode and the other encodes from it, so the pair serves one
  // direction; converting back reopens both.
  if (!sourceToTarget_ || sourceCodePage_ != sourceCodePage || !targetFromUnicode_ ||
      targetCodePage_ != targetCodePage) {
    sourceToTarget_ = encoding::CodePageConverter::Open(sourceCodePage);
    targetFromUnicode_ = encoding::CodePageConverter::Open(targetCodePage);
    // Zeroed first, so that a failed open leaves no code page recorded for a pair that is not
    // there.
    sourceCodePage_ = targetCodePage_ = 0;
    if (!sourceToTarget_ || !targetFromUnicode_) return -1;
    sourceCodePage_ = sourceCodePage;
    targetCodePage_ = targetCodePage;
  }
  auto unicode = sourceToTarget_->ToUnicode(source, sourceLength);
  if (!unicode) return -1;
  auto bytes = targetFromUnicode_->FromUnicode(*unicode);
  if (!bytes || bytes->size() > *targetLength) return -1;
  std::memcpy(target, bytes->data(), bytes->size());
  *targetLength = static_cast<uint32_t>(bytes->size());
  return 0;
}

int CMLangCodePages::ReadFileStart(const std::wstring& path, std::vector<unsigned char>* buffer, uint32_t* size) {
  if (!buffer || !size) return 0;
  FileDescriptor file(::open(win::Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  uint64_t toRead = *size;
  // A request for 4096 bytes of a 1000-byte file becomes 1000, as does a request for 0.
  if (toRead == 0 || toRead > uint64_t(st.st_size)) toRead = uint64_t(st.st_size);
  if (toRead == 0) return -2;
  try {
    buffer->assign(toRead, 0);
  } catch (const std::bad_alloc&) {
    return -4;
  }
  size_t done = 0;
  while (done < toRead) {
    const ssize_t n = ::read(file.get(), buffer->data() + done, toRead - done);
    // A read interrupted by a signal is tried again. End of file or another error ends the loop,
    // and the bytes read so far are still returned as a success.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  buffer->resize(done);
  *size = static_cast<uint32_t>(done);
  return 0;
}

int CMLangCodePages::DetectFileCodePage(const std::wstring& path, uint32_t maxBytes) {
  // Cleared before the read, so that a failed read leaves no earlier results to be fetched.
  detectedCount_ = 0;
  std::vector<unsigned char> bytes;
  uint32_t size = maxBytes;
  if (int rc = ReadFileStart(path, &bytes, &size); rc < 0) return rc;

  uint32_t markCodePage = 0;
  size_t markLength = 0;
  if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    markCodePage = encoding::kUtf8;
    markLength = 3;
  } else if (size > 1 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    markCodePage = encoding::kUtf16Le;
    markLength = 2;
  } else if (size > 1 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    markCodePage = encoding::kUtf16Be;
    markLength = 2;
  }
  if (markLength) {
    // A mark is answered without the detector, and so even before Create.
    detected_[0] = {0xFFFFFFFFu, markCodePage, 100, 100};
    detectedCount_ = 1;
    return 1;
  }
  // Reading can yield nothing although the file had a size. Passing length 0 on would make
  // DetectCodePage search for a zero byte instead.
  if (bytes.empty()) return 0;
  return DetectCodePage(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX)));
}

void CMLangCodePages::Release() {
  sourceToTarget_.reset();
  targetFromUnicode_.reset();
  sourceCodePage_ = targetCodePage_ = 0;
  codePages_.clear();
  created_ = false;
}
