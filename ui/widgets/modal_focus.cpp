#include "ui/widgets/modal_focus.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/win/user.h"

namespace {
// Modal dialogs nest (a message box over a dialog); the flag clears with the outermost.
int g_modalDepth = 0;
bool* g_keyboardModal = nullptr;
win::HWND* g_savedFocus = nullptr;
}  // namespace

void SetModalFocusTargets(bool* keyboardModal, win::HWND* savedFocus) {
  g_keyboardModal = keyboardModal;
  g_savedFocus = savedFocus;
  if (g_keyboardModal) *g_keyboardModal = g_modalDepth > 0;
}

win::HWND BeginModalFocus() {
  CMessageRouter::GetRouter().RouteMessage(ZEP_MATERIALVIEW_SYNCHSTOP, 0, 0);
  ++g_modalDepth;
  if (g_keyboardModal) *g_keyboardModal = true;
  const win::HWND focus = win::GetFocus();
  if (g_savedFocus) *g_savedFocus = focus;
  return focus;
}

void EndModalFocus(win::HWND, win::HWND focus) {
  if (focus && win::IsWindow(focus)) {
    // A dialog of the toolkit's own hands the activation back to no one: the window the
    // focus goes back to must be the active one again, or no key would reach it.
    win::SetActiveWindow(win::GetAncestorRoot(focus));
    win::SetFocus(focus);
  }
  if (g_modalDepth > 0) --g_modalDepth;
  if (g_keyboardModal && g_modalDepth == 0) *g_keyboardModal = false;
}

bool IsKeyboardHookModal() { return g_modalDepth > 0; }
