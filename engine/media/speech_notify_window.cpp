#include "engine/media/speech_notify_window.h"

namespace {

constexpr wchar_t kClassName[] = L"TgSpeechNotify";
constexpr win::UINT kNotifyMessage = win::WM_APP + 0x51;

void RegisterNotifyClass() {
  static const bool registered = [] {
    win::WNDCLASSW wc;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = kClassName;
    win::RegisterClassW(&wc);
    return true;
  }();
  (void)registered;
}

}  // namespace

CSpeechNotifyWindow::CSpeechNotifyWindow(std::function<void()> onNotify) : m_onNotify(std::move(onNotify)) {
  RegisterNotifyClass();
  m_hwnd = win::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, win::HWND_MESSAGE, 0, nullptr);
  if (!m_hwnd) return;
  win::SetWindowProc(m_hwnd,
                     [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                       if (message != kNotifyMessage) return win::DefWindowProcW(hwnd, message, wParam, lParam);
                       m_pending = false;
                       if (m_onNotify) m_onNotify();
                       return 0;
                     });
}

CSpeechNotifyWindow::~CSpeechNotifyWindow() {
  if (!m_hwnd || win::DestroyWindow(m_hwnd)) return;
  // Only its own thread may destroy the window: cut it loose from this object, so that a
  // notification still queued finds nothing of ours, and let that thread close it.
  win::SetWindowProc(m_hwnd, win::DefWindowProcW);
  win::PostMessageW(m_hwnd, win::WM_CLOSE, 0, 0);
}

void CSpeechNotifyWindow::Post() {
  if (!m_hwnd || m_pending.exchange(true)) return;
  if (!win::PostMessageW(m_hwnd, kNotifyMessage, 0, 0)) m_pending = false;
}
