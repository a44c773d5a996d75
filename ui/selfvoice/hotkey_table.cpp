#include "ui/selfvoice/hotkey_table.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "ui/selfvoice/level_navigation.h"

namespace {

enum Target { ROUTER, SIDE, TOOLBAR, BOOK };

struct PostRow {
  std::int16_t modifiers;
  int vk;
  const unsigned int* message;
  win::WPARAM wParam;
  win::LPARAM lParam;
  Target target;
  const char* key;
  const wchar_t* text;
};

constexpr std::int16_t N = 0, S = 1, C = 2, CS = 3, A = 4;

std::wstring Describe(const char* key, const wchar_t* text) {
  return CPrompts::Instance().GetPrompt("", "keyDescription", key, text);
}

const std::vector<PostRow>& PostRows() {
  static const std::vector<PostRow> rows = {
      // books, dialogs and view
      {C, 0x4F, &ZEP_GUI_OPENBOOK, 0, 0, ROUTER, "openBook", L"Open book"},
      {CS, 0x4F, &ZEP_GUI_BOOKSHELF, 0, 0, ROUTER, "bookShelf", L"Open bookshelf"},
      {C, 0x49, &ZEP_GUI_WHEREAMI, 0, 0, ROUTER, "whereami", L"Show where am i dialog"},
      {CS, 0x49, &ZEP_GUI_BOOKINFO, 0, 0, ROUTER, "bookinfo", L"Show book information"},
      {C, 0x6B, &ZEP_GUI_ZOOM, 1, 0, ROUTER, "zoomin", L"Zoom in"},
      {C, 0xBB, &ZEP_GUI_ZOOM, 1, 0, ROUTER, "zoomin", L"Zoom in"},
      {C, 0x6D, &ZEP_GUI_ZOOM, 0, 0, ROUTER, "zoomout", L"Zoom out"},
      {C, 0xBD, &ZEP_GUI_ZOOM, 0, 0, ROUTER, "zoomout", L"Zoom out"},
      {C, 0x30, &ZEP_GUI_ZOOM, 0, 100, ROUTER, "zoomRestor", L"Restore zoom level"},
      {C, 0x60, &ZEP_GUI_ZOOM, 0, 100, ROUTER, "zoomRestor", L"Restore zoom level"},
      // bookmarks and pictures
      {C, 0x42, &ZEP_GUI_ADDBOOKMARK, 0, 0, ROUTER, "addBM", L"Add bookmark"},
      {CS, 0x42, &ZEP_GUI_ADDBOOKMARK, 1, 0, ROUTER, "quickBM", L"Quick bookmark"},
      {C, 0x4B, &ZEP_DO_BRIOWRAPPER_NAVIGATE_SVG, 0, 0, ROUTER, "svgNav", L"Navigate to SVG image"},
      // side panel
      {CS, 0x77, &ZEP_DO_OPENPROPPAGE, 2, 2, SIDE, "viewBM", L"View bookmarks"},
      {C, 0x09, &ZEP_DO_OPENPROPPAGE, 1, 0, SIDE, "nextTab", L"Next tab"},
      {CS, 0x09, &ZEP_DO_OPENPROPPAGE, static_cast<win::WPARAM>(-1), 0, SIDE, "prevTab", L"Prev tab"},
      // reading and playback
      {N, 0x73, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, 0, 0, ROUTER, "navPrev", L"Navigate backward"},
      {N, 0x74, &ZEP_GUI_PLAYPAUSE, 0, 0, ROUTER, "navPlay", L"Play / Stop"},
      {N, 0x75, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, 0, 0, ROUTER, "navNext", L"Navigate forward"},
      {N, 0xB1, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, 0, 0, ROUTER, "navPrev", L"Navigate backward"},
      {N, 0xB3, &ZEP_GUI_PLAYPAUSE, 0, 0, ROUTER, "navPlay", L"Play / Stop"},
      {N, 0xB2, &ZEP_DO_BRIOWRAPPER_STOP, 0, 0, ROUTER, "navStop", L"Stop"},
      {N, 0xB0, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, 0, 0, ROUTER, "navNext", L"Navigate forward"},
      {C, 0x21, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, 0, 0, ROUTER, "navPrevPage", L"Navigate one page backward"},
      {C, 0x22, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, 0, 0, ROUTER, "navNextPage", L"Navigate one page forward"},
      {N, 0x76, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, 0, 0, ROUTER, "navPrevChap", L"Navigate one chapter backward"},
      {N, 0x77, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, 0, 0, ROUTER, "navNextChap", L"Navigate one chapter forward"},
      {C, 0x24, &ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP, 0, 0, ROUTER, "navTop", L"Navigate to the top of the book"},
      {C, 0x23, &ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, 0, 0, ROUTER, "navBottom", L"Navigate to the end of the book"},
      {C, 0x77, &ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, 0, 0, ROUTER, "nav10secForw", L"10 seconds forward"},
      {C, 0x76, &ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, 1, 0, ROUTER, "nav10secBack", L"10 seconds backward"},
      {A, 0x25, &ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, 1, 0, ROUTER, "navHistoryBack", L"Go back in history"},
      {A, 0x27, &ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, 0, 0, ROUTER, "navHistoryForward", L"Go forward in history"},
      // search and page box
      {CS, 0x46, &ZEP_DO_OPENPROPPAGE, 2, 3, SIDE, "search", L"Open search tab"},
      {C, 0x46, &ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, 0, 0, TOOLBAR, "find", L"Find"},
      {C, 0x72, &ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, 0, 0, TOOLBAR, "find", L"Find"},
      {N, 0x72, &ZEP_DO_TOOLBAR_FIND_NEXT, 0, 0, TOOLBAR, "findNext", L"Find next"},
      {S, 0x72, &ZEP_DO_TOOLBAR_FIND_PREV, 0, 0, TOOLBAR, "findPrev", L"Find previous"},
      {C, 0x47, &ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, 0, 0, BOOK, "page", L"Set focus in the page selector"},
      // volume, speed and the about box
      {A, 0x6D, &ZEP_GUI_STEPMASTERVOLUME, static_cast<win::WPARAM>(-10), 0, ROUTER, "volumeDown", L"Volume down"},
      {A, 0xBD, &ZEP_GUI_STEPMASTERVOLUME, static_cast<win::WPARAM>(-10), 0, ROUTER, "volumeDown", L"Volume down"},
      {A, 0x6B, &ZEP_GUI_STEPMASTERVOLUME, 10, 0, ROUTER, "volumeUp", L"Volume up"},
      {A, 0xBB, &ZEP_GUI_STEPMASTERVOLUME, 10, 0, ROUTER, "volumeUp", L"Volume up"},
      {A, 0x30, &ZEP_GUI_MUTE, 0, 0, ROUTER, "volumeMute", L"Mute volume"},
      {A, 0x60, &ZEP_GUI_MUTE, 0, 0, ROUTER, "volumeMute", L"Mute volume"},
      {CS, 0x6D, &ZEP_GUI_STEPMASTERSPEED, static_cast<win::WPARAM>(-1), 0, ROUTER, "speedDown", L"Speed down"},
      {CS, 0xBD, &ZEP_GUI_STEPMASTERSPEED, static_cast<win::WPARAM>(-1), 0, ROUTER, "speedDown", L"Speed down"},
      {CS, 0x6B, &ZEP_GUI_STEPMASTERSPEED, 1, 0, ROUTER, "speedUp", L"Speed up"},
      {CS, 0xBB, &ZEP_GUI_STEPMASTERSPEED, 1, 0, ROUTER, "speedUp", L"Speed up"},
      {CS, 0x30, &ZEP_GUI_MASTERSPEEDNORMAL, 0, 0, ROUTER, "speedNormal", L"Normal speed"},
      {C, 0x2D, &ZEP_GUI_MASTERSPEEDNORMAL, 0, 0, ROUTER, "speedNormal", L"Normal speed"},
      {N, 0x7B, &ZEP_SHOW_APP_ABOUT, 0, 0, ROUTER, "about", L"Show about dialog"},
  };
  return rows;
}

struct StandardKey {
  int vk;
  const unsigned int* message;
  const char* key;
  const wchar_t* text;
};

template <class Action>
void AddStandard(CKeyboardHook* hook, std::int16_t modifiers, win::HWND router, std::vector<StandardKey> keys) {
  auto* action = new Action(static_cast<int>(keys.size()));
  for (const StandardKey& k : keys) action->AddKey(k.vk, *k.message, Describe(k.key, k.text), router);
  action->RegisterControlClasses();
  for (const StandardKey& k : keys) hook->AddHotkey(modifiers, k.vk, false, action);
}

}  // namespace

CHotkeyFocusTracker* AddFocusTracker(CKeyboardHook* hook) {
  auto* tracker = new CHotkeyFocusTracker(2);
  hook->AddHotkey(N, win::VK_TAB, false, tracker);
  hook->AddHotkey(S, win::VK_TAB, false, tracker);
  return tracker;
}

void BuildHotkeyTable(CKeyboardHook* hook, const HotkeyTargets& targets, CSelfVoiceBookAccess* wrapper,
                      const std::vector<ViewEntry>& views) {
  if (!hook) return;
  const win::HWND windows[] = {targets.router, targets.sidePanel, targets.toolbarPane, targets.bookPane};
  for (const PostRow& row : PostRows()) {
    hook->AddHotkey(row.modifiers, row.vk, false,
                    new CHotkeyActionPostMessage(1, *row.message, Describe(row.key, row.text), windows[row.target],
                                                 row.wParam, row.lParam, 100));
  }
  for (int i = 0; i < 9; ++i) {
    const std::string key = "tab" + std::to_string(i);
    const std::wstring text(key.begin(), key.end());
    hook->AddHotkey(C, '1' + i, false,
                    new CHotkeyActionPostMessage(1, ZEP_DO_OPENPROPPAGE, Describe(key.c_str(), text.c_str()),
                                                 targets.sidePanel, 0, i, 100));
  }

  AddStandard<CHotkeyActionCtrl>(
      hook, C, targets.router,
      {{0x43, &ZEP_DO_BRIOWRAPPER_COPY_TEXT, "copyText", L"Copy the selected text"},
       {0x41, &ZEP_DO_BRIOWRAPPER_SELECT_ALL, "selectAll", L"Select all text in the document"},
       {0x56, &ZEP_GUI_OPENCLIPBOARD, "openClipboard", L"Open text from clipboard"}});
  AddStandard<CHotkeyActionShift>(
      hook, S, targets.router,
      {{0x27, &ZEP_DO_BRIOWRAPPER_SELECT_EXPANDRIGHT, "selectExpandRight", L"Expand selection one word forward"},
       {0x25, &ZEP_DO_BRIOWRAPPER_SELECT_EXPANDLEFT, "selectExpandLeft", L"Expand selection one word backward"}});
  AddStandard<CHotkeyActionCtrlShift>(
      hook, CS, targets.router,
      {{0x27, &ZEP_DO_BRIOWRAPPER_SELECT_NEXTWORD, "selectNextWord", L"Select next word"},
       {0x25, &ZEP_DO_BRIOWRAPPER_SELECT_PREVWORD, "selectPrevWord", L"Select previous word"}});

  // Level navigation, then the changers: each joins the router before its keys are entered.
  auto* levels = new CHotkeyActionLevelNavigation(wrapper);
  levels->SetRouterWindow(targets.router);
  levels->RegisterControlClasses();
  CMessageRouter::GetRouter().AddTarget(levels);
  levels->SetDescriptions(
      Describe("navNextLevel", L"Navigate one level forward"),
      Describe("navNextLevelBack", L"Navigate one level backward"), Describe("navNextLevelUp", L"Change level nav up"),
      Describe("navNextLevelDown", L"Change level nav down"), Describe("whereami", L"Show where am i dialog"),
      Describe("bookinfo", L"Show book information"));
  for (int vk : {0x62, 0x64, 0x66, 0x68, 0x65, 0x60}) hook->AddHotkey(N, vk, false, levels);
  for (int vk : {0x25, 0x26, 0x27, 0x28}) hook->AddHotkey(C, vk, false, levels);

  auto* css = new CHotkeyActionCSSChanger;
  css->Subscribe();
  css->SetDescriptions(Describe("cssNext", L"Use next stylesheet"), Describe("cssPrev", L"Use previous stylesheet"),
                       Describe("cssRestor", L"Restore stylesheet"));
  CMessageRouter::GetRouter().AddTarget(css);
  for (std::int16_t m : {N, S, CS}) hook->AddHotkey(m, 0x78, true, css);

  auto* viewChanger = new CHotkeyActionViewChanger(views);
  viewChanger->SetDescriptions(Describe("viewNext", L"Goto next view"), Describe("viewPrev", L"Goto previous view"));
  CMessageRouter::GetRouter().AddTarget(viewChanger);
  for (std::int16_t m : {C, CS}) hook->AddHotkey(m, 0x75, true, viewChanger);

  AddStandard<CHotkeyActionStandard>(
      hook, N, targets.router,
      {{0x20, &ZEP_GUI_PLAYPAUSE, "navPlay", L"Play / Pause"},
       {0x25, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, "navPrev", L"Navigate backward"},
       {0x26, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, "navPrevChap", L"Navigate to previous heading"},
       {0x27, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, "navNext", L"Navigate forward"},
       {0x28, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, "navNextChap", L"Navigate to next heading"}});
}
