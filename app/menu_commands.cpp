/*
 * Builds the main menu from fixed lists of command ids, then gives it the user's language and key
 * names. The MainMenu constructor puts in English titles and texts; BuildMenus finds the popups by
 * those titles and renames them, and finds the commands by id, at whatever depth they sit. Item
 * texts, shown keys and the messages the commands send come from the one CommandTable, so menu and
 * keyboard stay in step. The heading level items are the exception: their texts are in a table
 * here, and MarkHeadingLevelItems writes text and check mark together.
 */
#include "app/menu_commands.h"

#include "ui/selfvoice/command_table.h"

using mfc::CMenu;
using win::UINT;

namespace {

// One heading level's text: the prompt key to look it up by and the English used without a
// translation. The row's place in the table is its id minus kCmdLevelSpan, so the order must
// follow the ids.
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
  // The virtual key codes of digits and letters equal their character codes, so the code is the
  // name.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::wstring(1, static_cast<wchar_t>(vk));
  // 0x70 - 0x6F = 1 gives F1, and 0x87 - 0x6F = 24 gives F24.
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

// The value is a sum of bits: 1 for Shift, 2 for Ctrl, 4 for Alt. So 3 is Ctrl+Shift.
std::wstring DefaultModifierName(int modifiers) {
  switch (modifiers) {
    case 1: return L"Shift";
    case 2: return L"Ctrl";
    case 3: return L"Ctrl+Shift";
    case 4: return L"Alt";
    default: return std::wstring();
  }
}

// Modifiers 2 with key 80 ask for the prompts "keyMod2" and "key80" and, with the default names,
// give "Ctrl+P". When both are 0 the text is empty.
std::wstring KeyText(CPromptAccessEntry& prompts, MenuKey key) {
  std::wstring text;
  if (key.modifiers != 0) {
    text += prompts.GetPrompt("keyMod" + std::to_string(key.modifiers), DefaultModifierName(key.modifiers));
    text += L"+";
  }
  if (key.key != 0) text += prompts.GetPrompt("key" + std::to_string(key.key), DefaultKeyName(key.key));
  return text;
}

// Every command's item gets its text and the names of the keys its row shows.
void SetCommandItems(CPromptAccessEntry& prompts, CMenu* menu) {
  for (const CommandRow& row : CommandTable()) {
    // An id of 0 marks a command that has no menu item.
    if (row.menu.id == 0) continue;
    MenuKey shown[2];
    int count = 0;
    // Only keys flagged for the menu are shown, and at most the first two of them, in table order.
    for (const CommandKey& key : row.keys)
      if (key.inMenu && count < 2) shown[count++] = MenuKey{key.modifiers, key.vk};
    AppendKeyTextToMenuItem(prompts, menu, row.menu.id, prompts.GetPrompt(row.menu.promptKey, row.menu.english),
                            shown[0], shown[1]);
  }
}

const wchar_t* EnglishText(UINT id) {
  const CommandRow* row = FindMenuCommand(id);
  return row ? row->menu.english : L"";
}

// Null when no item has exactly this title, and also when the item found opens no popup.
CMenu* SubMenuByTitle(CMenu* menu, const std::wstring& title) {
  const int at = FindMenuItemByText(menu, title);
  return at < 0 ? nullptr : menu->GetSubMenu(at);
}

}  // namespace

std::wstring KeyComboText(CPromptAccessEntry& prompts, int modifiers, int virtualKey) {
  return KeyText(prompts, MenuKey{modifiers, virtualKey});
}

MenuCommandTable BuildMenuCommandTable() {
  // Exit and About are the framework's two standard commands, which the frame carries out
  // before it looks at the table.
  MenuCommandTable table;
  // The range leaves out rows without a menu item, whose id is 0, as well as Exit and About, whose
  // ids lie above it.
  for (const CommandRow& row : CommandTable())
    if (row.menu.id >= kCmdFirstMenuCommand && row.menu.id <= kCmdLastMenuCommand)
      table[row.menu.id] = MenuCommandRecord{CommandMessage(row), row.wParam, row.lParam};
  return table;
}

MainMenu::MainMenu() {
  m_bar.CreateMenu();
  // Appends the commands in the order given; a 0 in the list stands for a separator.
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
  // The parent gets the address of the CMenu object as the item's id, so that object must stay
  // where it is as long as the bar lives.
  auto popup = [&](CMenu& parent, const wchar_t* title) -> CMenu& {
    CMenu& sub = NewPopup();
    parent.AppendMenu(mfc::MF_POPUP, reinterpret_cast<win::UINT_PTR>(&sub), title);
    return sub;
  };

  CMenu& file = popup(m_bar, L"&File");
  items(file, {32771, 32772, 32879, 0, 32808, 32807, 0, 57665});

  CMenu& edit = popup(m_bar, L"&Edit");
  items(popup(edit, L"&Bookmarks"), {32814, 32845, 32844});
  // The leading 0 sets the Bookmarks popup, already appended, apart from the commands below it.
  // The trailing 0 in the Navigation and Tools lists does the same for the popup that follows.
  items(edit, {0, 32872, 0, 32873, 32874, 32875, 32876, 32877});

  CMenu& view = popup(m_bar, L"&View");
  items(view, {32774, 32775, 32776, 32777, 32778, 32779, 32780, 32781, 32782, 0, 32836, 32806, 0, 32784, 32786, 32785,
               0, 32823});

  CMenu& nav = popup(m_bar, L"&Navigation");
  items(nav, {32791, 32792, 32790, 0, 32794, 32793, 0, 32797, 32796, 32795, 0});
  // BuildMenus looks this title up letter by letter, "&" included, as it does the other popup
  // titles; a change here must be made there too.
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

// Each popup is allocated on its own, so references handed out earlier stay valid when the vector
// grows.
CMenu& MainMenu::NewPopup() {
  m_popups.push_back(std::make_unique<CMenu>());
  m_popups.back()->CreatePopupMenu();
  return *m_popups.back();
}

// Replaces the item's whole text, despite the name, so a repeated call does not pile up key names.
// A command "Play" with Ctrl+P and Space becomes "Play", a tab, then "Ctrl+P or Space"; the tab
// puts the keys in their own column. An id that is not in the menu is passed over.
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
  // Covers a null menu too, for which the search gives -1.
  if (at < 0) return;
  // A popup item is given its own submenu again, so that only the title changes and the popup
  // stays attached.
  if (CMenu* sub = menu->GetSubMenu(at))
    menu->ModifyMenu(static_cast<UINT>(at), mfc::MF_BYPOSITION | mfc::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub),
                     newText.c_str());
  else
    menu->ModifyMenu(static_cast<UINT>(at), mfc::MF_BYPOSITION | mfc::MF_STRING, static_cast<UINT>(at),
                     newText.c_str());
}

void BuildMenus(CPromptAccessEntry& prompts, CMenu* menu) {
  if (!menu) return;
  // Must come before the titles are renamed below, since it finds the Navigation menu by its
  // English title. The default text differs from the built-in one, so this item changes even
  // without a translation.
  if (CMenu* nav = SubMenuByTitle(menu, L"&Navigation"))
    RenameMenuItem(L"Nav &level", prompts.GetPrompt("mnuNavLevel", L"Navigation &Level"), nav);

  struct Title {
    const wchar_t* resource;
    const char* key;
  };
  // The built-in title serves twice: to find the item, and as the text when the language has none.
  for (Title t : {Title{L"&File", "mnuFile"}, Title{L"&Edit", "mnuEdit"}, Title{L"&View", "mnuView"},
                  Title{L"&Navigation", "mnuNav"}, Title{L"&Tools", "mnuTools"}, Title{L"&Help", "mnuHelp"}})
    RenameMenuItem(t.resource, prompts.GetPrompt(t.key, t.resource), menu);

  // Looked up by its new title: the language file may have renamed it.
  if (CMenu* edit = SubMenuByTitle(menu, prompts.GetPrompt("mnuEdit", L"&Edit")))
    RenameMenuItem(L"&Bookmarks", prompts.GetPrompt("mnuEditBookmarks", L"&Bookmarks"), edit);
  if (CMenu* tools = SubMenuByTitle(menu, prompts.GetPrompt("mnuTools", L"&Tools")))
    RenameMenuItem(L"P&ause setting", prompts.GetPrompt("mnuToolsPauseSetting", L"P&ause setting"), tools);
  SetCommandItems(prompts, menu);
}

// Id 32850 is two past the first, so its level is 2 - 1 = 1 and its text "Level 1". A level
// outside -1 to 6 leaves every item unchecked.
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

// Searches depth first and returns the menu that holds the item directly, not the one passed in.
// An item with a popup is entered but never compared itself; if an id occurs twice, the first one
// found counts.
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

// Gives the label as it stands, with its "&" and, once BuildMenus has run, the tab and key names;
// empty when the command is not in the menu.
std::wstring GetMenuItemText(CMenu* menu, UINT id) {
  std::wstring text;
  if (CMenu* holder = FindMenuOfCommand(menu, id)) holder->GetMenuString(id, text, mfc::MF_BYCOMMAND);
  return text;
}
