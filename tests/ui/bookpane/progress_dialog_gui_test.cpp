// The book load's progress window and its relay: whichever of the window and the load's
// result comes first, the window ends in the right state and the result is spoken once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/gdi/dc.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/bookpane/progress_dialog.h"
#include "ui/bookpane/progress_sync.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

namespace {

using tgtest::SpinUntil;

// Runs the event loop for the whole time given: the condition never holds, so SpinUntil ends only
// by its timeout.
void Spin(int ms) {
  SpinUntil([] { return false; }, ms);
}

// The one progress window on screen, if any.
CProgressDialog* OpenWindow() {
  CProgressDialog* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = dynamic_cast<CProgressDialog*>(mfc::CWnd::FromHandle(win::qt::HwndOf(widget)));
    // A window must have a handle and be visible to count, so one that is already hidden on its
    // way to being destroyed is taken as closed.
    if (dialog && dialog->GetSafeHwnd() && widget->isVisible()) found = dialog;
  }
  return found;
}

// Replaces the speech output with a list, so a test can compare exactly what was said and how
// often. TearDown closes what a test left open, since router, speech backend and modal state are
// shared by the whole process.
class ProgressWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
    GetGraphicalPaintPalette().Subscribe();
  }
  void SetUp() override {
    // The callback holds a pointer to this fixture, so the previous backend has to be back in
    // place before the fixture is destroyed; TearDown does that.
    m_previous = SetSelfVoiceBackend({[this](const std::wstring& text, int) { spoken.push_back(text); }, [] {}});
  }
  void TearDown() override {
    // Any window left closes, which releases its relay.
    while (CProgressDialog* dialog = OpenWindow()) dialog->PostMessage(ZEP_DO_PROGRESS_WND_CLOSE);
    Spin(50);
    SetSelfVoiceBackend(m_previous);
    EXPECT_FALSE(IsKeyboardHookModal()) << "every relay ended its modal bracket";
  }
  // Sends through the shared router, as the load does, so a relay hears it only while it is
  // registered there. The tests read the relay's state right after the call.
  static win::LRESULT Route(unsigned int message, win::WPARAM wParam = 0, win::LPARAM lParam = 0) {
    return CMessageRouter::GetRouter().RouteMessage(message, wParam, lParam);
  }

  std::vector<std::wstring> spoken;

 private:
  SelfVoiceBackend m_previous;
};

// Turns a QImage pixel into a COLORREF, dropping alpha, so it can be compared with the gdi::RGB
// values used for painting.
gdi::COLORREF At(const QImage& image, int x, int y) {
  return gdi::RGB(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y)));
}

TEST_F(ProgressWindows, LoadingWindowShowsWaitingThenClosesOnCompletionAndSpeaksTheTitle) {
  struct Case {
    const wchar_t* title;
    std::wstring expected;
  };
  // An empty title and a null one must sound the same: the bare sentence, with no blank left at
  // its end.
  const Case cases[] = {
      {L"Der Zauberberg", L"Load completed. Der Zauberberg"}, {L"", L"Load completed."}, {nullptr, L"Load completed."}};
  for (const Case& c : cases) {
    spoken.clear();
    ASSERT_TRUE(StartLoadBookProgress());
    CProgressDialog* dialog = OpenWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsKeyboardHookModal());
    EXPECT_EQ(dialog->GetMessageText(), L"Please wait.");
    EXPECT_EQ(dialog->GetButtonText(), L"Close");
    EXPECT_FALSE(dialog->GetButton().IsWindowEnabled());
    // The bar keeps moving while the load runs.
    const int before = dialog->GetBar().GetPos();
    // Two steps, so that a single movement on opening is not taken for a running bar.
    ASSERT_TRUE(SpinUntil([&] { return dialog->GetBar().GetPos() >= before + 2; }));
    Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, 0, reinterpret_cast<win::LPARAM>(c.title));
    // Only OpenWindow is asked from here on, because the dialog pointer need not outlive its
    // window.
    ASSERT_TRUE(SpinUntil([] { return OpenWindow() == nullptr; }));
    EXPECT_EQ(spoken, std::vector<std::wstring>{c.expected});
    EXPECT_FALSE(IsKeyboardHookModal());
    // The relay left the router with the window: a late result reaches nobody.
    Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, 3);
    EXPECT_EQ(spoken.size(), 1u);
  }
}

TEST_F(ProgressWindows, FailureShowsRedFullBarAndFocusedCloseButtonUntilTheUserCloses) {
  ASSERT_TRUE(StartLoadBookProgress());
  CProgressDialog* dialog = OpenWindow();
  ASSERT_NE(dialog, nullptr);
  Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, 7);
  // The enabled button is the sign that the window has taken in the failure; message, bar and
  // focus are checked after it.
  ASSERT_TRUE(SpinUntil([&] { return dialog->GetButton().IsWindowEnabled(); }));
  // Sentence and button name come as one utterance, so the user hears both what happened and where
  // the focus now is.
  EXPECT_EQ(spoken, std::vector<std::wstring>{L"Book could not be opened. Close Button"});
  EXPECT_EQ(dialog->GetMessageText(), L"Book could not be opened.");
  EXPECT_EQ(dialog->GetBar().GetPos(), 50);
  EXPECT_EQ(mfc::CWnd::GetFocus(), &dialog->GetButton());
  // The bar stops stepping and is painted red to its end.
  Spin(300);
  EXPECT_EQ(dialog->GetBar().GetPos(), 50);
  QImage bar = dialog->GetBar().GetWidget()->grab().toImage();
  // Sampled three pixels in from each end at half height, which avoids the border and shows that
  // the red covers the whole length.
  EXPECT_EQ(At(bar, bar.width() - 3, bar.height() / 2), gdi::RGB(255, 0, 0));
  EXPECT_EQ(At(bar, 3, bar.height() / 2), gdi::RGB(255, 0, 0));
  // The failed load is over, but the window still waits for the user, so the modal state must last
  // until it closes.
  EXPECT_TRUE(IsKeyboardHookModal());
  dialog->GetButton().SendMessage(mfc::BM_CLICK);
  ASSERT_TRUE(SpinUntil([] { return OpenWindow() == nullptr; }));
  EXPECT_FALSE(IsKeyboardHookModal());
  EXPECT_EQ(spoken.size(), 1u);
}

TEST_F(ProgressWindows, ResultBeforeTheWindowIsUpIsAppliedWhenItReportsItself) {
  // The relay without its window: what the window finds when it reports itself.
  for (bool fail : {false, true}) {
    spoken.clear();
    // The test never deletes the relay: the window opened on it further down releases it when it
    // closes.
    auto* relay = new CProgressLoadBookSync();
    if (fail)
      Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, 2);
    else
      Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, 0, reinterpret_cast<win::LPARAM>(L"Titel"));
    EXPECT_EQ(relay->IsFailedEarly(), fail);
    EXPECT_EQ(relay->IsCompletedEarly(), !fail);
    // A completed load is spoken at once, window or not, giving 1. A failure waits for its window,
    // giving 0 here and 1 after Open.
    ASSERT_EQ(spoken.size(), fail ? 0u : 1u) << "a failure is spoken when it can be shown";
    CProgressDialog* dialog = CProgressDialog::Open(relay);
    ASSERT_NE(dialog, nullptr);
    if (fail) {
      EXPECT_EQ(spoken, std::vector<std::wstring>{L"Book could not be opened. Close Button"});
      ASSERT_TRUE(SpinUntil([&] { return dialog->GetButton().IsWindowEnabled(); }));
      EXPECT_EQ(dialog->GetBar().GetPos(), 50);
      // A window that shows a failure stays open, so it is told to close. The completed one needs
      // no message and closes by itself once it learns of the early result.
      Route(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS);
    }
    ASSERT_TRUE(SpinUntil([] { return OpenWindow() == nullptr; }));
    // Still one: opening the window must not speak the completed title a second time.
    EXPECT_EQ(spoken.size(), 1u);
    EXPECT_FALSE(IsKeyboardHookModal());
  }
}

// The failure's first sentence is followed by why, whether the window was up first or
// the failure came before it; the reason's text lives only while the message is delivered.
TEST_F(ProgressWindows, FailureSaysWhyTheBookCouldNotBeOpened) {
  // Long enough to force the message onto several lines, with blanks to break at and a letter
  // outside ASCII.
  const std::wstring path = L"/home/u/Bücher/Eine sehr lange Reihe/von Ordnern/mit Namen/die nicht enden/a.epub";
  const std::wstring said = L"Book could not be opened. The file " + path + L" does not exist.";
  for (bool windowFirst : {true, false}) {
    SCOPED_TRACE(windowFirst ? "window first" : "failure first");
    spoken.clear();
    auto* relay = new CProgressLoadBookSync();
    CProgressDialog* dialog = windowFirst ? CProgressDialog::Open(relay) : nullptr;
    {
      std::wstring reason = L"The file " + path + L" does not exist.";
      Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, 1, reinterpret_cast<win::LPARAM>(reason.c_str()));
      // Overwrites the buffer the message pointed to. Had the relay kept the pointer instead of
      // the text, a window opened afterwards would not show the reason.
      reason.assign(reason.size(), L'x');
    }
    if (!windowFirst) dialog = CProgressDialog::Open(relay);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return dialog->GetButton().IsWindowEnabled(); }));
    EXPECT_EQ(dialog->GetMessageText(), said);
    EXPECT_EQ(spoken, std::vector<std::wstring>{said + L" Close Button"});
    // Every line of it is on screen: the window grew below the message, whose lines fit
    // its width.
    mfc::CStatic& message = dialog->GetMessageStatic();
    // The text as the control holds it, with the line breaks put in for display, whereas
    // GetMessageText above gave the sentence without them.
    const std::wstring shown = message.GetWindowText();
    EXPECT_GE(std::count(shown.begin(), shown.end(), L'\n'), 1) << "the reason does not fit one line";
    gdi::CClientDC dc(&message);
    // Widths are measured in the control's own font; the default font of a fresh device context
    // would give other numbers.
    mfc::CFont* old = message.GetFont() ? dc.SelectObject(message.GetFont()) : nullptr;
    mfc::CRect text, bar, button, client;
    message.GetWindowRect(&text);
    dialog->GetBar().GetWindowRect(&bar);
    dialog->GetButton().GetWindowRect(&button);
    dialog->GetClientRect(&client);
    win::POINT origin{0, 0};
    dialog->ClientToScreen(&origin);
    // The client rectangle starts at 0, 0 of the window while the other three are in screen
    // coordinates, so it is moved to the screen before they are compared.
    client.OffsetRect(origin.x, origin.y);
    size_t start = 0;
    int lines = 0;
    for (size_t end; start <= shown.size(); start = end + 1, ++lines) {
      // For the last line find returns npos, which min cuts down to the length. With "ab\ncd",
      // length 5, the lines are 0 to 2 and 3 to 5; start then becomes 6, the loop ends and lines
      // is 2.
      end = std::min(shown.find(L'\n', start), shown.size());
      EXPECT_LE(dc.GetTextExtent(shown.substr(start, end - start)).cx, text.Width());
    }
    EXPECT_GE(text.Height(), lines * dc.GetTextExtent(L"Ag").cy);
    // The old font goes back in before the device context is released, so the control's font is no
    // longer selected there.
    if (old) dc.SelectObject(old);
    // From top to bottom: message, bar, button, edge of the window. None may reach into the next,
    // however many lines the reason took.
    EXPECT_LE(text.bottom, bar.top);
    EXPECT_LE(bar.bottom, button.top);
    EXPECT_LE(button.bottom, client.bottom);
    Route(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS);
    ASSERT_TRUE(SpinUntil([] { return OpenWindow() == nullptr; }));
  }
}

TEST_F(ProgressWindows, EscapeClosesTheWindowAndReleasesTheRelayOnce) {
  ASSERT_TRUE(StartLoadBookProgress());
  CProgressDialog* dialog = OpenWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTemplateId(), 375u);
  // Escape reaches a dialog as the command IDCANCEL, so this takes the same way without needing
  // keyboard focus.
  dialog->SendMessage(win::WM_COMMAND, mfc::IDCANCEL, 0);
  ASSERT_TRUE(SpinUntil([] { return OpenWindow() == nullptr; }));
  EXPECT_FALSE(IsKeyboardHookModal());
  // The load ends later: nobody listens any more.
  Route(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, 0, 0);
  // Empty after both events: closing by hand says nothing, and neither does the load that ends
  // afterwards.
  EXPECT_TRUE(spoken.empty());
}

}  // namespace
