// A keyboard walk through the real main window and the dialogs it opens, with the
// program's services connected and a recording self-voicing voice: every control the Tab
// key reaches must announce its role, its name and its state. The transcript is kept in
// the build folder (tests/app/main_window_walk.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/menu_commands.h"
#include "app/program_services.h"
#include "app/side_panel_link.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/sidepanel/prop_page_headings.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/tab_wnd.h"
#include "ui/widgets/toolkit_images.h"

using namespace mfc;

namespace {

using tgtest::SpinUntil;

using tgtest::Settle;

std::string Narrow(const std::wstring& text) { return win::Utf8FromWide(text); }

std::wstring Join(const std::vector<std::wstring>& parts) {
  std::wstring all;
  for (const std::wstring& part : parts) all += (all.empty() ? L"" : L" | ") + part;
  return all;
}

std::wstring WithoutAccelerators(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// What a control of the class must say of itself: its role word, and its state where it
// has one of its own.
struct Expectation {
  std::vector<std::wstring> roles;  // any one of them
  std::wstring state;
};

Expectation Expect(win::HWND window) {
  const std::wstring kind = LowerClassName(window);
  const auto style = win::GetWindowLongPtrW(window, win::GWL_STYLE);
  if (kind == L"button") {
    const auto type = style & 0xF;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == 5 || type == 6) {
      const bool checked = win::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
      return {{L"Check box"}, checked ? L"Selected" : L"Unselected"};
    }
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      const bool checked = win::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
      return {{L"Radio button"}, checked ? L"Selected" : L"Unselected"};
    }
    return {{L"Button"}, L""};
  }
  if (kind == L"edit") return {{L"Edit"}, ::GetWindowTextString(window)};
  if (kind == L"msctls_trackbar32") return {{L"slider"}, std::to_wstring(win::SendMessageW(window, TBM_GETPOS, 0, 0))};
  // The page box speaks as the combo box it is; other drop-downs as lists.
  if (kind == L"combobox") return {{L"list", L"Combo box"}, L""};
  if (kind == L"listbox") return {{L"List"}, L""};
  if (kind == L"systreeview32") return {{L"tree"}, L""};
  if (kind == L"systabcontrol32") return {{L"tab"}, L""};
  if (kind == L"syslistview32") return {{L"List"}, L""};
  return {};
}

// The name a person knows the control by: its own text, else the label before it.
std::wstring NameOf(win::HWND window) {
  const std::wstring kind = LowerClassName(window);
  std::wstring name = kind == L"edit" || kind == L"combobox" ? L"" : WithoutAccelerators(::GetWindowTextString(window));
  if (name.empty()) name = WithoutAccelerators(GetLabelText(window));
  return name;
}

class MainWindowWalk : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    ConnectServices(temp.Path() / "Daten ä");
    MakeFrame();
    ShowFrame();
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(GetSelfVoiceHook(), voice);
    voice->SetOn(true);
    transcript.open(TG_BINARY_DIR "/tests/app/main_window_walk.txt", std::ios::app);
  }

  // Presses Tab (Shift+Tab when back) where the focus is, as a person would.
  void Tab(bool back = false) {
    QWidget* target = QApplication::focusWidget();
    if (!target && win::GetFocus()) target = win::qt::WidgetOf(win::GetFocus());
    if (!target) target = frame->GetWidget();
    const win::HWND before = win::GetFocus();
    QTest::keyClick(target, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    // The book's page answers Tab on its own time before the focus leaves the view.
    // A move between panes passes through no focus at all on its way.
    SpinUntil([&] { return win::GetFocus() != before && win::GetFocus() != nullptr; });
    Settle();
  }

  // Checks and writes down what the control with the focus said of itself.
  void CheckAnnouncement(const std::string& where) {
    const win::HWND focus = win::GetFocus();
    const std::vector<std::wstring> said = voice->DrainEach();
    const std::wstring all = Join(said);
    const std::wstring name = focus ? NameOf(focus) : L"";
    const Expectation want = focus ? Expect(focus) : Expectation{};
    transcript << where << "\t" << (focus ? Narrow(LowerClassName(focus)) : "(none)") << "\t" << Narrow(name) << "\t"
               << Narrow(all) << "\n";
    ASSERT_NE(focus, nullptr) << where << " Qt focus: "
                              << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                              : "none")
                              << " active: " << (QApplication::activeWindow() ? "yes" : "no");
    EXPECT_FALSE(said.empty()) << where << ": silent " << Narrow(LowerClassName(focus)) << " '" << Narrow(name) << "'";
    if (LowerClassName(focus) == L"button") {
      EXPECT_FALSE(name.empty()) << where << ": a button without a name";
    }
    if (!name.empty()) {
      EXPECT_NE(all.find(name), std::wstring::npos) << where << ": name '" << Narrow(name) << "' in " << Narrow(all);
    }
    if (!want.roles.empty()) {
      const bool heard = std::any_of(want.roles.begin(), want.roles.end(),
                                     [&](const std::wstring& role) { return all.find(role) != std::wstring::npos; });
      EXPECT_TRUE(heard) << where << ": role '" << Narrow(want.roles.front()) << "' in " << Narrow(all);
    }

    if (!want.state.empty()) {
      EXPECT_NE(all.find(want.state), std::wstring::npos)
          << where << ": state '" << Narrow(want.state) << "' in " << Narrow(all);
    }
  }

  // Tabs on from the window until the focus comes back to a window already reached (at
  // most `limit` presses); the windows reached, in order.
  std::vector<win::HWND> WalkFrom(win::HWND start, const std::string& where, int limit) {
    std::vector<win::HWND> reached;
    // A focus move still posted by the walk before lands first.
    for (int i = 0; i < 10; ++i) Settle();
    win::SetFocus(start);
    Settle();
    CheckAnnouncement(where + " start");
    reached.push_back(win::GetFocus());
    for (int i = 0; i < limit; ++i) {
      Tab();
      const win::HWND now = win::GetFocus();
      if (std::find(reached.begin(), reached.end(), now) != reached.end()) break;
      CheckAnnouncement(where + " tab " + std::to_string(i + 1));
      reached.push_back(now);
    }
    return reached;
  }

  // Runs a modal step; while it runs, the dialog's own Tab walk happens, then Escape ends it.
  void WalkModal(const std::string& where, const std::function<void()>& open) {
    bool walked = false;
    QTimer::singleShot(200, [&] {
      // The dialog, not the main window that opened it, must be the one walked and closed.
      SpinUntil([&] {
        QWidget* active =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        return active && active != frame->GetWidget();
      });
      Settle();
      const win::HWND first = win::GetFocus();
      if (first) {
        // The dialog's own title comes first; its first control is checked when the walk
        // comes round to it again.
        const std::vector<std::wstring> opening = voice->DrainEach();
        transcript << where << " opens\t" << Narrow(Join(opening)) << "\n";
        EXPECT_FALSE(opening.empty()) << where;
        std::set<win::HWND> seen;
        for (int i = 0; i < 20; ++i) {
          Tab();
          const win::HWND now = win::GetFocus();
          CheckAnnouncement(where + " tab " + std::to_string(i + 1));
          if (seen.count(now) || now == first) break;
          seen.insert(now);
        }
      }
      walked = true;
      QWidget* top =
          QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
      if (top) QTest::keyClick(top, Qt::Key_Escape);
    });
    open();
    EXPECT_TRUE(walked) << where;
  }

  tgtest::TempFolder temp{"tg_walk_"};
  std::ofstream transcript;
};

TEST_F(MainWindowWalk, EachPaneAnnouncesEveryControlTabReaches) {
  transcript << "# main window\n";
  frame->FocusPlayButton();
  Settle();
  ASSERT_NE(win::GetFocus(), nullptr);
  mfc::CWnd* side = frame->GetSidePanel();
  ASSERT_NE(side, nullptr);
  CGraphicalTabWnd* tabs = GetSidePanelTabWnd(*side);
  ASSERT_NE(tabs, nullptr);
  const std::pair<const char*, win::HWND> starts[] = {
      {"toolbar", frame->GetToolBar().GetFirstControl()},
      {"side panel", tabs->GetTabCtrl().GetSafeHwnd()},
      {"book pane", GetBookPanePlayButton(*frame->GetBookPane())},
  };
  // Tab must really move: from the toolbar it passes through the book pane's controls
  // to the book itself.
  std::map<std::string, std::vector<win::HWND>> walks;
  for (const auto& [where, start] : starts) {
    ASSERT_NE(start, nullptr) << where;
    walks[where] = WalkFrom(start, where, 60);
  }
  const std::vector<win::HWND>& toolbar = walks["toolbar"];
  EXPECT_GE(toolbar.size(), 15u);
  const win::HWND play = GetBookPanePlayButton(*frame->GetBookPane());
  EXPECT_NE(std::find(toolbar.begin(), toolbar.end(), play), toolbar.end());
  EXPECT_GE(walks["side panel"].size(), 2u);
  EXPECT_GE(walks["book pane"].size(), 3u);

  // The book pane's own controls speak through their adapters, not as bare controls.
  const BookPaneVoicedWindows voiced = GetBookPaneVoicedWindows(*frame->GetBookPane());
  const std::pair<win::HWND, std::wstring> said[] = {
      {voiced.zoomReset, L"100%, Reset zoom Button"}, {voiced.pageBox, L"Page, "}, {voiced.bookView, L"Book content"}};
  for (const auto& [window, text] : said) {
    ASSERT_NE(window, nullptr) << Narrow(text);
    for (int i = 0; i < 10; ++i) Settle();
    voice->DrainEach();
    win::SetFocus(window);
    Settle();
    const std::wstring all = Join(voice->DrainEach());
    EXPECT_NE(all.find(text), std::wstring::npos) << Narrow(all);
  }
}

TEST_F(MainWindowWalk, DialogsSpeakTheirControls) {
  transcript << "# dialogs\n";
  frame->FocusPlayButton();
  Settle();
  voice->DrainEach();
  WalkModal("about", [&] { frame->SendMessage(win::WM_COMMAND, kCmdAppAbout, 0); });
  EXPECT_FALSE(IsKeyboardHookModal()) << "the hotkeys come back after the dialog";
  WalkModal("information", [&] { frame->SendMessage(ZEP_SHOW_INFO_DLG, 0, 0); });
  WalkModal("message box", [&] {
    ShowGraphicalMessageBox(frame->GetSafeHwnd(), L"The book could not be opened.", CMainFrame::kProductName,
                            MB_OKCANCEL | MB_ICONWARNING);
  });
}

TEST_F(MainWindowWalk, ModalDialogsHoldTheHotkeysAndKeepTheFocusToComeBackTo) {
  frame->FocusPlayButton();
  Settle();
  const win::HWND play = win::GetFocus();
  const CKeyboardHook* keyboard = GetSelfVoicingHooks().keyboard;
  ASSERT_NE(keyboard, nullptr);
  const win::HWND token = BeginModalFocus();
  EXPECT_EQ(token, play);
  EXPECT_EQ(SavedFocusWindow(), play);
  EXPECT_TRUE(keyboard->suspended);
  const win::HWND inner = BeginModalFocus();
  EndModalFocus(nullptr, inner);
  EXPECT_TRUE(keyboard->suspended) << "an outer dialog still runs";
  EndModalFocus(nullptr, token);
  EXPECT_FALSE(keyboard->suspended);
  EXPECT_EQ(win::GetFocus(), play);
}

// At 700 pixels high every tab still shows whole, and the headings page's level label is
// neither cut by its list nor by the page's edge.
TEST_F(MainWindowWalk, SidePanelFitsAShortWindow) {
  frame->SetWindowPos(nullptr, 0, 0, 1100, 700, 0);
  frame->RecalcLayout();
  Settle();
  CGraphicalTabWnd* tabs = GetSidePanelTabWnd(*frame->GetSidePanel());
  ASSERT_NE(tabs, nullptr);
  mfc::CRect strip;
  tabs->GetTabCtrl().GetClientRect(&strip);
  RECT last{};
  ASSERT_TRUE(tabs->GetTabCtrl().GetItemRect(tabs->GetTabCtrl().GetItemCount() - 1, &last));
  EXPECT_LE(last.bottom, strip.bottom) << "the last tab is cut off";

  mfc::CWnd* page = tabs->GetTabItem(0)->GetPage();
  mfc::CRect area, label, list;
  page->GetClientRect(&area);
  mfc::CWnd* labelWnd = page->GetDlgItem(CPropPage_Headings::kLevelLabel);
  labelWnd->GetWindowRect(&label);
  page->GetDlgItem(CPropPage_Headings::kLevelList)->GetWindowRect(&list);
  page->ScreenToClient(&label);
  page->ScreenToClient(&list);
  mfc::CRect overlap;
  EXPECT_FALSE(overlap.IntersectRect(label, list)) << "the list covers the label";
  EXPECT_GE(label.Width(), labelWnd->GetWidget()->sizeHint().width()) << "the label's text is cut";
  EXPECT_LE(label.right, area.right);
  EXPECT_LE(list.bottom, area.bottom);
}

}  // namespace

// The main window's book pane holds a web view, which must be prepared before the
// application; a display makes focus and activation behave as on a desktop.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  html::PrepareWebEngine();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
