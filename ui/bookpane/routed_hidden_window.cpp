/*
 * Binds a C++ object to a zero-sized window created without the visible style, and enrols it with
 * the message router. Create registers the window class, makes the window and joins the router;
 * the static procedure then finds the object through the window's user data and hands messages to
 * the virtual OnWindowMessage. Destroy undoes this and can be called again without effect.
 */
#include "ui/bookpane/routed_hidden_window.h"

#include <mutex>
#include <set>
#include <string>

#include "foundation/message_router.h"

CRoutedHiddenWindow::~CRoutedHiddenWindow() { Destroy(); }

bool CRoutedHiddenWindow::Create() {
  if (m_hwnd) return true;
  {
    static std::mutex lock;
    static std::set<std::wstring> registered;
    std::lock_guard<std::mutex> guard(lock);
    // insert reports true just for a name not yet in the set, so a second window of the same class
    // skips the registration.
    if (registered.insert(m_className).second) {
      win::WNDCLASSW windowClass{};
      windowClass.lpszClassName = m_className;
      windowClass.lpfnWndProc = &CRoutedHiddenWindow::CALLBACK_Proc;
      win::RegisterClassW(&windowClass);
    }
  }
  if (!win::CreateWindowExW(0, m_className, L"", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, this)) return false;
  // m_hwnd is already set here: CALLBACK_Proc stored it while CreateWindowExW was delivering
  // WM_CREATE.
  m_hTargetWnd = m_hwnd;
  m_routed = CMessageRouter::GetRouter().AddTarget(this);
  return true;
}

void CRoutedHiddenWindow::Destroy() {
  if (m_routed) {
    // The router is left first, so it holds no target whose window is gone.
    CMessageRouter::GetRouter().RemoveTarget(this);
    m_routed = false;
  }
  // m_hwnd is cleared after this call, because messages sent during the destruction still use it
  // in OnWindowMessage.
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_hTargetWnd = nullptr;
}

win::LRESULT CRoutedHiddenWindow::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  return win::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

win::LRESULT CRoutedHiddenWindow::CALLBACK_Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                                win::LPARAM lParam) {
  auto* self = reinterpret_cast<CRoutedHiddenWindow*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  // Messages that arrive before WM_CREATE find no object in the user data and get the default
  // handling below.
  if (!self && message == win::WM_CREATE) {
    const auto* create = reinterpret_cast<const win::CREATESTRUCTW*>(lParam);
    self = create ? static_cast<CRoutedHiddenWindow*>(create->lpCreateParams) : nullptr;
    if (self) {
      win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(self));
      self->m_hwnd = hwnd;
    }
  }
  if (!self || message == win::WM_CREATE || message == win::WM_DESTROY)
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnWindowMessage(message, wParam, lParam);
}
