#pragma once

// A window nobody sees that takes routed messages on the GUI thread: the book pane's
// keepers join the message router through one.

#include "foundation/message_target.h"
#include "platform/win/win.h"

class CRoutedHiddenWindow : public CMessageTarget {
 public:
  ~CRoutedHiddenWindow() override;
  CRoutedHiddenWindow(const CRoutedHiddenWindow&) = delete;
  CRoutedHiddenWindow& operator=(const CRoutedHiddenWindow&) = delete;

  // Makes the window (its class registered once) and joins the router.
  bool Create();
  // Leaves the router and destroys the window; a derived class calls it in its own
  // destructor, while the messages it handles can still reach it whole.
  void Destroy();
  win::HWND GetSafeHwnd() const { return m_hwnd; }

 protected:
  explicit CRoutedHiddenWindow(const wchar_t* className) : m_className(className) {}
  // Every message but creation and destruction; the default passes it on.
  virtual win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

 private:
  static win::LRESULT CALLBACK_Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

  const wchar_t* m_className;
  win::HWND m_hwnd = nullptr;
  bool m_routed = false;
};
