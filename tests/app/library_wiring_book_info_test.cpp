// The library's book information read through the engine's own readers: each kind of book
// in a non-Latin folder, broken and unknown files, and the GUI and monitor threads asking
// at once. The bookmark dialog as the library wires it to the bookmark keeper.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <thread>

#include "app/engine_book_info.h"
#include "app/library_wiring.h"
#include "foundation/global_settings.h"
#include "foundation/text_functions.h"
#include "platform/mfc/wnd.h"
#include "platform/win/qt/gui_loop.h"
#include "tests/qt_window_support.h"
#include "tests/temp_folder.h"
#include "ui/bookpane/bookmark_keeper.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/widgets/toolkit_images.h"

namespace {

// Sample books in a temporary folder, made anew for each test that declares one. Members are
// initialised in declaration order, so folder must stay first: the initialisers after it write
// through it.
struct Books {
  tgtest::TempFolder folder{"tg_bookinfo_"};
  std::wstring daisy = folder.Write(
      "книги/даиси/ncc.html",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
      "<title>Сказки</title><meta name=\"dc:title\" content=\"Сказки\"/><meta name=\"dc:creator\" content=\"Автор\"/>"
      "<meta name=\"dc:identifier\" content=\"urn:сказки\"/></head><body><h1 id=\"h\"><a href=\"a.smil#p\">Один</a>"
      "</h1></body></html>\n");
  std::wstring html = folder.Write("книги/страница.html",
                                   "<html><head><title>Страница</title></head><body><p>Текст.</p></body></html>");
  std::wstring text = folder.Write("книги/заметки.txt", "Первая строка книги.\nВторая строка.\n");
  // The markup stops inside the title element, so a reader meets the end of the input before any
  // heading or text.
  std::wstring broken = folder.Write("книги/сломанная/ncc.html", "<html><head><title>");
  std::wstring unknown = folder.Write("книги/картинка.png", "\x89PNG");
  // The path is formed with File, not Write, so no book is put there and Read is expected to
  // return false.
  std::wstring missing = folder.File("книги/нет/ncc.html");
};

TEST(EngineBookInfo, EachKindOfBookGivesItsTitleAndFormatAndOthersNothing) {
  Books books;
  struct Case {
    std::wstring path;
    bool read;
    std::wstring title;
    std::wstring author;
    std::wstring identifier;
  };
  // An empty title or identifier here means "not compared", while an empty author is compared. For
  // the text file the author must be empty and the format named, but its title is left open.
  const Case cases[] = {
      {books.daisy, true, L"Сказки", L"Автор", L"urn:сказки"},
      {books.html, true, L"Страница", L"", L""},
      {books.text, true, L"", L"", L""},
      {books.unknown, false, L"", L"", L""},
      {books.missing, false, L"", L"", L""},
      {L"", false, L"", L"", L""},
  };
  CEngineBookInfoSource source;
  for (const Case& c : cases) {
    LibraryBookInfo info;
    EXPECT_EQ(source.Read(c.path, info), c.read) << ToNarrow(c.path);
    if (!c.read) continue;
    if (!c.title.empty()) {
      EXPECT_EQ(info.title, c.title);
    }
    EXPECT_EQ(info.author, c.author);
    if (!c.identifier.empty()) {
      EXPECT_EQ(info.identifier, c.identifier);
    }
    EXPECT_FALSE(info.formatName.empty()) << ToNarrow(c.path);
    EXPECT_FALSE(info.path.empty());
  }
  // A damaged book is not a crash: whatever the reader makes of it, the call returns.
  LibraryBookInfo info;
  source.Read(books.broken, info);
}

TEST(EngineBookInfo, TheGuiAndMonitorThreadsReadAtOnce) {
  Books books;
  CEngineBookInfoSource source;
  // Odd turns read the DAISY book and even ones the HTML page, so 40 turns make 20 reads of each.
  // A turn counts when Read succeeds and gives a title; the text file is left out because its
  // title is not fixed.
  auto readMany = [&](int* titles) {
    for (int i = 0; i < 40; ++i) {
      LibraryBookInfo info;
      if (source.Read(i % 2 ? books.daisy : books.html, info) && !info.title.empty()) ++*titles;
    }
  };
  int first = 0, second = 0;
  // Both threads share the source and the paths through reference captures, but each has its own
  // info and counter. The join must come before second is read and before books and source go out
  // of scope.
  std::thread other(readMany, &second);
  readMany(&first);
  other.join();
  EXPECT_EQ(first, 40);
  EXPECT_EQ(second, 40);
}

TEST(LibraryWiring, FoldersLieBelowThePerUserFolder) {
  const LibraryFolders folders = LibraryFoldersIn(L"/home/юзер/.local/share/Brennix/Tomeglider");
  EXPECT_EQ(folders.libraryFile, L"/home/юзер/.local/share/Brennix/Tomeglider/Library.xml");
  EXPECT_EQ(folders.bookmarks, L"/home/юзер/.local/share/Brennix/Tomeglider/BookMarks");
  EXPECT_EQ(folders.thumbnails, L"/home/юзер/.local/share/Brennix/Tomeglider/Thumbnails");
  // An empty base must not turn into "/Library.xml" at the root of the file system.
  EXPECT_TRUE(LibraryFoldersIn(L"").libraryFile.empty());
}

}  // namespace

namespace {

TEST(LibraryWiring, TheOpenDialogStartsInTheLastChosenBooksFolder) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  // The settings object outlives the test, so the value is emptied first to reach the default
  // folder, and again at the end.
  store.SetSetting(L"Settings", CSetting(L"lastBookPathFileOpen", std::wstring()));
  const char* home = std::getenv("HOME");
  if (home) {
    // HOME may or may not end in a slash: "/home/u" and "/home/u/" both give "/home/u/Documents/My
    // Books/".
    EXPECT_EQ(OpenDialogStartFolder(),
              ToWide(home) + (ToWide(home).ends_with(L"/") ? L"" : L"/") + L"Documents/My Books/");
  }
  struct Case {
    std::wstring chosen;
    std::wstring start;
  };
  // Paths keep their case; a cancelled dialog leaves the folder as it was.
  const Case cases[] = {{L"/Книги/Сказки/NCC.HTML", L"/Книги/Сказки"},
                        {L"", L"/Книги/Сказки"},
                        {L"/media/u/A  B/book.epub", L"/media/u/A  B"}};
  for (const Case& c : cases) {
    RememberOpenDialogFolder(c.chosen);
    EXPECT_EQ(OpenDialogStartFolder(), c.start) << ToNarrow(c.chosen);
  }
  store.SetSetting(L"Settings", CSetting(L"lastBookPathFileOpen", std::wstring()));
}

}  // namespace

namespace {

// Editing a bookmark that has a recorded note keeps the note and its length: the file
// stores the note's bare file name, found again in the bookmark folder.
TEST(LibraryWiring, EditingABookmarkKeepsItsRecordedNote) {
  static const bool once = [] {
    win::qt::InstallGuiLoop();
    RegisterToolkitImages();
    return true;
  }();
  (void)once;
  tgtest::TempFolder folder("tg_bookmark_edit_");
  const std::wstring notes = folder.File("Закладки");
  // Nine bytes of text stand for the recording, so the ten seconds expected below can come from
  // the item's stored length, not from the audio.
  folder.Write("Закладки/книга_0.wav", "RIFF note");
  CBRIOWrapperSA wrapper;
  CBookmarkKeeper keeper(wrapper, notes);
  ConnectBookmarkDialogs(keeper);
  CBookmarkItem item;
  item.SetTitle(L"Глава");
  item.SetAudioNotePath(L"книга_0.wav");
  item.SetAudioNoteLength(10000);
  std::wstring status;
  // editBookmarkDialog does not return until the dialog is closed, so the zero timer queues this
  // step to run inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    CDlgBookmark* dialog = nullptr;
    tgtest::SpinUntil([&] {
      for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible())
          if ((dialog = dynamic_cast<CDlgBookmark*>(mfc::CWnd::FromHandle(win::qt::HwndOf(shown))))) return true;
      return false;
    });
    // A failed ASSERT leaves this lambda, not the test.
    ASSERT_NE(dialog, nullptr) << "the bookmark dialog did not show";
    // Read before IDOK is sent, since that ends the dialog.
    status = dialog->GetStatusText();
    dialog->SendMessage(win::WM_COMMAND, mfc::IDOK, 0);
  });
  ASSERT_TRUE(keeper.editBookmarkDialog(item));
  EXPECT_EQ(status, L"Audio note exits (10.00s)");
  EXPECT_EQ(item.GetAudioNotePath(), L"книга_0.wav");
  EXPECT_EQ(item.GetAudioNoteLength(), 10000);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "Закладки" / "книга_0.wav"));
}

}  // namespace
