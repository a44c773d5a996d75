/*
 * Tests how the message router hands a message to its subscribers: by sending to a window, by
 * posting to a window or thread, or by calling the target directly. RecordingTarget logs what
 * reaches it, and PumpPosted empties the queue, so tests can tell what was delivered during
 * RouteMessage from what came later. Further tests cover the router's own window, which takes
 * posted messages and WM_COPYDATA, the latter also from a second process. That process is this
 * test program again, running only RouterPeer.Receive.
 */
#include "foundation/message_router.h"
#include "foundation/reg_app_msg.h"
#include "foundation/wait_with_message_pump.h"
#include "platform/win/peer_process.h"
#include "platform/win/test_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace win;

namespace {

constexpr unsigned int kMessage = WM_USER + 100;
constexpr unsigned int kOther = WM_USER + 101;

// A target with a window on the calling thread that records what reaches it, by any mode.
class RecordingTarget : public CMessageTarget {
 public:
  // Without a window m_hTargetWnd stays unset, and the target can then be reached only by a direct
  // call or through a thread id.
  RecordingTarget(std::vector<std::string>& log, std::string name, MessageSubscriptions subscriptions,
                  LRESULT answer = 0, bool withWindow = true)
      : log_(log), name_(std::move(name)), subscriptions_(std::move(subscriptions)) {
    if (withWindow)
      m_hTargetWnd = tgtest::MakeWindow([this, answer](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Window messages of the system, such as those on creation and destruction, would
        // otherwise get into the log.
        if (message < WM_USER) return 0;
        // The window procedure cannot tell a sent message from a posted one, so a dispatched post
        // is logged as ":send" too.
        log_.push_back(name_ + ":send");
        if (onMessage) onMessage(message, wParam);
        return answer;
      });
  }
  ~RecordingTarget() override {
    if (m_hTargetWnd) DestroyWindow(m_hTargetWnd);
  }
  MessageSubscriptions GetSubscriptions() override { return subscriptions_; }
  int OnRoutedMessage(unsigned int message, WPARAM wParam, LPARAM) override {
    log_.push_back(name_ + ":call");
    if (onMessage) onMessage(message, wParam);
    // A value no test expects back, so it would stand out if the router passed on the result of a
    // direct call.
    return 99;
  }
  std::function<void(unsigned int, WPARAM)> onMessage;

 private:
  std::vector<std::string>& log_;
  std::string name_;
  MessageSubscriptions subscriptions_;
};

// Dispatches every posted message, the way the GUI loop would, and logs what it saw.
std::vector<std::string> PumpPosted(CMessageRouter& router) {
  // Collects thread messages only; what goes to windows shows up in the targets' own log.
  std::vector<std::string> posted;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A thread message has no window, so dispatching it would reach nobody. It is noted by its
    // distance from WM_USER, 100 for kMessage.
    if (!msg.hwnd)
      posted.push_back("thread:" + std::to_string(msg.message - WM_USER));
    else if (msg.hwnd == router.GetRouterWindow())
      router.PreTranslateMessage(&msg);
    else
      DispatchMessageW(&msg);
  }
  return posted;
}

}  // namespace

TEST(MessageRouter, ResultIsThatOfTheLastSendOrPost) {
  CMessageRouter router;
  std::vector<std::string> log;
  EXPECT_EQ(router.RouteMessage(kMessage, 0, 0), 0) << "nobody subscribed";

  RecordingTarget direct(log, "direct", {{kMessage, DELIVERY_DIRECT}});
  router.AddTarget(&direct);
  // The target was called and returned 99, yet the result stays 0.
  EXPECT_EQ(router.RouteMessage(kMessage, 0, 0), 0) << "a direct call's result is ignored";

  RecordingTarget first(log, "first", {{kMessage, DELIVERY_SEND}}, 11);
  RecordingTarget second(log, "second", {{kMessage, DELIVERY_SEND}}, 22);
  router.AddTarget(&first);
  router.AddTarget(&second);
  // Both windows are sent to, and 22 replaces the 11 of the one added earlier.
  EXPECT_EQ(router.RouteMessage(kMessage, 0, 0), 22);
  RecordingTarget poster(log, "poster", {{kMessage, DELIVERY_POST}});
  router.AddTarget(&poster);
  EXPECT_EQ(router.RouteMessage(kMessage, 0, 0), TRUE) << "the post came last";
  router.RemoveTarget(&poster);
  router.RemoveTarget(&first);
  router.RemoveTarget(&second);
  router.RemoveTarget(&direct);
  // The message posted to the poster is still queued although the target was removed; it is
  // drained here while the window and the log still exist.
  PumpPosted(router);
}

TEST(MessageRouter, ServesSubscribersInOrderByTheirModes) {
  CMessageRouter router;
  std::vector<std::string> log;
  RecordingTarget a(log, "a", {{kMessage, DELIVERY_SEND}});
  // Subscribes to the same message twice and is therefore called twice.
  RecordingTarget b(log, "b", {{kMessage, DELIVERY_DIRECT}, {kOther, DELIVERY_SEND}, {kMessage, DELIVERY_DIRECT}});
  // Has neither a window nor a thread id, so sending and posting both pass it over.
  RecordingTarget noWindow(log, "nowindow", {{kMessage, DELIVERY_SEND}, {kMessage, DELIVERY_POST}}, 5, false);
  // The mode 7 leads to neither a send nor a call, even though the target has a window.
  RecordingTarget odd(log, "odd", {{kMessage, 7}});
  RecordingTarget thread(log, "thread", {{kMessage, DELIVERY_SEND}}, 0, false);
  thread.m_dwTargetThreadId = GetCurrentThreadId();
  RecordingTarget c(log, "c", {{kMessage, DELIVERY_POST}});
  for (CMessageTarget* t : std::initializer_list<CMessageTarget*>{&a, &b, &noWindow, &odd, &thread, &c})
    router.AddTarget(t);

  router.RouteMessage(kMessage, 0, 0);
  // Only the synchronous deliveries have happened so far; the posts to the thread and to c wait
  // for the pump.
  EXPECT_EQ(log, (std::vector<std::string>{"a:send", "b:call", "b:call"}));
  EXPECT_EQ(PumpPosted(router), std::vector<std::string>{"thread:100"})
      << "a thread target gets a thread message even when subscribed to be sent to";
  EXPECT_EQ(log.back(), "c:send");
  for (CMessageTarget* t : std::initializer_list<CMessageTarget*>{&a, &b, &noWindow, &odd, &thread, &c})
    EXPECT_TRUE(router.RemoveTarget(t));
}

TEST(MessageRouter, TellsWhoSubscribesToWhatUntilRemoved) {
  CMessageRouter router;
  std::vector<std::string> log;
  // These targets need no windows, since nothing is delivered here.
  RecordingTarget a(log, "a", {{kMessage, DELIVERY_SEND}, {kOther, DELIVERY_DIRECT}}, 0, false);
  RecordingTarget b(log, "b", {{kMessage, DELIVERY_POST}}, 0, false);
  router.AddTarget(&a);
  router.AddTarget(&b);
  using Table = std::map<unsigned int, std::vector<CMessageTarget*>>;
  // The targets of one message are listed in the order they were added.
  EXPECT_EQ(router.GetSubscribers(), (Table{{kMessage, {&a, &b}}, {kOther, {&a}}}));
  router.RemoveTarget(&a);
  // With its last subscriber gone, kOther drops out of the table instead of staying with an empty
  // list.
  EXPECT_EQ(router.GetSubscribers(), (Table{{kMessage, {&b}}}));
  router.RemoveTarget(&b);
  EXPECT_TRUE(router.GetSubscribers().empty());
}

TEST(MessageRouter, RemovalAndAdditionDuringADelivery) {
  CMessageRouter router;
  std::vector<std::string> log;
  RecordingTarget first(log, "first", {{kMessage, DELIVERY_DIRECT}});
  RecordingTarget removed(log, "removed", {{kMessage, DELIVERY_DIRECT}});
  RecordingTarget added(log, "added", {{kMessage, DELIVERY_DIRECT}});
  RecordingTarget last(log, "last", {{kMessage, DELIVERY_DIRECT}});
  bool once = true;
  first.onMessage = [&](unsigned int, WPARAM) {
    if (!once) return;
    // Cleared before the nested delivery, which calls this handler again and would otherwise never
    // end.
    once = false;
    router.RemoveTarget(&removed);
    router.AddTarget(&added);
    // A nested delivery of the same message must leave the outer one's positions intact.
    router.RouteMessage(kMessage, 0, 0);
  };
  router.AddTarget(&first);
  router.AddTarget(&removed);
  router.AddTarget(&last);
  router.RouteMessage(kMessage, 0, 0);
  // The handler turns first, removed, last into first, last, added. The nested delivery serves all
  // three, then the outer one goes on after first with last and added. So a target added during a
  // delivery is still reached by it, and a removed one is not.
  EXPECT_EQ(log, (std::vector<std::string>{"first:call", "first:call", "last:call", "added:call", "last:call",
                                           "added:call"}));
  log.clear();
  router.RouteMessage(kMessage, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first:call", "last:call", "added:call"}));

  // A target without subscriptions can be added and removed like any other, and removing one that
  // was never added also reports success.
  RecordingTarget stranger(log, "stranger", {});
  EXPECT_TRUE(router.RemoveTarget(&stranger)) << "never added";
  EXPECT_TRUE(router.AddTarget(&stranger));
  EXPECT_TRUE(router.RemoveTarget(&stranger));
}

TEST(MessageRouter, PostsToTheRouterWindowAreRoutedByAnyLoop) {
  CMessageRouter router;
  router.CreateRouterWindow();
  HWND hwnd = router.GetRouterWindow();
  ASSERT_TRUE(IsWindow(hwnd));
  // Class and title are both the fixed name by which another process looks the window up.
  EXPECT_EQ(FindWindowW(L"CMessageRouter", L"CMessageRouter"), hwnd);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE), static_cast<LONG_PTR>(WS_CHILD));
  router.CreateRouterWindow();
  EXPECT_EQ(router.GetRouterWindow(), hwnd) << "created once";

  std::vector<std::string> log;
  RecordingTarget target(log, "t", {{kMessage, DELIVERY_DIRECT}});
  router.AddTarget(&target);
  // Goes through the message queue, so nothing is routed until the pump runs.
  PostMessageW(hwnd, kMessage, 0, 0);
  PumpPosted(router);
  EXPECT_EQ(log, std::vector<std::string>{"t:call"}) << "through PreTranslateMessage";
  // Without a message there is nothing to route, and the call still answers TRUE.
  EXPECT_EQ(router.PreTranslateMessage(nullptr), TRUE);
  router.RemoveTarget(&target);
  router.DestroyRouterWindow();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(MessageRouter, RegisteredMessagesDispatchedToTheWindowAreStillRouted) {
  CMessageRouter router;
  router.CreateRouterWindow();
  // The number is obtained at run time by name, unlike the WM_USER constants above.
  unsigned int message = RegisterAppMessage("zep.test.router.dispatched");
  std::vector<std::string> log;
  RecordingTarget target(log, "t", {{message, DELIVERY_DIRECT}});
  router.AddTarget(&target);
  HANDLE done = CreateEventW(TRUE, FALSE, nullptr);
  // The event is set only from the target, so the wait below succeeds only if the router window's
  // own procedure routed the message.
  target.onMessage = [&](unsigned int, WPARAM) { SetEvent(done); };
  PostMessageW(router.GetRouterWindow(), message, 0, 0);
  EXPECT_EQ(WaitWithMessagePump(done), 1) << "the pump dispatches without pre-translation";
  EXPECT_EQ(log, std::vector<std::string>{"t:call"});
  router.RemoveTarget(&target);
  CloseHandle(done);
}

TEST(MessageRouter, CopyDataRoutesAPrivateCopyToSynchronousSubscribersOnly) {
  CMessageRouter router;
  router.CreateRouterWindow();
  // Only kMessage is opened to outside senders; kOther is left out on purpose for the check
  // further down.
  router.AcceptFromOtherProcesses(kMessage);
  std::vector<std::string> log;
  std::vector<std::string> payloads;
  RecordingTarget sent(log, "sent", {{kMessage, DELIVERY_SEND}});
  // Subscribing to kOther as well makes sure that its later silence comes from the refusal and not
  // from a lack of subscribers.
  RecordingTarget direct(log, "direct", {{kMessage, DELIVERY_DIRECT}, {kOther, DELIVERY_DIRECT}});
  RecordingTarget posted(log, "posted", {{kMessage, DELIVERY_POST}});
  RecordingTarget thread(log, "thread", {{kMessage, DELIVERY_DIRECT}}, 0, false);
  thread.m_dwTargetThreadId = GetCurrentThreadId();
  // Copies the text during the call, since the buffer behind wParam does not outlast it. Reading
  // it as a C string works because the payload includes its terminator: "abc" is sent as 4 bytes.
  direct.onMessage = [&](unsigned int, WPARAM wParam) { payloads.emplace_back(reinterpret_cast<const char*>(wParam)); };
  for (CMessageTarget* t : std::initializer_list<CMessageTarget*>{&sent, &direct, &posted, &thread})
    router.AddTarget(t);

  char bytes[] = "abc";
  COPYDATASTRUCT cds;
  cds.dwData = kMessage;
  cds.cbData = sizeof bytes;
  cds.lpData = bytes;
  // The answer is FALSE although the message was delivered, so the sender cannot learn from it
  // whether it was accepted.
  EXPECT_EQ(SendMessageW(router.GetRouterWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), FALSE);
  // The posting target and the thread target are missing: both would get the message only after
  // the call, even though the thread target subscribed for a direct call.
  EXPECT_EQ(log, (std::vector<std::string>{"sent:send", "direct:call"}));
  EXPECT_EQ(payloads, std::vector<std::string>{"abc"});
  EXPECT_TRUE(PumpPosted(router).empty()) << "nothing may keep the buffer beyond the call";

  log.clear();
  cds.dwData = kOther;
  router.OnCopyData(nullptr, &cds);
  EXPECT_TRUE(log.empty()) << "a message not declared for outside senders";

  bool sawEmpty = false;
  // Replaces the earlier handler, as this part only asks whether the pointer is set.
  direct.onMessage = [&](unsigned int, WPARAM wParam) { sawEmpty = wParam != 0; };
  cds.dwData = kMessage;
  cds.cbData = 0;
  cds.lpData = nullptr;
  EXPECT_EQ(router.OnCopyData(nullptr, &cds), FALSE);
  EXPECT_TRUE(sawEmpty) << "an empty payload still comes as a valid pointer";
  // A missing structure is tolerated and gives the same answer.
  EXPECT_EQ(router.OnCopyData(nullptr, nullptr), FALSE);
  for (CMessageTarget* t : std::initializer_list<CMessageTarget*>{&sent, &direct, &posted, &thread})
    router.RemoveTarget(t);
}

TEST(MessageRouter, GlobalRouterIsOneObject) { EXPECT_EQ(&CMessageRouter::GetRouter(), &CMessageRouter::GetRouter()); }

// The other process of the round trip below: a router window whose subscriber checks what
// arrives and ends the loop on the last message.
TEST(RouterPeer, Receive) {
  // Empty in an ordinary run of the tests, where the endless loop below must not be entered.
  std::string role = tgtest::PeerRole();
  if (role.empty()) GTEST_SKIP() << "runs as a child process only";
  CMessageRouter& router = CMessageRouter::GetRouter();
  router.CreateRouterWindow();
  router.AcceptFromOtherProcesses(kMessage);
  // The closing message has to be accepted as well, or the loop would never be told to end.
  router.AcceptFromOtherProcesses(kOther);
  std::vector<std::string> received;
  std::vector<LPARAM> sizes;
  class Receiver : public CMessageTarget {
   public:
    explicit Receiver(std::function<void(unsigned int, WPARAM, LPARAM)> f) : f_(std::move(f)) {}
    MessageSubscriptions GetSubscriptions() override {
      return {{kMessage, DELIVERY_DIRECT}, {kOther, DELIVERY_DIRECT}};
    }
    int OnRoutedMessage(unsigned int message, WPARAM wParam, LPARAM lParam) override {
      f_(message, wParam, lParam);
      return 0;
    }

   private:
    std::function<void(unsigned int, WPARAM, LPARAM)> f_;
  } receiver([&](unsigned int message, WPARAM wParam, LPARAM lParam) {
    if (message == kOther) {
      // Makes GetMessageW return 0, which ends the loop below.
      PostQuitMessage(0);
      return;
    }
    // The length comes from lParam because the other side sends no terminator. The bytes must be
    // copied here, before the call returns.
    received.emplace_back(reinterpret_cast<const char*>(wParam), static_cast<std::size_t>(lParam));
  });
  router.AddTarget(&receiver);
  MSG msg;
  // Comparing with 0 also ends the loop on an error, which GetMessageW reports as -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == router.GetRouterWindow())
      router.PreTranslateMessage(&msg);
    else
      DispatchMessageW(&msg);
  }
  router.RemoveTarget(&receiver);
  // The refused payload must not appear, while the empty one counts as a message of its own.
  EXPECT_EQ(received, (std::vector<std::string>{"path/to/book", ""}));
}

TEST(MessageRouter, CopyDataRoundTripFromAnotherProcess) {
  // Declared ahead of the peer, so that it is destroyed after it.
  tgtest::PrivateRuntimeFolder folder;
  tgtest::PeerProcess peer("RouterPeer.Receive", "router");
  ASSERT_TRUE(peer.Started());
  HWND remote = nullptr;
  // The child needs time to start and create its window, so the search is repeated every 10 ms,
  // for about 20 seconds at most.
  for (int attempt = 0; attempt < 2000 && !remote; ++attempt) {
    remote = FindWindowW(L"CMessageRouter", L"CMessageRouter");
    if (!remote) Sleep(10);
  }
  ASSERT_NE(remote, nullptr);
  auto send = [&](unsigned int message, std::string bytes) {
    COPYDATASTRUCT cds;
    cds.dwData = message;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    // SendMessageW returns only once the receiver is done, so the local bytes stay valid for as
    // long as they are read.
    return SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  };
  EXPECT_EQ(send(kMessage, "path/to/book"), FALSE);
  // The refusal gives the same answer as an accepted message; only the child's own check can tell
  // the two apart.
  EXPECT_EQ(send(WM_USER + 555, "refused"), FALSE);
  EXPECT_EQ(send(kMessage, ""), FALSE);
  // Lets the child leave its loop; without it the wait below would have nothing to end it.
  send(kOther, "");
  EXPECT_EQ(peer.Wait(), 0) << "the receiving process saw exactly the accepted payloads";
}
