// The desktop's open dialog dressed for books: suggestion of the starting file whatever
// its case, the question when another file is chosen, and speech as it shows and as the
// focus moves.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "foundation/text_functions.h"
#include "library_gui_support.h"
#include "platform/mfc/wnd.h"
#include "temp_folder.h"
#include "ui/library/standard_open_dlg.h"

namespace {

// Drives the desktop file dialog that CTGOpenDlg prepares, on a folder holding a DAISY 2 book.
// Steps queued with a zero timer run inside DoModal: wait until the dialog shows and has selected
// the starting file, type a name, call accept, and reject if it is still open so that DoModal
// returns. Where accept raises a question, the prepared answer decides between the typed file and
// the suggested one, which the result and the path confirm.
class StandardOpenDialog : public testing::Test {
 protected:
  void SetUp() override {
    tgtest::SetUpLibraryGui();
    folder.Write("Книги/Моя книга/NCC.HTML", "<html><head><title>t</title></head><body/></html>");
    folder.Write("Книги/Моя книга/other.html", "<html/>");
    folder.Write("Книги/Моя книга/a.smil", "<smil/>");
    book = folder.File("Книги/Моя книга");
  }
  tgtest::TempFolder folder{"tg_open_std_"};
  std::wstring book;
};

TEST_F(StandardOpenDialog, FiltersReadAsTheFileDialogReadsThem) {
  CTGOpenDlg dialog(false);
  const auto filters = dialog.GetFilters();
  ASSERT_EQ(filters.size(), 8u);
  // A bracket pair for each letter makes the pattern match either case, so both ncc.html and
  // NCC.HTML pass the filter.
  EXPECT_EQ(filters[1], L"DAISY 2 books ([nN][cC][cC].[hH][tT][mM][lL])");
  EXPECT_EQ(filters[7], L"All Files (*)");
  EXPECT_EQ(CTGOpenDlg::DetectSuggestedFile(book), L"NCC.HTML");
  folder.Write("Пакет/b.opf", "<package/>");
  EXPECT_EQ(CTGOpenDlg::DetectSuggestedFile(folder.File("Пакет")), L"b.opf");
  // This folder holds only a subfolder, and the book inside that one is not suggested for its
  // parent.
  EXPECT_EQ(CTGOpenDlg::DetectSuggestedFile(folder.File("Книги")), L"");
}

TEST_F(StandardOpenDialog, OpensTheStartingFileAsNamedOnDisk) {
  struct Case {
    const char* pick;
    int answer;
    int result;
    const char* expected;
  };
  // Picking the starting file asks nothing, which the answer 0 marks. For other.html, Yes switches
  // to NCC.HTML, No keeps the pick and Cancel cancels the whole dialog.
  const Case cases[] = {
      {"NCC.HTML", 0, mfc::IDOK, "NCC.HTML"},
      {"other.html", mfc::IDYES, mfc::IDOK, "NCC.HTML"},
      {"other.html", mfc::IDNO, mfc::IDOK, "other.html"},
      {"other.html", mfc::IDCANCEL, mfc::IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    tgtest::MessageBoxAnswers boxes(c.answer);
    tgtest::SpokenTexts spoken;
    CTGOpenDlg dialog(false);
    dialog.SetInitialDirectory(book);
    QTimer::singleShot(0, [&] {
      auto* files = qobject_cast<QFileDialog*>(dialog.GetDialogWidget());
      ASSERT_NE(files, nullptr);
      ASSERT_TRUE(tgtest::SpinUntil([&] { return files->isVisible(); }));
      // The starting file is selected for the user, and the dialog announces itself.
      EXPECT_TRUE(tgtest::SpinUntil([&] {
        return !files->selectedFiles().isEmpty() && files->selectedFiles().first().endsWith("NCC.HTML");
      })) << files->selectedFiles().join(",").toStdString();
      EXPECT_TRUE(tgtest::SpinUntil([&] { return spoken.Heard(L"Open dialog, "); }));
      // Counted before Tab, so the growth waited for below comes from speech asked for after this
      // point.
      const size_t heard = spoken.texts.size();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_TRUE(tgtest::SpinUntil([&] { return spoken.texts.size() > heard; }));
      // The starting file is still selected, so the selection is cleared to leave the typed name
      // as the only pick.
      files->findChild<QAbstractItemView*>("listView")->clearSelection();
      files->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromUtf8(c.pick));
      // accept is protected in QFileDialog, so it is called by name through the meta-object
      // system.
      QMetaObject::invokeMethod(files, "accept");
      EXPECT_EQ(boxes.texts.size(), c.answer ? 1u : 0u);
      if (files->isVisible()) files->reject();
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    if (c.result == mfc::IDOK) {
      EXPECT_EQ(dialog.GetPathName(), book + L"/" + ToWide(c.expected));
    }
  }
}

TEST_F(StandardOpenDialog, ASuggestionStaysWithItsFolder) {
  folder.Write("Книги/Тексты/a.txt", "text");
  const std::wstring texts = folder.File("Книги/Тексты");
  // With Yes as the answer a question would bring back the suggested file; the empty list of texts
  // at the end shows that none was asked.
  tgtest::MessageBoxAnswers boxes(mfc::IDYES);
  CTGOpenDlg dialog(false);
  dialog.SetInitialDirectory(book);
  QTimer::singleShot(0, [&] {
    auto* files = qobject_cast<QFileDialog*>(dialog.GetDialogWidget());
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(tgtest::SpinUntil([&] { return files->isVisible(); }));
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] { return !files->selectedFiles().isEmpty() && files->selectedFiles().first().endsWith("NCC.HTML"); }));
    // Text files only, then another folder: the DAISY book's starting file is no longer
    // anything to suggest.
    auto* types = files->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(6);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is sent by hand.
    emit types->activated(6);
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    // Accepting the path of a folder enters that folder instead of closing the dialog.
    name->setText(QString::fromStdWString(texts));
    QMetaObject::invokeMethod(files, "accept");
    ASSERT_TRUE(tgtest::SpinUntil([&] { return QDir(files->directory()) == QDir(QString::fromStdWString(texts)); }));
    files->findChild<QAbstractItemView*>("listView")->clearSelection();
    name->setText("a.txt");
    QMetaObject::invokeMethod(files, "accept");
    if (files->isVisible()) files->reject();
  });
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(dialog.GetPathName(), texts + L"/a.txt");
}

}  // namespace
