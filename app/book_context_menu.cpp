/*
 * Shows the book view's popup menu and sends the message that belongs to the chosen item. One
 * table drives it all: it supplies the items, their prompts and key names, and the message with
 * its parameters. The menu runs to its end inside the call, and the message is routed only after
 * the menu has been destroyed.
 */
#include "app/book_context_menu.h"

#include "app/menu_commands.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"

namespace {

struct ContextItem {
  win::UINT id;  // 0: a separator
  const char* promptKey;
  const wchar_t* english;
  MenuKey first;
  MenuKey second;
  // An address, so the message number is read when an item is chosen, not when the table is set
  // up. Separators have null here.
  const unsigned int* message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

const ContextItem kItems[] = {
    {1, "mnuEditCopyText", L"&Copy text", {2, 67}, {}, &ZEP_DO_BRIOWRAPPER_COPY_TEXT, 0, 0},
    {2, "mnuEditSelectAll", L"&Select all", {2, 65}, {}, &ZEP_DO_BRIOWRAPPER_SELECT_ALL, 0, 0},
    {0, nullptr, nullptr, {}, {}, nullptr, 0, 0},
    {3, "mnuNavPlayStop", L"Play / &Stop", {0, 116}, {0, 32}, &ZEP_GUI_PLAYPAUSE, 0, 0},
    {4, "mnuToolsFind", L"&Find", {2, 70}, {2, 114}, &ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, 0, 0},
    // The search page of the side panel.
    {5, "mnuToolsSearch", L"&Search", {3, 70}, {}, &ZEP_DO_OPENPROPPAGE, 2, 3},
    {0, nullptr, nullptr, {}, {}, nullptr, 0, 0},
    {6, "mnuBookmarkNew", L"&Add new bookmark...", {2, 66}, {}, &ZEP_GUI_ADDBOOKMARK, 0, 0},
    {7, "mnuFileWAI", L"Where &am I?", {2, 73}, {0, 101}, &ZEP_GUI_WHEREAMI, 0, 0},
};

}  // namespace

win::UINT ShowBookContextMenu(win::POINT screen, mfc::CWnd* owner) {
  mfc::CMenu menu;
  if (!menu.CreatePopupMenu()) return 0;
  for (const ContextItem& item : kItems) menu.AppendMenu(item.id ? mfc::MF_STRING : mfc::MF_SEPARATOR, item.id, L"");
  CPromptAccessEntry prompts("Main");
  // The first pass added the items with empty texts; this one addresses them by id to set prompt
  // and key names, so it must come second. Separators have no prompt and are skipped.
  for (const ContextItem& item : kItems)
    if (item.id)
      AppendKeyTextToMenuItem(prompts, &menu, item.id, prompts.GetPrompt(item.promptKey, item.english), item.first,
                              item.second);
  const win::UINT chosen = menu.TrackPopupMenu(mfc::TPM_RETURNCMD | mfc::TPM_NONOTIFY, screen.x, screen.y, owner);
  menu.DestroyMenu();
  // Separators share id 0 with a dismissed menu. Without the test for 0, dismissal would match the
  // first separator and its null message pointer would be dereferenced.
  for (const ContextItem& item : kItems)
    if (chosen != 0 && item.id == chosen) {
      CMessageRouter::GetRouter().RouteMessage(*item.message, item.wParam, item.lParam);
      break;
    }
  return chosen;
}
