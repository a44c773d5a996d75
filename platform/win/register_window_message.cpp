// Registered message names shared by every process of the user: one names file in the
// user's runtime folder, read and extended under an exclusive flock.
#include "platform/win/runtime_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace win {

using namespace detail;

namespace {

constexpr UINT kFirstNumber = 0xC000;
constexpr UINT kLastNumber = 0xFFFF;

std::string FoldCase(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// One line per name; the name is escaped so that any text fits on one line.
std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out += line[i + 1] == 'n' ? '\n' : line[i + 1];
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

struct NameCache {
  std::mutex mutex;
  std::map<std::string, UINT> numbers;
  std::set<UINT> used;
  // Numbers made up without the shared file come from the top of the range, away from
  // those the file hands out from the bottom; either kind is checked against `used`.
  UINT nextLocal = kLastNumber;
};

NameCache& Cache() {
  static NameCache* cache = new NameCache;
  return *cache;
}

class LockedFile {
 public:
  explicit LockedFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string ReadAll(int fd) {
  std::string data;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// The number for the name in the shared file, appending it when it is new; 0 on failure.
UINT LookUpShared(const std::string& folder, const std::string& name) {
  LockedFile file(folder + "/message-names");
  if (file.fd() < 0) return 0;
  std::string data = ReadAll(file.fd());
  std::string folded = FoldCase(name);
  UINT count = 0;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t end = data.find('\n', pos);
    // A torn last line (a writer that died) is ignored and overwritten below.
    if (end == std::string::npos) break;
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    UINT number = kFirstNumber + count++;
    if (FoldCase(Unescape(line)) == folded) return number;
  }
  UINT number = kFirstNumber + count;
  if (number > kLastNumber) return 0;
  std::string line = Escape(name) + "\n";
  if (::ftruncate(file.fd(), static_cast<off_t>(pos)) != 0) return 0;
  if (::pwrite(file.fd(), line.data(), line.size(), static_cast<off_t>(pos)) != static_cast<ssize_t>(line.size()))
    return 0;
  return number;
}

}  // namespace

UINT RegisterWindowMessageW(const wchar_t* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterWindowMessageA(Utf8FromWide(name).c_str());
}

UINT RegisterWindowMessageA(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text = name;
  std::string key = FoldCase(text);
  NameCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.numbers.find(key);
  if (it != cache.numbers.end()) return it->second;
  UINT number = 0;
  if (auto folder = RuntimeFolder()) number = LookUpShared(*folder, text);
  if (number == 0 || cache.used.count(number) != 0) {
    // Without a usable runtime folder the numbers still agree within this process. A
    // shared number that this process already gave to another name (while the folder
    // could not be used) is not handed out twice either.
    while (cache.nextLocal >= kFirstNumber && cache.used.count(cache.nextLocal) != 0) --cache.nextLocal;
    if (cache.nextLocal < kFirstNumber) return 0;
    number = cache.nextLocal--;
  }
  cache.numbers.emplace(key, number);
  cache.used.insert(number);
  return number;
}

namespace detail {

namespace {

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> PrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateFolder(path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return PrivateFolder(std::string(runtime) + "/tomeglider");
  return PrivateFolder("/tmp/tomeglider-" + std::to_string(::getuid()));
}

}  // namespace detail

}  // namespace win
