// The program started over a damaged library and a damaged settings file: each is set
// aside, and once the main window is up the user hears and sees what was kept where, in
// the program's own message box. A library that cannot be written later is told the same
// way, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/library_wiring.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/program_services.h"
#include "app/user_notices.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/library/bookmark_file_name.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/toolkit_images.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A message box the program showed: its text, and what had been spoken when it was up.
struct ShownBox {
  std::wstring text;
  std::vector<std::wstring> spoken;
};

class DamagedFiles : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dataHome = temp.Path() / "Daten ä";
    userFolder = dataHome / "Brennix" / "Tomeglider";
    std::filesystem::create_directories(userFolder);
    ConnectServices(dataHome);
  }

  void TearDown() override {
    // The user folder back where a test moved it, so that the settings are written when the
    // window closes.
    if (std::filesystem::exists(temp.Path() / "moved away")) {
      std::filesystem::remove(userFolder);
      std::filesystem::rename(temp.Path() / "moved away", userFolder);
    }
    MainWindowTest::TearDown();
  }

  void Make() {
    MakeFrame(true);
    ShowFrame(1000, 700);
    ASSERT_NE(voice, nullptr);
    voice->SetOn(true);
  }

  // While it runs, every message box of the program that opens is read and closed with OK.
  template <typename Run>
  void CloseBoxesWhile(Run run) {
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        auto* box = dynamic_cast<CGraphicalMessageBox*>(mfc::CWnd::FromHandle(win::qt::HwndOf(top)));
        if (!box || box->GetDlgItem(mfc::IDOK) == nullptr) continue;
        // A box stays on screen a moment after its OK is clicked.
        if (std::find(closed.begin(), closed.end(), box->GetSafeHwnd()) != closed.end()) continue;
        closed.push_back(box->GetSafeHwnd());
        voice->SpeakWaiting();
        boxes.push_back({box->GetDlgItem(CGraphicalMessageBox::kTextId)->GetWindowText(), voice->spoken});
        QTest::mouseClick(box->GetDlgItem(mfc::IDOK)->GetWidget(), Qt::LeftButton);
        return;
      }
    });
    watch.start();
    run();
    watch.stop();
  }

  // Opens the book as the open command does and waits until it is shown.
  void Open(const std::wstring& path) {
    mfc::CWnd& pane = *frame->GetBookPane();
    ASSERT_EQ(OpenBookFile(pane, path, 0), 0);
    CBRIOWrapperSA* wrapper = GetBookPaneWrapper(pane);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      return wrapper->GetBookPath() == path && wrapper->HasOpenBook() && !wrapper->IsOpenInProgress();
    })) << win::Utf8FromWide(path);
  }

  bool Spoke(const std::wstring& text) const {
    for (const std::wstring& said : voice->spoken)
      if (said.find(text) != std::wstring::npos) return true;
    return false;
  }

  tgtest::TempFolder temp{"tg_damaged_files_"};
  std::filesystem::path userFolder;
  std::vector<ShownBox> boxes;
  std::vector<win::HWND> closed;
};

TEST_F(DamagedFiles, WhatWasSetAsideIsSpokenAndShownOnceTheWindowIsUp) {
  const std::string library = "<?xml version=\"1.0\"?><books><book><title>Krieg und Frieden</title>";
  const std::string settings = "<settings><group name=\"Voice\"";
  std::ofstream(userFolder / "Library.xml", std::ios::binary) << library;
  std::ofstream(userFolder / "tgsettings.xml", std::ios::binary) << settings;
  CloseBoxesWhile([&] { Make(); });
  EXPECT_TRUE(boxes.empty()) << "nothing is shown while the window is made";
  CloseBoxesWhile([&] { frame->OnStartup(); });

  // The damaged files are kept, byte for byte, where the notices say.
  const std::wstring libraryAside = win::WideFromPath(userFolder / "Library.xml.unreadable");
  const std::wstring settingsAside = win::WideFromPath(userFolder / "tgsettings.xml.unreadable");
  EXPECT_EQ(ReadFile(userFolder / "Library.xml.unreadable"), library);
  EXPECT_EQ(ReadFile(userFolder / "tgsettings.xml.unreadable"), settings);
  ASSERT_EQ(boxes.size(), 2u);
  struct Expected {
    std::wstring what, where;
  } expected[] = {{L"Your library could not be read", libraryAside},
                  {L"Your settings could not be read", settingsAside}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ShownBox& box = boxes[i];
    EXPECT_NE(box.text.find(expected[i].what), std::wstring::npos) << win::Utf8FromWide(box.text);
    EXPECT_NE(box.text.find(expected[i].where), std::wstring::npos) << win::Utf8FromWide(box.text);
    bool heard = false;
    for (const std::wstring& said : box.spoken) heard = heard || said == box.text;
    EXPECT_TRUE(heard) << "the notice is spoken with its text";
  }

  // A library that can no longer be written (its folder became a file) is told once,
  // however often it is saved: each book opened joins it.
  const std::wstring books[] = {temp.Write("Bücher/eins.txt", "Erstes Buch.\n\nEin Satz."),
                                temp.Write("Bücher/zwei.txt", "Zweites Buch.\n\nNoch ein Satz.")};
  std::filesystem::rename(userFolder, temp.Path() / "moved away");
  std::ofstream(userFolder, std::ios::binary) << "a file where the folder belongs";
  boxes.clear();
  voice->spoken.clear();
  CloseBoxesWhile([&] {
    Open(books[0]);
    ASSERT_TRUE(tgtest::SpinUntil([&] { return !boxes.empty(); }));
    Open(books[1]);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(L"Your library could not be saved"), std::wstring::npos);
  EXPECT_NE(boxes[0].text.find(win::WideFromPath(userFolder / "Library.xml")), std::wstring::npos);
  EXPECT_TRUE(Spoke(boxes[0].text));
  EXPECT_TRUE(TakeUserNotices().empty()) << "no second notice waits";
}

// A file of ours that does not read as one (broken, or well-formed with another root) is
// set aside as soon as it is read, kept byte for byte, and the user hears where: none of
// them is taken for an empty file and written over.
TEST_F(DamagedFiles, EveryUserFileThatDoesNotReadIsSetAsideWhenReadAndTold) {
  enum class File { kLibrary, kSettings, kBookmarks };
  struct Case {
    const char* what;
    File file;
    std::string bytes;
    std::wstring told;
  };
  const Case cases[] = {
      {"broken library", File::kLibrary, "<?xml version=\"1.0\"?><books><book>", L"Your library could not be read"},
      {"library of another root", File::kLibrary, "<?xml version=\"1.0\"?>\n<settings/>",
       L"Your library could not be read"},
      {"broken settings", File::kSettings, "<settings><group name=\"Voice\"", L"Your settings could not be read"},
      {"settings of another root", File::kSettings, "<?xml version=\"1.0\"?>\n<books><book/></books>",
       L"Your settings could not be read"},
      {"broken bookmarks", File::kBookmarks, "<?xml version=\"1.0\"?><bookMarks><bookMark><title>",
       L"The bookmarks of this book could not be read"},
      {"bookmarks of another root", File::kBookmarks, "<?xml version=\"1.0\"?>\n<books/>",
       L"The bookmarks of this book could not be read"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyFrame();
    DisconnectProgramServices();
    const std::filesystem::path dataHome = temp.Path() / ("home " + std::to_string(++number));
    userFolder = dataHome / "Brennix" / "Tomeglider";
    std::filesystem::create_directories(userFolder);
    ConnectServices(dataHome);
    boxes.clear();
    closed.clear();
    std::filesystem::path damaged = userFolder / (c.file == File::kLibrary ? "Library.xml" : "tgsettings.xml");
    if (c.file != File::kBookmarks) std::ofstream(damaged, std::ios::binary) << c.bytes;
    CloseBoxesWhile([&] {
      Make();
      frame->OnStartup();
    });
    if (c.file == File::kBookmarks) {
      // The book's bookmark file is damaged between two openings of the book.
      const std::wstring book = temp.Write("Bücher/" + std::to_string(number) + ".txt", "Ein Buch.\n\nEin Satz.");
      const std::wstring other = temp.Write("Bücher/other.txt", "Noch ein Buch.\n\nNoch ein Satz.");
      CloseBoxesWhile([&] { Open(book); });
      BookSummary summary;
      ASSERT_TRUE(GetBookPaneWrapper(*frame->GetBookPane())->GetBookSummary(&summary));
      const std::wstring folder = LibraryFoldersIn(win::WideFromPath(userFolder)).bookmarks;
      const bool byPath = summary.identifier.empty() || summary.formatName == L"html";
      damaged = win::PathFromWide(byPath ? BookmarkFilePathAt(folder, summary.identifier, book)
                                         : BookmarkFilePath(folder, summary.identifier));
      std::filesystem::create_directories(damaged.parent_path());
      std::ofstream(damaged, std::ios::binary) << c.bytes;
      CloseBoxesWhile([&] {
        Open(other);
        Open(book);
        ASSERT_TRUE(tgtest::SpinUntil([&] { return !boxes.empty(); }));
      });
    }
    std::filesystem::path aside = damaged;
    aside += ".unreadable";
    EXPECT_EQ(ReadFile(aside), c.bytes) << "kept where the notice says";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.told), std::wstring::npos) << win::Utf8FromWide(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(win::WideFromPath(aside)), std::wstring::npos) << win::Utf8FromWide(boxes[0].text);
    EXPECT_TRUE(std::find(boxes[0].spoken.begin(), boxes[0].spoken.end(), boxes[0].text) != boxes[0].spoken.end())
        << "the notice is spoken with its text";
  }
}

// Closing the window by ear: settings that cannot be written are spoken like every other
// failed save, and the window goes once the notice is answered.
TEST_F(DamagedFiles, SettingsThatCannotBeWrittenAtCloseAreSpokenAndTheCloseGoesOn) {
  CloseBoxesWhile([&] {
    Make();
    frame->OnStartup();
  });
  std::filesystem::rename(userFolder, temp.Path() / "moved away");
  std::ofstream(userFolder, std::ios::binary) << "a file where the folder belongs";
  boxes.clear();
  voice->spoken.clear();
  CloseBoxesWhile([&] {
    frame->PostMessage(win::WM_CLOSE);
    ASSERT_TRUE(tgtest::SpinUntil([&] { return frame->GetSafeHwnd() == nullptr; })) << "the window stays";
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(L"Your settings could not be saved"), std::wstring::npos)
      << win::Utf8FromWide(boxes[0].text);
  EXPECT_TRUE(std::find(boxes[0].spoken.begin(), boxes[0].spoken.end(), boxes[0].text) != boxes[0].spoken.end())
      << "the notice is spoken with its text";
}

}  // namespace
