// The command table against the real main window: every row's message has a handler there,
// the keys the hotkey table holds and the menu items with their keys are the rows', and no
// key or menu item is claimed by two rows.

#include <gtest/gtest.h>

#include <QApplication>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>

#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/menu_commands.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/selfvoice/command_table.h"
#include "ui/selfvoice/hotkey_actions.h"
#include "ui/selfvoice/keyboard_hook.h"
#include "ui/selfvoice/self_voicing.h"

namespace {

using Binding = CommandKeyBinding;

// Tells which keys must be found in the keyboard hook's table; the two bindings left out are not
// looked up there.
bool IsHotkey(const CommandKey& key) {
  return key.binding != Binding::kElsewhere && key.binding != Binding::kDesktopOnly;
}
// These two bindings are looked up as release keys. The flag is part of a key's identity, so one
// combination can serve one row on press and another on release.
bool OnRelease(const CommandKey& key) {
  return key.binding == Binding::kStyleChanger || key.binding == Binding::kViewChanger;
}
// A row may have a null message, which must not be made into a string, so its menu id names it in
// failure texts.
std::string Name(const CommandRow& row) {
  return row.message ? row.message : "menu command " + std::to_string(row.menu.id);
}

// A key given to two rows would silently belong to the later one; a menu item likewise.
TEST(CommandRows, EachKeyMenuItemAndDesktopKeyBelongsToOneRow) {
  // A key is identified by modifiers, key code and release flag. emplace leaves an existing entry
  // alone, so on a clash the failure text can name the row that took the key first.
  std::map<std::tuple<int, int, bool>, std::string> keys;
  // Desktop keys are told apart by key code and kind, without modifiers.
  std::map<std::pair<int, CommandDesktopKey>, std::string> desktopKeys;
  std::map<win::UINT, std::string> items;
  for (const CommandRow& row : CommandTable()) {
    int shown = 0;
    for (const CommandKey& key : row.keys) {
      // Keys bound elsewhere are still counted here, although the hook is not searched for them:
      // they must not clash with another row's key.
      if (key.binding != Binding::kDesktopOnly) {
        const auto [at, added] = keys.emplace(std::make_tuple(key.modifiers, key.vk, OnRelease(key)), Name(row));
        EXPECT_TRUE(added) << Name(row) << " takes key " << key.modifiers << "+" << key.vk << " of " << at->second;
      }
      if (key.desktop != CommandDesktopKey::kNo) {
        const auto [at, added] = desktopKeys.emplace(std::make_pair(key.vk, key.desktop), Name(row));
        EXPECT_TRUE(added) << Name(row) << " takes desktop key " << key.vk << " of " << at->second;
      }
      if (key.inMenu) ++shown;
      // The key describer has something to say for every key the hotkey table binds by the row.
      if (key.binding == Binding::kPost || key.binding == Binding::kStandard)
        EXPECT_TRUE(key.describeKey && key.describeText) << Name(row) << " key " << key.vk;
    }
    EXPECT_LE(shown, 2) << Name(row) << ": a menu label names two keys at most";
    // Id 0 means the row has no menu item. Such rows leave the loop here, or the second of them
    // would look like a duplicate of item 0.
    if (row.menu.id == 0) {
      EXPECT_EQ(shown, 0) << Name(row) << " shows keys but has no menu item";
      EXPECT_NE(row.message, nullptr) << "a row without a menu item needs a message";
      continue;
    }
    const auto [at, added] = items.emplace(row.menu.id, Name(row));
    EXPECT_TRUE(added) << Name(row) << " takes menu item " << row.menu.id << " of " << at->second;
  }
}

class CommandTableInTheMainWindow : public tgtest::MainWindowTest {
 protected:
  // The frame has to exist before Window() can ask it for its panes, and the services are
  // connected before the frame is made.
  void SetUp() override {
    ConnectServices(temp.Path() / "Daten");
    MakeFrame();
    ShowFrame();
  }
  // Turns the window a row names into the handle it has in this run, so handles can be compared
  // with those of subscribers and hotkey actions.
  win::HWND Window(CommandWindow window) {
    switch (window) {
      case CommandWindow::kRouter: return CMessageRouter::GetRouter().GetRouterWindow();
      case CommandWindow::kSidePanel: return frame->GetSidePanel()->GetSafeHwnd();
      case CommandWindow::kToolbar: return frame->GetToolBar().GetSafeHwnd();
      case CommandWindow::kBookPane: return frame->GetBookPane()->GetSafeHwnd();
    }
    return nullptr;
  }
  tgtest::TempFolder temp{"tg_commands_"};
};

// A key or menu item whose message nobody in the window takes does nothing at all; a key
// that posts to a pane needs that pane itself to take the message.
TEST_F(CommandTableInTheMainWindow, EveryRowsMessageHasAHandler) {
  const std::map<unsigned int, std::vector<CMessageTarget*>> subscribers = CMessageRouter::GetRouter().GetSubscribers();
  for (const CommandRow& row : CommandTable()) {
    const unsigned int message = CommandMessage(row);
    // A row whose message is 0 has nothing to look up among the subscribers.
    if (message == 0) continue;
    const auto found = subscribers.find(message);
    ASSERT_TRUE(found != subscribers.end() && !found->second.empty()) << row.message << " has no handler";
    // For a router row one subscriber of any kind is enough. The other rows go on to the check of
    // their own pane.
    if (row.window == CommandWindow::kRouter) continue;
    bool paneTakesIt = false;
    for (CMessageTarget* target : found->second) paneTakesIt |= target->m_hTargetWnd == Window(row.window);
    EXPECT_TRUE(paneTakesIt) << row.message << " is posted to a pane that does not take it";
  }
}

// The hotkey table, the menus, the menu commands and the desktop's keys are the rows'.
TEST_F(CommandTableInTheMainWindow, KeysMenusAndDesktopKeysAreMadeFromTheRows) {
  CKeyboardHook* hook = GetSelfVoicingHooks().keyboard;
  ASSERT_NE(hook, nullptr);
  CPromptAccessEntry prompts("Main");
  for (const CommandRow& row : CommandTable()) {
    const unsigned int message = CommandMessage(row);
    // The keys are gathered in row order, which is also the order in which the menu label must
    // show them.
    std::vector<MenuKey> shown;
    for (const CommandKey& key : row.keys) {
      if (key.inMenu) shown.push_back({key.modifiers, key.vk});
      if (key.desktop != CommandDesktopKey::kNo) {
        // A key of kind kAlways has to work with no flags set. The other kind is tried with 10,
        // the value that has both bits.
        const win::WPARAM flags = key.desktop == CommandDesktopKey::kAlways ? 0 : 10;
        EXPECT_EQ(CMainFrame::GlobalKeyMessage(flags, key.vk), message) << Name(row) << " desktop key " << key.vk;
      }
      if (!IsHotkey(key)) continue;
      CHotkeyAction* action = hook->FindHotkey(key.modifiers, key.vk, OnRelease(key));
      ASSERT_NE(action, nullptr) << Name(row) << " key " << key.modifiers << "+" << key.vk << " is not bound";
      EXPECT_FALSE(action->GetDescription(key.modifiers, key.vk).empty()) << Name(row) << " key " << key.vk;
      // The checks below apply only to keys that post a message. Keys with other bindings need
      // just an action and a description.
      if (key.binding != Binding::kPost) continue;
      // The exact type is asserted first because the static_cast after it does no check of its
      // own.
      ASSERT_EQ(typeid(*action), typeid(CHotkeyActionPostMessage)) << Name(row) << " key " << key.vk;
      auto* post = static_cast<CHotkeyActionPostMessage*>(action);
      EXPECT_EQ(post->GetMessageId(), message) << Name(row) << " key " << key.vk;
      EXPECT_EQ(post->GetTargetWindow(), Window(row.window)) << Name(row) << " key " << key.vk;
      EXPECT_EQ(post->GetWParam(), row.wParam) << Name(row) << " key " << key.vk;
      EXPECT_EQ(post->GetLParam(), row.lParam) << Name(row) << " key " << key.vk;
    }
    if (row.menu.id == 0) continue;
    // The expected label is the item's text, a tab and up to two keys joined by the splitter word,
    // as in "Text", tab, "A or B". The tab is there even when no key is shown.
    std::wstring label = prompts.GetPrompt(row.menu.promptKey, row.menu.english) + L"\t";
    if (!shown.empty()) label += KeyComboText(prompts, shown[0].modifiers, shown[0].key);
    if (shown.size() > 1)
      label += L" " + prompts.GetPrompt("keySplitter", L"or") + L" " +
               KeyComboText(prompts, shown[1].modifiers, shown[1].key);
    EXPECT_EQ(GetMenuItemText(frame->GetMainMenu(), row.menu.id), label) << row.menu.id;
    // For these two items only the label is compared; they are not looked up in the menu command
    // table.
    if (row.menu.id == kCmdAppAbout || row.menu.id == kCmdAppExit) continue;
    const MenuCommandTable& commands = frame->GetMenuCommandTable();
    const auto record = commands.find(row.menu.id);
    // Stops the test when the record is absent, as the lines below read through the iterator.
    ASSERT_NE(record, commands.end()) << row.menu.id;
    EXPECT_EQ(record->second.message, message) << row.menu.id;
    EXPECT_EQ(record->second.wParam, row.wParam) << row.menu.id;
    EXPECT_EQ(record->second.lParam, row.lParam) << row.menu.id;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display Qt is told to draw offscreen. The last argument 0 keeps a platform the
  // caller has already set. This must come before QApplication is built, since Qt chooses its
  // platform there.
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  html::PrepareWebEngine();
  QApplication app(argc, argv);
  // Both QApplication and this call take the options they know out of argv, so each can be given
  // its own on one command line.
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
