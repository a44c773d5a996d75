/*
 * Runs a thread that owns a message loop and checks how it starts, takes messages and ends. The
 * recording subclass makes a window on the new thread and notes what reaches the window and what
 * reaches the thread itself. The tests start it, post and send to it from outside, and read most
 * of the records after Join, when the thread no longer writes them.
 */
#include "platform/win/test_window.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace win;

namespace {

class RecordingThread : public MessageThread {
 public:
  explicit RecordingThread(bool initResult = true) : initResult_(initResult) {}
  // Stopping here, not in the base destructor, comes before the overrides and the records the
  // thread uses are gone.
  ~RecordingThread() override { Stop(); }

  std::vector<UINT> threadMessages;
  std::vector<UINT> windowMessages;
  HWND window = nullptr;
  bool exited = false;
  // Manual reset, so a wait that begins after InitInstance has set it still returns.
  HANDLE initialised = CreateEventW(TRUE, FALSE, nullptr);

 protected:
  bool InitInstance() override {
    window = tgtest::MakeWindow([this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message >= WM_USER) windowMessages.push_back(message);
      return 0;
    });
    SetEvent(initialised);
    return initResult_;
  }
  DWORD ExitInstance() override {
    exited = true;
    DestroyWindow(window);
    // The offset shows that the value passed through here: WM_QUIT with 5 ends the thread with
    // 105.
    return exitCode_ + 100;
  }
  void OnThreadMessage(const MSG& msg) override { threadMessages.push_back(msg.message); }

 private:
  bool initResult_;
};

}  // namespace

TEST(MessageThread, RunsItsLoopUntilQuitAndReportsTheExitCode) {
  RecordingThread thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 1, 0, 0)) << "the queue exists once Start returns";
  WaitForSingleObject(thread.initialised, INFINITE);
  PostMessageW(thread.window, WM_USER + 2, 0, 0);
  EXPECT_EQ(SendMessageW(thread.window, WM_USER + 3, 0, 0), 0);
  PostThreadMessageW(thread.GetThreadId(), WM_QUIT, 5, 0);
  ASSERT_TRUE(thread.Join());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.exited);
  EXPECT_EQ(thread.threadMessages, std::vector<UINT>{WM_USER + 1});
  // Sorted because a sent message may overtake one posted earlier.
  std::sort(thread.windowMessages.begin(), thread.windowMessages.end());
  EXPECT_EQ(thread.windowMessages, (std::vector<UINT>{WM_USER + 2, WM_USER + 3}));
  DWORD code = 0;
  GetExitCodeThread(thread.GetThreadHandle(), &code);
  EXPECT_EQ(code, 105u);
  EXPECT_FALSE(thread.PostThreadMessage(WM_USER, 0, 0));
}

TEST(MessageThread, FailedInitialisationSkipsTheLoop) {
  RecordingThread thread(false);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Join());
  EXPECT_TRUE(thread.exited);
  EXPECT_FALSE(thread.Start()) << "a thread object runs once";
}
