/*
 * Sends window messages between two real processes and checks what crosses, what is refused and
 * that message names get shared numbers. The parent starts this same program again with a filter
 * for the Serve test, whose role text becomes the title of the window it publishes. The parent
 * finds that window by class and title, sends it WM_COPYDATA requests and ends it with kQuit. Both
 * sides must see the same runtime folder, so the private folder has to exist before the child
 * starts and inherits the environment.
 */
#include "platform/win/peer_process.h"
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

using namespace win;

namespace {

// These four travel in dwData and select what the peer does with the bytes.
constexpr ULONG_PTR kEcho = 1;
constexpr ULONG_PTR kRegister = 2;
constexpr ULONG_PTR kQuit = 3;
constexpr ULONG_PTR kSendBack = 4;
const wchar_t* const kPeerClass = L"TgPeerWindow";

// The process id keeps parallel runs apart; the suffix each test adds keeps the tests apart.
std::wstring PeerTitle() { return L"peer-" + std::to_wstring(GetCurrentProcessId()); }

// Polls because the parent cannot know when the child publishes its window. The result is null
// after the last attempt, so callers check it before sending.
HWND WaitForPeer(const std::wstring& title) {
  // The child needs a moment to start; give up after about 20 seconds.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (HWND hwnd = FindWindowW(kPeerClass, title.c_str())) return hwnd;
    Sleep(10);
  }
  return nullptr;
}

// The structure and the bytes need to live only until SendMessageW returns, since it waits for the
// answer; a post could not carry them this way.
LRESULT SendBytes(HWND hwnd, ULONG_PTR kind, const std::string& bytes) {
  COPYDATASTRUCT cds;
  cds.dwData = kind;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = const_cast<char*>(bytes.data());
  return SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

}  // namespace

// The other process's side. It only runs when started by the tests below.
TEST(RemotePeer, Serve) {
  std::string role = tgtest::PeerRole();
  if (role.empty()) GTEST_SKIP() << "runs as a child process only";
  // Widens byte by byte, which is enough for the ASCII titles the tests build.
  std::wstring title(role.begin(), role.end());
  HWND parentWindow = nullptr;
  HWND hwnd = tgtest::MakeWindow(
      [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // System messages below WM_USER may reach the window from its own process. A private one
        // would fail this check, and through the exit status also the parent's Wait.
        EXPECT_TRUE(message == WM_COPYDATA || message < WM_USER) << "only WM_COPYDATA crosses";
        if (message != WM_COPYDATA) return 0;
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string bytes(static_cast<const char*>(cds->lpData), cds->cbData);
        switch (cds->dwData) {
          // Packs length and first byte into one answer: "hello" gives 5 * 1000 + 104 = 5104, and
          // no bytes give 0.
          case kEcho: return static_cast<LRESULT>(bytes.size() * 1000 + (bytes.empty() ? 0 : bytes[0]));
          case kRegister: return RegisterWindowMessageA(bytes.c_str());
          case kSendBack:
            // Calls back into the sending process while that one waits for this answer.
            parentWindow = FindWindowW(kPeerClass, std::wstring(bytes.begin(), bytes.end()).c_str());
            return parentWindow ? SendBytes(parentWindow, kEcho, "back") : -1;
          // Quitting is only queued here, so the 1 still goes back to the sender before the loop
          // ends.
          case kQuit: PostQuitMessage(0); return 1;
          default: return -2;
        }
      },
      title.c_str(), nullptr, 0, kPeerClass);
  // The handler is already in place at this point, so a parent that finds the window at once gets
  // proper answers.
  ASSERT_TRUE(PublishWindow(hwnd));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(hwnd);
}

TEST(RemoteWindow, CopyDataRoundTripBetweenTwoProcesses) {
  // Must come before the peer is started: the child takes XDG_RUNTIME_DIR from the environment at
  // that moment.
  tgtest::PrivateRuntimeFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::wstring title = PeerTitle() + L"-a";
  tgtest::PeerProcess peer("RemotePeer.Serve", std::string(title.begin(), title.end()));
  ASSERT_TRUE(peer.Started());
  HWND remote = WaitForPeer(title);
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(IsWindow(remote));
  DWORD pid = 0;
  GetWindowThreadProcessId(remote, &pid);
  EXPECT_NE(pid, GetCurrentProcessId());
  EXPECT_EQ(FindWindowW(kPeerClass, L"no such title"), nullptr);

  struct Case {
    std::string bytes;
    LRESULT expected;
  };
  for (const Case& c : {Case{"hello", 5000 + 'h'}, Case{"", 0}, Case{std::string(100000, 'x'), 100000 * 1000 + 'x'}})
    EXPECT_EQ(SendBytes(remote, kEcho, c.bytes), c.expected) << c.bytes.size() << " bytes";

  EXPECT_EQ(SendMessageW(remote, WM_USER, 0, 0), 0) << "other messages do not cross";
  EXPECT_FALSE(PostMessageW(remote, WM_COPYDATA, 0, 0));

  // A message name gets the same number in both processes, whoever registered it first.
  UINT mine = RegisterWindowMessageW(L"tg.test.shared.name");
  EXPECT_GE(mine, 0xC000u);
  EXPECT_EQ(SendBytes(remote, kRegister, "tg.test.shared.name"), static_cast<LRESULT>(mine));
  // Now the peer registers first and this process second, in capitals, so the number has to come
  // from what the two share.
  LRESULT theirs = SendBytes(remote, kRegister, "tg.test.peer.first");
  EXPECT_GE(theirs, 0xC000);
  EXPECT_EQ(RegisterWindowMessageW(L"TG.TEST.PEER.FIRST"), static_cast<UINT>(theirs));

  EXPECT_EQ(SendBytes(remote, kQuit, ""), 1);
  EXPECT_EQ(peer.Wait(), 0);
  // A live peer would answer 4 * 1000 + 108 = 4108, so 0 can only mean that nobody answered.
  EXPECT_EQ(SendBytes(remote, kEcho, "late"), 0) << "the process has ended";
}

TEST(RemoteWindow, SendsBetweenProcessesMayNest) {
  tgtest::PrivateRuntimeFolder folder;
  std::wstring title = PeerTitle() + L"-b";
  std::wstring myTitle = PeerTitle() + L"-mine";
  int received = 0;
  HWND mine = tgtest::MakeWindow(
      [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        ++received;
        return 77;
      },
      myTitle.c_str(), nullptr, 0, kPeerClass);
  ASSERT_TRUE(PublishWindow(mine));
  tgtest::PeerProcess peer("RemotePeer.Serve", std::string(title.begin(), title.end()));
  HWND remote = WaitForPeer(title);
  ASSERT_NE(remote, nullptr);
  // The 77 comes from this process's own window: the peer sends to it while this call is still
  // waiting, and passes its answer back. Without serving incoming sends during the wait, both
  // sides would block.
  EXPECT_EQ(SendBytes(remote, kSendBack, std::string(myTitle.begin(), myTitle.end())), 77);
  EXPECT_EQ(received, 1);
  SendBytes(remote, kQuit, "");
  EXPECT_EQ(peer.Wait(), 0);
  DestroyWindow(mine);
}

TEST(RegisterWindowMessage, NumbersAreStableAndCaseBlind) {
  tgtest::PrivateRuntimeFolder folder;
  UINT a = RegisterWindowMessageW(L"tg.test.alpha");
  UINT b = RegisterWindowMessageW(L"tg.test.beta");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageW(L"TG.Test.Alpha"), a);
  EXPECT_EQ(RegisterWindowMessageA("tg.test.beta"), b);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  // The shared file holds one name per line, as the next test writes it, so a line break inside a
  // name must not split it into two.
  UINT odd = RegisterWindowMessageW(L"line\nbreak\\slash");
  EXPECT_NE(odd, 0u);
  EXPECT_EQ(RegisterWindowMessageW(L"line\nbreak\\slash"), odd);
}

// The set drops duplicates, so its size falls short as soon as two names share a number.
TEST(RegisterWindowMessage, ANumberIsNeverGivenToTwoNames) {
  std::set<UINT> numbers;
  UINT local = 0;
  {
    tgtest::PrivateRuntimeFolder folder;
    numbers.insert(RegisterWindowMessageW(L"tg.test.unique.shared"));
    // The runtime folder becomes unusable: the number is made up in this process.
    ::setenv("XDG_RUNTIME_DIR", (folder.path() + "/gone").c_str(), 1);
    // No folder exists at that path, so the shared names cannot be reached.
    local = RegisterWindowMessageW(L"tg.test.unique.local");
    EXPECT_GE(local, 0xC000u);
    numbers.insert(local);
    EXPECT_EQ(numbers.size(), 2u) << "the made-up number repeats the shared one";
  }
  {
    // A shared file whose next number is the one this process made up meanwhile.
    tgtest::PrivateRuntimeFolder folder;
    const std::string names = folder.path() + "/tomeglider";
    ASSERT_EQ(::mkdir(names.c_str(), 0700), 0);
    std::ofstream file(names + "/message-names");
    // Each line takes one number from 0xC000 up, so the next free one is local. If local is
    // 0xC001, a single line is written and the file would hand out 0xC001 next.
    for (UINT n = 0xC000; n < local; ++n) file << "tg.test.other." << n << "\n";
    file.close();
    UINT next = RegisterWindowMessageW(L"tg.test.unique.after");
    EXPECT_NE(next, 0u);
    numbers.insert(next);
    EXPECT_EQ(numbers.size(), 3u) << "the shared file's number is already this process's " << local;
    // Skipping the taken number must not make the name unstable: asking again gives the same
    // answer.
    EXPECT_EQ(RegisterWindowMessageW(L"tg.test.unique.after"), next);
  }
}
