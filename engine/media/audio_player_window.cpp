/*
 * Makes a zero-size window for receiving messages: its class is registered on first use, then the
 * caller's procedure takes over from the default one.
 */
#include "engine/media/audio_player_window.h"

#include <mutex>
#include <set>
#include <string>

win::HWND CreateHiddenMediaWindow(const wchar_t* className, const wchar_t* title, win::HWND parent, win::UINT_PTR id,
                                  win::WNDPROC procedure) {
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  {
    std::lock_guard lock(mutex);
    // The insert succeeds only for a new name, so later calls, from whichever thread, skip the
    // registration.
    if (registered.insert(className).second) {
      win::WNDCLASSW wc;
      wc.lpfnWndProc = win::DefWindowProcW;
      wc.lpszClassName = className;
      win::RegisterClassW(&wc);
    }
  }
  const win::DWORD style = parent ? win::WS_CHILD : win::WS_POPUP;
  const win::HWND hwnd = win::CreateWindowExW(0, className, title, style, 0, 0, 0, 0, parent, id, nullptr);
  if (hwnd) win::SetWindowProc(hwnd, std::move(procedure));
  return hwnd;
}
