/*
 * Keeps one reader per user folder by a file lock, and passes a later start's book to the lock's
 * holder over a local stream socket. Listen needs a successful Take first, which sets both the
 * lock descriptor and the socket name. The later start sends a fixed header and the book, then
 * closes its sending side; the holder reads up to that end, checks the header and answers. Each
 * side shares one deadline among its waits.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

constexpr char kRequest[] = "tomeglider-open-1\n";
constexpr char kAnswer[] = "taken\n";
// Bounds the book alone: with the 18-byte header a request may reach 65554 bytes.
constexpr size_t kMaxRequest = 64 * 1024;
// How long the reader gives a start that connected to send its book.
constexpr int kServeMs = 2000;

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  // Never negative, because poll would take a negative timeout as waiting forever; under one
  // millisecond left counts as 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The socket's abstract name: the folder's identity, which every path to it shares.
std::string MeetingName(const std::string& userFolder) {
  struct stat info {};
  if (::stat(userFolder.c_str(), &info) != 0) return {};
  return "tomeglider-reader/" + std::to_string(::getuid()) + "/" + std::to_string(info.st_dev) + "/" +
         std::to_string(info.st_ino);
}

socklen_t FillAddress(const std::string& name, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // A leading zero byte puts the name in the abstract namespace.
  const size_t length = std::min(name.size(), sizeof address->sun_path - 1);
  std::memcpy(address->sun_path + 1, name.data(), length);
  // The length ends at the last name byte, since trailing zeros would count as part of an abstract
  // name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

bool Wait(int fd, short events, Clock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, MillisecondsLeft(until));
    if (n > 0) return true;
    // A signal only restarts the wait, with the time that remains; a timeout or another error ends
    // it.
    if (n == 0 || errno != EINTR) return false;
  }
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point until) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (!Wait(fd, POLLOUT, until)) return false;
    // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
    // program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Everything the peer sends until it closes its side, at most `limit` bytes.
bool ReceiveAll(int fd, std::string* bytes, size_t limit, Clock::time_point until) {
  char buffer[4096];
  for (;;) {
    if (!Wait(fd, POLLIN, until)) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before appending, so the string never outgrows the limit; exactly the limit still
    // passes.
    if (bytes->size() + static_cast<size_t>(n) > limit) return false;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// Owns a descriptor and closes it on every return path; copies are barred because two owners would
// close it twice.
class Socket {
 public:
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

CInstanceLock::~CInstanceLock() {
  // The socket goes before the lock, so the next holder finds the name free to bind.
  StopListening();
  if (m_lockFd >= 0) ::close(m_lockFd);
}

bool CInstanceLock::Take(const std::string& userFolder) {
  if (m_lockFd >= 0) return true;
  m_heldByAnother = false;
  std::string made;
  // Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Results are ignored because
  // existing folders fail too; the lookup of the name below decides.
  for (size_t at = 0; at != std::string::npos;) {
    at = userFolder.find('/', at + 1);
    made = userFolder.substr(0, at);
    if (!made.empty()) ::mkdir(made.c_str(), 0700);
  }
  m_name = MeetingName(userFolder);
  if (m_name.empty()) return false;
  const int fd = ::open((userFolder + "/.reader-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno. Other failures leave the flag false, so
    // TakeWithin stops retrying.
    m_heldByAnother = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  m_lockFd = fd;
  return true;
}

bool CInstanceLock::TakeWithin(const std::string& userFolder, int milliseconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  // Tries at least once, even with a bound of 0.
  while (!Take(userFolder)) {
    if (!m_heldByAnother || MillisecondsLeft(until) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

int CInstanceLock::Listen() {
  if (m_lockFd < 0 || m_name.empty()) return -1;
  if (m_listenFd >= 0) return m_listenFd;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un address;
  const socklen_t length = FillAddress(m_name, &address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  m_listenFd = fd;
  return fd;
}

void CInstanceLock::StopListening() {
  if (m_listenFd >= 0) ::close(m_listenFd);
  m_listenFd = -1;
}

bool HandBookToRunningReader(const std::string& userFolder, const std::string& book, int milliseconds) {
  const std::string name = MeetingName(userFolder);
  if (name.empty()) return false;
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  sockaddr_un address;
  const socklen_t length = FillAddress(name, &address);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || !PeerIsSameUser(socket.get()))
    return false;
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  // Closing the sending side marks the book's end; without it the reader would wait until its
  // deadline and refuse.
  if (!SendAll(socket.get(), kRequest + book, until) || ::shutdown(socket.get(), SHUT_WR) != 0) return false;
  std::string answer;
  // sizeof counts the closing zero, so the limit is 7 for a 6-byte answer.
  return ReceiveAll(socket.get(), &answer, sizeof kAnswer, until) && answer == kAnswer;
}

bool TakeHandedBook(int listenFd, std::string* book) {
  Socket peer(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
  if (peer.get() < 0 || !PeerIsSameUser(peer.get())) return false;
  const auto until = Clock::now() + std::chrono::milliseconds(kServeMs);
  std::string request;
  const std::string header = kRequest;
  if (!ReceiveAll(peer.get(), &request, header.size() + kMaxRequest, until) ||
      request.compare(0, header.size(), header) != 0)
    return false;
  // The book is stored after the answer is sent, so a failure leaves the caller's string
  // unchanged.
  if (!SendAll(peer.get(), kAnswer, until)) return false;
  *book = request.substr(header.size());
  return true;
}
