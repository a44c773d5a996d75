/*
 * Makes plain windows, empties the calling thread's message queue into a list and sends single
 * keys through the keyboard hooks, so self-voicing tests need no real input.
 */
#include "selfvoice_test_support.h"

namespace selfvoice_test {

win::HWND MakeWindow(const wchar_t* className, win::HWND parent, win::DWORD style) {
  win::WNDCLASSW cls;
  cls.lpszClassName = className;
  cls.lpfnWndProc = win::DefWindowProcW;
  win::RegisterClassW(&cls);
  return win::CreateWindowExW(0, className, L"", style | (parent ? win::WS_CHILD : 0), 0, 0, 10, 10, parent, 0,
                              nullptr);
}

std::vector<Posted> TakePosted() {
  std::vector<Posted> out;
  win::MSG msg;
  while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE))
    out.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
  return out;
}

bool Key(int modifiers, int vk, bool up) {
  const int mods[] = {win::VK_SHIFT, win::VK_CONTROL, win::VK_MENU};
  for (int i = 0; i < 3; ++i) win::input::NoteKey(mods[i], (modifiers & (1 << i)) != 0);
  const bool wasDown = win::input::NoteKey(vk, !up);
  // A release is given as previously down whatever NoteKey returned, because the key was already
  // put up at the end of the press call.
  const bool eaten = win::input::FeedKeyboardHooks(
      vk, win::input::MakeKeyLParam(1, 0, false, (modifiers & 4) != 0, up ? true : wasDown, up));
  win::input::NoteKey(vk, false);
  for (int m : mods) win::input::NoteKey(m, false);
  return eaten;
}

}  // namespace selfvoice_test
