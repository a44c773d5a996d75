// The main window as the program makes it: its panes and menus, the focus, the commands
// its menus route, the settings file it reads at creation and writes when closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/side_panel_link.h"
#include "engine/media/tts_records.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/usage_events.h"
#include "platform/shell/folders.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/tab_wnd.h"
#include "ui/widgets/toolkit_images.h"

using namespace mfc;

namespace {

using tgtest::SpinUntil;

// One pixel as a COLORREF without its alpha, so that it compares directly with gdi::RGB and
// palette colours.
COLORREF At(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return gdi::RGB(c.red(), c.green(), c.blue());
}

// The window's rectangle in the frame's client coordinates.
gdi::CRect InFrame(CWnd& frame, CWnd& child) {
  gdi::CRect r;
  child.GetWindowRect(&r);
  frame.ScreenToClient(&r);
  return r;
}

// The bytes as they stand, with no line end conversion; a file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Callers check the frame right after this call without turning the event loop, so they rely on
// the change being handled before SetSetting returns.
void Store(const wchar_t* group, const CSetting& setting) {
  CGlobalSettings::Instance().SetSetting(nullptr, group, setting, kChangeBySetting);
}

// Catches the routed messages named.
class RouteRecorder : public CMessageTarget {
 public:
  struct Seen {
    unsigned int message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<unsigned int> watched;
  std::vector<Seen> seen;
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions s;
    // The set folds repeated numbers, since a test may list one message for several commands, as
    // the menu test does with zep.gui.zoom. Direct delivery lets a test read seen as soon as the
    // sending call returns.
    for (unsigned int m : std::set<unsigned int>(watched.begin(), watched.end())) s.emplace_back(m, DELIVERY_DIRECT);
    return s;
  }
  int OnRoutedMessage(unsigned int message, WPARAM w, LPARAM l) override {
    seen.push_back({message, w, l});
    return 0;
  }
};

// Each test gets its own data folder, frame and recorder. The global settings, the router and the
// shell services belong to the whole process, so a test that swaps a hook in them must put the old
// one back itself.
class MainFrameTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static keeps the set-up to one run per process, even when the suite is repeated.
    static const bool once = [] {
      win::qt::InstallGuiLoop();
      RegisterToolkitImages();
      return true;
    }();
    (void)once;
  }

  void SetUp() override {
    dataHome = temp.Path() / "Daten ä";
    // Must be set before Make, because the frame reads its settings file while it is created. The
    // folder name has a space and a non-ASCII letter, so each path built from it carries both.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    settingsFile = dataHome / "Brennix" / "Tomeglider" / "tgsettings.xml";
  }
  void TearDown() override {
    // A test that closed the window itself leaves a null handle, which is skipped here. Otherwise
    // the window goes before its object does.
    if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
    frame.reset();
    // The router was given a bare pointer, so the recorder is taken out before the fixture frees
    // it.
    if (recorder) CMessageRouter::GetRouter().RemoveTarget(recorder.get());
  }

  void Make() {
    frame = std::make_unique<CMainFrame>();
    // Set before CreateFrame, so that a problem met during creation would already land in reports.
    frame->m_reportProblem = [this](const std::wstring& text) { reports.push_back(text); };
    ASSERT_TRUE(frame->CreateFrame());
    frame->ShowWindow(win::SW_SHOW);
    // A fixed size of 1000 by 700 keeps the layout the same from run to run.
    frame->SetWindowPos(nullptr, 0, 0, 1000, 700, 0);
    ASSERT_TRUE(SpinUntil([&] { return frame->GetWidget()->isVisible(); }));
    // The layout is run and the waiting events are handled here, so that tests measure settled
    // rectangles.
    frame->RecalcLayout();
    QCoreApplication::processEvents();
  }

  // Meant for one call per test, because TearDown takes out the recorder held at the end and no
  // earlier one. The watched list is filled before AddTarget, so GetSubscriptions has it whenever
  // the router asks.
  void Record(std::vector<unsigned int> messages) {
    recorder = std::make_unique<RouteRecorder>();
    recorder->watched = std::move(messages);
    CMessageRouter::GetRouter().AddTarget(recorder.get());
  }

  // The book the pane shows once the engine has opened what it was given; empty when none.
  std::wstring ShownBook() {
    const CBRIOWrapperSA* wrapper = GetBookPaneWrapper(*frame->GetBookPane());
    if (!wrapper) return std::wstring();
    // Opening goes on while events are handled, hence the wait. Running out of time is a failure
    // that does not stop the test, and the path is still returned.
    EXPECT_TRUE(SpinUntil([&] { return !wrapper->IsOpenInProgress(); }, 30000));
    return wrapper->GetBookPath();
  }

  int Width(CWnd* w) {
    gdi::CRect r;
    w->GetClientRect(&r);
    return r.Width();
  }

  tgtest::TempFolder temp{"tg_shell_"};
  std::filesystem::path dataHome, settingsFile;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<RouteRecorder> recorder;
  // Filled through a callback that holds the fixture's this. TearDown frees the frame before the
  // members go, so the callback cannot outlive the vector.
  std::vector<std::wstring> reports;
};

TEST_F(MainFrameTest, MenuBarToolbarSidePanelAndBookPaneTakeTheirPlaces) {
  Make();
  gdi::CRect client;
  frame->GetClientRect(&client);
  const gdi::CRect menu = InFrame(*frame, frame->GetMenuBar());
  EXPECT_EQ(menu.top, 0);
  EXPECT_EQ(menu.Height(), CMenuBarWnd::kHeight);
  EXPECT_EQ(menu.Width(), client.Width());
  EXPECT_EQ(frame->GetMenuBar().GetTitleRects().size(), 6u);

  const gdi::CRect toolbar = InFrame(*frame, frame->GetToolBar());
  EXPECT_EQ(toolbar.top, CMenuBarWnd::kHeight);
  EXPECT_EQ(toolbar.Height(), 37);
  EXPECT_EQ(toolbar.Width(), client.Width());

  const gdi::CRect side = InFrame(*frame, *frame->GetSidePanel());
  const gdi::CRect book = InFrame(*frame, *frame->GetBookPane());
  // At or below the toolbar, not exactly at its foot: a gap between them is allowed, but both
  // panes must start at the same height.
  EXPECT_GE(side.top, toolbar.bottom);
  EXPECT_EQ(side.top, book.top);
  EXPECT_EQ(side.left, 0);
  EXPECT_EQ(side.Width(), CMainFrame::kSidePanelStartWidth);
  EXPECT_EQ(book.left, side.right + frame->GetInnerSplitter().m_cxSplitterGap);
  EXPECT_EQ(book.right, client.right);
  EXPECT_EQ(book.bottom, client.bottom);

  // Until here the panel has its start width; OnStartup gives it the working one.
  frame->OnStartup();
  EXPECT_EQ(Width(frame->GetSidePanel()), CMainFrame::kSidePanelWidth);

  // What a person sees: the menu bar's colour, the toolbar's band along the top, the
  // panes' dark background below their shadow lines.
  const QImage shot = frame->GetWidget()->grab().toImage();
  // Kept in the build folder for a person to look at; the test does not depend on the save.
  shot.save(QString::fromStdString(std::string(TG_BINARY_DIR) + "/tests/app/main_frame.png"));
  EXPECT_EQ(At(shot, client.right - 3, 3), gdi::RGB(154, 171, 214));
  const COLORREF band = GetPaletteColor(L"bgMedium", 2);
  // Sampled in the middle of the toolbar, on its first two rows, which must both have the band's
  // colour.
  const int middle = (toolbar.left + toolbar.right) / 2;
  EXPECT_EQ(At(shot, middle, toolbar.top), band);
  EXPECT_EQ(At(shot, middle, toolbar.top + 1), band);
  const COLORREF dark = GetPaletteColor(L"bgDark", 2);
  // Fifty pixels in and five up from the foot keeps the sample off the panes' border lines.
  EXPECT_EQ(At(shot, book.left + 50, book.bottom - 5), dark);
  EXPECT_EQ(At(shot, side.left + 50, side.bottom - 5), dark);
  // The toolbar's Open button is drawn at its place.
  CWnd* open = frame->GetToolBar().GetDlgItem(CToolBarFrm::kOpen);
  ASSERT_NE(open, nullptr);
  const gdi::CRect openRect = InFrame(*frame, *open);
  EXPECT_GT(openRect.left, 0);
  // A rectangle's bottom is exclusive, so the button may end exactly where the toolbar does; the
  // added 1 allows that.
  EXPECT_LT(openRect.bottom, toolbar.bottom + 1);
  EXPECT_TRUE(open->IsWindowVisible());

  // A later change of the setting moves the border; the background follows its colour.
  Store(L"Splitter", CSetting(L"SplitterXpos", 340));
  EXPECT_EQ(Width(frame->GetSidePanel()), 340);
  // Narrower than the side panel's least width, the panel folds to its tab strip.
  Store(L"Splitter", CSetting(L"SplitterXpos", 250));
  EXPECT_EQ(Width(frame->GetSidePanel()), GetSidePanelTabWnd(*frame->GetSidePanel())->GetTabStripWidth());
  Store(L"UIColors", CSetting(L"MainBgColor", gdi::RGB(10, 20, 30)));
  EXPECT_EQ(frame->GetBackgroundColor(), gdi::RGB(10, 20, 30));
}

// Each tab of the side panel shows its whole title, however short the window is laid out
// (the first start lays it out small behind the wizard): what does not fit is the last tabs,
// never the foot of every title. The title's light pixels in a short window are those of a
// tall one.
TEST_F(MainFrameTest, EveryTabShowsItsWholeTitleInAShortWindow) {
  Make();
  frame->OnStartup();
  CGraphicalTabCtrl& tabs = GetSidePanelTabWnd(*frame->GetSidePanel())->GetTabCtrl();
  // The vertical distance from a tab's top to its title. Counting from there leaves out what is
  // drawn above the title.
  const int textTop = CGlobalSettings::Instance().GetSetting(L"UI_TABColors", L"textOffset").GetPoint().y;
  // Per tab that the strip shows whole, the count of light pixels from the title's offset down.
  const auto titleInk = [&](int height) {
    frame->SetWindowPos(nullptr, 0, 0, 1000, height, SWP_NOMOVE | SWP_NOZORDER);
    frame->RecalcLayout();
    // Five short turns of the event loop let the resize and the repaints it causes arrive before
    // the picture is taken.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage shot = win::qt::WidgetOf(tabs.GetSafeHwnd())->grab().toImage();
    std::vector<int> ink;
    for (int index = 0; index < tabs.GetItemCount(); ++index) {
      RECT r{};
      tabs.GetItemRect(index, &r);
      // The tabs run downwards, so the first one cut off ends the count. In a picture 380 pixels
      // high a tab with bottom 380 still counts, and one with 381 stops the loop.
      if (r.bottom > shot.height()) break;
      int count = 0;
      for (int y = r.top + textTop; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const QColor c = shot.pixelColor(x, y);
          // Light means above 200 in all three channels: 201, 201, 201 counts and 255, 255, 200
          // does not.
          if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++count;
        }
      ink.push_back(count);
    }
    return ink;
  };
  const std::vector<int> tall = titleInk(760);
  const std::vector<int> shortWindow = titleInk(420);
  // Three whole tabs leave at least two to compare, as the loop starts at 1. The next check keeps
  // tall[index] in range.
  ASSERT_GE(shortWindow.size(), 3u);
  ASSERT_GE(tall.size(), shortWindow.size());
  // The selected tab (the first) is drawn light all over; the others carry light titles.
  for (std::size_t index = 1; index < shortWindow.size(); ++index) {
    SCOPED_TRACE("tab " + std::to_string(index));
    // Without this lower bound, two windows that draw no titles at all would compare equal, 0 with
    // 0.
    EXPECT_GT(tall[index], 20);
    EXPECT_EQ(shortWindow[index], tall[index]);
  }
}

TEST_F(MainFrameTest, TheFocusGoesToThePlayButtonAndComesBackAfterDeactivation) {
  Make();
  const HWND play = GetBookPanePlayButton(*frame->GetBookPane());
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(win::GetDlgCtrlID(play), static_cast<int>(kBookPanePlayButtonId));
  // The saved window outlives a test. Emptied, it leaves the play button as the place the frame
  // must choose.
  SavedFocusWindow() = nullptr;
  frame->SetFocus();
  EXPECT_EQ(win::GetFocus(), play);

  const HWND find = frame->GetToolBar().GetFindBox().GetSafeHwnd();
  win::SetFocus(find);
  // A wParam of 0 tells the frame it is being deactivated, which is when it notes the focused find
  // box.
  frame->SendMessage(win::WM_ACTIVATE, 0, 0);
  // The focus is moved away on purpose, so that finding it in the find box afterwards shows the
  // frame restored it.
  win::SetFocus(play);
  frame->SetFocus();
  EXPECT_EQ(win::GetFocus(), find);
}

TEST_F(MainFrameTest, TheEndOfAnUtteranceMovesTheAnnouncementsOnWhicheverParameterCarriesIt) {
  Make();
  SelfVoiceServices& voice = GetShellServices().selfVoice;
  // A reference to the live services; the copy below is what puts them back at the end.
  const SelfVoiceServices saved = voice;
  std::vector<bool> resets;
  voice.speakNext = [&](bool reset) {
    resets.push_back(reset);
    return true;
  };
  CTTSWordInfo word;
  word.m_word = L"Play";
  word.m_start = 0;
  word.m_length = 4;
  CTTSWordInfo end;
  end.SetEnd(0);
  struct Case {
    const char* name;
    const CTTSWordInfo* record;
    bool inWParam;
    size_t moves;
  };
  const Case cases[] = {{"end in wParam, as the engine sends it", &end, true, 1},
                        {"end in lParam", &end, false, 1},
                        {"a word is no end", &word, true, 0},
                        {"no record", nullptr, true, 0}};
  for (const Case& c : cases) {
    resets.clear();
    const auto address = reinterpret_cast<std::uintptr_t>(c.record);
    // The record travels in one parameter and the other stays 0. With no record both are 0, and
    // nothing must move.
    frame->SendMessage(ZEP_TTS_DONE, c.inWParam ? address : 0, c.inWParam ? 0 : static_cast<LPARAM>(address));
    // Compares the number of calls and their argument together: moves 1 expects {true}, moves 0 an
    // empty list.
    EXPECT_EQ(resets, std::vector<bool>(c.moves, true)) << c.name;
  }
  // Self-voicing's own handler hears the record where it looks for it.
  LPARAM heard = 0;
  // The record is sent in wParam but must reach this handler in lParam. Returning true with a
  // result claims the message; other messages are declined.
  voice.frameMessage = [&](win::HWND, win::UINT message, win::WPARAM, win::LPARAM l, win::LRESULT* result) {
    if (message != ZEP_TTS_DONE) return false;
    heard = l;
    *result = 1;
    return true;
  };
  frame->SendMessage(ZEP_TTS_DONE, reinterpret_cast<WPARAM>(&end), 0);
  EXPECT_EQ(heard, reinterpret_cast<LPARAM>(&end));
  // The hooks refer to local variables, so they must be gone before the test returns and TearDown
  // sends the frame more messages.
  voice = saved;
}

// A link the view cannot follow during playback makes the book pane ask the main window
// for a pause; the main window hands the engine wrapper a stop, posted (the engine is
// still waiting for the pane when the request comes).
TEST_F(MainFrameTest, APauseRequestPostsTheEngineAStop) {
  Make();
  const HWND wrapper = GetBookPaneWrapper(*frame->GetBookPane())->GetSafeHwnd();
  ASSERT_NE(wrapper, nullptr);
  struct Case {
    const char* name;
    int recordKind;  // 0: no record, the kind in lParam
    LPARAM lParam;
    bool stops;
  };
  // The names give the kinds: 15 is a pause, 16 a play and 17 a stop. Of these the frame acts on
  // 15 alone, wherever it is carried.
  const Case cases[] = {{"pause request", 15, 0, true},
                        {"pause request without a record", 0, 15, true},
                        {"play request is the wrapper's own", 16, 0, false},
                        {"stop is the wrapper's own", 17, 0, false}};
  for (const Case& c : cases) {
    CZEPAudioPlaybackItemInfo record;
    record.m_nCommand = c.recordKind;
    // Starts as true, so the false expected below shows that the frame wrote to the record.
    record.m_bHandled = true;
    frame->SendMessage(ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, c.recordKind ? reinterpret_cast<WPARAM>(&record) : 0,
                       c.lParam);
    if (c.recordKind) {
      EXPECT_FALSE(record.m_bHandled) << c.name;
    }
    // The queue is looked at without removing anything, so the wrapper still receives its message.
    // A stop counts as posted when wParam is 0 and lParam is 17.
    win::MSG waiting{};
    const bool posted = win::PeekMessageW(&waiting, wrapper, ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD,
                                          ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, win::PM_NOREMOVE) &&
                        waiting.wParam == 0 && waiting.lParam == 17;
    EXPECT_EQ(posted, c.stops) << c.name;
    // The condition is never met, so this runs the event loop for 50 ms. That delivers the posted
    // stop, which would otherwise still be waiting when the next case looks.
    SpinUntil([] { return false; }, 50);
  }
}

TEST_F(MainFrameTest, ABookThatLoadedTakesTheFocusToPlayWithoutAnAnnouncement) {
  Make();
  auto& pane = static_cast<CBRIOWnd&>(*frame->GetBookPane());
  const HWND play = GetBookPanePlayButton(pane);
  const HWND find = frame->GetToolBar().GetFindBox().GetSafeHwnd();
  std::vector<HWND> quiet;
  // Replaces the pane's hook and notes each window it is given; a null window ends the quiet.
  pane.skipNextFocusAnnouncement = [&](HWND window) { quiet.push_back(window); };
  struct Case {
    LPARAM informSelfVoicing;
    std::vector<HWND> quietAtOnce;
  };
  // The case with 1 must come last: its list {play} is the one the wait after the loop sees grow
  // to {play, nullptr}.
  for (const Case& c : {Case{0, {}}, Case{1, {play}}}) {
    quiet.clear();
    win::SetFocus(find);
    // Both the focus and the saved window start at the find box, so the checks show that the
    // message moved each of them.
    SavedFocusWindow() = find;
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_FOCUSPLAYBUTTON, 0, c.informSelfVoicing);
    EXPECT_EQ(win::GetFocus(), play) << c.informSelfVoicing;
    EXPECT_EQ(SavedFocusWindow(), play) << c.informSelfVoicing;
    EXPECT_EQ(quiet, c.quietAtOnce) << c.informSelfVoicing;
  }
  // The quiet ends after a moment, so that a later visit to the button is announced.
  EXPECT_TRUE(SpinUntil([&] { return quiet.size() == 2; }, 2 * CBRIOWnd::kQuietFocusMs));
  EXPECT_EQ(quiet, (std::vector<HWND>{play, nullptr}));
}

TEST_F(MainFrameTest, EachMenuCommandRoutesItsMessageAndIsCounted) {
  Make();
  struct Case {
    UINT id;
    const char* name;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The menu id, then the message and parameters it must route. Steps down are negative numbers
  // cast to the unsigned WPARAM; the frame's value must wrap the same way to compare equal.
  const Case cases[] = {
      {32771, "zep.gui.openbook", 0, 0},
      {32845, "zep.gui.addbookmark", 1, 0},
      {32844, "zep.do.openproppage", 2, 2},
      {32782, "zep.do.openproppage", 0, 8},
      {32785, "zep.gui.zoom", 0, 100},
      {32784, "zep.gui.zoom", 1, 0},
      {32791, "zep.gui.playpause", 0, 0},
      {32794, "zep.do.briowrapper.navigate.next.chap", 0, 0},
      {32796, "zep.do.briowrapper.navigate.next.page", 0, 0},
      {32804, "zep.do.briowrapper.navigate.10sec", 1, 0},
      {32811, "zep.on.briowrapper.navigatehistory", 1, 0},
      {32818, "zep.gui.stepmastervolume", static_cast<WPARAM>(-10), 0},
      {32821, "zep.gui.stepmasterspeed", static_cast<WPARAM>(-1), 0},
      {32858, "zep.do.levelnav.move.next", 0, 0},
      {32868, "zep.do.gui.automaticstop", 0, 0},
      {32879, "zep.gui.openclipboard", 0, 0},
  };
  std::vector<unsigned int> messages;
  // Registering a name again gives the same number, which the comparison in the loop relies on.
  for (const Case& c : cases) messages.push_back(RegisterAppMessage(c.name));
  Record(messages);
  std::vector<std::wstring> counted;
  // The sink that was set before is kept, because this one writes to a local vector and must be
  // replaced before the test ends.
  const UsageSink previous = SetUsageSink({[&](const std::wstring& e) { counted.push_back(e); }, nullptr});
  for (const Case& c : cases) {
    recorder->seen.clear();
    // Chosen in the menu: the command arrives as WM_COMMAND.
    frame->SendMessage(win::WM_COMMAND, MAKEWPARAM(static_cast<int>(c.id), 0), 0);
    ASSERT_EQ(recorder->seen.size(), 1u) << c.id;
    EXPECT_EQ(recorder->seen[0].message, RegisterAppMessage(c.name)) << c.id;
    EXPECT_EQ(recorder->seen[0].wParam, c.wParam) << c.id;
    EXPECT_EQ(recorder->seen[0].lParam, c.lParam) << c.id;
    EXPECT_EQ(counted.back(), L"Menu(" + std::to_wstring(c.id) + L"(Pressed))");
  }
  // Every item of the menus has a record or is the frame's own.
  const MenuCommandTable& table = frame->GetMenuCommandTable();
  for (UINT id = kCmdFirstMenuCommand; id <= kCmdLastMenuCommand; ++id) {
    // The range has gaps: an id without a text is not in the menus and needs no record.
    if (GetMenuItemText(frame->GetMainMenu(), id).empty()) continue;
    EXPECT_TRUE(table.count(id) || (id >= kCmdLevelSpan && id <= kCmdLevelSix)) << id;
  }
  // An id without a record does nothing but the count.
  recorder->seen.clear();
  frame->OnMenuCommand(32800);
  EXPECT_TRUE(recorder->seen.empty());
  EXPECT_EQ(counted.back(), L"Menu(32800(Pressed))");
  SetUsageSink(previous);
}

TEST_F(MainFrameTest, HeadingLevelItemsFollowTheSetting) {
  Make();
  CMenu* menu = frame->GetMainMenu();
  // CheckMenuItem returns the state an item had, so the state is read by ticking the item and then
  // putting the old state back. An item that was clear returns 0, is set to 0 again and gives
  // false.
  auto checked = [&](UINT id) {
    CMenu* holder = FindMenuOfCommand(menu, id);
    const UINT old = holder->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
    holder->CheckMenuItem(id, MF_BYCOMMAND | old);
    return old == MF_CHECKED;
  };
  frame->OnMenuCommand(kCmdLevelSpan);
  // The span item stands for level -1, one below the item after it.
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"Headings", L"level").GetInt(), -1);
  EXPECT_TRUE(checked(kCmdLevelSpan));
  EXPECT_EQ(GetMenuItemText(menu, kCmdLevelSpan), CPromptAccessEntry("Tab_Headings").GetPrompt("span", L"Span"));

  Store(L"Headings", CSetting(L"level", 3));
  // An item's offset from the span item is its level plus one: level 3 is at offset 4, as -1 is at
  // offset 0.
  for (UINT id = kCmdLevelSpan; id <= kCmdLevelSix; ++id) EXPECT_EQ(checked(id), id == kCmdLevelSpan + 4) << id;
  // No item stands for level 9, so the tick left by level 3 must go and no other may appear.
  Store(L"Headings", CSetting(L"level", 9));
  for (UINT id = kCmdLevelSpan; id <= kCmdLevelSix; ++id) EXPECT_FALSE(checked(id)) << id;
}

TEST_F(MainFrameTest, MenuTextsCarryTheirKeysAndFollowTheLanguageFile) {
  Make();
  CMenu* menu = frame->GetMainMenu();
  EXPECT_EQ(GetMenuItemText(menu, 32825), L"&Find\tCtrl+F or Ctrl+F3");
  EXPECT_EQ(GetMenuItemText(menu, 32772), L"&Bookshelf\tCtrl+Shift+O");
  // A command without a key still has the tab, with nothing after it.
  EXPECT_EQ(GetMenuItemText(menu, 32865), L"&Disable pause\t");
  EXPECT_EQ(GetMenuItemText(menu, kCmdAppExit), L"&Exit\tAlt+F4");
  EXPECT_GE(FindMenuItemByText(menu, L"&Navigation"), 0);

  // A language file that renames the Edit title: its Bookmarks submenu is still found.
  const std::wstring language =
      temp.Write("Sprache/TGLang.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prompts version=\"1\"><language lang=\"1031\">"
                 "<entry name=\"Main\"><item name=\"mnuEdit\">&amp;Bearbeiten</item>"
                 "<item name=\"mnuEditBookmarks\">&amp;Lesezeichen</item><item name=\"keySplitter\">oder</item>"
                 "<item name=\"key70\">F-Taste</item></entry></language></prompts>");
  // Loads into the prompts shared by the whole process, and 0 means success. The menu checked next
  // is built afterwards, from the new texts.
  ASSERT_EQ(CPrompts::Instance().Load(language), 0);
  MainMenu german;
  CPromptAccessEntry prompts("Main");
  BuildMenus(prompts, &german.Bar());
  const int edit = FindMenuItemByText(&german.Bar(), L"&Bearbeiten");
  ASSERT_GE(edit, 0);
  EXPECT_GE(FindMenuItemByText(german.Bar().GetSubMenu(edit), L"&Lesezeichen"), 0);
  // The file has no text for Find, so "&Find" stays, while the word between the keys and the name
  // of the F key change: "Ctrl+F or Ctrl+F3" becomes "Ctrl+F-Taste oder Ctrl+F3".
  EXPECT_EQ(GetMenuItemText(&german.Bar(), 32825), L"&Find\tCtrl+F-Taste oder Ctrl+F3");
  // Brings the program's own texts back, so that later tests do not read the German ones.
  CPrompts::Instance().Load(LanguageFilePath());
}

TEST_F(MainFrameTest, CaptionAndSelfVoicingSwitch) {
  Make();
  CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_SETCAPTION, 0, reinterpret_cast<LPARAM>(L"Götterdämmerung"));
  EXPECT_EQ(frame->GetWindowText(), L"Götterdämmerung - Brennix Tomeglider");
  // An empty title and a null one must both leave the bare program name, without the separator.
  CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_SETCAPTION, 0, reinterpret_cast<LPARAM>(L""));
  EXPECT_EQ(frame->GetWindowText(), L"Brennix Tomeglider");
  CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_SETCAPTION, 0, 0);
  EXPECT_EQ(frame->GetWindowText(), L"Brennix Tomeglider");

  struct Case {
    int before, after;
  };
  // The command turns self-voicing on from 0 and off from either other mode: 2 goes to 0, not back
  // to 1.
  for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    Store(L"SelfVoice", CSetting(L"mode", c.before));
    frame->OnMenuCommand(32828);
    EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"SelfVoice", L"mode").GetInt(), c.after) << c.before;
  }
}

TEST_F(MainFrameTest, StartupOpensTheCommandLineBookElseTheLastBook) {
  // The two spaces in a row show whether the path is passed on unchanged.
  const std::wstring book = temp.Write("Bücher/zwei  Leer zeichen.txt", "Text.");
  const std::wstring last = temp.Write("Bücher/letztes.txt", "Text.");
  struct Case {
    std::vector<std::wstring> arguments;
    bool loadLastBook;
    std::wstring shown;
  };
  // With no book the start page opens, when the program has one.
  const std::wstring start = shell::GetCommonDataFolder() + L"/StartScreen/start.html";
  const std::wstring none = std::filesystem::exists(win::Utf8FromWide(start)) ? start : std::wstring();
  // An argument that is not a book, such as "-x", is passed over. A named book that is missing
  // leads to the start page even with loadLastBook set; the last book opens when there are no
  // arguments and the setting is on.
  const Case cases[] = {
      {{book}, false, book}, {{L"-x", book}, false, book}, {{book + L".missing"}, true, none}, {{}, true, last},
      {{}, false, none},
  };
  for (const Case& c : cases) {
    Make();
    // Stored after Make, since creation reads the settings file, and before OnStartup, which
    // chooses the book.
    Store(L"Settings", CSetting(L"lastBookPath", last));
    Store(L"Settings", CSetting(L"loadLastBook", c.loadLastBook));
    frame->SetCommandLine(c.arguments, L"/");
    frame->OnStartup();
    EXPECT_EQ(ShownBook(), c.shown) << (c.arguments.empty() ? L"" : c.arguments.back());
    frame->DestroyWindow();
    frame.reset();
  }
}

// A later start hands its book to the reader: one the user left minimised comes back,
// in front and active, whether the book is new to it or the one it shows.
TEST_F(MainFrameTest, AHandedBookBringsAMinimisedReaderBack) {
  const std::wstring book = temp.Write("Bücher/gereicht.txt", "Text.");
  Make();
  QWidget* window = frame->GetWidget();
  // The same path is handed over twice: the first time it is new to the reader, the second time it
  // is already shown.
  for (const char* what : {"a book it does not show", "the book it shows"}) {
    SCOPED_TRACE(what);
    window->showMinimized();
    // Without this wait the check after the hand-over could pass on a window that had not yet been
    // minimised.
    ASSERT_TRUE(SpinUntil([&] { return window->isMinimized(); }));
    frame->OpenHandedBook(book);
    EXPECT_TRUE(SpinUntil([&] { return !window->isMinimized() && window->isActiveWindow(); }));
    EXPECT_EQ(ShownBook(), book);
  }
}

TEST_F(MainFrameTest, ClosingStoresTheZoomAndWritesTheSettingsFile) {
  Make();
  Record({ZEP_DO_BRIOWND_CLOSE_WEBBROWSER});
  const std::wstring kept = L"/media/Bücher/two  spaces/ncc.html";
  Store(L"Settings", CSetting(L"lastBookPath", kept));
  Store(L"PaintPalette", CSetting(L"useSystemColors", true));
  gdi::CRect placed;
  // Taken before closing, because the window has no rectangle afterwards.
  frame->GetWindowRect(&placed);
  // Earlier commands may have zoomed the book view: the zoom it has is the one kept.
  const int zoom = GetBookZoomPercent(*frame->GetBookPane());
  // Closes by the system command instead of DestroyWindow. The message is sent, not posted, so the
  // window is already gone on the next line.
  frame->SendMessage(win::WM_SYSCOMMAND, 0xF060, 0);
  EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
  ASSERT_EQ(recorder->seen.size(), 1u);
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : win::Utf8FromWide(reports[0]));

  // The file is loaded into a separate object, so the checks see what was written and not the
  // values still in memory.
  CSettings saved;
  ASSERT_EQ(saved.Load(win::WideFromPath(settingsFile), L"group"), 0);
  EXPECT_EQ(saved.GetSetting(L"Zoom", L"zoomFactor").GetInt(), zoom);
  EXPECT_EQ(saved.GetSetting(L"Settings", L"lastBookPath").GetString(), kept);
  EXPECT_EQ(saved.GetSetting(L"MainUI", L"windowPos").GetRect().right, placed.right);
  EXPECT_TRUE(saved.GetSetting(L"PaintPalette", L"useSystemColors").GetBool());
  // A negative index means that the group is not in the file.
  for (const wchar_t* dropped : {L"UIColors", L"Splitter", L"BRIOView"}) EXPECT_LT(saved.FindGroupIndex(dropped), 0);
  EXPECT_TRUE(saved.GetSetting(L"MasterVolume", L"mute").GetString().empty());
}

TEST_F(MainFrameTest, SettingsThatCannotBeReadOrWrittenAreReportedAndNeverLost) {
  // A damaged file: set aside at once, and reported once the window is up.
  const std::string damaged = "<settings><group name=\"Voice\"";
  std::filesystem::create_directories(settingsFile.parent_path());
  std::ofstream(settingsFile, std::ios::binary) << damaged;
  Make();
  // Nothing is reported during creation; the report waits for OnStartup.
  EXPECT_TRUE(reports.empty());
  frame->OnStartup();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(L"could not be read"), std::wstring::npos);
  EXPECT_NE(reports[0].find(win::WideFromPath(settingsFile) + L".unreadable"), std::wstring::npos);
  // Closing writes a new settings file under the usual name, which must load, and adds no second
  // report.
  frame->SendMessage(win::WM_CLOSE);
  EXPECT_EQ(reports.size(), 1u);
  CSettings saved;
  EXPECT_EQ(saved.Load(win::WideFromPath(settingsFile), L"group"), 0);
  bool found = false;
  // The damaged file is looked for by its bytes, so the check holds whatever name it was kept
  // under.
  for (const auto& entry : std::filesystem::directory_iterator(settingsFile.parent_path()))
    found = found || ReadFile(entry.path()) == damaged;
  EXPECT_TRUE(found) << "the damaged file is kept";

  // A settings file that cannot be written: reported when the window closes.
  reports.clear();
  // With the data folder gone, a plain file takes the name of the program's folder, so neither
  // that folder nor the settings file in it can be created.
  std::filesystem::remove_all(dataHome);
  temp.Write("Daten ä/Brennix/Tomeglider", "a file where the folder belongs");
  Make();
  EXPECT_TRUE(reports.empty());
  frame->SendMessage(win::WM_CLOSE);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find(L"could not be saved"), std::wstring::npos);
}

}  // namespace
