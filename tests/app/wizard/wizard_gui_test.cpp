// The wizards walked by keyboard: Next with Enter, Back and the radios from the keyboard,
// what each page stores, and the path Back follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/wizard/customer_feedback.h"
#include "app/wizard/wizard_pages.h"
#include "foundation/global_settings.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;
using namespace wizard_ids;

namespace {

using tgtest::SpinUntil;

// Stands in for the newsletter service: it keeps each address it is given and answers from a list
// the test sets, so failure and success can be played in a fixed order.
class FakeTransport : public CSignUpTransport {
 public:
  bool IsAvailable() const override { return true; }
  int SendSignUp(const std::wstring& address) override {
    sent.push_back(address);
    // The address is stored first, so size() - 1 is the index of the current sending. With answers
    // {1, 0} the first gets 1, the second 0, and a third would start over with 1. An empty list is
    // handled apart, as the remainder by zero is undefined.
    return answers.empty() ? 1 : answers[(sent.size() - 1) % answers.size()];
  }
  std::vector<std::wstring> sent;
  std::vector<int> answers;
};

// Redirects the two ways a wizard reaches the user, speech and message boxes, into spoken and
// boxes. A test hands Run a function that acts as the user while the wizard is open, and checks
// pages, buttons and stored settings between the key presses.
class Wizards : public testing::Test {
 protected:
  void SetUp() override {
    // The loop belongs to the process, not to one test, so only the first test to get here
    // installs it.
    if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
    spoken.clear();
    // The backend that was set before is kept, because TearDown has to put it back.
    m_previousVoice = SetSelfVoiceBackend({[this](const std::wstring& text, int) { spoken.push_back(text); }, {}});
    // The replacement answers without showing anything, so no test waits at a box. It reads
    // boxAnswer at the moment of the question, which lets a test change the answer between two
    // questions.
    SetWizardMessageBox([this](win::HWND, const std::wstring& text, const std::wstring&, win::UINT) {
      boxes.push_back(text);
      return boxAnswer;
    });
  }
  void TearDown() override {
    // Both replacements hold a pointer to this fixture, so they must be gone before it is
    // destroyed.
    SetWizardMessageBox({});
    SetSelfVoiceBackend(m_previousVoice);
  }

  // Runs the wizard and acts on its sheet once it is shown; the wizard's result.
  bool Run(CCustomerFeedback& wizard, std::function<void(CCFSheet&)> act) {
    CCFSheet* shown = nullptr;
    wizard.onSheetCreated = [&](CCFSheet& sheet) { shown = &sheet; };
    // wizard.Run() below does not return until the wizard ends, so the user's part is queued
    // beforehand. It starts from the event loop and then waits until the sheet has been created
    // and is visible.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(SpinUntil([&] { return shown && shown->GetWidget() && shown->GetWidget()->isVisible(); }));
      // The offscreen platform does not activate a new window by itself.
      QApplication::setActiveWindow(shown->GetWidget());
      act(*shown);
      // A failed ASSERT in act leaves only act, with the wizard still open. Closing the sheet here
      // lets wizard.Run() return, so the test fails and does not hang.
      if (shown->GetSafeHwnd() && shown->IsWindowVisible()) {
        ADD_FAILURE() << "the wizard is still open";
        shown->EndDialog(IDCANCEL);
      }
    });
    // True means cancelled: the tests expect false after Finish and true after Escape was
    // confirmed.
    return wizard.Run();
  }

  // 0 stands for no active page, so a wait for a page just goes on while there is none.
  static int ActiveId(CCFSheet& sheet) { return sheet.GetActivePage() ? sheet.GetActivePage()->GetPageId() : 0; }
  // Gives null for an id the page does not have, which Press reports as a failure.
  static QWidget* Widget(CCFSheet& sheet, int id) {
    CWnd* control = sheet.GetActivePage()->GetDlgItem(id);
    return control ? control->GetWidget() : nullptr;
  }
  static bool Checked(CCFSheet& sheet, int id) {
    return sheet.GetActivePage()->SendDlgItemMessage(id, BM_GETCHECK) == static_cast<LRESULT>(BST_CHECKED);
  }
  static std::wstring Text(CCFSheet& sheet, int id) { return sheet.GetActivePage()->GetDlgItem(id)->GetWindowText(); }
  // Back, Next and Finish belong to the sheet, so these two ask the sheet, while Checked and Text
  // ask the active page.
  static bool Visible(CCFSheet& sheet, int id) { return sheet.GetDlgItem(id)->IsWindowVisible(); }
  static bool Enabled(CCFSheet& sheet, int id) { return sheet.GetDlgItem(id)->IsWindowEnabled(); }
  // The keys a person presses: Enter for the default button, Space on the focused control,
  // Alt with the underlined letter of Back.
  static void Enter(CCFSheet& sheet) {
    // The key goes to the focused widget, as a real one would. Only when nothing has the focus
    // does the sheet get it directly.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.GetWidget(), Qt::Key_Return);
    // Handles what the key press has queued, so that the next check sees its effect.
    QCoreApplication::processEvents();
  }
  static void Press(QWidget* control) {
    // This ASSERT ends only Press. The calling test is marked as failed but runs on.
    ASSERT_TRUE(control);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Space);
    QCoreApplication::processEvents();
  }
  static void Back(CCFSheet& sheet) { Press(sheet.GetDlgItem(CPropSheet::kBackId)->GetWidget()); }
  // Gives the page change time to happen, so a test need not know whether it is done within the
  // key press or later.
  static bool ReachPage(CCFSheet& sheet, int id) {
    return SpinUntil([&] { return ActiveId(sheet) == id; });
  }

  std::vector<std::wstring> spoken;
  std::vector<std::wstring> boxes;
  int boxAnswer = IDNO;

 private:
  SelfVoiceBackend m_previousVoice;
};

TEST(WizardHistory, BackFollowsThePagesLeftAndFinishShowsAfterAFinishStep) {
  CCFSheet sheet;
  EXPECT_EQ(sheet.PopHistory(), 0) << "empty: the previous page in order";
  sheet.PushHistory(20107);
  // This only arms the finish state. The next push, the step that leaves a page for the last one,
  // switches it on, and a pop switches it off again.
  sheet.SetFinishPending();
  EXPECT_FALSE(sheet.IsFinishState());
  sheet.PushHistory(20114);
  EXPECT_TRUE(sheet.IsFinishState());
  EXPECT_EQ(sheet.PeekHistory(), 20114);
  EXPECT_EQ(sheet.PopHistory(), 20114);
  EXPECT_FALSE(sheet.IsFinishState()) << "any Back step ends the finish state";
  EXPECT_EQ(sheet.PopHistory(), 20107);
  EXPECT_TRUE(sheet.IsHistoryEmpty());
}

TEST(WizardEmail, OnlyAnAtWithADotTwoBehindIsTaken) {
  struct Case {
    const wchar_t* text;
    bool valid;
  } cases[] = {{L"a@b.c", true}, {L"@ab.c", true}, {L"a@.bc", false}, {L"a@bc", false},
               {L"ab.c", false}, {L"a@b.", true},  {L"a@b", false},   {L"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(c.text), c.valid) << c.text;
}

TEST_F(Wizards, SetupWizardStoresEachChoiceAsItIsMadeAndShowsFinishOnTheColourPage) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  // The starting values must be stored before the wizard runs, since its pages take their first
  // state from them. The store is one object for the whole process.
  store.CSettings::SetSetting(L"SelfVoice", CSetting(L"mode", 2));  // reads as false: Yes
  store.CSettings::SetSetting(L"SelfVoice", CSetting(L"voice", 1));
  int selfVoiceLists = 0;
  // Counts the calls, to show at the end that a second visit to the page does not fetch the list
  // again.
  WizardVoiceLists voices{[&] {
                            ++selfVoiceLists;
                            return std::vector<std::wstring>{L"Anna", L"Björn", L"Chloé"};
                          },
                          [] { return std::vector<std::wstring>{L"Lesestimme"}; }};
  CNoSignUpService none;
  CSetupWizard wizard(&none, voices);
  const bool cancelled = Run(wizard, [&](CCFSheet& sheet) {
    EXPECT_EQ(sheet.GetWindowText(), L"Tomeglider Setup Wizard");
    EXPECT_EQ(ActiveId(sheet), kWelcomePage);
    EXPECT_FALSE(Enabled(sheet, CPropSheet::kBackId)) << "no Back on the first page";
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSelfVoicePage));
    EXPECT_TRUE(Checked(sheet, kRadioYes)) << "a stored mode of 2 reads as false: self-voicing on";
    // The stored voice is an index into the list, so 1 selects Björn.
    EXPECT_EQ(sheet.GetActivePage()->SendDlgItemMessage(kVoiceCombo, CB_GETCURSEL), 1);
    // rfind with position 0 tests only the start of the text, so what is spoken after the
    // explanation does not matter.
    EXPECT_EQ(spoken.back().rfind(L"Self-voicing, With self-voicing on", 0), 0u)
        << "each page speaks its heading and explanation";
    Press(Widget(sheet, kRadioNo));
    // The choice is in the store before the page is left. No is stored as 1, although the mode
    // reads as a boolean.
    EXPECT_EQ(store.GetSetting(L"SelfVoice", L"mode").GetInt(), 1);
    QWidget* combo = Widget(sheet, kVoiceCombo);
    combo->setFocus();
    // One step down from index 1 selects the third voice, and index 2 is stored at once.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(store.GetSetting(L"SelfVoice", L"voice").GetInt(), 2);
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kVoicePage));
    EXPECT_EQ(Text(sheet, kVoiceCombo), L"Lesestimme") << "the reading voice comes from the reading engine's list";
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kColorPage));
    EXPECT_TRUE(Visible(sheet, CPropSheet::kFinishId));
    EXPECT_FALSE(Visible(sheet, CPropSheet::kNextId));
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kVoicePage));
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSelfVoicePage));
    EXPECT_TRUE(Checked(sheet, kRadioNo)) << "the page shows the current choice";
    EXPECT_EQ(sheet.GetActivePage()->SendDlgItemMessage(kVoiceCombo, CB_GETCOUNT), 3) << "names not added twice";
    // The first Enter leaves the self-voicing page and the second the voice page. Only the arrival
    // on the colour page is waited for.
    Enter(sheet);
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kColorPage));
    EXPECT_TRUE(Visible(sheet, CPropSheet::kFinishId)) << "Finish again after Back and Next";
    Press(Widget(sheet, kRadioYes));
    EXPECT_TRUE(store.GetSetting(L"PaintPalette", L"useSystemColors").GetBool());
    Press(Widget(sheet, kRadioNo));
    EXPECT_FALSE(store.GetSetting(L"PaintPalette", L"useSystemColors").GetBool());
    // Finish has taken the place of Next as the default button, so the same key now ends the
    // wizard.
    Enter(sheet);
  });
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(selfVoiceLists, 1);
}

TEST_F(Wizards, FeedbackPagesStartWithoutAnAnswerAndBackFollowsThePathTaken) {
  FakeTransport transport;
  transport.answers = {1, 0};  // the first sending fails, the second works
  CCustomerFeedback wizard(&transport);
  const bool cancelled = Run(wizard, [&](CCFSheet& sheet) {
    ASSERT_EQ(ActiveId(sheet), kFeedbackPage);
    EXPECT_FALSE(Checked(sheet, kFeedbackYes));
    EXPECT_FALSE(Checked(sheet, kFeedbackNo)) << "consent is never chosen for the user";
    Press(Widget(sheet, kFeedbackYes));
    // Yes leads straight to the newsletter page. The pages passed over do not enter the history,
    // as the Back steps at the end show.
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kNewsLetterPage)) << "the pages between are skipped";
    EXPECT_TRUE(wizard.IsFeedbackEnabled());
    EXPECT_TRUE(Checked(sheet, kNewsNo));
    EXPECT_FALSE(sheet.GetActivePage()->GetDlgItem(kNewsEmail)->IsWindowEnabled());
    Press(Widget(sheet, kNewsYes));
    EXPECT_TRUE(sheet.GetActivePage()->GetDlgItem(kNewsEmail)->IsWindowEnabled());
    QWidget* edit = Widget(sheet, kNewsEmail);
    edit->setFocus();
    QTest::keyClicks(edit, "a@b");
    Enter(sheet);
    EXPECT_EQ(ActiveId(sheet), kNewsLetterPage) << "an invalid address keeps the page";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"Please enter a valid email address");
    QTest::keyClicks(edit, ".c");
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSendPage));
    EXPECT_TRUE(Checked(sheet, kSendYes));
    // With Yes checked, leaving this page is what sends the address. The first answer is 1, so the
    // next page reports a failure.
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSentPage));
    EXPECT_EQ(transport.sent, std::vector<std::wstring>{L"a@b.c"});
    EXPECT_NE(Text(sheet, kSentText).find(L"failed"), std::wstring::npos);
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSendPage)) << "Back to retry";
    // The same page sends again. The second answer is 0, which counts as success.
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kSentPage));
    EXPECT_NE(Text(sheet, kSentText).find(L"successful"), std::wstring::npos);
    // Two steps are enough after the retry: Back took the send page off the history before Enter
    // put it there again, so it is not in the path twice.
    Back(sheet);
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kNewsLetterPage));
    // With No there is nothing to send, so Enter goes past the send and sent pages directly to the
    // last one.
    Press(Widget(sheet, kNewsNo));
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kThankYouPage));
    EXPECT_NE(Text(sheet, kThankYouText).find(L"Choose Finish"), std::wstring::npos);
    EXPECT_TRUE(Visible(sheet, CPropSheet::kFinishId));
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kNewsLetterPage)) << "Back returns to the page that skipped";
    Back(sheet);
    ASSERT_TRUE(ReachPage(sheet, kFeedbackPage));
    EXPECT_FALSE(Enabled(sheet, CPropSheet::kBackId));
    // Escape asks first; No keeps the wizard open, Yes ends it.
    boxAnswer = IDNO;
    QTest::keyClick(sheet.GetWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The first box was the one about the address, so the question about cancelling is the second.
    ASSERT_TRUE(SpinUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1], L"Are you sure you want to cancel the wizard?");
    EXPECT_TRUE(sheet.IsWindowVisible());
    boxAnswer = IDYES;
    QTest::keyClick(sheet.GetWidget(), Qt::Key_Escape);
    // The sheet has to be closed before this function ends, or Run would count the wizard as still
    // open.
    ASSERT_TRUE(SpinUntil([&] { return !sheet.IsWindowVisible(); }));
  });
  EXPECT_TRUE(cancelled);
}

TEST_F(Wizards, WithoutANewsletterServiceNothingIsAskedOrSent) {
  CNoSignUpService none;
  CCustomerFeedback wizard(&none);
  const bool cancelled = Run(wizard, [&](CCFSheet& sheet) {
    // The page can be left without a choice. That is kept apart from No: HasFeedbackAnswer() is
    // false, and the consent is false as well.
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kNewsLetterPage));
    EXPECT_FALSE(wizard.HasFeedbackAnswer());
    EXPECT_FALSE(wizard.IsFeedbackEnabled()) << "no answer is no consent";
    EXPECT_NE(Text(sheet, kNewsText).find(L"no Tomeglider newsletter"), std::wstring::npos);
    // With Yes disabled the user cannot ask for the newsletter, so Enter leads past the send page.
    EXPECT_FALSE(sheet.GetActivePage()->GetDlgItem(kNewsYes)->IsWindowEnabled());
    Enter(sheet);
    ASSERT_TRUE(ReachPage(sheet, kThankYouPage));
    Enter(sheet);
  });
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(wizard.GetEmailAddress().empty());
}

}  // namespace
