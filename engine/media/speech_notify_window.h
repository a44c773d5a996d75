#pragma once
// A hidden window that brings a speech engine's notifications, raised on the engine's
// own threads, onto the thread that created it, where they are handled without locks.

#include <atomic>
#include <functional>

#include "platform/win/win.h"

class CSpeechNotifyWindow {
 public:
  // The window belongs to the calling thread; `onNotify` runs there from its message loop.
  explicit CSpeechNotifyWindow(std::function<void()> onNotify);
  ~CSpeechNotifyWindow();
  CSpeechNotifyWindow(const CSpeechNotifyWindow&) = delete;
  CSpeechNotifyWindow& operator=(const CSpeechNotifyWindow&) = delete;

  // Any thread. Notifications that arrive while one is waiting are merged into it: the
  // handler drains everything that is pending each time it runs.
  void Post();

  win::HWND Handle() const { return m_hwnd; }

 private:
  std::function<void()> m_onNotify;
  win::HWND m_hwnd = nullptr;
  std::atomic<bool> m_pending{false};
};
