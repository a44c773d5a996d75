#include "ui/widgets/modal_focus.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/win/user.h"

namespace {
// Modal dialogs nest (a message box over a dialog); the flag clears with the outermost.
int g_modalDepth = 0;
}  // namespace

win::HWND BeginModalFocus() {
  CMessageRouter::GetRouter().RouteMessage(ZEP_MATERIALVIEW_SYNCHSTOP, 0, 0);
  ++g_modalDepth;
  return win::GetFocus();
}

void EndModalFocus(win::HWND, win::HWND focus) {
  if (focus && win::IsWindow(focus)) win::SetFocus(focus);
  if (g_modalDepth > 0) --g_modalDepth;
}

bool IsKeyboardHookModal() { return g_modalDepth > 0; }
