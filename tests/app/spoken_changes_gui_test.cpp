// What the real main window and its dialogs say when a person changes something by keys:
// the bookshelf walked by arrows, boxes ticked by Space, radio answers chosen by arrows,
// characters typed into the open dialog's file name box and the page box, the bookmark
// dialog's recording, a bookmark deleted, and where and how the speaking open dialog
// starts. Decided only from what the self-voicing voice is asked to say.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/library_wiring.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/shell_services.h"
#include "app/wizard/wizard_pages.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "platform/mfc/controls.h"
#include "platform/shell/folders.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "scoped_env.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/library/dialog_support.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/prop_page_pref.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/toolbar_pane.h"

using namespace mfc;
using tgtest::SpinUntil;

namespace {

std::string Narrow(const std::wstring& text) { return win::Utf8FromWide(text); }

void Settle() { tgtest::Settle(10); }

bool Has(const std::wstring& heard, const std::wstring& part) { return heard.find(part) != std::wstring::npos; }

class SpokenChanges : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    SetWizardMessageBox([](win::HWND, const std::wstring&, const std::wstring&, win::UINT) { return IDYES; });
    // A message box would stop a test in its tracks: its text is kept and it is answered.
    SetLibraryMessageBox([this](win::HWND, const std::wstring& text, const std::wstring&, win::UINT) {
      boxes.push_back(text);
      return IDYES;
    });
    ConnectServices(temp.Path() / "Daten");
    WriteLibrary();
    MakeFrame();
    ShowFrame();
    ASSERT_NE(voice, nullptr);
    voice->SetOn(true);
  }

  void TearDown() override {
    SetWizardMessageBox({});
    SetLibraryMessageBox({});
    MainWindowTest::TearDown();
  }

  // Three books read lately, newest first: one with a title, one without (known by its file
  // name), one more with a title.
  void WriteLibrary() {
    const std::filesystem::path books = temp.Path() / "Bücher";
    std::filesystem::create_directories(books);
    const LibraryFolders folders = LibraryFoldersIn(shell::GetUserDataFolder());
    std::filesystem::create_directories(std::filesystem::path(win::Utf8FromWide(folders.libraryFile)).parent_path());
    CLibraryPositionStore store(folders.libraryFile, folders.thumbnails);
    store.Load();
    struct Book {
      const char* file;
      const wchar_t* title;
      int hoursAgo;
    };
    const Book rows[] = {{"alpha.txt", L"Alpha", 1}, {"ohne-titel.txt", L"", 2}, {"gamma.txt", L"Gamma", 3}};
    for (const Book& book : rows) {
      const std::filesystem::path file = books / book.file;
      std::ofstream(file) << "Text.\n";
      const std::time_t when = std::time(nullptr) - book.hoursAgo * 3600;
      std::tm local{};
      localtime_r(&when, &local);
      store.GetList().AddRecentBook(book.title, win::WideFromUtf8(file.string()), L"", L"", L"", L"text", L"", 0, local,
                                    L"0");
    }
    ASSERT_EQ(store.Save(), 0);
    ASSERT_EQ(store.Flush(), 0);
  }

  void OpenBook(const std::string& name, int sections = 2) {
    const std::filesystem::path folder = temp.Path() / name;
    const std::string make = std::string("\"" TG_BINARY_DIR
                                         "/tools/make_sample_book\" --fast --phrases 1 --page-every 1 "
                                         "--note-every 0 --title 'Marks' --sections ") +
                             std::to_string(sections) + " --out '" + folder.string() + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    frame->SetCommandLine({win::WideFromUtf8((folder / "ncc.html").string())}, L"/");
    frame->OnStartup();
    CBRIOWrapperSA* wrapper = GetBookPaneWrapper(*frame->GetBookPane());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return wrapper->HasOpenBook() && !wrapper->IsOpenInProgress(); }, 30000));
    Settle();
  }

  CWnd* Page(int index) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, 2, index);
    Settle();
    auto* panel = dynamic_cast<CTabFrm*>(frame->GetSidePanel());
    return panel ? panel->GetPage(index) : nullptr;
  }

  std::wstring FocusAndHear(HWND window) {
    Settle();
    if (win::GetFocus() == window) win::SetFocus(frame->GetToolBar().GetFirstControl());
    Settle();
    voice->Drain();
    win::SetFocus(window);
    Settle();
    return voice->Drain();
  }

  // A key pressed where the focus is, then what it made the voice say.
  std::wstring PressAndHear(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = win::qt::WidgetOf(win::GetFocus());
    if (!target) return L"(no focus)";
    QTest::keyClick(target, key, modifiers);
    Settle();
    return voice->Drain();
  }

  // Several keys pressed faster than the announcements, then what was said.
  std::wstring BurstAndHear(const std::vector<Qt::Key>& keys) {
    for (Qt::Key key : keys)
      if (QWidget* target = QApplication::focusWidget()) QTest::keyClick(target, key);
    Settle();
    return voice->Drain();
  }

  // Runs `act` in the dialog the routed command opens, once it is up.
  void InDialog(unsigned int command, const std::function<void(QWidget*)>& act) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> dialog = OpenedDialog();
      ASSERT_NE(dialog, nullptr);
      voice->Drain();
      act(dialog);
      ran = true;
      // Escape ends our own dialogs and the toolkit's alike.
      if (dialog && dialog->isVisible())
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Escape);
    });
    CMessageRouter::GetRouter().RouteMessage(command, 0, 0);
    EXPECT_TRUE(ran);
  }

  // Tab until the voice says `wanted`; what was said on the way.
  std::wstring TabUntil(const std::wstring& wanted) {
    std::wstring heard;
    for (int i = 0; i < 16 && !Has(heard, wanted); ++i) heard += L" | " + PressAndHear(Qt::Key_Tab);
    return heard;
  }

  tgtest::TempFolder temp{"tg_spoken_"};
  std::vector<std::wstring> boxes;
};

// The bookshelf's tree speaks every row the arrows reach, one key at a time and in a burst;
// the book without a title is its file name; adding to the favourites is said.
TEST_F(SpokenChanges, BookshelfTreeWalkedByArrowsSpeaksEveryRow) {
  InDialog(ZEP_GUI_BOOKSHELF, [&](QWidget* dialog) {
    auto* tree = dialog->findChild<QTreeWidget*>("tree");
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return tree->hasFocus(); }));
    ASSERT_EQ(tree->currentItem()->text(0), "Alpha");
    struct Row {
      Qt::Key key;
      std::wstring said;
    };
    const Row rows[] = {
        {Qt::Key_Down, L"ohne-titel.txt"},  {Qt::Key_Down, L"Gamma"},
        {Qt::Key_Down, L"Favourites"},      {Qt::Key_Up, L"Gamma"},
        {Qt::Key_Left, L"Recent"},          {Qt::Key_Right, L"Alpha"},
        {Qt::Key_Home, L"Removable media"}, {Qt::Key_End, L"Favourites"},
    };
    for (const Row& row : rows)
      EXPECT_EQ(PressAndHear(row.key), row.said) << QTest::toString(row.key) << " to " << Narrow(row.said);
    // Held down, the arrows end in the row reached.
    EXPECT_EQ(BurstAndHear({Qt::Key_Up, Qt::Key_Up}), L"ohne-titel.txt");

    // The untitled book made a favourite by its button.
    QAbstractButton* add = nullptr;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
      if (button->text().contains("favourites")) add = button;
    ASSERT_TRUE(add && add->isVisible());
    add->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return add->hasFocus(); }));
    voice->Drain();
    const std::wstring added = PressAndHear(Qt::Key_Space);
    EXPECT_TRUE(Has(added, L"ohne-titel.txt, added to favourites")) << Narrow(added);
  });
}

// Space on a settings check box says its new state; the settings page's first stop is a
// check box, not the frame around the playback boxes.
TEST_F(SpokenChanges, SpaceOnSettingsCheckBoxesSpeaksTheNewState) {
  CWnd* page = Page(8);
  ASSERT_NE(page, nullptr);
  struct Row {
    int id;
    std::wstring text;
  };
  const Row rows[] = {{1040, L"Load last book at start up"}, {1041, L"Start playback when navigating"}};
  for (const Row& row : rows) {
    CWnd* box = page->GetDlgItem(row.id);
    ASSERT_NE(box, nullptr) << row.id;
    FocusAndHear(box->GetSafeHwnd());
    ASSERT_TRUE(tgtest::WaitForFocus(box->GetWidget()));
    const bool was = box->SendMessage(BM_GETCHECK) == BST_CHECKED;
    for (bool on : {!was, was}) {
      const std::wstring said = PressAndHear(Qt::Key_Space);
      EXPECT_EQ(said, row.text + (on ? L" Selected" : L" Unselected") + L" Check box") << Narrow(said);
    }
  }

  // Tab and Shift+Tab through the page from its first box: every stop is a control.
  CWnd* first = page->GetDlgItem(1040);
  FocusAndHear(first->GetSafeHwnd());
  ASSERT_TRUE(tgtest::WaitForFocus(first->GetWidget()));
  std::wstring walked = PressAndHear(Qt::Key_Tab, Qt::ShiftModifier);
  FocusAndHear(first->GetSafeHwnd());
  for (int i = 0; i < 6; ++i) walked += L" | " + PressAndHear(Qt::Key_Tab);
  EXPECT_FALSE(Has(walked, L"Pause playback: Unselected Check box")) << Narrow(walked);
  EXPECT_FALSE(Has(walked, L"Pause playback: Selected Check box")) << Narrow(walked);
  // Where the focus is put on the frame itself (a tab stop looked up by style), its caption
  // alone is said: it is no check box.
  CWnd* frameBox = page->GetDlgItem(CPropPage_Pref::kGroupBox);
  ASSERT_NE(frameBox, nullptr);
  const std::wstring frameSaid = FocusAndHear(frameBox->GetSafeHwnd());
  EXPECT_FALSE(Has(frameSaid, L"Check box")) << Narrow(frameSaid);
}

// The consent page's answers are chosen by the arrows as every other radio group's are, and
// the choice is heard; none is chosen for the user.
TEST_F(SpokenChanges, ConsentAnswersAreTickedByArrows) {
  std::wstring down, up;
  bool noTicked = false, yesTicked = false, untouched = false;
  QTimer::singleShot(0, [&] {
    QWidget* sheet = OpenedDialog();
    if (!sheet) return;
    for (int i = 0; i < 4; ++i) {
      voice->Drain();
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Return);
      Settle();
    }
    voice->Drain();
    const HWND yes = win::GetFocus();
    const HWND pageWindow = win::GetParent(yes);
    untouched = win::SendMessageW(win::GetDlgItem(pageWindow, wizard_ids::kFeedbackYes), BM_GETCHECK, 0, 0) == 0 &&
                win::SendMessageW(win::GetDlgItem(pageWindow, wizard_ids::kFeedbackNo), BM_GETCHECK, 0, 0) == 0;
    down = PressAndHear(Qt::Key_Down);
    noTicked = win::SendMessageW(win::GetDlgItem(pageWindow, wizard_ids::kFeedbackNo), BM_GETCHECK, 0, 0) == 1;
    up = PressAndHear(Qt::Key_Up);
    yesTicked = win::SendMessageW(win::GetDlgItem(pageWindow, wizard_ids::kFeedbackYes), BM_GETCHECK, 0, 0) == 1;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
  });
  bool agreed = false;
  ASSERT_TRUE(GetShellServices().rest.runWizard);
  GetShellServices().rest.runWizard(true, agreed);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(noTicked);
  EXPECT_TRUE(Has(down, L"No, I do not want to participate Selected Radio button")) << Narrow(down);
  EXPECT_TRUE(yesTicked);
  EXPECT_TRUE(Has(up, L"Yes, keep an anonymous usage record Selected Radio button")) << Narrow(up);
}

// The bookmark dialog says that recording started and what it left; the bookmark deleted on
// the bookmarks page is said, and its audio note goes with it.
TEST_F(SpokenChanges, RecordingIsSpokenAndADeletedBookmarkTakesItsNote) {
  OpenBook("Lesezeichen");
  std::wstring started, stopped;
  InDialog(ZEP_GUI_ADDBOOKMARK, [&](QWidget*) {
    // The name box has the focus.
    QTest::keyClicks(QApplication::focusWidget(), "Mark");
    const std::wstring reached = TabUntil(L"Record Button");
    ASSERT_TRUE(Has(reached, L"Record Button")) << Narrow(reached);
    const HWND dialog = win::GetParent(win::GetFocus());
    const HWND status = win::GetDlgItem(dialog, CDlgBookmark::kStatusId);
    started = PressAndHear(Qt::Key_Space);
    ASSERT_TRUE(SpinUntil([&] {
      const std::wstring text = ::GetWindowTextString(status);
      return Has(text, L"Recording") && !Has(text, L"(0.00s)");
    }));
    voice->Drain();
    stopped = PressAndHear(Qt::Key_Space);
    const std::wstring ok = TabUntil(L"OK Button");
    ASSERT_TRUE(Has(ok, L"OK Button")) << Narrow(ok);
    PressAndHear(Qt::Key_Space);
  });
  EXPECT_TRUE(boxes.empty()) << Narrow(boxes.front());
  EXPECT_TRUE(Has(started, L"Recording")) << Narrow(started);
  EXPECT_TRUE(Has(stopped, L"Audio note exits (")) << Narrow(stopped);

  const std::filesystem::path marks =
      std::filesystem::path(win::Utf8FromWide(LibraryFoldersIn(shell::GetUserDataFolder()).bookmarks));
  auto notes = [&] {
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(marks, ignored))
      if (entry.path().extension() == ".wav") found.push_back(entry.path());
    return found;
  };
  ASSERT_EQ(notes().size(), 1u);

  CWnd* page = Page(2);
  ASSERT_NE(page, nullptr);
  CWnd* list = page->GetDlgItem(CPropPage_Bookmarks::kList);
  ASSERT_NE(list, nullptr);
  FocusAndHear(list->GetSafeHwnd());
  ASSERT_TRUE(tgtest::WaitForFocus(list->GetWidget()));
  PressAndHear(Qt::Key_End);
  const std::wstring deleted = PressAndHear(Qt::Key_Delete);
  EXPECT_TRUE(Has(deleted, L"removed")) << Narrow(deleted);
  EXPECT_TRUE(notes().empty());
}

// Characters typed into the page box are echoed, at a person's pace and in a burst.
TEST_F(SpokenChanges, PageBoxEchoesTypedCharacters) {
  // Pages 1 to 12: the box takes only what begins a page number.
  OpenBook("Seiten", 12);
  const HWND pageBox = GetBookPaneVoicedWindows(*frame->GetBookPane()).pageBox;
  ASSERT_NE(pageBox, nullptr);
  FocusAndHear(pageBox);
  ASSERT_TRUE(SpinUntil([&] { return win::GetFocus() == pageBox; }));
  QWidget* box = QApplication::focusWidget();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  PressAndHear(Qt::Key_Backspace);
  ASSERT_EQ(::GetWindowTextString(pageBox), L"");
  struct Row {
    std::vector<Qt::Key> keys;
    std::wstring said;
  };
  const Row rows[] = {
      {{Qt::Key_1}, L"1"},
      {{Qt::Key_2}, L"2"},
      // Down to one character, the one left is said.
      {{Qt::Key_Backspace}, L"1"},
      {{Qt::Key_Backspace}, L"Delete"},
      // Typed faster than the announcements: each character, in order.
      {{Qt::Key_1, Qt::Key_1}, L"1 1"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.keys.size() == 1 ? PressAndHear(row.keys[0]) : BurstAndHear(row.keys), row.said) << Narrow(row.said);
}

// The speaking open dialog with no folder remembered and no books folder starts in the
// documents folder; the look-in box is named; Tab from the list reaches the file name box,
// where typing is echoed; Up One Level and Create New Folder say what they did.
TEST_F(SpokenChanges, OpenDialogStartsSomewhereAndSaysWhatItDoes) {
  const std::filesystem::path home = temp.Path() / "heim";
  std::filesystem::create_directories(home / "Documents");
  tgtest::ScopedEnv homeVar("HOME", home.string());
  tgtest::ScopedEnv configVar("XDG_CONFIG_HOME", (home / ".config").string());
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"useStandardFileOpen", false),
                                         kChangeBySetting);
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"lastBookPathFileOpen", L""),
                                         kChangeBySetting);
  InDialog(ZEP_GUI_OPENBOOK, [&](QWidget* dialog) {
    auto* lookIn = dialog->findChild<QWidget*>("lookIn");
    ASSERT_NE(lookIn, nullptr);
    lookIn->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return lookIn->hasFocus(); }));
    Settle();
    const std::wstring named = voice->Drain();
    EXPECT_EQ(named, L"Look in: Documents Drop down list") << Narrow(named);

    auto* list = dialog->findChild<QWidget*>("bookList");
    ASSERT_NE(list, nullptr);
    list->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return list->hasFocus(); }));
    voice->Drain();
    const std::wstring next = PressAndHear(Qt::Key_Tab);
    EXPECT_EQ(next.rfind(L"Filename:", 0), 0u) << Narrow(next);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->isReadOnly());
    EXPECT_EQ(PressAndHear(Qt::Key_A), L"a");
    EXPECT_EQ(PressAndHear(Qt::Key_Space), L"space");
    EXPECT_EQ(BurstAndHear({Qt::Key_B, Qt::Key_C}), L"b c");
    EXPECT_EQ(PressAndHear(Qt::Key_Backspace), L"Delete");

    QToolButton* up = nullptr;
    QToolButton* create = nullptr;
    for (QToolButton* button : dialog->findChildren<QToolButton*>()) {
      if (button->accessibleName() == "Up One Level") up = button;
      if (button->accessibleName() == "Create New Folder") create = button;
    }
    ASSERT_TRUE(up && create);
    create->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return create->hasFocus(); }));
    voice->Drain();
    EXPECT_EQ(PressAndHear(Qt::Key_Space), L"New Folder");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Documents" / "New Folder"));
    up->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return up->hasFocus(); }));
    voice->Drain();
    EXPECT_EQ(PressAndHear(Qt::Key_Space), L"heim");
  });
}

}  // namespace
