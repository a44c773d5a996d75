// Every menu command, every key of the hotkey table and every message the real main window's
// members subscribe to, given to the window with a DAISY 2.02 book open, must do something a
// person notices: the reading place or the
// playing state changes, a setting changes, something is spoken, a window shows, the focus
// moves, the zoom or the clipboard changes. A command that cannot show an effect here is
// listed below with the reason; any other command without one fails.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/book_adapters.h"
#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/menu_commands.h"
#include "app/program_services.h"
#include "engine/conductor/conductor_factory.h"
#include "engine/view/tts_handler.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/selfvoice/keyboard_hook.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/toolkit_images.h"

namespace {

using tgtest::SpinUntil;

// Commands whose effect lies outside what this window can show, by menu id.
const std::map<win::UINT, const char*> kMenuWithoutEffect = {
    {kCmdAppExit, "ends the program; the window's close is tested on its own"},
    {kCmdHelpWeb, "opens the web site in the desktop's browser, another program"},
    {kCmdCustomerFeedback, "opens the desktop's mail program, another program"},
    {32838, "clicks the page's SVG picture: the DAISY 2.02 book has none"},
    {32785, "zoom restore: the zoom is at 100 already; zoom in and out show a change"},
    {32830, "key describer mode speaks only the next key's description; the hotkey tests cover it"},
    {32810, "history forward: at the newest place there is nothing to go forward to"},
    {32822, "normal speed: the speed is normal already; the speed steps change it"},
    {32865, "no pause after sentences: the pause is off already"},
    {32866, "one second less pause: the pause is at its least already"},
};

// Keys (modifiers Shift 1, Ctrl 2, Alt 4; virtual key) whose effect depends on where the
// focus is or that stand at a limit here.
const std::map<std::pair<int, int>, const char*> kKeysWithoutEffect = {
    {{0, 0x09}, "Tab acts on the control with the focus; the focus rules have tests of their own"},
    {{1, 0x09}, "Shift+Tab, as Tab"},
    {{0, 0x26}, "Up acts on the control with the focus (a list, the page box)"},
    {{0, 0x28}, "Down, as Up"},
    {{0, 0x25}, "Left acts on the control with the focus, as Up"},
    {{0, 0x27}, "Right, as Left"},
    {{2, 0x2D}, "Ctrl+Insert copies from the control with the focus; the menu's copy is walked"},
    {{2, 0x43}, "Ctrl+C, as Ctrl+Insert"},
    {{2, 0x56}, "Ctrl+V pastes into the control with the focus"},
    {{0, 0xB2}, "the media Stop key while the book is stopped"},
    {{2, 0x4B}, "Ctrl+K clicks the page's SVG picture: the DAISY 2.02 book has none"},
    {{2, 0x60}, "Ctrl+0 on the keypad restores the zoom, which is at 100 already"},
    {{2, 0x30}, "Ctrl+0 restores the zoom, which is at 100 already"},
    {{0, 0x20}, "Space presses the button with the focus"},
    {{3, 0x30}, "restores the zoom, which is at 100 already"},
    {{4, 0x27}, "Alt+Right, history forward: at the newest place there is nothing to go forward to"},
    {{4, 0x6B}, "Alt+Plus on the keypad: the volume is at its most already"},
};

// Subscribed messages without an effect here, by name, with the reason.
const std::map<std::string, const char*> kMessagesWithoutEffect = {
    {"zep.do.briownd.close.webbrowser",
     "stops the book's engine as the window closes; a book pane's close is tested on its own"},
    {"zep.briowrapper.removepopups", "closes the picture and video pop-ups: the DAISY 2.02 book shows none"},
    {"zep.on.briowrapper.showpopupimage", "shows a picture pop-up: the DAISY 2.02 book has no pictures"},
    {"zep.on.briowrapper.showpopupvideo", "shows a video pop-up: the DAISY 2.02 book has no video"},
    {"zep.on.briowrapper.refreshvideownd", "repaints the video: the DAISY 2.02 book has no video"},
    {"zep.do.briowrapper.navigate.svg", "clicks the page's SVG picture: the DAISY 2.02 book has none"},
    {"zep.htmlviewer.clk", "a click in the page, counted for the usage report only"},
    {"zep.htmlviewer.link", "a link followed in the page: the DAISY 2.02 text has no links"},
    {"zep.do.briowrapper.setinitialnavid", "keeps the place the next book opens at; nothing shows until then"},
    {"zep.get.briowrapper.ismuted", "a question: not muted answers 0, as no answer does"},
    {"zep.get.briowrapper.isdoingsynchstopplay", "a question: at rest it answers 0, as no answer does"},
    {"zep.gui.masterspeednormal", "the speed is normal already; the speed steps change it"},
    {"zep.do.gui.disablepause", "the pause is off already"},
    {"zep.do.gui.decrease1second", "the pause is at its least already"},
    {"zep.briownd.getwrapper",
     "hands the book's wrapper to the window named in the message: a side panel page's start"},
    {"zep.on.briowindow.init.complete",
     "tells the side panel's pages the book window is up; they fill in on their own showing"},
    {"zep.conductor.interthreadcommand",
     "the engine thread's request to the window, answered only while the engine waits for it"},
    {"zep.conductor.ttscommand", "the engine thread's speech request, answered only while the engine waits for it"},
    {"zep.materialview.cmd",
     "the engine thread's own command queue; the commands are walked through the menu and keys"},
    {"zep.materialview.navigationcmd",
     "the engine thread's own navigation record; the moves are walked through the menu and keys"},
    {"zep.materialview.audioplaybackcmd", "a record of the recorder: there is no microphone here"},
    {"zep.on.briowrapper.bookloaded", "the book's own load notice; the walk starts after it"},
    {"zep.on.briowrapper.bookload.complete", "the book's own load notice; the walk starts after it"},
    {"zep.on.briowrapper.booklistsdue",
     "fills the headings tree and the page box once after a book opens (the side panel's and play bar's tests cover "
     "it); both are filled already"},
    {"zep.on.briowrapper.showvolumeannouncement", "the next volume's offer: the DAISY 2.02 book is one volume"},
    {"zep.on.briowrapper.booklimit",
     "greys the play bar's next or previous button at the book's end (the play bar's test covers it); greyed, it would "
     "stop the later moves of the walk"},
    {"zep.on.briowrapper.leavebooklimit", "enables that button again: it is enabled here already"},
    {"zep.on.briowrapper.play",
     "turns the play button's picture (the play bar's test covers it); the play rows show the playing"},
    {"zep.on.briowrapper.pause", "as above"},
    {"zep.on.briowrapper.navigatehistory",
     "history back or forward with nothing in the history yet; the history rows walk it"},
    {"zep.on.briowrapper.navigatenavlist",
     "tells the play bar which list item was gone to: with none named it changes nothing; the move itself is walked as "
     "navigatenavlist"},
    {"zep.on.briowrapper.searchcompleted", "the engine's notice of a search's end with no search under way"},
    {"zep.on.briowrapper.activebookmark", "the bookmark list's notice of a bookmark record: the book has no bookmarks"},
    {"zep.on.briowrapper.deactivatebookmark", "as above"},
    {"zep.on.briowrapper.bookmarkupdated", "as above"},
    {"zep.on.briowrapper.addbookmark", "as above"},
    {"zep.do.briowrapper.editbookmark", "edits the bookmark record it is given: the book has none"},
    {"zep.gui.removebookmark", "removes the bookmark it is given: the book has none"},
    {"zep.do.briowrapper.savebookmarks", "writes the bookmarks, none here, to the book's file on its own"},
    {"zep.do.briowrapper.updatebookmarkpins", "redraws the bookmark bar's pins: the book has no bookmarks"},
    {"zep.briowrapper.bookmarkpinclick", "a pin of the bookmark bar clicked: the book has no bookmarks"},
    {"zep.briowrapper.proppagebookmarkselected", "a bookmark chosen in the list: the book has none"},
    {"zep.do.briowrapper.bookmarkbarbgcolor", "colours the bookmark bar, which is hidden with no bookmarks"},
    {"zep.gui.delayaftersentence",
     "tells the book the pause the settings page chose; the pause rows change the setting"},
    {"zep.gui.pauseaftersentence", "as above"},
    {"zep.on.briowrapper.show.context.menu",
     "the book's context menu runs a loop of its own; it has a test of its own"},
    {"zep.do.selfvoice.mute", "silences speech under way; at rest nothing is being said"},
    {"zep.do.briowrapper.focusplaybutton", "the focus is on the play button already, where each row starts"},
};

// How a subscribed message is routed where (0, 0) is not what a sender gives, and what it
// answers where the answer is its effect.
struct MessageCase {
  std::function<std::pair<win::WPARAM, win::LPARAM>()> argument = nullptr;
  // Before the state is taken: what leaves room for the effect (the book playing, for a
  // message that stops it).
  std::function<void()> prepare = nullptr;
  std::function<bool(win::LRESULT)> answered = nullptr;
};

// The number of every named message, by name.
std::map<unsigned int, std::string> MessageNames() {
  std::map<unsigned int, std::string> names;
#define TG_NAME_MESSAGE(id, name) names[id] = name;
  TG_APP_MESSAGES(TG_NAME_MESSAGE)
  TG_SYSTEM_MESSAGES(TG_NAME_MESSAGE)
#undef TG_NAME_MESSAGE
  return names;
}

// Every setting with its value, as one text.
std::wstring SettingsText() {
  std::wstring text;
  for (const CSettingGroup& group : CGlobalSettings::Instance().GetGroups())
    for (const CSetting& setting : group.GetSettings())
      text += group.GetName() + L"/" + setting.GetName() + L"=" + setting.GetValue() + L"\n";
  return text;
}

struct State {
  std::wstring position;
  std::string highlight;
  bool playing = false;
  int zoom = 0;
  win::HWND focus = nullptr;
  QString clipboard;
  std::wstring settings;
  std::wstring selection;
  // Where the selection shown in the view lies, also where it holds no text.
  long selectionStart = -1;
  long selectionEnd = -1;
  bool panelOpen = false;
  int panelPage = -1;
  bool operator==(const State&) const = default;
};

class CommandCoverage : public tgtest::MainWindowTest {
 protected:
  static void SetUpTestSuite() {
    tgtest::PrepareProgramGui();
    SetSidePanelBookResolver(SidePanelBookForWrapper);
  }

  void SetUp() override {
    ConnectServices(temp.Path() / "Daten");
    MakeFrame();
    ShowFrame();
    frame->SetCommandLine({book.ncc}, L"/");
    frame->OnStartup();
    ASSERT_NE(Wrapper(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Wrapper()->HasOpenBook() && !Wrapper()->IsOpenInProgress(); }, 30000));
    ASSERT_NE(voice, nullptr);
    voice->SetOn(true);
    Restore();
  }

  CBRIOWrapperSA* Wrapper() { return GetBookPaneWrapper(*frame->GetBookPane()); }
  CBRIOWnd& Pane() { return *static_cast<CBRIOWnd*>(frame->GetBookPane()); }
  bool Idle() {
    CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
    return !Wrapper()->IsBusy() && !Wrapper()->GetEngineThread()->IsBusy() && !conductor.engine.IsCommandPending();
  }

  State Capture() {
    State state;
    state.position = Wrapper()->GetCurrentPosition();
    const CViewHighlight shown = Pane().GetBookView()->GetHighlight();
    state.highlight = shown.elementId + ":" + std::to_string(shown.start) + "-" + std::to_string(shown.end);
    state.playing = FacesOf(*Wrapper()->GetConductor()).media.IsPlaying();
    state.zoom = Wrapper()->GetZoomPercent();
    state.focus = win::GetFocus();
    state.clipboard = QApplication::clipboard()->text();
    state.settings = SettingsText();
    state.selection = FacesOf(*Wrapper()->GetConductor()).view.GetTextToCopy();
    CTTSHandler::Range selected;
    if (FacesOf(*Wrapper()->GetConductor()).media.GetTTSHandler().GetSelectionRange(&selected) == 0 && selected) {
      state.selectionStart = selected->start();
      state.selectionEnd = selected->end();
    }
    auto* panel = static_cast<CTabFrm*>(frame->GetSidePanel());
    state.panelOpen = panel->GetTabWnd()->GetTabCtrl().GetPanelState() == CGraphicalTabCtrl::kPanelOpen;
    state.panelPage = panel->GetTabWnd()->GetTabCtrl().GetCurSel();
    return state;
  }

  // Runs the command; a window it shows (a dialog with a loop of its own) is noted and
  // closed. True when the command had an effect.
  bool HasEffect(const std::function<void()>& command, std::string* what) {
    ASSERT_IDLE();
    voice->DrainEach();
    const State before = Capture();
    std::set<QWidget*> shownBefore;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) shownBefore.insert(top);
    std::string window;
    std::set<QWidget*> closing;
    QTimer closer;
    closer.setInterval(50);
    // Queued, so that a window that asks before it closes (a loop of its own again) is
    // answered by the next tick: the first window is closed, one it opens is accepted.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || shownBefore.count(top) || top == frame->GetWidget() || closing.count(top)) continue;
        const bool first = window.empty();
        if (first) window = top->windowTitle().toStdString();
        closing.insert(top);
        QPointer<QWidget> target(top);
        QTimer::singleShot(0, top, [target, first] {
          if (!target) return;
          if (first)
            target->close();
          else
            QTest::keyClick(target, Qt::Key_Return);
        });
      }
    });
    closer.start();
    command();
    const bool effect = SpinUntil(
        [&] {
          if (!window.empty()) return true;
          const State now = Capture();
          if (!(now == before)) return true;
          return !voice->DrainEach().empty();
        },
        5000);
    closer.stop();
    if (what) {
      const State now = Capture();
      *what = !window.empty()                     ? "window " + window
              : now.position != before.position   ? "place"
              : now.highlight != before.highlight ? "highlight"
              : now.playing != before.playing     ? "playing"
              : now.zoom != before.zoom           ? "zoom"
              : now.settings != before.settings   ? "setting"
              : now.focus != before.focus         ? "focus"
              : now.clipboard != before.clipboard ? "clipboard"
              : now.selection != before.selection || now.selectionStart != before.selectionStart ||
                      now.selectionEnd != before.selectionEnd
                  ? "selection"
              : now.panelOpen != before.panelOpen || now.panelPage != before.panelPage ? "side panel"
                                                                                       : "speech";
    }
    Restore();
    return effect;
  }

  void ASSERT_IDLE() {
    SpinUntil([&] { return Idle(); }, 10000);
  }

  // What a command left that would hide the next one's effect is put back.
  void Restore() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top != frame->GetWidget() && top->isModal()) top->close();
    if (FacesOf(*Wrapper()->GetConductor()).media.IsPlaying()) {
      Wrapper()->StopAndWait();
      SpinUntil([&] { return !FacesOf(*Wrapper()->GetConductor()).media.IsPlaying() && Idle(); }, 10000);
    }
    if (CKeyboardHook* keys = GetSelfVoicingHooks().keyboard; keys && keys->IsDescriberOn()) keys->ToggleKeyDescriber();
    voice->SetOn(true);
    // Focus moves show from the play button, where a book's load leaves the focus.
    if (CPlayButton* play = Pane().GetPlayControlBar()->GetPlayButton()) play->SetFocus();
    // Volume steps either way show from the middle.
    CGlobalSettings::Instance().SetSetting(nullptr, L"MasterVolume", CSetting(L"volume", 50), 0);
    // A selection left by one command would decide what the next selection command does:
    // a whole book selected grows no further.
    FacesOf(*Wrapper()->GetConductor()).media.GetTTSHandler().SetSelectionRange(nullptr, false);
    // A copy shows only as a change of the clipboard.
    QApplication::clipboard()->clear();
    // Each command starts from the middle of the book, where every move has somewhere to go.
    SpinUntil([&] { return Idle(); }, 10000);
    if (Pane().GetBookView()->GetHighlight().elementId != "c2b") {
      const std::wstring middle = L"c2b";
      Wrapper()->PostEngineCommand(&middle, EC_CONTENT_ID);
      SpinUntil([&] { return Idle() && Pane().GetBookView()->GetHighlight().elementId == "c2b"; }, 10000);
    }
    voice->DrainEach();
  }

  void WalkMenu(int part);
  void WalkKeys(int part);
  void WalkMessages(int part);

  tgtest::TempFolder temp{"tg_coverage_"};
  // Phrases of four seconds: ten seconds on or back stay inside the book.
  bookpanetest::DaisyBook book{"Abdeckung", 4.0};
};

// The rows are walked in parts, each with a window of its own, so that no part runs long.
constexpr int kParts = 3;

void CommandCoverage::WalkMenu(int part) {
  int row = 0;
  for (const auto& [id, record] : BuildMenuCommandTable()) {
    if (row++ % kParts != part || kMenuWithoutEffect.count(id)) continue;
    // The clipboard's text would be opened as a book in place of the DAISY book.
    if (id == 32879) QApplication::clipboard()->clear();
    std::string what;
    const bool effect = HasEffect([&, id = id] { frame->OnMenuCommand(id); }, &what);
    EXPECT_TRUE(effect) << "menu command " << id << " did nothing a person notices";
  }
}

void CommandCoverage::WalkKeys(int part) {
  CKeyboardHook* keys = GetSelfVoicingHooks().keyboard;
  ASSERT_NE(keys, nullptr);
  int row = 0;
  for (const auto& [modifiers, byKey] : keys->GetTable())
    for (const auto& [vk, byUp] : byKey)
      for (const auto& [up, action] : byUp) {
        if (up || !action || row++ % kParts != part || kKeysWithoutEffect.count({modifiers, vk})) continue;
        std::string what;
        const bool effect = HasEffect([&] { action->Execute(modifiers, vk); }, &what);
        EXPECT_TRUE(effect) << "hotkey " << modifiers << "+" << vk << " did nothing a person notices";
      }
}

void CommandCoverage::WalkMessages(int part) {
  const std::map<unsigned int, std::string> names = MessageNames();
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  static const std::wstring navItem = L"h3";
  long height = 0;
  win::COLORREF background = 0x123456;
  const auto play = [this, conductor] {
    Wrapper()->PlayPause();
    SpinUntil([&] { return conductor.media.IsPlaying() && Idle(); }, 20000);
  };
  const std::map<std::string, MessageCase> cases = {
      {"zep.do.briowrapper.navigatenavlist",
       {[] { return std::pair<win::WPARAM, win::LPARAM>(0, reinterpret_cast<win::LPARAM>(navItem.c_str())); }}},
      {"zep.gui.stepmastervolume", {[] { return std::pair<win::WPARAM, win::LPARAM>(10, 0); }}},
      {"zep.gui.stepmasterspeed", {[] { return std::pair<win::WPARAM, win::LPARAM>(1, 0); }}},
      {"zep.do.gui.increase1second",
       {{}, [] { CMessageRouter::GetRouter().RouteMessage(ZEP_DO_GUI_DISABLEPAUSE, 0, 0); }}},
      // The book's folder has no style sheets: a sheet chosen before is what reset takes away.
      {"zep.do.css.reset",
       {{},
        [] { CGlobalSettings::Instance().SetSetting(nullptr, L"Style", CSetting(L"styleSheet", L"chosen.css"), 0); }}},
      {"zep.do.briowrapper.focusplaybutton", {[] { return std::pair<win::WPARAM, win::LPARAM>(0, 1); }}},
      {"zep.do.selfvoice.mute", {[] { return std::pair<win::WPARAM, win::LPARAM>(1, 0); }}},
      {"zep.do.briowrapper.stop", {{}, play}},
      {"zep.materialview.synchstop", {{}, play}},
      {"zep.on.briowrapper.show.context.menu", {}},
      {"zep.on.briowrapper.mastervolume",
       {[] { return std::pair<win::WPARAM, win::LPARAM>(20, 0); },
        {},
        [conductor](win::LRESULT) { return conductor.settings.GetMasterVolume() == 20; }}},
      {"zep.on.briowrapper.ttsvolume",
       {[] { return std::pair<win::WPARAM, win::LPARAM>(20, 0); },
        {},
        [conductor](win::LRESULT) { return conductor.settings.GetTtsVolume() == 20; }}},
      {"zep.get.briowrapper.mastervolume",
       {{},
        {},
        [conductor](win::LRESULT answer) { return answer != 0 && answer == conductor.settings.GetMasterVolume(); }}},
      {"zep.get.briowrapper.ttsvolume",
       {{},
        {},
        [conductor](win::LRESULT answer) { return answer != 0 && answer == conductor.settings.GetTtsVolume(); }}},
      {"zep.briowrapper.setcaption",
       {[] { return std::pair<win::WPARAM, win::LPARAM>(0, reinterpret_cast<win::LPARAM>(L"Neuer Titel")); },
        {},
        [this](win::LRESULT) { return frame->GetWidget()->windowTitle().startsWith("Neuer Titel - "); }}},
      {"zep.briowrapper.getwebbrowserheight",
       {[&height] { return std::pair<win::WPARAM, win::LPARAM>(0, reinterpret_cast<win::LPARAM>(&height)); },
        {},
        [&height](win::LRESULT) { return height > 0; }}},
      {"zep.briowrapper.gethtmldocbgcolor",
       {[&background] { return std::pair<win::WPARAM, win::LPARAM>(0, reinterpret_cast<win::LPARAM>(&background)); },
        {},
        [&background](win::LRESULT) { return background == 0xFFFFFF; }}},
  };
  // Taken once the book is open: what the window's members subscribe to with a book shown.
  const std::map<unsigned int, std::vector<CMessageTarget*>> subscribers = CMessageRouter::GetRouter().GetSubscribers();
  ASSERT_FALSE(subscribers.empty());
  int row = 0;
  for (const auto& [message, targets] : subscribers) {
    const auto named = names.find(message);
    const std::string name = named == names.end() ? std::to_string(message) : named->second;
    if (row++ % kParts != part || kMessagesWithoutEffect.count(name)) continue;
    const auto found = cases.find(name);
    const MessageCase given = found == cases.end() ? MessageCase{} : found->second;
    const auto [wParam, lParam] = given.argument ? given.argument() : std::pair<win::WPARAM, win::LPARAM>(0, 0);
    if (given.prepare) {
      given.prepare();
      SpinUntil([&] { return Idle(); }, 10000);
    }
    win::LRESULT answer = 0;
    std::string what;
    // A setting or answer is read at once: the walk puts the settings back after each row.
    bool answered = false;
    bool effect = HasEffect(
        [&, message = message] {
          answer = CMessageRouter::GetRouter().RouteMessage(message, wParam, lParam);
          if (given.answered) answered = given.answered(answer);
        },
        &what);
    if (given.answered) effect = answered;
    EXPECT_TRUE(effect) << "message " << name << " did nothing a person notices";
  }
}

// A recorded book is never read sentence by sentence: a selection made by word or character
// starts at the phrase being played, and grows from there.
TEST_F(CommandCoverage, SelectionStartsAtThePlayedPhrase) {
  const auto route = [&](const char* name) {
    CMessageRouter::GetRouter().RouteMessage(RegisterAppMessage(name), 0, 0);
    SpinUntil([&] { return Idle(); }, 10000);
    return FacesOf(*Wrapper()->GetConductor()).view.GetTextToCopy();
  };
  ASSERT_EQ(Pane().GetBookView()->GetHighlight().elementId, "c2b");
  EXPECT_EQ(route("zep.do.briowrapper.select.nextword"), L"P");
  EXPECT_EQ(route("zep.do.briowrapper.select.nextword"), L"Phrase");
  EXPECT_EQ(route("zep.do.briowrapper.select.expandright"), L"Phrase ");
  EXPECT_EQ(route("zep.do.briowrapper.select.expandleft"), L"Phrase");
}

TEST_F(CommandCoverage, MenuCommandsFirstPart) { WalkMenu(0); }
TEST_F(CommandCoverage, MenuCommandsSecondPart) { WalkMenu(1); }
TEST_F(CommandCoverage, MenuCommandsThirdPart) { WalkMenu(2); }
TEST_F(CommandCoverage, HotkeysFirstPart) { WalkKeys(0); }
TEST_F(CommandCoverage, HotkeysSecondPart) { WalkKeys(1); }
TEST_F(CommandCoverage, HotkeysThirdPart) { WalkKeys(2); }
TEST_F(CommandCoverage, MessagesFirstPart) { WalkMessages(0); }
TEST_F(CommandCoverage, MessagesSecondPart) { WalkMessages(1); }
TEST_F(CommandCoverage, MessagesThirdPart) { WalkMessages(2); }

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  html::PrepareWebEngine();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
