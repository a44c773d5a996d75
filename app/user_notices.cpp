/*
 * Collects notice texts under one mutex and tells the GUI through a single posted message, however
 * many texts wait. Posting adds a text, taking empties the list and lets the next text post again,
 * and setting a window posts at once when texts already wait.
 */
#include "app/user_notices.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// Notices come from the window's thread and from the library's writer thread.
struct NoticeState {
  std::mutex lock;
  std::vector<std::wstring> waiting;
  win::HWND window = nullptr;
  bool posted = false;
};

NoticeState& State() {
  static NoticeState state;
  return state;
}

// The caller holds the lock. A failed post leaves posted false, so the next notice tries again.
void PostIfWaiting() {
  NoticeState& state = State();
  if (state.posted || !state.window || state.waiting.empty()) return;
  state.posted = win::PostMessageW(state.window, kUserNoticeMessage, 0, 0) != 0;
}

}  // namespace

void PostUserNotice(const std::wstring& text) {
  NoticeState& state = State();
  std::lock_guard hold(state.lock);
  if (std::find(state.waiting.begin(), state.waiting.end(), text) == state.waiting.end()) state.waiting.push_back(text);
  PostIfWaiting();
}

std::vector<std::wstring> TakeUserNotices() {
  NoticeState& state = State();
  std::lock_guard hold(state.lock);
  state.posted = false;
  return std::exchange(state.waiting, {});
}

void SetUserNoticeWindow(win::HWND window) {
  NoticeState& state = State();
  std::lock_guard hold(state.lock);
  state.window = window;
  state.posted = false;
  PostIfWaiting();
}
