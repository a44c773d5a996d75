// The help window opening on its topic, the splash showing and closing, the About box
// showing the running program's version.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/about_dlg.h"
#include "app/help_launcher.h"
#include "app/splash.h"
#include "app/version_info.h"
#include "app/wizard/context_help.h"
#include "foundation/global_settings.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

using tgtest::SpinUntil;

// Opens the help window, the splash and the About box for real and checks what they show, with
// speech collected in a list by the fixture. Help is reached by topic number or through the
// focused control, and its window outlives the call that opened it, so the tests close it
// themselves. The splash is steered through a separate sync object that can be used before the
// dialog exists. The About box is modal, so its checks run from a timer queued before it opens.
class ShellWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
  }
  void SetUp() override {
    // The callback writes into this fixture, so TearDown() must restore the earlier backend before
    // the fixture goes.
    m_previous = SetSelfVoiceBackend({[this](const std::wstring& text, int) { spoken.push_back(text); }, {}});
  }
  void TearDown() override { SetSelfVoiceBackend(m_previous); }
  std::vector<std::wstring> spoken;

 private:
  SelfVoiceBackend m_previous;
};

TEST_F(ShellWindows, HelpOpensOnTheTopicOfTheFocusedDialogAndSpeaksItsTitle) {
  // Topic 0 and the unknown 99999 both lead to the index page, while 405 leads to a place within a
  // page.
  struct Case {
    int topic;
    const wchar_t* page;
    const wchar_t* title;
  } cases[] = {{0, L"index.html", L"Tomeglider Help"},
               {20107, L"privacy.html", L"Privacy"},
               {405, L"wizard.html#voice", L"Setup wizard"},
               {99999, L"index.html", L"Tomeglider Help"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    EXPECT_EQ(HelpPageForTopic(c.topic), c.page);
    ShowHelpTopic(c.topic);
    const std::wstring source = HelpWindowSource();
    // Only the end of the address is compared, because the part before it depends on where the
    // help files lie.
    EXPECT_EQ(source.substr(source.size() - std::wcslen(c.page)), c.page);
    EXPECT_EQ(HelpWindowTitle(), c.title);
    // The title first, then the page's opening words.
    EXPECT_EQ(spoken.back().substr(0, std::wcslen(c.title)), c.title);
  }
  // Context help: the focused control's window chain gives the topic.
  CDialog dialog(0, nullptr);
  dialog.Create(0, nullptr);
  CButton button;
  button.Create(L"Knopf", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 80, 24}, &dialog, 1);
  dialog.ShowWindow(SW_SHOW);
  QApplication::setActiveWindow(dialog.GetWidget());
  button.SetFocus();
  // Context help starts from the focused control, so the focus must have arrived before it is
  // asked for. The button has no topic of its own; the ids are set on its parent dialog.
  ASSERT_TRUE(SpinUntil([&] { return win::GetFocus() == button.GetSafeHwnd(); }));
  // The id given here wins over the window's own topic, which serves when none was given.
  struct HelpCase {
    win::DWORD given, own;
    const wchar_t* page;
  };
  const HelpCase helpCases[] = {{20107, 0, L"privacy.html"},
                                {0, 405, L"wizard.html#voice"},
                                {20107, 405, L"privacy.html"},
                                {0, 0, L"index.html"}};
  for (const HelpCase& c : helpCases) {
    SCOPED_TRACE(c.page);
    // The two calls set separate ids on the same window. With 20107 given and 405 as its own, the
    // privacy page opens; with both 0, the index does.
    SetWindowContextHelpId(dialog.GetSafeHwnd(), c.given);
    win::SetContextHelpId(dialog.GetSafeHwnd(), c.own);
    ShowContextHelp();
    const std::wstring source = HelpWindowSource();
    EXPECT_EQ(source.substr(source.size() - std::wcslen(c.page)), c.page);
  }
  SetWindowContextHelpId(dialog.GetSafeHwnd(), 0);
  dialog.DestroyWindow();
  CloseHelpWindow();
}

TEST_F(ShellWindows, TheHelpWindowComesBackWhereItWasLeft) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  const win::RECT first{100, 120, 700, 620};
  // Must be stored before the window is opened, as the place is read then.
  store.SetSetting(L"MainUI", CSetting(L"HelpWindowPos", first));
  auto shown = [] {
    win::RECT r{};
    win::GetWindowRect(HelpWindowHandle(), &r);
    return r;
  };
  auto same = [](const win::RECT& a, const win::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  ShowHelpTopic(0);
  ASSERT_NE(HelpWindowHandle(), nullptr);
  EXPECT_TRUE(same(shown(), first));
  // Moved and resized by the user, then closed: the next window opens there.
  const win::RECT moved{40, 60, 540, 500};
  // The call takes a width and a height, not a right and bottom edge: 540 - 40 = 500 and 500 - 60
  // = 440.
  win::SetWindowPos(HelpWindowHandle(), nullptr, moved.left, moved.top, moved.right - moved.left,
                    moved.bottom - moved.top, 0);
  CloseHelpWindow();
  // Read only after closing, the point by which the new place must have been stored.
  EXPECT_TRUE(same(store.GetSetting(L"MainUI", L"HelpWindowPos").GetRect(), moved));
  ShowHelpTopic(0);
  EXPECT_TRUE(same(shown(), moved));
  CloseHelpWindow();
  // The store is shared, so a place left here would move the help window in later tests.
  store.RemoveSetting(L"MainUI", L"HelpWindowPos");
}

TEST_F(ShellWindows, SplashShowsTheLatestTextAndClosesWhenAskedBeforeOrAfterItExists) {
  // Asked before the window exists: it shows the text, then closes at once.
  {
    // The record survives a Close() that comes before any dialog has attached, so it can still be
    // handed to the dialog below. The test never deletes it.
    auto* sync = new CSplashSync;
    sync->SetText(L"erst");
    sync->SetText(L"Brennix Tomeglider\n0.1.0 Build 001");
    sync->Close();
    CSplashDialog splash(sync);
    ASSERT_TRUE(splash.Show());
    // The early close takes effect only when events are processed, so right after Show() the
    // window is still there.
    EXPECT_TRUE(splash.IsWindowVisible());
    ASSERT_TRUE(SpinUntil([&] { return !splash.GetSafeHwnd(); })) << "the close asked for earlier ends it";
  }
  // Closed after it attached: the window ends, the record goes with Close.
  auto* sync = new CSplashSync;
  CSplashDialog splash(sync);
  ASSERT_TRUE(splash.Show());
  sync->SetText(L"Lade…");
  // Text set on an attached splash reaches the window through the event loop, hence the wait
  // instead of a direct comparison.
  ASSERT_TRUE(SpinUntil([&] { return splash.GetShownText() == L"Lade…"; }));
  EXPECT_TRUE(splash.IsWindowVisible());
  sync->Close();
  ASSERT_TRUE(SpinUntil([&] { return !splash.GetSafeHwnd(); }));
}

TEST_F(ShellWindows, AboutBoxShowsTheVersionOfTheRunningProgram) {
  const std::wstring version = ProgramVersionText(L"Build");
  // With an empty version the comparison below would pass on the product name alone.
  ASSERT_FALSE(version.empty());
  CAboutDlg about;
  int helpOpened = 0;
  // Counts the requests in place of opening the help window, so that the key press can be checked
  // by number.
  about.openHelp = [&] { ++helpOpened; };
  // Queued before DoModal(), which does not return until the Escape at the end of this callback
  // closes the box.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(SpinUntil([&] { return about.GetWidget() && about.GetWidget()->isVisible(); }));
    EXPECT_EQ(about.GetDlgItem(CAboutDlg::kVersionId)->GetWindowText(), L"Brennix Tomeglider " + version);
    EXPECT_FALSE(about.GetDlgItem(CAboutDlg::kGoEmail)->IsWindowEnabled()) << "there is no support address";
    QWidget* help = about.GetDlgItem(CAboutDlg::kGoWeb)->GetWidget();
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Space);
    EXPECT_EQ(helpOpened, 1);
    QTest::keyClick(about.GetWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(about.DoModal(), IDCANCEL);
  // An empty version leaves the name with its trailing space; nothing is trimmed.
  EXPECT_EQ(CAboutDlg::VersionLine(L""), L"Brennix Tomeglider ");
}

}  // namespace
