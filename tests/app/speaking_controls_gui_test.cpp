// What the real main window, with the services the program starts with, says as a person
// moves through it by keys: the side panel's controls with their names and states, the
// toolbar's two-state buttons, typing into the find box, where-am-I on a heading of a
// DAISY 2.02 book made by the test, and the wizards' pages. Decided only from what the
// self-voicing voice is asked to say.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/menu_commands.h"
#include "app/program_services.h"
#include "app/shell_services.h"
#include "app/wizard/wizard_pages.h"
#include "engine/conductor/conductor_factory.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/engine_bridge_host.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/sidepanel/nav_tree_page.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/prop_page_pref.h"
#include "ui/sidepanel/prop_page_voice.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/toolbar_pane.h"
#include "ui/widgets/toolkit_images.h"

using namespace mfc;
using tgtest::SpinUntil;

namespace {

constexpr win::UINT kPlayPause = 32791, kNextHeading = 32794;

std::string Narrow(const std::wstring& text) { return win::Utf8FromWide(text); }

void Settle() { tgtest::Settle(10); }

class SpeakingControls : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    // Leaving a wizard is confirmed.
    SetWizardMessageBox([](win::HWND, const std::wstring&, const std::wstring&, win::UINT) { return IDYES; });
    ConnectServices(temp.Path() / "Daten ä");
    MakeFrame();
    ShowFrame();
    ASSERT_NE(voice, nullptr);
    voice->SetOn(true);
  }

  void TearDown() override {
    SetWizardMessageBox({});
    MainWindowTest::TearDown();
  }

  // Opens the book named as the command line names it, as the program does at start.
  void OpenBook(const std::wstring& book) {
    frame->SetCommandLine({book}, L"/");
    frame->OnStartup();
    CBRIOWrapperSA* wrapper = GetBookPaneWrapper(*frame->GetBookPane());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return wrapper->HasOpenBook() && !wrapper->IsOpenInProgress(); }, 30000));
  }

  // The side panel's page at the index, shown.
  CWnd* Page(int index) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, 2, index);
    Settle();
    auto* panel = dynamic_cast<CTabFrm*>(frame->GetSidePanel());
    return panel ? panel->GetPage(index) : nullptr;
  }

  // What the control says when it gets the focus.
  std::wstring FocusAndHear(HWND window) {
    Settle();
    // A control that has the focus already would not get it again.
    if (win::GetFocus() == window) win::SetFocus(frame->GetToolBar().GetFirstControl());
    Settle();
    voice->Drain();
    win::SetFocus(window);
    Settle();
    return voice->Drain();
  }

  // Presses a key on the focused control, as a person would.
  std::wstring PressAndHear(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = win::qt::WidgetOf(win::GetFocus());
    if (!target) return L"(no focus)";
    QTest::keyClick(target, key);
    Settle();
    return voice->Drain();
  }

  // A key pressed where the focus is in the dialog.
  void KeyIn(QWidget* dialog, Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    if (target) QTest::keyClick(target, key);
    Settle();
  }

  // A dialog opened by the main window's command message: what is heard as it opens and as
  // Tab moves through its fields until the label is heard; then it is closed.
  std::wstring HearDialogUntil(win::UINT command, const std::wstring& label) {
    std::wstring heard;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = OpenedDialog();
      ASSERT_NE(dialog, nullptr);
      heard = voice->Drain();
      for (int i = 0; i < 10 && heard.find(label) == std::wstring::npos; ++i) {
        const HWND before = win::GetFocus();
        KeyIn(dialog, Qt::Key_Tab);
        SpinUntil([&] { return win::GetFocus() != before; });
        Settle();
        heard += L" | " + voice->Drain();
      }
      KeyIn(dialog, Qt::Key_Escape);
    });
    CMessageRouter::GetRouter().RouteMessage(command, 0, 0);
    return heard;
  }

  tgtest::TempFolder temp{"tg_speaking_"};
};

// The side panel's lists and trees say their names even when they are empty, the voice
// page's mode pair says which mode is chosen, the pause slider says what the page shows,
// and the mute button its state.
TEST_F(SpeakingControls, SidePanelAndToolbarControlsSayTheirNameAndState) {
  CGlobalSettings::Instance().SetSetting(nullptr, L"Voice", CSetting(L"mode", 0), kChangeBySetting);
  CGlobalSettings::Instance().SetSetting(nullptr, L"SelfVoice", CSetting(L"mode", 0), kChangeBySetting);
  struct Row {
    int page, id;
    std::wstring said;
  };
  const Row rows[] = {
      {1, CNavTreePage::kTree, L" tree control"},
      {2, CPropPage_Bookmarks::kList, L"  List Box"},
      {6, CPropPage_Voice::kMixed, L"Use TTS when needed Selected Radio button"},
      {6, CPropPage_Voice::kTtsOnly, L"Only use TTS voice Unselected Radio button"},
      {7, CPropPage_Voice::kMixed, L"Yes Selected Radio button"},
      {7, CPropPage_Voice::kTtsOnly, L"No Unselected Radio button"},
      {8, CPropPage_Pref::kPauseSlider, L"Disabled Horizontal slider"},
  };
  for (const Row& row : rows) {
    CWnd* page = Page(row.page);
    ASSERT_NE(page, nullptr) << row.page;
    CWnd* control = page->GetDlgItem(row.id);
    ASSERT_NE(control, nullptr) << row.id;
    const std::wstring heard = FocusAndHear(control->GetSafeHwnd());
    EXPECT_NE(heard.find(row.said), std::wstring::npos)
        << row.id << ": " << Narrow(heard) << " focus on " << Narrow(LowerClassName(win::GetFocus()))
        << (win::GetFocus() == control->GetSafeHwnd() ? " (itself)" : "");
    // A name comes first: never the role alone.
    ASSERT_FALSE(heard.empty()) << row.id;
    EXPECT_NE(heard.front(), L' ') << row.id << ": no name in " << Narrow(heard);
  }

  // The pause slider moved by a key says the pause the page now shows.
  CWnd* slider = Page(8)->GetDlgItem(CPropPage_Pref::kPauseSlider);
  FocusAndHear(slider->GetSafeHwnd());
  ASSERT_TRUE(tgtest::WaitForFocus(slider->GetWidget()));
  EXPECT_EQ(PressAndHear(Qt::Key_Right), L"1 sec");

  // Down on the voice page's mode pair chooses the other mode there: the book is not read on.
  CWnd* voicePage = Page(6);
  CWnd* mixed = voicePage->GetDlgItem(CPropPage_Voice::kMixed);
  FocusAndHear(mixed->GetSafeHwnd());
  ASSERT_TRUE(tgtest::WaitForFocus(mixed->GetWidget()));
  const std::wstring moved = PressAndHear(Qt::Key_Down);
  EXPECT_EQ(win::GetFocus(), voicePage->GetDlgItem(CPropPage_Voice::kTtsOnly)->GetSafeHwnd());
  EXPECT_NE(moved.find(L"Only use TTS voice Selected Radio button"), std::wstring::npos) << Narrow(moved);
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"Voice", L"mode").GetInt(), 1);

  // The mute button says whether the sound is off. Muted, self-voicing is silent too, so
  // the pressed state is the button's own (a screen reader reads it) until it is pressed
  // again.
  CWnd* mute = frame->GetToolBar().GetDlgItem(CToolBarFrm::kMute);
  ASSERT_NE(mute, nullptr);
  const std::wstring muteSaid = FocusAndHear(mute->GetSafeHwnd());
  EXPECT_NE(muteSaid.find(L"Button, Not pressed"), std::wstring::npos) << Narrow(muteSaid);
  ASSERT_TRUE(tgtest::WaitForFocus(mute->GetWidget()));
  PressAndHear(Qt::Key_Space);
  EXPECT_TRUE(CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"mute").GetBool());
  EXPECT_EQ(mute->SendMessage(BM_GETCHECK), static_cast<LRESULT>(BST_CHECKED));
  const std::wstring unmuted = PressAndHear(Qt::Key_Space);
  EXPECT_FALSE(CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"mute").GetBool());
  EXPECT_NE(unmuted.find(L"Button, Not pressed"), std::wstring::npos) << Narrow(unmuted);
}

// Keys typed into the find box at a person's pace, faster than the announcement timer,
// are each named.
TEST_F(SpeakingControls, TypingIntoTheFindBoxNamesEveryCharacter) {
  CWnd* find = frame->GetToolBar().GetDlgItem(CToolBarFrm::kFindBox);
  ASSERT_NE(find, nullptr);
  FocusAndHear(find->GetSafeHwnd());
  ASSERT_TRUE(tgtest::WaitForFocus(find->GetWidget()));
  for (const char* keys : {"to", " be"}) {
    QTest::keyClicks(QApplication::focusWidget(), keys);
    Settle();
    const std::wstring heard = voice->Drain();
    EXPECT_EQ(heard, std::string(keys) == "to" ? L"t o" : L"space b e") << keys;
  }
}

// Playing shows and says Pause on the play button; where-am-I on a heading below the first
// level says its level, counted from 1 as the headings tree does.
TEST_F(SpeakingControls, PlayButtonAndWhereAmITellWhereTheReaderIs) {
  const std::filesystem::path folder = temp.Path() / "Hörbuch";
  const std::string make = std::string("\"" TG_BINARY_DIR
                                       "/tools/make_sample_book\" --fast --sections 3 --phrases 2 "
                                       "--page-every 0 --note-every 0 --title 'Levels' --out '") +
                           folder.string() + "' > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  OpenBook(win::WideFromUtf8((folder / "ncc.html").string()));
  CBRIOWrapperSA* wrapper = GetBookPaneWrapper(*frame->GetBookPane());

  const HWND play = GetBookPanePlayButton(*frame->GetBookPane());
  EXPECT_NE(FocusAndHear(play).find(L"Play Button"), std::wstring::npos);
  // Any speech pauses the reading: the focus is elsewhere, quietly, when playing starts.
  FocusAndHear(frame->GetToolBar().GetFirstControl());
  frame->OnMenuCommand(kPlayPause);
  ASSERT_TRUE(SpinUntil([&] { return FacesOf(*wrapper->GetConductor()).media.IsPlaying(); }, 20000));
  Settle();
  win::SetFocus(play);
  Settle();
  const std::wstring playing = voice->Drain();
  EXPECT_NE(playing.find(L"Pause Button"), std::wstring::npos) << Narrow(playing);
  // Speaking pauses the reading; whatever stopped it, it stops.
  if (FacesOf(*wrapper->GetConductor()).media.IsPlaying()) frame->OnMenuCommand(kPlayPause);
  ASSERT_TRUE(SpinUntil([&] { return !FacesOf(*wrapper->GetConductor()).media.IsPlaying(); }, 20000));

  // The fast book's audio is short, so playing may have passed a heading or two before
  // it stopped: the next heading is the one after whichever is current now. The book's
  // headings are an h1, an h2 and an h3.
  Settle();
  const std::wstring current = wrapper->GetCurrentHeading(true);
  const std::list<CNavListItem>& headings = wrapper->FindNavList(L"headings").entries;
  auto next = std::find_if(headings.begin(), headings.end(), [&](const CNavListItem& h) { return h.id == current; });
  ASSERT_NE(next, headings.end()) << Narrow(current);
  if (std::next(next) != headings.end()) ++next;
  const std::wstring nextId = next->id;
  const int nextLevel = next->level;
  ASSERT_GE(nextLevel, 1);
  frame->OnMenuCommand(kNextHeading);
  ASSERT_TRUE(SpinUntil([&] { return wrapper->GetCurrentHeading(true) == nextId; }, 20000));
  Settle();
  voice->Drain();
  const std::wstring heard = HearDialogUntil(ZEP_GUI_WHEREAMI, L"Level:");
  const size_t label = heard.find(L"Level:");
  ASSERT_NE(label, std::wstring::npos) << Narrow(heard);
  const size_t digit = heard.find_first_of(L"0123456789", label);
  ASSERT_NE(digit, std::wstring::npos) << Narrow(heard);
  EXPECT_EQ(heard[digit], L'1' + nextLevel) << Narrow(heard);
}

// Each book that opens says so, with its title, whether it is the first book of the start
// or one opened later in its place.
TEST_F(SpeakingControls, EveryBookThatOpensSaysItLoadedWithItsTitle) {
  bookpanetest::DaisyBook first("Erstes Buch");
  bookpanetest::DaisyBook second("Zweites Buch");
  OpenBook(first.ncc);
  std::wstring heard = tgtest::JoinSpoken(voice->SpeakWaiting());
  EXPECT_NE(heard.find(L"Load completed. Erstes Buch"), std::wstring::npos) << Narrow(heard);

  voice->spoken.clear();
  mfc::CWnd& pane = *frame->GetBookPane();
  ASSERT_EQ(OpenBookFile(pane, second.ncc, 0), 0);
  CBRIOWrapperSA* wrapper = GetBookPaneWrapper(pane);
  ASSERT_TRUE(SpinUntil(
      [&] { return wrapper->GetBookPath() == second.ncc && wrapper->HasOpenBook() && !wrapper->IsOpenInProgress(); }));
  heard = tgtest::JoinSpoken(voice->SpeakWaiting());
  EXPECT_NE(heard.find(L"Load completed. Zweites Buch"), std::wstring::npos) << Narrow(heard);
}

// Sound files a DAISY book names that are missing, hold no sound or lie outside the book's
// folder: the reading passes their phrases in silence, and the user is told of each file
// once, however many phrases and sections use it, each as a notice.
TEST_F(SpeakingControls, AMissingOrSoundlessSoundFileIsToldOnceEach) {
  bookpanetest::DaisyBook book("Stumm", 0.2);
  const std::filesystem::path folder = std::filesystem::path(win::Utf8FromWide(book.ncc)).parent_path();
  const auto useSound = [&](const std::string& smil, const std::vector<std::string>& sounds) {
    std::ifstream in(folder / smil);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (const std::string& sound : sounds) {
      at = text.find("src=\"a.wav\"", at);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 11, "src=\"" + sound + "\"");
    }
    std::ofstream(folder / smil) << text;
  };
  useSound("s1.smil", {"gone.mp3", "gone.mp3", "gone.mp3"});
  const std::filesystem::path outside = temp.Path() / "Draußen" / "fremd.mp3";
  std::filesystem::create_directories(outside.parent_path());
  std::ofstream(outside) << "Not the book's.\n";
  useSound("s2.smil", {"gone.mp3", "words.mp3", outside.string()});
  std::ofstream(folder / "words.mp3") << "These are words, not sound.\n";

  OpenBook(book.ncc);
  CBRIOWrapperSA* wrapper = GetBookPaneWrapper(*frame->GetBookPane());
  CBookView& view = *static_cast<CBRIOWnd*>(frame->GetBookPane())->GetBookView();
  std::vector<std::wstring> told;
  frame->m_reportProblem = [&](const std::wstring& text) { told.push_back(text); };
  voice->spoken.clear();
  // A notice spoken pauses the reading, as any speech does: Play goes on with it.
  const auto playing = [&] { return FacesOf(*wrapper->GetConductor()).media.IsPlaying(); };
  const auto readOn = [&] { return view.GetHighlight().elementId == "c3b"; };
  // Three notices pause it three times; a notice that reaches the voice late may pause
  // it once more after a press.
  for (int presses = 0; presses < 10 && !readOn(); ++presses) {
    // As a person hears the notice before pressing Play again.
    voice->SpeakWaiting();
    frame->OnMenuCommand(kPlayPause);
    SpinUntil([&] { return playing() || readOn(); });
    SpinUntil([&] { return !playing() || readOn(); }, 20000);
  }
  EXPECT_TRUE(readOn()) << "the reading did not go on past the silent files";
  if (playing()) frame->OnMenuCommand(kPlayPause);
  SpinUntil([&] { return told.size() >= 3; });
  ASSERT_EQ(told.size(), 3u) << win::Utf8FromWide(tgtest::JoinSpoken(told));
  // Each notice is heard once it reaches the voice (what waits is spoken; what the voice's
  // own timer spoke meanwhile was heard as well).
  const auto firstLine = [](const std::wstring& notice) { return notice.substr(0, notice.find(L'\n')); };
  const auto allHeard = [&] {
    voice->SpeakWaiting();
    const std::wstring heard = tgtest::JoinSpoken(voice->spoken);
    return std::all_of(told.begin(), told.end(),
                       [&](const std::wstring& notice) { return heard.find(firstLine(notice)) != std::wstring::npos; });
  };
  SpinUntil(allHeard);
  const std::wstring heard = tgtest::JoinSpoken(voice->spoken);
  const auto noticeOf = [&](const std::filesystem::path& file) {
    for (const std::wstring& notice : told)
      if (notice.find(win::WideFromUtf8(file.string())) != std::wstring::npos) return notice;
    return std::wstring();
  };
  EXPECT_NE(noticeOf(folder / "gone.mp3").find(L"could not be found"), std::wstring::npos)
      << win::Utf8FromWide(tgtest::JoinSpoken(told));
  EXPECT_NE(noticeOf(folder / "words.mp3").find(L"could not be played"), std::wstring::npos)
      << win::Utf8FromWide(tgtest::JoinSpoken(told));
  const auto outsideNotice = std::find_if(told.begin(), told.end(), [](const std::wstring& notice) {
    return notice.find(L"fremd.mp3") != std::wstring::npos;
  });
  ASSERT_NE(outsideNotice, told.end()) << win::Utf8FromWide(tgtest::JoinSpoken(told));
  EXPECT_NE(outsideNotice->find(L"outside the book's folder"), std::wstring::npos) << win::Utf8FromWide(*outsideNotice);
  for (const std::wstring& notice : told) EXPECT_NE(heard.find(firstLine(notice)), std::wstring::npos) << Narrow(heard);
}

// The bookmark dialog, opened by the main window's add-bookmark command on an open book:
// its audio-note buttons are buttons, not check boxes.
TEST_F(SpeakingControls, BookmarkDialogAudioNoteButtonsSayTheyAreButtons) {
  const std::filesystem::path folder = temp.Path() / "Lesezeichen";
  const std::string make = std::string("\"" TG_BINARY_DIR
                                       "/tools/make_sample_book\" --fast --sections 2 --phrases 1 "
                                       "--page-every 0 --note-every 0 --title 'Marks' --out '") +
                           folder.string() + "' > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  OpenBook(win::WideFromUtf8((folder / "ncc.html").string()));
  const std::wstring heard = HearDialogUntil(ZEP_GUI_ADDBOOKMARK, L"Record");
  EXPECT_NE(heard.find(L"Record Button"), std::wstring::npos) << Narrow(heard);
  EXPECT_EQ(heard.find(L"Check box"), std::wstring::npos) << Narrow(heard);
}

// The speaking open dialog, opened by the main window's open command: the chosen book's
// preview fields are heard with their names as Tab reaches them.
TEST_F(SpeakingControls, OpenDialogPreviewFieldsAreHeard) {
  const std::filesystem::path shelf = temp.Path() / "Regal";
  const std::string make = std::string("\"" TG_BINARY_DIR
                                       "/tools/make_sample_book\" --fast --sections 2 --phrases 1 "
                                       "--page-every 0 --note-every 0 --title 'Levels' --out '") +
                           (shelf / "Hörbuch").string() + "' > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"useStandardFileOpen", false),
                                         kChangeBySetting);
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings",
                                         CSetting(L"lastBookPathFileOpen", win::WideFromUtf8(shelf.string() + "/")),
                                         kChangeBySetting);
  std::wstring heard;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    // Into the book's folder, and onto the book, by keys.
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_Return, Qt::Key_Home}) {
      KeyIn(dialog, key);
      SpinUntil([] { return false; }, 300);
    }
    voice->Drain();
    for (int i = 0; i < 10 && heard.find(L"Title, ") == std::wstring::npos; ++i) {
      QWidget* before = QApplication::focusWidget();
      KeyIn(dialog, Qt::Key_Tab);
      SpinUntil([&] { return QApplication::focusWidget() != before; }, 5000);
      Settle();
      heard += L" | " + voice->Drain();
    }
    KeyIn(dialog, Qt::Key_Escape);
  });
  CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_OPENBOOK, 0, 0);
  EXPECT_NE(heard.find(L"Title, Levels Read only edit area"), std::wstring::npos) << Narrow(heard);
}

// Each wizard page is heard with its heading and explanation and then the control that has
// the focus; a radio button nobody ticked says so.
TEST_F(SpeakingControls, WizardPagesSpeakTheirHeadingExplanationAndFocusedControl) {
  std::vector<std::wstring> heard;
  bool walked = false;
  CGlobalSettings::Instance().SetSetting(nullptr, L"SelfVoice", CSetting(L"mode", 0), kChangeBySetting);
  QTimer::singleShot(0, [&] {
    QWidget* sheet = OpenedDialog();
    heard.push_back(voice->Drain());
    // Next, to the self-voicing page.
    KeyIn(sheet, Qt::Key_Return);
    heard.push_back(voice->Drain());
    walked = true;
    KeyIn(sheet, Qt::Key_Escape);
  });
  frame->OnMenuCommand(kCmdSetupWizard);
  ASSERT_TRUE(walked);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].rfind(L"Tomeglider Setup Wizard, Welcome to the Brennix Setup Wizard, This wizard", 0), 0u)
      << Narrow(heard[0]);
  EXPECT_NE(heard[0].find(L"Next Button"), std::wstring::npos) << Narrow(heard[0]);
  EXPECT_EQ(heard[1].rfind(L"Self-voicing, ", 0), 0u) << Narrow(heard[1]);
  EXPECT_NE(heard[1].find(L"Do you want self-voicing? Yes Selected Radio button"), std::wstring::npos)
      << Narrow(heard[1]);
}

// The first-run wizard's window is the setup wizard's; its consent page's answers start
// unticked and say so.
TEST_F(SpeakingControls, FirstRunWizardConsentRadiosSayTheyAreNotTicked) {
  std::wstring caption, consent;
  QTimer::singleShot(0, [&] {
    QWidget* sheet = OpenedDialog();
    if (!sheet) return;
    caption = sheet->windowTitle().toStdWString();
    // Through the four setup pages to the consent page.
    for (int i = 0; i < 4; ++i) {
      voice->Drain();
      KeyIn(sheet, Qt::Key_Return);
    }
    consent = voice->Drain();
    KeyIn(sheet, Qt::Key_Escape);
  });
  bool agreed = false;
  ASSERT_TRUE(GetShellServices().rest.runWizard);
  GetShellServices().rest.runWizard(true, agreed);
  EXPECT_EQ(caption, L"Tomeglider Setup Wizard");
  EXPECT_NE(consent.find(L"Unselected Radio button"), std::wstring::npos) << Narrow(consent);
  EXPECT_EQ(consent.find(L" Selected Radio button"), std::wstring::npos) << Narrow(consent);
}

}  // namespace

// The main window's book pane holds a web view, which must be prepared before the
// application; a display makes focus and activation behave as on a desktop.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  html::PrepareWebEngine();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
