#include "app/menu_commands.h"

#include <span>

#include "foundation/app_messages.h"

using mfc::CMenu;
using win::UINT;

namespace {

// One item that BuildMenus sets: its prompt, English text and keys.
struct MenuItemText {
  UINT id;
  const char* promptKey;
  const wchar_t* english;
  MenuKey first;
  MenuKey second;
};

// In the order BuildMenus sets them.
const MenuItemText kLevelItems[] = {
    {32858, "mnuNavlevelNext", L"Navigate &Next", {2, 39}, {0, 102}},
    {32859, "mnuNavlevelPrev", L"Navigate &Previous", {2, 37}, {0, 100}},
    {32856, "mnuNavlevelSetNext", L"&Set Next", {2, 40}, {0, 98}},
    {32857, "mnuNavlevelSetPrev", L"S&et Previous", {2, 38}, {0, 104}},
};
const MenuItemText kFileItems[] = {
    {32771, "mnuFileOpen", L"&File open", {2, 79}, {}},
    {32772, "mnuFileBookshelf", L"&Bookshelf", {3, 79}, {}},
    {32879, "mnuFileOpenClipboard", L"Open from &clipboard", {2, 86}, {}},
    {32808, "mnuFileWAI", L"Where &am I?", {2, 73}, {0, 101}},
    {32807, "mnuFileBookInfo", L"Book &information...", {3, 73}, {0, 96}},
    {57665, "mnuFileExit", L"&Exit", {4, 115}, {}},
};
const MenuItemText kEditItems[] = {
    {32814, "mnuBookmarkNew", L"&Add new bookmark...", {2, 66}, {}},
    {32845, "mnuBookmarkQuick", L"&Quick bookmark", {3, 66}, {}},
    {32844, "mnuBookmarkView", L"&View bookmarks", {3, 119}, {}},
    {32872, "mnuEditCopyText", L"&Copy text", {2, 67}, {}},
    {32873, "mnuEditSelectAll", L"&Select all", {2, 65}, {}},
    {32874, "mnuEditSelectNextWord", L"Select &next word", {3, 39}, {}},
    {32875, "mnuEditSelectPreviousWord", L"Select &previous word", {3, 37}, {}},
    {32876, "mnuEditExpandSelectionForward", L"Expand selection &forward", {1, 39}, {}},
    {32877, "mnuEditExpandSelectionBackward", L"&Expand selection backward", {1, 37}, {}},
};
const MenuItemText kViewNavToolsItems[] = {
    {32774, "mnuViewHeadings", L"&Headings", {2, 49}, {}},
    {32775, "mnuViewNavPoints", L"&NavPoints", {2, 50}, {}},
    {32776, "mnuViewBookmarks", L"&Bookmarks", {2, 51}, {}},
    {32777, "mnuViewSearch", L"&Search", {2, 52}, {}},
    {32778, "mnuViewHighlight", L"High&light", {2, 53}, {}},
    {32779, "mnuViewStyle", L"St&yle", {2, 54}, {}},
    {32780, "mnuViewVoice", L"&Voice", {2, 55}, {}},
    {32781, "mnuViewSelf", L"Sel&f-Voice", {2, 56}, {}},
    {32782, "mnuViewPref", L"Settin&gs", {2, 57}, {}},
    {32836, "mnuViewNextView", L"Ne&xt view", {2, 117}, {}},
    {32806, "mnuViewPrevView", L"Pr&evious view", {3, 117}, {}},
    {32784, "mnuViewZoomIn", L"Zoom &in", {2, 107}, {}},
    {32786, "mnuViewZoomOut", L"Zoom &out", {2, 109}, {}},
    {32785, "mnuViewZoomReset", L"Zoom &reset", {2, 48}, {}},
    {32823, "mnuViewSwitch", L"S&witch style", {0, 120}, {}},
    {32791, "mnuNavPlayStop", L"Play / &Stop", {0, 116}, {0, 32}},
    {32792, "mnuNavNextPhrase", L"&Next phrase", {0, 117}, {0, 39}},
    {32790, "mnuNavPrevPhrase", L"&Prev phrase", {0, 115}, {0, 37}},
    {32794, "mnuNavNextHeading", L"Next &heading", {0, 119}, {0, 40}},
    {32793, "mnuNavPrevHeading", L"Pr&evious heading", {0, 118}, {0, 38}},
    {32797, "mnuNavGotoPage", L"&Go to page", {2, 71}, {}},
    {32796, "mnuNavNextPage", L"Ne&xt page", {2, 34}, {}},
    {32795, "mnuNavPrevPage", L"Pre&vious page", {2, 33}, {}},
    {32805, "mnuNavTimeForward", L"10 seconds &forward", {2, 119}, {}},
    {32804, "mnuNavTimeBack", L"10 seconds &backward", {2, 118}, {}},
    {32810, "mnuNavHistoryForward", L"&History forward", {4, 39}, {}},
    {32811, "mnuNavHistoryBack", L"H&istory backward", {4, 37}, {}},
    {32812, "mnuNavGotoBeg", L"G&o to Beginning", {2, 36}, {}},
    {32813, "mnuNavGotoEnd", L"Go to en&d", {2, 35}, {}},
    {32838, "mnuNavGotoNav", L"Go to navigable ite&m", {2, 75}, {}},
    {32824, "mnuToolsSearch", L"&Search", {3, 70}, {}},
    {32825, "mnuToolsFind", L"&Find", {2, 70}, {2, 114}},
    {32826, "mnuToolsFindNext", L"Find &next", {0, 114}, {}},
    {32827, "mnuToolsFindPrev", L"Find &previous", {1, 114}, {}},
    {32837, "mnuToolsVolUp", L"Volume &up", {4, 107}, {}},
    {32818, "mnuToolsVolDown", L"Volume &down", {4, 109}, {}},
    {32819, "mnuToolsVolMute", L"&Mute volume", {4, 48}, {}},
    {32820, "mnuToolsSpeedUp", L"Sp&eed up", {3, 107}, {}},
    {32821, "mnuToolsSpeedDown", L"Speed do&wn", {3, 109}, {}},
    {32822, "mnuToolsSpeedNormal", L"x&Normal speed", {3, 48}, {}},
    {32828, "mnuToolsSelfVoiceOnOff", L"Self-voice &on/off", {2, 112}, {}},
    {32830, "mnuToolsSelfVoiceKeyMode", L"&Key describer mode", {3, 112}, {}},
};
const MenuItemText kPauseHelpItems[] = {
    {32865, "mnuToolsDisablePause", L"&Disable pause", {}, {}},
    {32866, "mnuToolsDecrease1Second", L"D&ecrease 1 second", {}, {}},
    {32867, "mnuToolsIncrease1Second", L"&Increase 1 second", {}, {}},
    {32868, "mnuToolsAutomaticStop", L"&Automatic stop", {}, {}},
    {32787, "mnuHelpHelp", L"&Help", {0, 112}, {}},
    {32843, "mnuHelpCustomerFeedback", L"&Customer feedback", {}, {}},
    {32840, "mnuHelpSetupWizard", L"&Setup wizard", {}, {}},
    {32841, "mnuHelpUpdateNow", L"&Check for update", {}, {}},
    {32789, "mnuHelpWeb", L"&Brennix web site", {}, {}},
    {57664, "mnuHelpAbout", L"&About", {0, 123}, {}},
};

struct LevelItem {
  const char* promptKey;
  const wchar_t* english;
};
// Commands 32848 to 32855, levels -1 to 6.
const LevelItem kHeadingLevels[] = {{"span", L"Span"},      {"page", L"Page"},      {"level1", L"Level 1"},
                                    {"level2", L"Level 2"}, {"level3", L"Level 3"}, {"level4", L"Level 4"},
                                    {"level5", L"Level 5"}, {"level6", L"Level 6"}};

// The key's own name, for a language file without key names (the shipped one has only
// the modifiers): a menu never shows a bare "Ctrl+".
std::wstring DefaultKeyName(int vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::wstring(1, static_cast<wchar_t>(vk));
  if (vk >= 0x70 && vk <= 0x87) return L"F" + std::to_wstring(vk - 0x6F);
  if (vk >= 0x60 && vk <= 0x69) return L"Num " + std::to_wstring(vk - 0x60);
  switch (vk) {
    case 0x20: return L"Space";
    case 0x21: return L"Page Up";
    case 0x22: return L"Page Down";
    case 0x23: return L"End";
    case 0x24: return L"Home";
    case 0x25: return L"Left";
    case 0x26: return L"Up";
    case 0x27: return L"Right";
    case 0x28: return L"Down";
    case 0x09: return L"Tab";
    case 0x2D: return L"Insert";
    case 0x6B: return L"+";
    case 0x6D: return L"-";
    case 0xBB: return L"+";
    case 0xBD: return L"-";
    case 0xB0: return L"Next track";
    case 0xB1: return L"Previous track";
    case 0xB2: return L"Stop";
    case 0xB3: return L"Play/Pause";
    default: return std::wstring();
  }
}

std::wstring DefaultModifierName(int modifiers) {
  switch (modifiers) {
    case 1: return L"Shift";
    case 2: return L"Ctrl";
    case 3: return L"Ctrl+Shift";
    case 4: return L"Alt";
    default: return std::wstring();
  }
}

std::wstring KeyText(CPromptAccessEntry& prompts, MenuKey key) {
  std::wstring text;
  if (key.modifiers != 0) {
    text += prompts.GetPrompt("keyMod" + std::to_string(key.modifiers), DefaultModifierName(key.modifiers));
    text += L"+";
  }
  if (key.key != 0) text += prompts.GetPrompt("key" + std::to_string(key.key), DefaultKeyName(key.key));
  return text;
}

template <std::size_t N>
void SetItems(CPromptAccessEntry& prompts, CMenu* menu, const MenuItemText (&items)[N]) {
  for (const MenuItemText& item : items)
    AppendKeyTextToMenuItem(prompts, menu, item.id, prompts.GetPrompt(item.promptKey, item.english), item.first,
                            item.second);
}

const wchar_t* EnglishText(UINT id) {
  for (const auto& table :
       {std::span<const MenuItemText>(kLevelItems), std::span<const MenuItemText>(kFileItems),
        std::span<const MenuItemText>(kEditItems), std::span<const MenuItemText>(kViewNavToolsItems),
        std::span<const MenuItemText>(kPauseHelpItems)})
    for (const MenuItemText& item : table)
      if (item.id == id) return item.english;
  return L"";
}

CMenu* SubMenuByTitle(CMenu* menu, const std::wstring& title) {
  const int at = FindMenuItemByText(menu, title);
  return at < 0 ? nullptr : menu->GetSubMenu(at);
}

}  // namespace

std::wstring KeyComboText(CPromptAccessEntry& prompts, int modifiers, int virtualKey) {
  return KeyText(prompts, MenuKey{modifiers, virtualKey});
}

MenuCommandTable BuildMenuCommandTable() {
  struct Entry {
    UINT id;
    const char* name;  // null: handled in the frame
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  const win::WPARAM minus10 = static_cast<win::WPARAM>(-10), minus1 = static_cast<win::WPARAM>(-1);
  const Entry entries[] = {
      {32858, "zep.do.levelnav.move.next", 0, 0},
      {32859, "zep.do.levelnav.move.prev", 0, 0},
      {32856, "zep.do.levelnav.list.next", 0, 0},
      {32857, "zep.do.levelnav.list.prev", 0, 0},
      {32771, "zep.gui.openbook", 0, 0},
      {32772, "zep.gui.bookshelf", 0, 0},
      {32879, "zep.gui.openclipboard", 0, 0},
      {32808, "zep.gui.whereami", 0, 0},
      {32807, "zep.gui.bookinfo", 0, 0},
      {32814, "zep.gui.addbookmark", 0, 0},
      {32845, "zep.gui.addbookmark", 1, 0},
      {32844, "zep.do.openproppage", 2, 2},
      {32872, "zep.do.briowrapper.copy.text", 0, 0},
      {32873, "zep.do.briowrapper.select.all", 0, 0},
      {32874, "zep.do.briowrapper.select.nextword", 0, 0},
      {32875, "zep.do.briowrapper.select.prevword", 0, 0},
      {32876, "zep.do.briowrapper.select.expandright", 0, 0},
      {32877, "zep.do.briowrapper.select.expandleft", 0, 0},
      {32774, "zep.do.openproppage", 0, 0},
      {32775, "zep.do.openproppage", 0, 1},
      {32776, "zep.do.openproppage", 0, 2},
      {32777, "zep.do.openproppage", 0, 3},
      {32778, "zep.do.openproppage", 0, 4},
      {32779, "zep.do.openproppage", 0, 5},
      {32780, "zep.do.openproppage", 0, 6},
      {32781, "zep.do.openproppage", 0, 7},
      {32782, "zep.do.openproppage", 0, 8},
      {32836, "zep.do.mainui.next.view", 0, 0},
      {32806, "zep.do.mainui.prev.view", 0, 0},
      {32784, "zep.gui.zoom", 1, 0},
      {32786, "zep.gui.zoom", 0, 0},
      {32785, "zep.gui.zoom", 0, 100},
      {32823, "zep.do.css.next", 0, 0},
      {32791, "zep.gui.playpause", 0, 0},
      {32792, "zep.do.briowrapper.navigate.next", 0, 0},
      {32790, "zep.do.briowrapper.navigate.prev", 0, 0},
      {32794, "zep.do.briowrapper.navigate.next.chap", 0, 0},
      {32793, "zep.do.briowrapper.navigate.prev.chap", 0, 0},
      {32797, "zep.do.briownd.set.focus.on.pagebox", 0, 0},
      {32796, "zep.do.briowrapper.navigate.next.page", 0, 0},
      {32795, "zep.do.briowrapper.navigate.prev.page", 0, 0},
      {32805, "zep.do.briowrapper.navigate.10sec", 0, 0},
      {32804, "zep.do.briowrapper.navigate.10sec", 1, 0},
      {32810, "zep.on.briowrapper.navigatehistory", 0, 0},
      {32811, "zep.on.briowrapper.navigatehistory", 1, 0},
      {32812, "zep.do.briowrapper.navigate.top", 0, 0},
      {32813, "zep.do.briowrapper.navigate.last", 0, 0},
      {32838, "zep.do.briowrapper.navigate.svg", 0, 0},
      {32824, "zep.do.openproppage", 2, 3},
      {32825, "zep.do.toolbar.set.focus.on.find", 0, 0},
      {32826, "zep.do.toolbar.find.next", 0, 0},
      {32827, "zep.do.toolbar.find.prev", 0, 0},
      {32837, "zep.gui.stepmastervolume", 10, 0},
      {32818, "zep.gui.stepmastervolume", minus10, 0},
      {32819, "zep.gui.mute", 0, 0},
      {32820, "zep.gui.stepmasterspeed", 1, 0},
      {32821, "zep.gui.stepmasterspeed", minus1, 0},
      {32822, "zep.gui.masterspeednormal", 0, 0},
      {32828, "zep.do.selfvoice.toggle", 0, 0},
      {32830, nullptr, 0, 0},
      {32865, "zep.do.gui.disablepause", 0, 0},
      {32866, "zep.do.gui.decrease1second", 0, 0},
      {32867, "zep.do.gui.increase1second", 0, 0},
      {32868, "zep.do.gui.automaticstop", 0, 0},
      {32787, nullptr, 0, 0},
      {32843, nullptr, 0, 0},
      {32840, nullptr, 0, 0},
      {32841, nullptr, 0, 0},
      {32789, nullptr, 0, 0},
  };
  MenuCommandTable table;
  for (const Entry& e : entries)
    table[e.id] = MenuCommandRecord{e.name ? RegisterAppMessage(e.name) : 0u, e.wParam, e.lParam};
  return table;
}

MainMenu::MainMenu() {
  m_bar.CreateMenu();
  auto items = [](CMenu& menu, std::initializer_list<UINT> ids) {
    for (UINT id : ids) {
      if (id == 0) {
        menu.AppendMenu(mfc::MF_SEPARATOR);
        continue;
      }
      // The shipped texts are the English ones, which BuildMenus sets again.
      menu.AppendMenu(mfc::MF_STRING, id, EnglishText(id));
    }
  };
  auto popup = [&](CMenu& parent, const wchar_t* title) -> CMenu& {
    CMenu& sub = NewPopup();
    parent.AppendMenu(mfc::MF_POPUP, reinterpret_cast<win::UINT_PTR>(&sub), title);
    return sub;
  };

  CMenu& file = popup(m_bar, L"&File");
  items(file, {32771, 32772, 32879, 0, 32808, 32807, 0, 57665});

  CMenu& edit = popup(m_bar, L"&Edit");
  items(popup(edit, L"&Bookmarks"), {32814, 32845, 32844});
  items(edit, {0, 32872, 0, 32873, 32874, 32875, 32876, 32877});

  CMenu& view = popup(m_bar, L"&View");
  items(view, {32774, 32775, 32776, 32777, 32778, 32779, 32780, 32781, 32782, 0, 32836, 32806, 0, 32784, 32786, 32785,
               0, 32823});

  CMenu& nav = popup(m_bar, L"&Navigation");
  items(nav, {32791, 32792, 32790, 0, 32794, 32793, 0, 32797, 32796, 32795, 0});
  CMenu& level = popup(nav, L"Nav &level");
  for (UINT id = kCmdLevelSpan; id <= kCmdLevelSix; ++id)
    level.AppendMenu(mfc::MF_STRING, id, kHeadingLevels[id - kCmdLevelSpan].english);
  items(level, {0, 32856, 32857, 0, 32858, 32859});
  items(nav, {0, 32805, 32804, 0, 32810, 32811, 0, 32812, 32813, 0, 32838});

  CMenu& tools = popup(m_bar, L"&Tools");
  items(tools, {32824, 32825, 32826, 32827, 0, 32837, 32818, 32819, 0, 32820, 32821, 32822, 0, 32828, 32830, 0});
  items(popup(tools, L"P&ause setting"), {32865, 32866, 32867, 32868});

  CMenu& help = popup(m_bar, L"&Help");
  items(help, {32787, 32843, 32840, 32841, 32789, 0, 57664});
}

MainMenu::~MainMenu() {
  // The bar refers to its popups: it goes first.
  m_bar.DestroyMenu();
}

CMenu& MainMenu::NewPopup() {
  m_popups.push_back(std::make_unique<CMenu>());
  m_popups.back()->CreatePopupMenu();
  return *m_popups.back();
}

void AppendKeyTextToMenuItem(CPromptAccessEntry& prompts, CMenu* menu, UINT id, const std::wstring& text, MenuKey first,
                             MenuKey second) {
  if (!menu) return;
  std::wstring label = text + L"\t" + KeyText(prompts, first);
  if (second.modifiers != 0 || second.key != 0)
    label += L" " + prompts.GetPrompt("keySplitter", L"or") + L" " + KeyText(prompts, second);
  if (CMenu* holder = FindMenuOfCommand(menu, id))
    holder->ModifyMenu(id, mfc::MF_BYCOMMAND | mfc::MF_STRING, id, label.c_str());
}

int FindMenuItemByText(const CMenu* menu, const std::wstring& text) {
  if (!menu) return -1;
  const int count = menu->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    std::wstring itemText;
    menu->GetMenuString(static_cast<UINT>(i), itemText, mfc::MF_BYPOSITION);
    if (itemText == text) return i;
  }
  return -1;
}

void RenameMenuItem(const std::wstring& currentText, const std::wstring& newText, CMenu* menu) {
  const int at = FindMenuItemByText(menu, currentText);
  if (at < 0) return;
  if (CMenu* sub = menu->GetSubMenu(at))
    menu->ModifyMenu(static_cast<UINT>(at), mfc::MF_BYPOSITION | mfc::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub),
                     newText.c_str());
  else
    menu->ModifyMenu(static_cast<UINT>(at), mfc::MF_BYPOSITION | mfc::MF_STRING, static_cast<UINT>(at),
                     newText.c_str());
}

void BuildMenus(CPromptAccessEntry& prompts, CMenu* menu) {
  if (!menu) return;
  if (CMenu* nav = SubMenuByTitle(menu, L"&Navigation"))
    RenameMenuItem(L"Nav &level", prompts.GetPrompt("mnuNavLevel", L"Navigation &Level"), nav);
  SetItems(prompts, menu, kLevelItems);

  struct Title {
    const wchar_t* resource;
    const char* key;
  };
  for (Title t : {Title{L"&File", "mnuFile"}, Title{L"&Edit", "mnuEdit"}, Title{L"&View", "mnuView"},
                  Title{L"&Navigation", "mnuNav"}, Title{L"&Tools", "mnuTools"}, Title{L"&Help", "mnuHelp"}})
    RenameMenuItem(t.resource, prompts.GetPrompt(t.key, t.resource), menu);

  SetItems(prompts, menu, kFileItems);
  // Looked up by its new title: the language file may have renamed it.
  if (CMenu* edit = SubMenuByTitle(menu, prompts.GetPrompt("mnuEdit", L"&Edit")))
    RenameMenuItem(L"&Bookmarks", prompts.GetPrompt("mnuEditBookmarks", L"&Bookmarks"), edit);
  SetItems(prompts, menu, kEditItems);
  SetItems(prompts, menu, kViewNavToolsItems);
  if (CMenu* tools = SubMenuByTitle(menu, prompts.GetPrompt("mnuTools", L"&Tools")))
    RenameMenuItem(L"P&ause setting", prompts.GetPrompt("mnuToolsPauseSetting", L"P&ause setting"), tools);
  SetItems(prompts, menu, kPauseHelpItems);
}

void MarkHeadingLevelItems(CPromptAccessEntry& levelPrompts, CMenu* menu, int level) {
  for (UINT id = kCmdLevelSpan; id <= kCmdLevelSix; ++id) {
    CMenu* holder = FindMenuOfCommand(menu, id);
    if (!holder) continue;
    const LevelItem& item = kHeadingLevels[id - kCmdLevelSpan];
    const int itemLevel = static_cast<int>(id - kCmdLevelSpan) - 1;
    const UINT check = itemLevel == level ? mfc::MF_CHECKED : mfc::MF_UNCHECKED;
    holder->ModifyMenu(id, mfc::MF_BYCOMMAND | mfc::MF_STRING | check, id,
                       levelPrompts.GetPrompt(item.promptKey, item.english).c_str());
  }
}

CMenu* FindMenuOfCommand(CMenu* menu, UINT id) {
  if (!menu) return nullptr;
  const int count = menu->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    if (CMenu* sub = menu->GetSubMenu(i)) {
      if (CMenu* found = FindMenuOfCommand(sub, id)) return found;
    } else if (menu->GetMenuItemID(i) == id) {
      return menu;
    }
  }
  return nullptr;
}

std::wstring GetMenuItemText(CMenu* menu, UINT id) {
  std::wstring text;
  if (CMenu* holder = FindMenuOfCommand(menu, id)) holder->GetMenuString(id, text, mfc::MF_BYCOMMAND);
  return text;
}
