// The program's services connected as the executable connects them, then the real main
// window: each step of the wiring is in place where a person meets it. The side panel's
// bookmarks page works on the open book's bookmarks whether it was made before or after
// the book opened, the self-voicing voice speaks, the self-voice page finds that voice, the
// toolbar's controls speak as themselves, and disconnecting leaves nothing behind for the
// next connection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/program_services.h"
#include "app/shell_services.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/sidepanel/group_list_box.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/toolbar_pane.h"
#include "ui/widgets/toolkit_images.h"

namespace {

using tgtest::SpinUntil;

constexpr int kBookmarksPage = 2;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProgramServices : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool once = [] {
      win::qt::InstallGuiLoop();
      RegisterToolkitImages();
      return true;
    }();
    (void)once;
  }
  void SetUp() override {
    setenv("XDG_DATA_HOME", (temp.Path() / "Данные").c_str(), 1);
    ProgramServiceOptions options;
    options.speechLogPath = temp.File("speech.log");
    options.globalKeys = false;
    ConnectProgramServices(options);
  }
  void TearDown() override {
    if (frame && frame->GetSafeHwnd()) frame->SendMessage(win::WM_CLOSE);
    frame.reset();
    DisconnectProgramServices();
  }

  // The main window as the program makes it; the book named on its command line opens at
  // OnStartup.
  void Create(const std::wstring& book) {
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->CreateFrame());
    frame->ShowWindow(win::SW_SHOW);
    frame->SetWindowPos(nullptr, 0, 0, 1000, 700, 0);
    frame->SetCommandLine({book}, L"/");
  }
  void Start() {
    frame->OnStartup();
    ASSERT_TRUE(SpinUntil([&] { return Wrapper() && Wrapper()->HasOpenBook() && !Wrapper()->IsOpenInProgress(); }));
  }
  CBRIOWrapperSA* Wrapper() { return GetBookPaneWrapper(*frame->GetBookPane()); }

  // The bookmarks page, made now if it was not yet, as choosing its tab makes it.
  CPropPage_Bookmarks* BookmarksPage() {
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, 2, kBookmarksPage);
    auto* page =
        dynamic_cast<CPropPage_Bookmarks*>(static_cast<CTabFrm*>(frame->GetSidePanel())->GetPage(kBookmarksPage));
    return page && page->GetSafeHwnd() ? page : nullptr;
  }
  // Adds a bookmark with the main window's add-bookmark command, naming it in its dialog.
  bool AddBookmark(const std::wstring& name) {
    bool named = false;
    QTimer::singleShot(0, [&] {
      CDlgBookmark* dialog = nullptr;
      SpinUntil([&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
          if (shown->isVisible() &&
              (dialog = dynamic_cast<CDlgBookmark*>(mfc::CWnd::FromHandle(win::qt::HwndOf(shown)))))
            return true;
        return false;
      });
      if (!dialog) return;
      dialog->GetDlgItem(CDlgBookmark::kNameId)->SetWindowText(name);
      dialog->SendMessage(win::WM_COMMAND, mfc::IDOK, 0);
      named = true;
    });
    CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_ADDBOOKMARK, 0, 0);
    return named;
  }
  static std::vector<std::wstring> Lines(CGroupListBox& list) {
    std::vector<std::wstring> lines;
    for (int i = 0; i < list.GetCount(); ++i)
      if (!list.IsGroupHeader(i)) lines.push_back(list.GetText(i));
    return lines;
  }

  tgtest::TempFolder temp{"tg_services_"};
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(ProgramServices, TheBookmarksPageWorksOnTheOpenBookWhenItWasMadeBeforeOrAfterTheBookOpened) {
  for (const bool pageFirst : {false, true}) {
    SCOPED_TRACE(pageFirst ? "page made before the book opened" : "page made after the book opened");
    // Text books of the same words share an identifier, and so a bookmark file.
    const std::wstring book = pageFirst ? temp.Write("Книги/раньше.txt", "A book marked first. It goes on.\n")
                                        : temp.Write("Книги/позже.txt", "A book marked later. It ends.\n");
    Create(book);
    CPropPage_Bookmarks* page = pageFirst ? BookmarksPage() : nullptr;
    Start();
    if (!page) page = BookmarksPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AddBookmark(L"Отметка"));
    EXPECT_TRUE(SpinUntil([&] { return Lines(*page->List()) == std::vector<std::wstring>{L"Отметка"}; }));
    // The next row on a connection of its own: disconnecting must leave nothing behind.
    TearDown();
    SetUp();
  }
}

TEST_F(ProgramServices, TheSelfVoicingVoiceSpeaksAndTheSelfVoicePageFindsIt) {
  Create(temp.Write("Книги/голос.txt", "Spoken. Words.\n"));
  Start();
  ASSERT_NE(GetSelfVoiceHook(), nullptr) << "the self-voicing hook was not installed with the panes";
  ISelfVoiceSynth* synth = FindSelfVoiceSynth();
  ASSERT_NE(synth, nullptr) << "the self-voice page finds no voice";
  std::vector<std::wstring> hookVoices;
  for (const CTTSVoiceInfo& voice : GetSelfVoiceHook()->GetVoices()) hookVoices.push_back(voice.m_name);
  EXPECT_EQ(synth->GetVoiceNames(), hookVoices);
  // Switched on as the self-voice page switches it, what every control says reaches the
  // voice, and so the speech log.
  synth->SetOn(true);
  SelfVoiceSpeak(L"Проба голоса", 3);
  EXPECT_TRUE(SpinUntil([&] { return ReadAll(temp.Path() / "speech.log").find("Проба голоса") != std::string::npos; }))
      << ReadAll(temp.Path() / "speech.log");
  // The toolbar's find box speaks as itself, not as a bare edit box: its own adapter was
  // registered with the installed hook.
  mfc::CWnd* findBox = frame->GetToolBar().GetDlgItem(CToolBarFrm::kFindBox);
  ASSERT_NE(findBox, nullptr);
  findBox->SetFocus();
  EXPECT_TRUE(SpinUntil([&] { return ReadAll(temp.Path() / "speech.log").find("Find, ") != std::string::npos; }))
      << ReadAll(temp.Path() / "speech.log");
}

TEST_F(ProgramServices, DisconnectingLeavesNoneOfTheWiringBehind) {
  Create(temp.Write("Книги/конец.txt", "The end. Really.\n"));
  Start();
  // As the book pane hands its wrapper to the side panel.
  const auto wrapper = reinterpret_cast<win::LPARAM>(Wrapper());
  ASSERT_NE(ResolveSidePanelBook(wrapper), nullptr);
  frame->SendMessage(win::WM_CLOSE);
  frame.reset();
  DisconnectProgramServices();
  EXPECT_EQ(GetSelfVoiceHook(), nullptr);
  EXPECT_EQ(ResolveSidePanelBook(wrapper), nullptr);
  EXPECT_EQ(FindSelfVoiceSynth(), nullptr);
  const ShellServices& services = GetShellServices();
  EXPECT_FALSE(services.selfVoice.installHooks || services.selfVoice.attachPanes || services.monitors.start ||
               services.rest.startStatistics);
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  setenv("TG_NULL_AUDIO", "1", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
