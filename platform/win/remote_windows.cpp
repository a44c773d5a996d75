// Windows of other processes. Each process that publishes a window listens on one socket,
// "w-<pid>.sock" in the user's private runtime folder; a peer may ask it to find a
// published window by class and title, or hand a published window WM_COPYDATA bytes.
// Both ends refuse peers of another user. One request per connection.
#include "platform/win/runtime_internal.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace win::detail {

namespace {

constexpr std::uint32_t kMagic = 0x4D574754;  // "TGWM"
constexpr std::uint32_t kOpFind = 1;
constexpr std::uint32_t kOpCopyData = 2;
// Tells "any class or title" from an empty one, which has length 0. It lies far above
// kMaxTextBytes, so it cannot be a real length.
constexpr std::uint32_t kNoText = 0xFFFFFFFF;
constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
// Larger payloads are refused rather than letting a peer make us allocate gigabytes.
constexpr std::uint32_t kMaxPayloadBytes = 64 * 1024 * 1024;
constexpr DWORD kIoTimeoutMs = 5000;
constexpr DWORD kFindTimeoutMs = 2000;
constexpr DWORD kServeTimeoutMs = 10000;

// Sent as raw memory, which works because both ends run on the same machine. Its 32 bytes have no
// padding; a change of layout must reach both ends together. In a find, length1 and length2 are
// the byte lengths of class and title, whose text follows in that order. In a copy, token is the
// target's handle in the receiving process, data is dwData and length1 the payload size.
struct Request {
  std::uint32_t magic = kMagic;
  std::uint32_t op = 0;
  std::uint64_t token = 0;
  std::uint64_t data = 0;
  std::uint32_t length1 = 0;
  std::uint32_t length2 = 0;
};

// Starts out as a refusal: returning early from Serve sends ok 0. For a find, value is the
// window's handle in the answering process, or 0 with ok 1 when nothing matched.
struct Reply {
  std::uint32_t magic = kMagic;
  std::uint32_t ok = 0;
  std::int64_t value = 0;
};

// Closes the descriptor on every way out of a scope; a negative one, such as a failed Connect, is
// accepted and ignored.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits for the socket, serving messages sent to this thread meanwhile when asked to, so
// that two processes sending to each other's windows do not deadlock.
bool WaitReady(int fd, short events, Deadline deadline, bool serveSends) {
  for (;;) {
    // Nothing wakes the poll when another thread sends to this one, so the wait is cut into short
    // slices, with pending sends served after each. With 3 ms left before the deadline the slice
    // shrinks to 3.
    int sliceMs = serveSends ? 10 : 200;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      sliceMs = static_cast<int>(std::min<long long>(sliceMs, left.count()));
    }
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, sliceMs);
    // A hang-up or error counts as ready, so that the following send or recv reports it instead of
    // the wait running to its end.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n < 0 && errno != EINTR) return false;
    if (serveSends) ServePendingSends();
  }
}

// The whole record over the socket by the deadline, waiting for room between partial sends.
bool SendAll(int fd, const void* data, std::size_t size, Deadline deadline) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    if (!WaitReady(fd, POLLOUT, deadline, false)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return; the default SIGPIPE would end the
    // process.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Succeeds only with the full size. If the peer closes early, recv gives 0 and the call fails,
// with the buffer possibly filled in part.
bool ReceiveAll(int fd, void* data, std::size_t size, Deadline deadline, bool serveSends) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    if (!WaitReady(fd, POLLIN, deadline, serveSends)) return false;
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The user id comes from the kernel, not from anything the peer sends, so it cannot be made up in
// a request.
bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::getuid();
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The terminating zero must fit as well: with Linux's 108-byte sun_path the longest path is 107
  // bytes.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string SocketName(DWORD pid) { return "w-" + std::to_string(pid) + ".sock"; }

// Null and empty both send nothing; the length field in the request tells them apart.
bool WriteText(int fd, const std::string* text, Deadline deadline) {
  return !text || text->empty() || SendAll(fd, text->data(), text->size(), deadline);
}

// For kNoText the optional stays unset and nothing is read. The length is checked before memory is
// set aside for it.
bool ReadText(int fd, std::uint32_t length, std::optional<std::string>* text, Deadline deadline) {
  if (length == kNoText) return true;
  if (length > kMaxTextBytes) return false;
  std::string value(length, '\0');
  if (length && !ReceiveAll(fd, value.data(), length, deadline, false)) return false;
  *text = std::move(value);
  return true;
}

// ---- Server --------------------------------------------------------------------------

struct Server {
  std::mutex mutex;
  bool started = false;
  std::string path;
  // Requests being answered; process exit waits for them so a sender gets its reply.
  int inFlight = 0;
  std::condition_variable idle;
};

Server& GetServer() {
  static Server* server = new Server;
  return *server;
}

constexpr auto kExitGrace = std::chrono::seconds(2);

void RemoveSocketAtExit() {
  Server& server = GetServer();
  std::unique_lock lock(server.mutex);
  // The name goes first, so no new client can connect while the wait is on. The wait releases the
  // lock, which the server thread needs to count its request down, and ends after two seconds at
  // the latest.
  if (!server.path.empty()) ::unlink(server.path.c_str());
  server.idle.wait_for(lock, kExitGrace, [&] { return server.inFlight == 0; });
}

// An unset class or title matches any window, so with both unset the first published one is
// returned. 0 means no match.
std::uint64_t FindPublished(const std::optional<std::string>& className, const std::optional<std::string>& title) {
  std::optional<std::wstring> wantedClass, wantedTitle;
  if (className) wantedClass = WideFromUtf8(*className);
  if (title) wantedTitle = WideFromUtf8(*title);
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  for (auto& [key, w] : rt.windows) {
    // Proxies are passed over: they stand for windows of other processes, which answer for
    // themselves.
    if (!w->published || w->destroying || w->remote) continue;
    if (wantedClass && *wantedClass != w->className) continue;
    if (wantedTitle && *wantedTitle != w->title) continue;
    return key;
  }
  return 0;
}

// Keeps the bytes together with the structure that points at them, so both live equally long.
struct CopyDataPayload {
  COPYDATASTRUCT cds;
  std::vector<BYTE> bytes;
};

Reply Serve(int fd) {
  Reply reply;
  Deadline deadline = DeadlineAfter(kIoTimeoutMs);
  Request request;
  if (!ReceiveAll(fd, &request, sizeof request, deadline, false) || request.magic != kMagic) return reply;
  if (request.op == kOpFind) {
    std::optional<std::string> className, title;
    if (!ReadText(fd, request.length1, &className, deadline) || !ReadText(fd, request.length2, &title, deadline))
      return reply;
    reply.value = static_cast<std::int64_t>(FindPublished(className, title));
    reply.ok = 1;
    return reply;
  }
  if (request.op != kOpCopyData || request.length1 > kMaxPayloadBytes) return reply;
  auto payload = std::make_shared<CopyDataPayload>();
  payload->bytes.resize(request.length1);
  if (request.length1 && !ReceiveAll(fd, payload->bytes.data(), request.length1, deadline, false)) return reply;
  // The token comes from outside, so it is looked up in the window table and never used as a
  // pointer.
  auto window = FindWindowRecord(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.token)));
  {
    Runtime& rt = GetRuntime();
    std::lock_guard lock(rt.mutex);
    // Only windows published on purpose take messages from outside.
    if (!window || !window->published || window->destroying || window->remote) return reply;
  }
  payload->cds.dwData = static_cast<ULONG_PTR>(request.data);
  payload->cds.cbData = request.length1;
  // Taken after the bytes are in place, because resizing the vector could move them.
  payload->cds.lpData = payload->bytes.data();
  LRESULT result = 0;
  auto* cds = &payload->cds;
  // The payload's shared pointer goes along with the raw address, so the data need not die with
  // this function when the wait ends early. wParam is 0: the request carries no sender window.
  if (SendToOtherThread(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(cds), kServeTimeoutMs, payload, &result)) {
    reply.ok = 1;
    reply.value = result;
  }
  return reply;
}

// Handles one connection at a time, so a slow request holds up the clients queued behind it. The
// thread runs until the process ends.
void ServerLoop(int listenFd) {
  for (;;) {
    int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Errors such as running out of descriptors can last; the pause keeps the loop from spinning
      // meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    Fd connection(client);
    if (!PeerIsSameUser(client)) continue;
    Server& server = GetServer();
    {
      std::lock_guard lock(server.mutex);
      ++server.inFlight;
    }
    Reply reply = Serve(client);
    // The reply gets a fresh deadline, as handling the message may have used up the one for
    // reading. The request counts as in flight until this is done, so that exit waits for the
    // reply too.
    SendAll(client, &reply, sizeof reply, DeadlineAfter(kIoTimeoutMs));
    {
      std::lock_guard lock(server.mutex);
      --server.inFlight;
    }
    server.idle.notify_all();
  }
}

// ---- Client --------------------------------------------------------------------------

int Connect(const std::string& path) {
  // Returns a descriptor the caller must close, or -1. errno is put back after close because
  // FindRemoteWindow decides by it whether a socket file is stale.
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!PeerIsSameUser(fd)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Gives the same local handle each time the same remote window is found. Search and insertion
// share one lock, so two threads cannot make two proxies. The proxy gets a handle of its own,
// since a handle value from another process may already be in use here.
HWND ProxyFor(const std::string& path, std::uint64_t token, DWORD pid) {
  Runtime& rt = GetRuntime();
  std::lock_guard lock(rt.mutex);
  for (auto& [key, w] : rt.windows)
    if (w->remote && w->remoteSocket == path && w->remoteToken == token) return w->handle;
  auto proxy = std::make_shared<WindowRecord>();
  proxy->handle = reinterpret_cast<HWND>(NewHandleValue());
  proxy->remote = true;
  proxy->remoteSocket = path;
  proxy->remoteToken = token;
  proxy->remotePid = pid;
  rt.windows.emplace(Key(proxy->handle), proxy);
  return proxy->handle;
}

}  // namespace

// Can be called repeatedly; once started it just returns true. A failed start leaves `started`
// false, so the next call tries again.
bool StartWindowServer() {
  Server& server = GetServer();
  std::lock_guard lock(server.mutex);
  if (server.started) return true;
  auto folder = RuntimeFolder();
  if (!folder) return false;
  std::string path = *folder + "/" + SocketName(GetCurrentProcessId());
  sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A file of this name can only be left by an ended process that had our process id.
  ::unlink(path.c_str());
  // The old file had to go because bind fails on an existing name. The mode is set before listen,
  // and until then connections are refused.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  server.path = path;
  server.started = true;
  std::atexit(RemoveSocketAtExit);
  // The thread takes over the descriptor.
  std::thread(ServerLoop, fd).detach();
  return true;
}

HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title) {
  auto folder = RuntimeFolder();
  if (!folder) return nullptr;
  std::vector<std::pair<std::string, DWORD>> peers;
  if (DIR* dir = ::opendir(folder->c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      unsigned long pid = 0;
      char tail[8] = {};
      if (std::sscanf(entry->d_name, "w-%lu%7s", &pid, tail) != 2 || std::strcmp(tail, ".sock") != 0) continue;
      // Comparing the rebuilt name rejects other spellings of a number: "w-007.sock" parses as 7
      // but would be "w-7.sock". Our own process is skipped, as this search is for windows
      // elsewhere.
      if (pid == GetCurrentProcessId() || SocketName(static_cast<DWORD>(pid)) != entry->d_name) continue;
      peers.emplace_back(*folder + "/" + entry->d_name, static_cast<DWORD>(pid));
    }
    ::closedir(dir);
  }
  // readdir gives no fixed order; sorting makes repeated searches ask the peers in the same one.
  // It goes by text, so "w-10.sock" comes before "w-9.sock".
  std::sort(peers.begin(), peers.end());
  std::optional<std::string> wantedClass, wantedTitle;
  if (className) wantedClass = Utf8FromWide(className);
  if (title) wantedTitle = Utf8FromWide(title);
  for (auto& [path, pid] : peers) {
    Fd fd(Connect(path));
    if (fd.get() < 0) {
      // The socket of a process that no longer exists is only clutter in our own folder.
      if (errno == ECONNREFUSED && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
      continue;
    }
    Request request;
    request.op = kOpFind;
    request.length1 = wantedClass ? static_cast<std::uint32_t>(wantedClass->size()) : kNoText;
    request.length2 = wantedTitle ? static_cast<std::uint32_t>(wantedTitle->size()) : kNoText;
    // Each peer gets its own time limit, so a silent one delays the search but does not end it.
    Deadline deadline = DeadlineAfter(kFindTimeoutMs);
    Reply reply;
    if (!SendAll(fd.get(), &request, sizeof request, deadline) ||
        !WriteText(fd.get(), wantedClass ? &*wantedClass : nullptr, deadline) ||
        !WriteText(fd.get(), wantedTitle ? &*wantedTitle : nullptr, deadline) ||
        !ReceiveAll(fd.get(), &reply, sizeof reply, deadline, false) || reply.magic != kMagic)
      continue;
    if (reply.ok && reply.value != 0) return ProxyFor(path, static_cast<std::uint64_t>(reply.value), pid);
  }
  return nullptr;
}

bool SendRemoteCopyData(const WindowRecord& window, const COPYDATASTRUCT* data, DWORD timeoutMs, LRESULT* result) {
  // Exactly 64 MiB still passes, the same limit the receiving side applies. Null data is allowed
  // only with a length of 0.
  if (!data || (data->cbData > 0 && !data->lpData) || data->cbData > kMaxPayloadBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Fd fd(Connect(window.remoteSocket));
  if (fd.get() < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Request request;
  request.op = kOpCopyData;
  request.token = window.remoteToken;
  request.data = data->dwData;
  request.length1 = data->cbData;
  Deadline deadline = DeadlineAfter(timeoutMs);
  // Only a thread with a message queue can be sent messages. It serves them while waiting for the
  // reply, in case the target's handler sends to one of its windows before returning.
  bool serve = CurrentThread().queue != nullptr;
  Reply reply;
  if (!SendAll(fd.get(), &request, sizeof request, deadline) ||
      (data->cbData && !SendAll(fd.get(), data->lpData, data->cbData, deadline)) ||
      !ReceiveAll(fd.get(), &reply, sizeof reply, deadline, serve) || reply.magic != kMagic || !reply.ok) {
    // All failures once connected are told as a timeout, including a refusal by the other side
    // with ok 0.
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (result) *result = static_cast<LRESULT>(reply.value);
  return true;
}

}  // namespace win::detail
