// A window whose procedure is a lambda of the test, created on the calling thread.
#pragma once

#include "platform/win/win.h"

#include <string>

namespace tgtest {

inline win::HWND MakeWindow(win::WNDPROC proc, const wchar_t* title = L"", win::HWND parent = nullptr,
                            win::UINT_PTR id = 0, const wchar_t* className = L"TgTestWindow") {
  win::WNDCLASSW windowClass;
  windowClass.lpfnWndProc = win::DefWindowProcW;
  windowClass.lpszClassName = className;
  win::RegisterClassW(&windowClass);  // already registered by an earlier test: fine
  win::HWND hwnd = win::CreateWindowExW(0, className, title, 0, 0, 0, 0, 0, parent, id, nullptr);
  if (hwnd && proc) win::SetWindowProc(hwnd, std::move(proc));
  return hwnd;
}

// Calls the body on a new thread and waits for it to end.
template <typename Body>
win::DWORD RunOnThread(Body body) {
  win::HANDLE thread = win::CreateThread([&]() -> win::DWORD { return body(); }, nullptr);
  win::WaitForSingleObject(thread, win::INFINITE);
  win::DWORD code = 0;
  win::GetExitCodeThread(thread, &code);
  win::CloseHandle(thread);
  return code;
}

}  // namespace tgtest
