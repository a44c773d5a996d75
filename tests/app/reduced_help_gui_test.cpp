// The information window: the local page when the web cannot be reached (which is always,
// here), its place on the screen, the "do not show again" choice from the second showing,
// links that leave only for the web or mail, and what it says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

#include "app/reduced_help.h"
#include "foundation/global_settings.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/outside_link.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

using tgtest::SpinUntil;

// Checks two plain functions by table, then drives the real information window with simulated
// keys. The InfoWindow fixture sends speech into a list, loads a small prompts file holding the
// page, and clears the stored settings so that a test starts as a first showing. Show() opens the
// dialog modally and runs the test's check from inside its event loop. What the window stores is
// examined after Show() returns, once the dialog has closed.
TEST(BriskWindowRect, StoredPlaceIsKeptOnlyOnAScreenAndNeverBelowTheMinimum) {
  const RECT current{100, 50, 600, 400};
  const win::SIZE minimum{499, 367};
  const std::vector<RECT> screens{{0, 0, 1920, 1080}};
  // With a minimum of 499 by 367, the smallest result is one more each way: the stored 100 by 100
  // at (10, 10) grows to 500 by 368. The place on the lost screen falls back to the current 500 by
  // 350, of which only the height is raised, so the bottom is 50 + 368 = 418.
  struct Case {
    const char* name;
    RECT stored;
    RECT expected;
  } cases[] = {
      {"nothing stored: current place, default size", {0, 0, 0, 0}, {100, 50, 660, 546}},
      {"on the screen", {200, 100, 900, 700}, {200, 100, 900, 700}},
      {"on a screen that is gone", {3000, 100, 3700, 700}, {100, 50, 600, 418}},
      {"smaller than the template", {10, 10, 110, 110}, {10, 10, 510, 378}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT r = BriskWindowRect(c.stored, current, minimum, screens);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(FillVersionElement, PutsTheTextIntoTheVersionElementAsTextNeverAsMarkup) {
  // The old content "?" is replaced, and either kind of quote around the id is accepted. A page
  // without the element, or with a self-closing one that has no content to fill, must come back
  // unchanged.
  struct Case {
    const wchar_t* page;
    const wchar_t* expected;
  } cases[] = {
      {L"<p>Version <span id=\"version\">?</span></p>",
       L"<p>Version <span id=\"version\">1.2 &lt;b&gt;&amp;</span></p>"},
      {L"<p id='version'></p>", L"<p id='version'>1.2 &lt;b&gt;&amp;</p>"},
      {L"<p>no element</p>", L"<p>no element</p>"},
      {L"<br id=\"version\"/>", L"<br id=\"version\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.page)));
    EXPECT_EQ(FillVersionElement(c.page, L"1.2 <b>&"), c.expected);
  }
}

class InfoWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The GUI loop belongs to the whole process, so it is installed only if another suite has not
    // done so already.
    if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
  }
  void SetUp() override {
    // The callback captures this fixture, so the earlier backend is kept and must be put back
    // before the fixture is destroyed.
    m_previous = SetSelfVoiceBackend({[this](const std::wstring& text, int) { spoken.push_back(text); }, {}});
    // Link announcements go through the same voice, which puts them in the spoken list in order
    // with everything else.
    SetOutsideLinkAnnouncer([](const std::wstring& text) { SelfVoiceSpeak(text, 2); });
    // The file supplies the caption, language 1031 and a page with one web link and one file link.
    // It has no entries for the Close button or the check box, whose labels the tests expect in
    // English. The folder name also takes a non-ASCII path through the loader.
    const std::wstring language =
        temp.Write("Sprache ü/TGLang.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prompts version=\"1\"><language lang=\"1031\">"
                   "<entry name=\"Main\"><item name=\"infoCaption\">Hinweis</item></entry></language>"
                   "<dataitem lang=\"\" name=\"Info\"><![CDATA[<html><body><p>Örtliche Seite.</p>"
                   "<p><a href=\"https://example.org/x\">Netz</a> <a href=\"file:///etc/passwd\">Datei</a></p>"
                   "</body></html>]]></dataitem></prompts>");
    ASSERT_EQ(CPrompts::Instance().Load(language), 0);
    // The settings are a singleton shared by all tests; a leftover firstRunDone would turn a first
    // showing into a second one.
    CGlobalSettings::Instance().RemoveGroup(L"Brisk");
    CGlobalSettings::Instance().RemoveSetting(L"MainUI", L"windowPosTGBriskInfo");
  }
  void TearDown() override {
    SetOutsideLinkAnnouncer({});
    SetSelfVoiceBackend(m_previous);
    // The prompts are shared as well, so the program's own language file is loaded again for
    // whatever runs next.
    CPrompts::Instance().Load(LanguageFilePath());
  }
  // Shows the window, runs the check while it is open, and closes it with Escape.
  void Show(const std::function<void(CDlgBriskInfo&)>& check, std::vector<std::wstring>* opened = nullptr) {
    CDlgBriskInfo info;
    // Targets are recorded instead of being handed to the desktop, so following a link in a test
    // starts nothing.
    if (opened)
      info.linkOpener = [opened](const std::wstring& target) {
        opened->push_back(target);
        return true;
      };
    // DoModal() blocks until the dialog closes, so the check has to be queued beforehand; the
    // timer fires once the dialog's event loop is running.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(SpinUntil([&] { return info.GetWidget() && info.GetWidget()->isVisible(); }));
      QApplication::setActiveWindow(info.GetWidget());
      ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() != nullptr; }));
      check(info);
      // The check may have moved the focus or left none, so the key goes to the current focus
      // widget, or else to the dialog itself.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : info.GetWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(info.DoModal(), IDCANCEL);
  }
  tgtest::TempFolder temp{"tg_brisk_"};
  std::vector<std::wstring> spoken;

 private:
  SelfVoiceBackend m_previous;
};

TEST_F(InfoWindow, ShowsAndSpeaksTheLocalPageWithoutTouchingTheNetwork) {
  Show([&](CDlgBriskInfo& info) {
    EXPECT_EQ(info.GetWindowText(), L"Hinweis");
    // "?lang=1031" is 10 characters long, so finding it at size - 10 means that the address ends
    // with it.
    EXPECT_EQ(info.PageAddress().rfind(L"?lang=1031"), info.PageAddress().size() - 10);
    EXPECT_NE(info.PageText().find(L"Örtliche Seite."), std::wstring::npos);
    EXPECT_EQ(info.GetDlgItem(IDCANCEL)->GetWindowText(), L"Close");
    EXPECT_EQ(win::GetFocus(), info.GetDlgItem(IDCANCEL)->GetSafeHwnd()) << "Close has the focus";
    ASSERT_FALSE(spoken.empty());
    // Searching backwards from position 0 can match only at the start: the caption and a line
    // break come before the page text.
    EXPECT_EQ(spoken.front().rfind(L"Hinweis\n", 0), 0u);
    EXPECT_NE(spoken.front().find(L"Örtliche Seite."), std::wstring::npos);
    EXPECT_EQ(info.CheckBox(), nullptr) << "no check box on the first showing";
  });
  EXPECT_TRUE(CGlobalSettings::Instance().GetSetting(L"Brisk", L"firstRunDone").GetBool());
  // The choice was never offered, so closing must leave it undefined rather than store false.
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"Brisk", L"infoDoNotShowAgain").GetTypeId(), CSetting::Undefined);
  EXPECT_NE(CGlobalSettings::Instance().GetSetting(L"MainUI", L"windowPosTGBriskInfo").GetTypeId(),
            CSetting::Undefined);
}

TEST_F(InfoWindow, SecondShowingOffersTheCheckBoxAndKeepsItsState) {
  // Stands for an earlier showing, which is what makes the check box appear.
  CGlobalSettings::Instance().CSettings::SetSetting(L"Brisk", CSetting(L"firstRunDone", true));
  Show([&](CDlgBriskInfo& info) {
    ASSERT_NE(info.CheckBox(), nullptr);
    EXPECT_EQ(info.CheckBox()->GetWindowText(), L"Do not show this dialog again.");
    EXPECT_EQ(info.CheckBox()->GetCheck(), static_cast<int>(BST_UNCHECKED));
    // Reached by Tab from Close, ticked with Space.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Stops here if Tab went elsewhere, since the Space that follows would press another control.
    ASSERT_EQ(win::GetFocus(), info.CheckBox()->GetSafeHwnd());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(info.CheckBox()->GetCheck(), static_cast<int>(BST_CHECKED));
    // The page area stays above the check box, the check box above Close.
    CRect page, box, close;
    info.GetDlgItem(CDlgBriskHelp::kBrowserId)->GetWindowRect(&page);
    info.CheckBox()->GetWindowRect(&box);
    info.GetDlgItem(IDCANCEL)->GetWindowRect(&close);
    EXPECT_LE(page.bottom, box.top);
    EXPECT_LE(box.bottom, close.top);
  });
  // The window was closed with Escape, so the tick is stored even though the dialog ends with
  // IDCANCEL.
  EXPECT_TRUE(CGlobalSettings::Instance().GetSetting(L"Brisk", L"infoDoNotShowAgain").GetBool());
  // This is a new dialog object, so the tick can only have come from the settings.
  Show([&](CDlgBriskInfo& info) {
    ASSERT_NE(info.CheckBox(), nullptr);
    EXPECT_EQ(info.CheckBox()->GetCheck(), static_cast<int>(BST_CHECKED));
  });
}

TEST_F(InfoWindow, LinksLeaveOnlyForTheWebAfterTellingTheUser) {
  std::vector<std::wstring> opened;
  Show(
      [&](CDlgBriskInfo& info) {
        auto* browser = info.GetDlgItem(CDlgBriskHelp::kBrowserId)->GetWidget()->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        browser->setFocus();
        ASSERT_TRUE(SpinUntil([&] { return browser->hasFocus(); }));
        // Drops what was said on opening, so that the last entry after each Tab is the link just
        // reached.
        spoken.clear();
        // Tab walks the links; Enter follows the one reached.
        for (const wchar_t* expected : {L"Netz link", L"Datei link"}) {
          QTest::keyClick(browser, Qt::Key_Tab);
          ASSERT_FALSE(spoken.empty());
          EXPECT_EQ(spoken.back(), expected);
          QTest::keyClick(browser, Qt::Key_Return);
        }
      },
      &opened);
  // Comparing the whole list also proves that the web link was opened just once.
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.org/x"}) << "a local file is never opened";
  ASSERT_GE(spoken.size(), 2u);
  // The announcements lie between the spoken link names, so they are searched for by their full
  // text and not by position.
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Opening link outside the reader: https://example.org/x"),
            spoken.end());
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"This link cannot be opened."), spoken.end());
}

}  // namespace
