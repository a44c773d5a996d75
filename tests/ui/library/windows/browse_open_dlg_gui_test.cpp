// The speaking open dialog: which files it lists, what Open does with a typed name, the
// preview from the library, and what it says as the focus moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "foundation/text_functions.h"
#include "library_gui_support.h"
#include "platform/mfc/wnd.h"
#include "temp_folder.h"
#include "ui/library/book_info_source.h"
#include "ui/library/browse_open_dlg.h"
#include "ui/library/library_list.h"
#include "ui/library/open_dialog_logic.h"

namespace {

// Checks the speaking open dialog on temporary folders, one holding a DAISY 2 book and others
// holding loose files. The first two tests call the listing and deciding functions directly with
// tables of cases. The others open the real dialog: a zero timer queues the steps, DoModal runs
// them in its event loop, and the result code is checked once it returns. Steps that leave the
// dialog open end with a reject so that DoModal can return. The book reader here gives one fixed
// title to the paths it accepts and refuses the rest.
class FakeBookInfo : public CBookInfoSource {
 public:
  bool Read(const std::wstring& path, LibraryBookInfo& info) override {
    // The whole path is searched, not just the file name, and case counts: .txt is accepted but
    // .TXT is not.
    if (path.find(L"ncc") == std::wstring::npos && path.find(L"NCC") == std::wstring::npos &&
        path.find(L".txt") == std::wstring::npos)
      return false;
    info.title = L"Война и мир";
    info.author = L"";
    info.path = path;
    return true;
  }
};

class BrowseOpen : public testing::Test {
 protected:
  void SetUp() override {
    tgtest::SetUpLibraryGui();
    // The upper-case NCC.HTML is what makes this folder a DAISY 2 book; the files beside it are
    // there to be hidden.
    for (const char* name : {"NCC.HTML", "other.html", "a.smil", "a.mp3", "book.zip"})
      folder.Write(std::string("Книги/Daisy/") + name, "<html><head><title>t</title></head><body/></html>");
    for (const char* name : {"a.txt", "B.TXT", "c.zip", "distinfo.dinf", "d.mp3"})
      folder.Write(std::string("Книги/Mixed/") + name, "text");
    daisy = folder.File("Книги/Daisy");
    mixed = folder.File("Книги/Mixed");
  }
  tgtest::TempFolder folder{"tg_open_browse_"};
  std::wstring daisy, mixed;
};

TEST_F(BrowseOpen, ListsOnlyBooksAndInABookFolderOnlyItsStartingFile) {
  EXPECT_EQ(GetFolderBookKind(daisy), BookKind::kDaisy2);
  EXPECT_EQ(GetFolderBookKind(mixed), BookKind::kNone);
  constexpr BookKind kDaisy2 = BookKind::kDaisy2, kNone = BookKind::kNone;
  struct Case {
    std::wstring path;
    int filter;
    BookKind folderKind;
    bool shown;
  };
  // Filter and folder kind both narrow the list: other.html is hidden with filter 0 inside a DAISY
  // 2 book and shown with filter 7 and no book kind. The .smil, .mp3, .zip and .dinf rows stay
  // hidden even under filter 7. The kind is passed in, so a row need not agree with what its
  // folder really holds.
  const Case cases[] = {
      {daisy + L"/NCC.HTML", 0, kDaisy2, true}, {daisy + L"/other.html", 0, kDaisy2, false},
      {daisy + L"/other.html", 7, kNone, true}, {daisy + L"/a.smil", 7, kNone, false},
      {daisy + L"/a.mp3", 7, kNone, false},     {daisy + L"/book.zip", 7, kNone, false},
      {mixed + L"/B.TXT", 0, kNone, true},      {mixed + L"/distinfo.dinf", 7, kNone, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowFileInList(c.path, c.filter, c.folderKind), c.shown) << ToNarrow(c.path);
}

TEST_F(BrowseOpen, OpenDecidesByTheTypedName) {
  struct Case {
    std::wstring name;
    OpenDecision::Action action;
  };
  // A bare name and a path fail differently. A missing bare name gives kNotABook, while a path
  // that leads nowhere gives kInvalidPath; d.mp3 gives kNothing when typed bare but kNotABook with
  // its full path. Relative names start from the mixed folder, and the path of a folder navigates
  // instead of opening.
  const Case cases[] = {
      {L"..", OpenDecision::kGoUp},
      {L".", OpenDecision::kNothing},
      {L"", OpenDecision::kNothing},
      {L"a.txt", OpenDecision::kAccept},
      {L"missing.txt", OpenDecision::kNotABook},
      {L"d.mp3", OpenDecision::kNothing},
      {L"*.txt", OpenDecision::kInvalidPath},
      {L"C:", OpenDecision::kNothing},
      {L"../Mixed/a.txt", OpenDecision::kAccept},
      {L"../Nowhere/a.txt", OpenDecision::kInvalidPath},
      {daisy, OpenDecision::kNavigate},
      {mixed + L"/d.mp3", OpenDecision::kNotABook},
      {mixed + L"/a.txt", OpenDecision::kAccept},
      // A SMIL file opens on its own as it does from the command line, though no list shows it.
      {L"../Daisy/a.smil", OpenDecision::kAccept},
      {daisy + L"/a.smil", OpenDecision::kAccept},
      {L"../Daisy/missing.smil", OpenDecision::kInvalidPath},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideOpen(mixed, c.name).action, c.action) << ToNarrow(c.name);
  EXPECT_EQ(PreviewPictureId(BookKind::kHtml, true), 1076);
  EXPECT_EQ(PreviewPictureId(BookKind::kHtml, false), 1075);
}

TEST_F(BrowseOpen, OpensABookAndSpeaksAsTheFocusMoves) {
  tgtest::MessageBoxAnswers boxes(mfc::IDOK);
  tgtest::SpokenTexts spoken;
  FakeBookInfo info;
  CLibraryList library;
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so this is 5 March 2024.
  when.tm_year = 124, when.tm_mon = 2, when.tm_mday = 5;
  // The entry has the same path as the file on disk, which is how the preview can come by a
  // reading date.
  library.AddRecentBook(L"t", daisy + L"/NCC.HTML", L"", L"u", L"", L"daisy202", L"", 0, when, L"0");
  CBrowseOpenDlg dialog;
  dialog.SetInitialFolder(folder.File("Книги"));
  dialog.SetLibraryList(&library);
  dialog.SetBookInfoSource(&info);
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetDialogWidget();
    ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
    auto* list = window->findChild<QListWidget*>("bookList");
    auto* back = window->findChildren<QToolButton*>().at(0);
    EXPECT_FALSE(back->isEnabled());
    // Into the DAISY book's folder: its starting file alone, by the book's title.
    auto folders = list->findItems("Daisy", Qt::MatchExactly);
    ASSERT_EQ(folders.size(), 1);
    emit list->itemActivated(folders.first());
    // Of the five files in the folder only NCC.HTML is left, and its row shows the title from the
    // reader instead of the file name.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QString("Война и мир"));
    EXPECT_TRUE(back->isEnabled());

    list->setFocus();
    list->setCurrentRow(0);
    EXPECT_TRUE(tgtest::SpinUntil([&] { return spoken.Heard(L"ListView"); }));
    auto* title = window->findChildren<QLineEdit*>().at(0);
    EXPECT_EQ(title->text(), QString("Война и мир"));
    const auto edits = window->findChildren<QLineEdit*>();
    bool neverShown = true;
    for (QLineEdit* edit : edits) neverShown = neverShown && edit->text() != "Never opened.";
    EXPECT_TRUE(neverShown) << "a book in the library shows its last reading date";
    title->setFocus();
    EXPECT_TRUE(tgtest::SpinUntil([&] { return spoken.Heard(L"Title, Война и мир"); }));
    emit list->itemActivated(list->item(0));
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_EQ(dialog.GetPathName(), daisy + L"/NCC.HTML");
  EXPECT_TRUE(boxes.texts.empty());
}

// Each name is opened twice, by Enter on its row and by typing, with a fresh dialog each time. The
// second name contains a * like the refused *.txt, but here a file of exactly that name exists, so
// it opens.
TEST_F(BrowseOpen, NamesWithCharactersForbiddenElsewhereOpenByEnterOnTheRowOrTyped) {
  const char* const names[] = {"Книга: часть 1.txt", "Why? \"Now\" <or> never | *.txt"};
  for (const char* name : names) folder.Write(std::string("Особые/") + name, "text");
  for (const char* name : names) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(name) + (typed ? ", typed" : ", Enter on its row"));
      tgtest::MessageBoxAnswers boxes(mfc::IDOK);
      CBrowseOpenDlg dialog;
      dialog.SetInitialFolder(folder.File("Особые"));
      QTimer::singleShot(0, [&] {
        QWidget* window = dialog.GetDialogWidget();
        ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
        auto* list = window->findChild<QListWidget*>("bookList");
        const auto rows = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        if (typed) {
          // The preview fields are read-only, so the writable edit is the one that takes the name.
          for (QLineEdit* edit : window->findChildren<QLineEdit*>())
            if (!edit->isReadOnly()) {
              edit->setFocus();
              edit->setText(QString::fromUtf8(name));
              QTest::keyClick(edit, Qt::Key_Return);
            }
        } else {
          list->setFocus();
          list->setCurrentItem(rows.first());
          QTest::keyClick(list, Qt::Key_Return);
        }
        // If the book was not accepted the dialog would stay open and DoModal would not return;
        // rejecting turns that into a failed check on the result.
        if (window->isVisible()) QMetaObject::invokeMethod(window, "reject");
      });
      EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
      EXPECT_EQ(dialog.GetPathName(), folder.File(std::string("Особые/") + name));
      EXPECT_TRUE(boxes.texts.empty()) << ToNarrow(boxes.texts.empty() ? L"" : boxes.texts[0]);
    }
  }
}

TEST_F(BrowseOpen, EnterOnARowActsOnce) {
  tgtest::MessageBoxAnswers boxes(mfc::IDOK);
  CBrowseOpenDlg dialog;
  dialog.SetInitialFolder(folder.File("Книги"));
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetDialogWidget();
    ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
    auto* list = window->findChild<QListWidget*>("bookList");
    list->setFocus();
    // Into a folder by Enter on its row: one step, not two.
    const auto folders = list->findItems("Mixed", Qt::MatchExactly);
    ASSERT_EQ(folders.size(), 1);
    list->setCurrentItem(folders.first());
    QTest::keyClick(list, Qt::Key_Return);
    // Still finding a.txt shows that the dialog stopped in Mixed; a second action from the same
    // key would have gone on from there.
    ASSERT_EQ(list->findItems("a.txt", Qt::MatchExactly).size(), 1);
    // A book that went after the list was filled: told once.
    list->setCurrentItem(list->findItems("a.txt", Qt::MatchExactly).first());
    // The row stays in the list after the file is gone, so Enter reaches a book that can no longer
    // be opened.
    std::filesystem::remove(folder.Path() / "Книги" / "Mixed" / "a.txt");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{L"Not valid input file"}));
    EXPECT_TRUE(window->isVisible());
    QMetaObject::invokeMethod(window, "reject");
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
}

TEST_F(BrowseOpen, PlacesButtonsLightUpWithTheFocus) {
  CBrowseOpenDlg dialog;
  dialog.SetInitialFolder(mixed);
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetDialogWidget();
    ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
    QToolButton *desktop = nullptr, *computer = nullptr;
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
      if (button->text() == "Desktop") desktop = button;
      if (button->text() == "My Computer") computer = button;
    }
    ASSERT_TRUE(desktop && computer);
    desktop->setFocus();
    // The colours depend on the focus, so it must have arrived before the buttons are drawn into
    // images.
    ASSERT_TRUE(tgtest::SpinUntil([&] { return desktop->hasFocus(); }));
    struct Case {
      QToolButton* button;
      QRgb face;
      QRgb top;
      QRgb bottom;
    };
    // The focused button has a lighter top edge and a darker bottom edge than its face, while the
    // other is one flat colour.
    const Case cases[] = {{desktop, qRgb(182, 189, 210), qRgb(218, 222, 232), qRgb(121, 126, 140)},
                          {computer, qRgb(219, 216, 209), qRgb(219, 216, 209), qRgb(219, 216, 209)}};
    for (const Case& c : cases) {
      const QImage image = c.button->grab().toImage();
      // Masking with 0xFFFFFF drops the alpha byte, so only red, green and blue are compared.
      // Pixel (3, 3) samples the face near the corner, and the other two samples sit at the middle
      // of the top and bottom edges.
      EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, c.face & 0xFFFFFF) << c.button->text().toStdString();
      EXPECT_EQ(image.pixel(image.width() / 2, 0) & 0xFFFFFF, c.top & 0xFFFFFF);
      EXPECT_EQ(image.pixel(image.width() / 2, image.height() - 1) & 0xFFFFFF, c.bottom & 0xFFFFFF);
    }
    QMetaObject::invokeMethod(window, "reject");
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
}

TEST_F(BrowseOpen, TypedNamesThatAreNoBookAreRefused) {
  tgtest::MessageBoxAnswers boxes(mfc::IDOK);
  CBrowseOpenDlg dialog;
  dialog.SetInitialFolder(mixed);
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetDialogWidget();
    ASSERT_TRUE(tgtest::SpinUntil([&] { return window->isVisible(); }));
    auto* list = window->findChild<QListWidget*>("bookList");
    EXPECT_EQ(list->count(), 2);  // a.txt and B.TXT, whatever the case of the extension
    QLineEdit* name = nullptr;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
      if (!edit->isReadOnly()) name = edit;
    ASSERT_NE(name, nullptr);
    // Each refusal shows one message and leaves the dialog open for the next name. The texts
    // follow the decisions tested above: *.txt is an invalid path, missing.txt is not a book.
    for (const char* typed : {"*.txt", "missing.txt"}) {
      name->setText(typed);
      QTest::keyClick(name, Qt::Key_Return);
    }
    EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{L"Invalid filename or path", L"Not valid input file"}));
    name->setText("B.TXT");
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_EQ(dialog.GetPathName(), mixed + L"/B.TXT");
}

}  // namespace
