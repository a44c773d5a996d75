#pragma once
// The main window's menus: the menu bar's structure, the texts of the interface language
// with the names of each command's keys, and the table that turns a menu command into the
// application message that carries it out. Texts, keys and messages are the command
// table's (ui/selfvoice/command_table.h). GUI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/prompts.h"
#include "platform/mfc/menu.h"

// Commands the frame carries out itself, and the framework's two standard ones.
enum MainMenuCommand : win::UINT {
  kCmdFirstMenuCommand = 32771,
  kCmdLastMenuCommand = 32879,
  kCmdHelpHelp = 32787,
  kCmdHelpWeb = 32789,
  kCmdKeyDescriberMode = 32830,
  kCmdSetupWizard = 32840,
  kCmdCheckForUpdate = 32841,
  kCmdCustomerFeedback = 32843,
  kCmdLevelSpan = 32848,  // to 32855: Span, Page, Level 1 to Level 6
  kCmdLevelSix = 32855,
  kCmdAppAbout = 57664,
  kCmdAppExit = 57665,
};

// What a menu command does: route the message with wParam and lParam, or (message 0)
// something the frame does itself.
struct MenuCommandRecord {
  unsigned int message = 0;
  win::WPARAM wParam = 0;
  win::LPARAM lParam = 0;
};
using MenuCommandTable = std::map<win::UINT, MenuCommandRecord>;

MenuCommandTable BuildMenuCommandTable();

// One key combination as the hotkey table binds it: modifiers Shift 1, Ctrl 2, Alt 4.
struct MenuKey {
  int modifiers = 0;
  int key = 0;
};

// The menu bar as the program ships it, before any text of the language file: top-level
// titles with their popups. The popups are owned by the list.
class MainMenu {
 public:
  MainMenu();
  ~MainMenu();
  mfc::CMenu& Bar() { return m_bar; }

 private:
  mfc::CMenu& NewPopup();
  mfc::CMenu m_bar;
  std::vector<std::unique_ptr<mfc::CMenu>> m_popups;
};

// The item's text becomes the label, a tab and the names of its keys ("Ctrl+O or F5").
void AppendKeyTextToMenuItem(CPromptAccessEntry& prompts, mfc::CMenu* menu, win::UINT id, const std::wstring& text,
                             MenuKey first, MenuKey second = {});
// The names of a key with its modifiers (1 Shift, 2 Ctrl, 3 Ctrl+Shift, 4 Alt) as the
// menus show them: "Ctrl+O".
std::wstring KeyComboText(CPromptAccessEntry& prompts, int modifiers, int virtualKey);
// The position of the first item whose text is exactly the text; -1 when none.
int FindMenuItemByText(const mfc::CMenu* menu, const std::wstring& text);
// Renames the item found by its text; a popup keeps its submenu.
void RenameMenuItem(const std::wstring& currentText, const std::wstring& newText, mfc::CMenu* menu);
// Gives every title and item the interface language's text and its key names.
void BuildMenus(CPromptAccessEntry& prompts, mfc::CMenu* menu);
// Checks the heading-level item of the level (-1 Span, 0 Page, 1 to 6), unchecks the
// others, and gives them their texts. A level outside -1 to 6 unchecks all eight.
void MarkHeadingLevelItems(CPromptAccessEntry& levelPrompts, mfc::CMenu* menu, int level);
// The submenu that holds the item with the id, searched depth first; null when none.
mfc::CMenu* FindMenuOfCommand(mfc::CMenu* menu, win::UINT id);
// The text of the item with the id, wherever it is; empty when none.
std::wstring GetMenuItemText(mfc::CMenu* menu, win::UINT id);
