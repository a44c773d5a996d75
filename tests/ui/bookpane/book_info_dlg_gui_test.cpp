// The book information and where-am-I dialogs: the texts they make of what they are given,
// the picture they show, and the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/bookpane/book_info_dlg.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/widgets/paint_palette.h"

namespace {

using tgtest::SpinUntil;

// Runs the two dialogs modally and examines each from inside its own loop. Show queues a callback,
// DoModal starts the loop that fires it, and the callback copies texts, focus and picture place
// into a Shown before it closes the dialog. The tests fill the dialog's public members beforehand
// and compare the Shown afterwards. The fixture sets up the GUI loop, the palette and the pane's
// images, which all the dialogs share.
struct Shown {
  std::wstring fields[5];
  std::wstring labels[5];
  std::wstring caption;
  bool titleFocused = false;
  bool picture = false;
  bool pictureLoaded = false;
  mfc::CRect pictureRect;
};

// Runs the dialog and reads what it shows.
template <class D>
Shown Show(D& dialog) {
  Shown shown;
  // The callback is queued before DoModal, which does not return until the dialog ends. The
  // captured locals therefore live as long as the callback needs them.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(SpinUntil([&] { return dialog.GetWidget() && dialog.GetWidget()->isVisible(); }));
    for (int i = 0; i < 5; ++i) {
      shown.fields[i] = dialog.GetField(i).GetWindowText();
      shown.labels[i] = dialog.GetLabel(i).GetWindowText();
    }
    shown.caption = dialog.GetWindowText();
    // Focus may come later than visibility, so this waits for it instead of asking once.
    shown.titleFocused =
        SpinUntil([&] { return mfc::CWnd::GetFocus() == dialog.GetDlgItem(CBookFactsDialog::kTitleId); });
    shown.picture = dialog.HasPicture();
    if (shown.picture) {
      shown.pictureLoaded = dialog.GetPictureCtrl().GetPicture().HasPicture();
      dialog.GetPictureCtrl().GetWindowRect(&shown.pictureRect);
      // Screen coordinates become the dialog's own, so the tests can state the picture's distance
      // from the top wherever the window stands.
      dialog.ScreenToClient(&shown.pictureRect);
    }
    // Sent last: it ends the dialog, and everything above reads from its live windows.
    dialog.SendMessage(win::WM_COMMAND, mfc::IDOK, 0);
  });
  dialog.DoModal();
  return shown;
}

class BookFacts : public testing::Test {
 protected:
  // Runs once for the suite, before the first dialog is made.
  static void SetUpTestSuite() {
    win::qt::InstallGuiLoop();
    GetGraphicalPaintPalette().AddSystemColors();
    GetGraphicalPaintPalette().Subscribe();
    RegisterBookPaneImages(QString(TG_BINARY_DIR "/share/icons").toStdWString());
  }
};

TEST_F(BookFacts, TimeTextIsHoursMinutesAndSeconds) {
  struct Case {
    double seconds;
    const wchar_t* text;
  };
  // Fractions of a second are dropped from the text and a dot stands before the seconds: 3725.4 is
  // 1 hour, 2 minutes and 5 seconds, "1:02.05". A negative time gives no text.
  const Case cases[] = {{65, L"0:01.05"}, {3725.4, L"1:02.05"}, {3660.4, L"1:01.00"}, {0, L"0:00.00"}, {-1, L""}};
  for (const Case& c : cases) EXPECT_EQ(CDlgWhereAmI::FormatTime(c.seconds), c.text) << c.seconds;
}

TEST_F(BookFacts, WhereAmIShowsTimeAndPagePhrases) {
  struct Case {
    double total, elapsed;
    int pages, current;
    const wchar_t* label;
    const wchar_t* time;
    const wchar_t* page;
  };
  // The rest is total less elapsed: 3725.4 - 65 = 3660.4, shown as 1:01.00. Past the end it is
  // negative, so nothing follows "remains", and an unknown total of -1 empties the whole line. A
  // label is shown with the count in brackets when it differs from the page number, as "ii" does
  // for page 2.
  const Case cases[] = {
      {3725.4, 65, 12, 3, L"3", L"0:01.05 of 1:02.05 remains 1:01.00", L"3 of 12 pages"},
      {10, 20, 1, 1, L"", L"0:00.20 of 0:00.10 remains ", L"1 of 1 page"},
      {-1, 0, 0, 0, L"", L"", L"No pages in this book"},
      {0, 0, 40, 2, L"ii", L"0:00.00 of 0:00.00 remains 0:00.00", L"ii     (2 of 40 pages)"},
  };
  for (const Case& c : cases) {
    CDlgWhereAmI dialog;
    dialog.m_title = L"Die Blechtrommel";
    dialog.m_heading = L"Kapitel 1";
    dialog.m_level = L"1";
    dialog.m_totalTime = c.total;
    dialog.m_elapsedTime = c.elapsed;
    dialog.m_pageCount = c.pages;
    dialog.m_currentPage = c.current;
    dialog.m_currentPageLabel = c.label;
    Shown shown = Show(dialog);
    EXPECT_EQ(shown.caption, L"Where am I?");
    EXPECT_EQ(shown.fields[0], L"Die Blechtrommel");
    EXPECT_EQ(shown.fields[1], c.time);
    EXPECT_EQ(shown.fields[2], L"Kapitel 1");
    EXPECT_EQ(shown.fields[4], c.page);
    EXPECT_EQ(shown.labels[3], L"Level:");
    EXPECT_TRUE(shown.titleFocused);
    EXPECT_FALSE(shown.picture) << "no thumbnail, no picture";
  }
}

TEST_F(BookFacts, BookInformationFillsGapsAndFallsBackToTheFormatsPicture) {
  struct Case {
    const wchar_t* author;
    const wchar_t* length;
    int pages;
    const wchar_t* format;
    const wchar_t* expectedAuthor;
    const wchar_t* expectedLength;
    int picture;
  };
  // Length and page count are joined by a comma when both are known, and either can stand alone;
  // only when both are missing does the field say so. One page takes the singular.
  const Case cases[] = {
      {L"", L"", 0, L"daisy202", L"Not available", L"Not available", 1074},
      {L"Anna Seghers", L"3:10:00", 1, L"text", L"Anna Seghers", L"3:10:00, 1 page", 1073},
      {L"A", L"", 12, L"epub", L"A", L"12 pages", 1076},
  };
  for (const Case& c : cases) {
    CDlgBookInfo dialog;
    dialog.m_title = L"Das siebte Kreuz";
    dialog.m_author = c.author;
    dialog.m_length = c.length;
    dialog.m_pageCount = c.pages;
    dialog.m_formatName = c.format;
    dialog.m_location = L"";
    // No file stands at this path, so the dialog has to fall back to the picture of the book's
    // format.
    dialog.m_thumbnailPath = L"/nicht/da/bild.png";
    EXPECT_EQ(CDlgBookInfo::BuiltInPicture(c.format), c.picture);
    Shown shown = Show(dialog);
    EXPECT_EQ(shown.caption, L"Book Information");
    EXPECT_EQ(shown.fields[1], c.expectedAuthor);
    EXPECT_EQ(shown.fields[2], c.format) << "the type prompt defaults to the format name";
    EXPECT_EQ(shown.fields[3], L"") << "an empty location stays empty";
    EXPECT_EQ(shown.fields[4], c.expectedLength);
    EXPECT_EQ(shown.labels[2], L"Booktype:");
    EXPECT_TRUE(shown.titleFocused);
    ASSERT_TRUE(shown.picture);
    EXPECT_TRUE(shown.pictureLoaded) << "the built-in picture replaces the missing thumbnail";
    // Book-page proportions, 55 pixels from the top.
    EXPECT_EQ(shown.pictureRect.top, 55);
    EXPECT_EQ(shown.pictureRect.Width(), 111);
    // The bottom edge is cut to whole pixels after the top is added: 111 * 1.41428 + 55 = 211.98
    // becomes 211, which leaves a height of 156.
    EXPECT_EQ(shown.pictureRect.Height(), static_cast<int>(111 * 1.41428 + 55) - 55);
  }
}

}  // namespace
