// The bookmark dialog recording, playing and removing spoken notes on the null devices.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>

#include "foundation/text_functions.h"
#include "library_gui_support.h"
#include "platform/win/qt/gui_loop.h"
#include "temp_folder.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/library/bookmark_list.h"
#include "ui/library/note_file.h"
#include "ui/library/store_test_support.h"

using namespace mfc;

namespace {

// Each test has its own folder with a Cyrillic subfolder, made before the dialog opens. The note
// file itself is not made here, so a test that needs an old note writes it first.
class BookmarkDialog : public testing::Test {
 protected:
  void SetUp() override {
    tgtest::SetUpLibraryGui();
    std::filesystem::create_directories(folder.Path() / "Закладки");
    notePath = folder.File("Закладки/note_1.wav");
  }

  // Records for about the given time and stops.
  void Record(CDlgBookmark& dialog, int ms) {
    // The same command starts and stops a recording. The state is checked in between, because a
    // start that failed would turn the second command into a start.
    tgtest::Command(dialog, CDlgBookmark::kRecordId);
    ASSERT_EQ(dialog.GetAudioState(), CDlgBookmark::kRecording);
    tgtest::Spin(ms);
    tgtest::Command(dialog, CDlgBookmark::kRecordId);
    EXPECT_EQ(dialog.GetAudioState(), CDlgBookmark::kAudioIdle);
  }

  tgtest::TempFolder folder{"tg_bookmark_dlg_"};
  std::wstring notePath;
};

// Follows a note from the recording through OK, the bookmark file and a second dialog that plays
// it.
TEST_F(BookmarkDialog, RecordedNoteSurvivesAReloadAndPlaysBack) {
  tgtest::MessageBoxAnswers boxes(IDOK);
  CDlgBookmark dialog;
  dialog.SetName(L"Глава 1");
  dialog.SetAudioNotePath(notePath);
  // The lambda runs while the dialog is open, and RunModal then returns the code the dialog closed
  // with.
  ASSERT_EQ(tgtest::RunModal(dialog,
                             [&] {
                               EXPECT_EQ(dialog.GetStatusText(), L"No audio note");
                               Record(dialog, 400);
                               // rfind with position 0 tests the beginning alone. The length
                               // behind it depends on how long the recording really took.
                               EXPECT_EQ(dialog.GetStatusText().rfind(L"Audio note exits (", 0), 0u)
                                   << ToNarrow(dialog.GetStatusText());
                               tgtest::Command(dialog, IDOK);
                             }),
            IDOK);
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_TRUE(NoteFileExists(notePath));
  // The recording ran for about 400 ms; the bound of 200 leaves room for a slow start of the
  // device.
  EXPECT_GT(dialog.GetAudioNoteLength(), 200);
  // After OK the note is at its own path and the working file is gone.
  EXPECT_FALSE(NoteFileExists(dialog.GetWorkingFile()));

  // Stored with the bookmark and read back as after a restart.
  CBookmarkList list;
  CBookmarkItem mark;
  mark.SetTitle(dialog.GetName());
  mark.SetAudioNotePath(dialog.GetAudioNotePath());
  mark.SetAudioNoteLength(dialog.GetAudioNoteLength());
  list.AddItem(mark);
  const std::wstring file = folder.File("Закладки/book.xml");
  ASSERT_EQ(CBookmarkListStorage().Save(file, list), 0);
  CBookmarkList loaded;
  ASSERT_EQ(CBookmarkListStorage().Load(file, loaded), 0);
  ASSERT_EQ(loaded.GetCount(), 1);
  const CBookmarkItem& back = loaded.GetItems()[0];

  CDlgBookmark again;
  again.SetName(back.GetTitle());
  again.SetAudioNotePath(back.GetAudioNotePath());
  again.SetAudioNoteLength(back.GetAudioNoteLength());
  tgtest::RunModal(again, [&] {
    // With a note at its path the dialog opens idle, ready to play, without a recording having
    // been made in it.
    EXPECT_EQ(again.GetAudioState(), CDlgBookmark::kAudioIdle);
    tgtest::Command(again, CDlgBookmark::kPlayId);
    EXPECT_EQ(again.GetAudioState(), CDlgBookmark::kPlaying);
    // Nothing stops the playing here: the state must go back to idle by itself when the note ends.
    EXPECT_TRUE(tgtest::SpinUntil([&] { return again.GetAudioState() == CDlgBookmark::kAudioIdle; }));
    tgtest::Command(again, IDCANCEL);
  });
  EXPECT_EQ(tgtest::ReadFileBytes(notePath).size(), std::filesystem::file_size(folder.Path() / "Закладки/note_1.wav"));
  EXPECT_TRUE(NoteFileExists(notePath));
}

// The Record button shows its icon whether it rests, the pointer is over it, it has the
// focus or it records: the red dot, then the stop square while recording. (A lit button
// was drawn as an empty square, its highlight laid over the icon.)
TEST_F(BookmarkDialog, TheRecordButtonShowsItsIconHoweverItIsLit) {
  struct Row {
    const char* state;
    bool hover;
    bool focus;
    bool recording;
  };
  // The rows build on one another. Focus is not taken away again, so the rows without it come
  // first, and the recording started in the last row runs on until after the loop.
  const Row rows[] = {
      {"at rest", false, false, false},
      {"under the pointer", true, false, false},
      {"focused", false, true, false},
      {"recording, focused", false, true, true},
  };
  // Pixels of the icon in the button's picture: the record dot's red, the stop square's
  // white, the round face's blue.
  struct Ink {
    int red = 0, white = 0, blue = 0;
  };
  // Counts the pixels of a picture drawn from the widget itself. The three tests exclude one
  // another: red needs a red part over 190 and blue one under 120, while white needs green over
  // 230, where red wants it under 120.
  const auto inkOf = [](win::HWND button) {
    const QImage shot = win::qt::WidgetOf(button)->grab().toImage();
    Ink ink;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 190 && c.green() < 120 && c.blue() < 120) ++ink.red;
        if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++ink.white;
        if (c.blue() > 150 && c.red() < 120) ++ink.blue;
      }
    return ink;
  };
  tgtest::MessageBoxAnswers boxes(IDOK);
  CDlgBookmark dialog;
  dialog.SetAudioNotePath(notePath);
  tgtest::RunModal(dialog, [&] {
    CWnd* button = dialog.GetDlgItem(CDlgBookmark::kRecordId);
    ASSERT_NE(button, nullptr);
    const win::HWND hwnd = button->GetSafeHwnd();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.state);
      if (row.recording) {
        tgtest::Command(dialog, CDlgBookmark::kRecordId);
        ASSERT_EQ(dialog.GetAudioState(), CDlgBookmark::kRecording);
      }
      if (row.focus) win::SetFocus(hwnd);
      // A row without the pointer sends a leave message, which ends the hover of the row before
      // it.
      win::SendMessageW(hwnd, row.hover ? win::WM_MOUSEMOVE : win::WM_MOUSELEAVE, 0, 0);
      // Lets the loop handle the repaint, so that the picture shows the new state.
      tgtest::Spin(50);
      const Ink ink = inkOf(hwnd);
      EXPECT_GT(ink.blue, 200) << "the round face";
      if (row.recording) {
        EXPECT_GT(ink.white, 60) << "the stop square";
      } else {
        EXPECT_GT(ink.red, 60) << "the record dot";
      }
    }
    // Stops the recording that the last row started, before the dialog is cancelled.
    tgtest::Command(dialog, CDlgBookmark::kRecordId);
    tgtest::Command(dialog, IDCANCEL);
  });
}

// The file holds just the word "note", so the length shown must come from the bookmark and not
// from the sound.
TEST_F(BookmarkDialog, StatusShowsTheNotesLengthRoundedToHundredths) {
  folder.Write("Закладки/note_1.wav", "note");
  struct Case {
    int milliseconds;
    const wchar_t* shown;
  };
  // Halves round up: 5 ms is 0.005 s and shows as 0.01. 1994 goes down to 1.99 and 1996 up to
  // 2.00, while 59995 gives 60.00, still in seconds.
  const Case cases[] = {{1500, L"1.50"},   {1996, L"2.00"}, {1994, L"1.99"},
                        {59995, L"60.00"}, {5, L"0.01"},    {0, L"0.00"}};
  for (const Case& c : cases) {
    CDlgBookmark dialog;
    dialog.SetName(L"x");
    dialog.SetAudioNotePath(notePath);
    dialog.SetAudioNoteLength(c.milliseconds);
    std::wstring status;
    tgtest::RunModal(dialog, [&] {
      status = dialog.GetStatusText();
      tgtest::Command(dialog, IDCANCEL);
    });
    EXPECT_EQ(status, L"Audio note exits (" + std::wstring(c.shown) + L"s)") << c.milliseconds;
  }
}

// The new recording goes to the working file. Cancel must therefore leave the old bytes and the
// old length of 1500 alone and remove the working file.
TEST_F(BookmarkDialog, CancelLeavesTheBookmarksNoteAsItWas) {
  folder.Write("Закладки/note_1.wav", "old note");
  tgtest::MessageBoxAnswers boxes(IDOK);
  CDlgBookmark dialog;
  dialog.SetName(L"x");
  dialog.SetAudioNotePath(notePath);
  dialog.SetAudioNoteLength(1500);
  tgtest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.GetStatusText(), L"Audio note exits (1.50s)");
    Record(dialog, 200);
    tgtest::Command(dialog, IDCANCEL);
  });
  EXPECT_EQ(tgtest::ReadFileBytes(notePath), "old note");
  EXPECT_EQ(dialog.GetAudioNoteLength(), 1500);
  EXPECT_FALSE(NoteFileExists(dialog.GetWorkingFile()));
}

TEST_F(BookmarkDialog, RemovingAsksAndOnlyAYesDeletesTheNote) {
  folder.Write("Закладки/note_1.wav", "old note");
  // The first answer is No; it is changed to Yes further down, within the same open dialog.
  tgtest::MessageBoxAnswers boxes(IDNO);
  CDlgBookmark dialog;
  dialog.SetName(L"x");
  dialog.SetAudioNotePath(notePath);
  dialog.SetAudioNoteLength(1500);
  tgtest::RunModal(dialog, [&] {
    // No while recording: the recording has stopped and the dialog says so.
    tgtest::Command(dialog, CDlgBookmark::kRecordId);
    tgtest::Command(dialog, CDlgBookmark::kRemoveId);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(dialog.GetAudioState(), CDlgBookmark::kAudioIdle);
    // Both buttons work again after the No, so the user can play what was recorded or record anew.
    EXPECT_TRUE(dialog.GetDlgItem(CDlgBookmark::kPlayId)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(CDlgBookmark::kRecordId)->IsWindowEnabled());
    boxes.SetAnswer(IDYES);
    tgtest::Command(dialog, CDlgBookmark::kRemoveId);
    EXPECT_EQ(dialog.GetAudioState(), CDlgBookmark::kNoAudio);
    tgtest::Command(dialog, IDOK);
  });
  // Looked at after OK has closed the dialog: the file is gone, and the path and length handed
  // back are empty too.
  EXPECT_FALSE(NoteFileExists(notePath));
  EXPECT_EQ(dialog.GetAudioNotePath(), L"");
  EXPECT_EQ(dialog.GetAudioNoteLength(), 0);
}

// In both cases OK has to fail with one message and leave the dialog open, with the recording
// still in its working file.
TEST_F(BookmarkDialog, OkNeverLosesANote) {
  struct Case {
    const char* what;
    std::wstring target;
    std::wstring name;
    bool closes;
  };
  // A folder that is not there is made; one whose place a file takes cannot be.
  folder.Write("a file", "x");
  // This path uses a plain file as a folder, so no folder can be made there and the note cannot be
  // written.
  const std::wstring unreachable = folder.File("a file") + L"/note.wav";
  const Case cases[] = {
      {"blank name refused", notePath, L"   ", false},
      {"note cannot be written", unreachable, L"name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("Закладки/note_1.wav", "old note");
    tgtest::MessageBoxAnswers boxes(IDOK);
    CDlgBookmark dialog;
    dialog.SetName(c.name);
    dialog.SetAudioNotePath(c.target);
    tgtest::RunModal(dialog, [&] {
      Record(dialog, 150);
      tgtest::Command(dialog, IDOK);
      // IsModal tells whether the dialog is still open after OK.
      EXPECT_EQ(dialog.IsModal(), !c.closes);
      EXPECT_EQ(boxes.texts.size(), 1u);
      // The recording is still there to be kept another way.
      EXPECT_TRUE(NoteFileExists(dialog.GetWorkingFile()));
      // The refused OK left the dialog running, so Cancel is needed for RunModal to return.
      tgtest::Command(dialog, IDCANCEL);
    });
    // In the first case this is the target of the refused OK, in the second a note the dialog was
    // not given; neither may change.
    EXPECT_EQ(tgtest::ReadFileBytes(notePath), "old note");
  }
}

}  // namespace
