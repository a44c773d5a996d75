#include "app/wizard/context_help.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_lock;
std::map<win::HWND, win::DWORD>& Ids() {
  static std::map<win::HWND, win::DWORD> ids;
  return ids;
}
}  // namespace

void SetWindowContextHelpId(win::HWND window, win::DWORD id) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (id == 0)
    Ids().erase(window);
  else
    Ids()[window] = id;
}

win::DWORD GetWindowContextHelpId(win::HWND window) {
  if (!win::IsWindow(window)) return 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Ids().find(window);
    if (it != Ids().end()) return it->second;
  }
  // The side panel's pages and the skinned dialogs keep their topic on the window itself.
  return win::GetContextHelpId(window);
}
