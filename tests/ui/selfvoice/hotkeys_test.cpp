// The hotkey table row by row, the key describer, the self-voicing keys, the changers and
// level navigation, all driven through the keyboard hook chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/usage_events.h"
#include "platform/win/utf8.h"
#include "selfvoice_test_support.h"
#include "temp_folder.h"
#include "ui/selfvoice/level_navigation.h"
#include "ui/widgets/self_voice.h"

using namespace selfvoice_test;

namespace {

// Feeds key presses and releases through the installed keyboard hooks and checks what comes out.
// Key returns whether the chain ate the key; actions show up as messages posted to the pane
// windows or the frame, messages routed to a recorder, usage entries, spoken text or changed
// settings. The fixture installs the hooks on fresh windows for each test and takes them down
// again. The tables hold one binding per row and are run in loops, while actions with state, such
// as the level, the describer and the style sheet, are walked through step by step.
enum Pane { ROUTER, SIDE, TOOLBAR, BOOK };

// Collects the messages it subscribes to. They are delivered directly, within the key press that
// routes them, so a test can read the lists as soon as Key returns.
class RoutedRecorder : public CMessageTarget {
 public:
  std::vector<unsigned int> messages;
  std::vector<std::wstring> texts;
  MessageSubscriptions GetSubscriptions() override {
    return {{ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, DELIVERY_DIRECT},
            {ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, DELIVERY_DIRECT},
            {ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, DELIVERY_DIRECT},
            {ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, DELIVERY_DIRECT},
            {ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, DELIVERY_DIRECT}};
  }
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override {
    messages.push_back(message);
    // Only this message carries two wide strings in its parameters; the others must not be read as
    // pointers. The strings are copied at once and joined, so a move to h1.1 is kept as
    // headings/h1.1.
    if (message == ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST)
      texts.push_back(std::wstring(reinterpret_cast<const wchar_t*>(wParam)) + L"/" +
                      reinterpret_cast<const wchar_t*>(lParam));
    return 0;
  }
};

// Returns the same headings whichever list is asked for, and does not move on by itself: a test
// sets current by hand before each step.
class FakeBook : public CSelfVoiceBookAccess {
 public:
  std::vector<CSelfVoiceNavEntry> headings;
  std::wstring current;
  std::vector<CSelfVoiceNavEntry> FindNavList(const std::wstring&) override { return headings; }
  std::wstring GetCurrentHeading() override { return current; }
};

class Hotkeys : public ::testing::Test {
 protected:
  // The windows, the book and the voice must exist before InstallSelfVoicing gets them. The last
  // TakePosted drops whatever was posted during the set-up, so a test starts with nothing waiting.
  void SetUp() override {
    for (auto& w : panes) w = MakeWindow();
    // The rules of the standard keys let an owner-drawn button (style 0xB) take every key
    // group, as the book's text does; how they act on the real book text is tested with
    // the real main window (tests/app/keyboard_gui_test.cpp).
    ownerDrawn = MakeWindow(L"button", nullptr, 0xB);
    voice = new RecordingSelfVoiceHook;
    SelfVoicingSetup setup;
    // Given in the order of Pane; the Row tables use the same values to name the window that
    // should get a message.
    setup.targets = {panes[ROUTER], panes[SIDE], panes[TOOLBAR], panes[BOOK]};
    setup.selfVoiceHook = voice;
    setup.wrapper = &book;
    setup.globalKeys = false;
    hooks = InstallSelfVoicing(frame, setup);
    CMessageRouter::GetRouter().AddTarget(&routed);
    previousSink = SetUsageSink({[this](const std::wstring& e) { usage.push_back(e); }, {}});
    TakePosted();
  }
  // The recorder and the hooks are taken out before the windows and members they point to are
  // gone, and the focus is cleared before its window is destroyed. The final TakePosted keeps
  // leftovers out of the next test.
  void TearDown() override {
    SetUsageSink(previousSink);
    CMessageRouter::GetRouter().RemoveTarget(&routed);
    UninstallSelfVoicing();
    win::SetFocus(nullptr);
    win::DestroyWindow(ownerDrawn);
    for (auto& w : panes) win::DestroyWindow(w);
    win::DestroyWindow(frame);
    TakePosted();
  }
  // TakePosted empties the whole store, so messages for other windows are dropped here too.
  // Calling this for two windows in turn after one key would lose the messages of the second.
  std::vector<Posted> PostedTo(win::HWND target) {
    std::vector<Posted> out;
    for (const Posted& p : TakePosted())
      if (p.hwnd == target) out.push_back(p);
    return out;
  }

  win::HWND frame = MakeWindow();
  win::HWND panes[4] = {};
  win::HWND ownerDrawn = nullptr;
  RecordingSelfVoiceHook* voice = nullptr;
  SelfVoicingHooks hooks;
  RoutedRecorder routed;
  FakeBook book;
  std::vector<std::wstring> usage;
  UsageSink previousSink;
};

// One key binding and what it should post, and where. message is a pointer, so the identifier is
// read when the test runs and not when the table is built.
struct Row {
  int modifiers;
  int vk;
  const unsigned int* message;
  Pane target;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

// The modifiers are bits: Shift is 1, Ctrl is 2, both together are 3, and Alt is 4.
constexpr int N = 0, S = 1, C = 2, CS = 3, A = 4;
// WPARAM is unsigned, so -1 travels as all bits set; the -10 volume steps are cast the same way.
constexpr auto M1 = static_cast<win::WPARAM>(-1);

// Every posting binding: a press posts the message and is eaten.
const Row kPostingRows[] = {
    {C, 0x4F, &ZEP_GUI_OPENBOOK, ROUTER, 0, 0},
    {CS, 0x4F, &ZEP_GUI_BOOKSHELF, ROUTER, 0, 0},
    {C, 0x49, &ZEP_GUI_WHEREAMI, ROUTER, 0, 0},
    {CS, 0x49, &ZEP_GUI_BOOKINFO, ROUTER, 0, 0},
    {C, 0x6B, &ZEP_GUI_ZOOM, ROUTER, 1, 0},
    {C, 0xBB, &ZEP_GUI_ZOOM, ROUTER, 1, 0},
    {C, 0x6D, &ZEP_GUI_ZOOM, ROUTER, 0, 0},
    {C, 0xBD, &ZEP_GUI_ZOOM, ROUTER, 0, 0},
    {C, 0x30, &ZEP_GUI_ZOOM, ROUTER, 0, 100},
    {C, 0x60, &ZEP_GUI_ZOOM, ROUTER, 0, 100},
    {C, 0x42, &ZEP_GUI_ADDBOOKMARK, ROUTER, 0, 0},
    {CS, 0x42, &ZEP_GUI_ADDBOOKMARK, ROUTER, 1, 0},
    {C, 0x4B, &ZEP_DO_BRIOWRAPPER_NAVIGATE_SVG, ROUTER, 0, 0},
    {C, 0x31, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 0},
    {C, 0x32, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 1},
    {C, 0x33, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 2},
    {C, 0x34, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 3},
    {C, 0x35, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 4},
    {C, 0x36, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 5},
    {C, 0x37, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 6},
    {C, 0x38, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 7},
    {C, 0x39, &ZEP_DO_OPENPROPPAGE, SIDE, 0, 8},
    {CS, 0x77, &ZEP_DO_OPENPROPPAGE, SIDE, 2, 2},
    {C, 0x09, &ZEP_DO_OPENPROPPAGE, SIDE, 1, 0},
    {CS, 0x09, &ZEP_DO_OPENPROPPAGE, SIDE, M1, 0},
    {N, 0x73, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, ROUTER, 0, 0},
    {N, 0x74, &ZEP_GUI_PLAYPAUSE, ROUTER, 0, 0},
    {N, 0x75, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, ROUTER, 0, 0},
    {N, 0xB1, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, ROUTER, 0, 0},
    {N, 0xB3, &ZEP_GUI_PLAYPAUSE, ROUTER, 0, 0},
    {N, 0xB2, &ZEP_DO_BRIOWRAPPER_STOP, ROUTER, 0, 0},
    {N, 0xB0, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, ROUTER, 0, 0},
    {C, 0x21, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, ROUTER, 0, 0},
    {C, 0x22, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, ROUTER, 0, 0},
    {N, 0x76, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, ROUTER, 0, 0},
    {N, 0x77, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, ROUTER, 0, 0},
    {C, 0x24, &ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP, ROUTER, 0, 0},
    {C, 0x23, &ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, ROUTER, 0, 0},
    {C, 0x77, &ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, ROUTER, 0, 0},
    {C, 0x76, &ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, ROUTER, 1, 0},
    {A, 0x25, &ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, ROUTER, 1, 0},
    {A, 0x27, &ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, ROUTER, 0, 0},
    {CS, 0x46, &ZEP_DO_OPENPROPPAGE, SIDE, 2, 3},
    {C, 0x46, &ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, TOOLBAR, 0, 0},
    {C, 0x72, &ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, TOOLBAR, 0, 0},
    {N, 0x72, &ZEP_DO_TOOLBAR_FIND_NEXT, TOOLBAR, 0, 0},
    {S, 0x72, &ZEP_DO_TOOLBAR_FIND_PREV, TOOLBAR, 0, 0},
    {C, 0x47, &ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, BOOK, 0, 0},
    {A, 0x6D, &ZEP_GUI_STEPMASTERVOLUME, ROUTER, static_cast<win::WPARAM>(-10), 0},
    {A, 0xBD, &ZEP_GUI_STEPMASTERVOLUME, ROUTER, static_cast<win::WPARAM>(-10), 0},
    {A, 0x6B, &ZEP_GUI_STEPMASTERVOLUME, ROUTER, 10, 0},
    {A, 0xBB, &ZEP_GUI_STEPMASTERVOLUME, ROUTER, 10, 0},
    {A, 0x30, &ZEP_GUI_MUTE, ROUTER, 0, 0},
    {A, 0x60, &ZEP_GUI_MUTE, ROUTER, 0, 0},
    {CS, 0x6D, &ZEP_GUI_STEPMASTERSPEED, ROUTER, M1, 0},
    {CS, 0xBD, &ZEP_GUI_STEPMASTERSPEED, ROUTER, M1, 0},
    {CS, 0x6B, &ZEP_GUI_STEPMASTERSPEED, ROUTER, 1, 0},
    {CS, 0xBB, &ZEP_GUI_STEPMASTERSPEED, ROUTER, 1, 0},
    {CS, 0x30, &ZEP_GUI_MASTERSPEEDNORMAL, ROUTER, 0, 0},
    {C, 0x2D, &ZEP_GUI_MASTERSPEEDNORMAL, ROUTER, 0, 0},
    {N, 0x7B, &ZEP_SHOW_APP_ABOUT, ROUTER, 0, 0},
};

// The standard actions: with the book's text focused they post and eat the key; with the
// focus on a window without a rule they leave it to that window.
const Row kStandardRows[] = {
    {C, 0x43, &ZEP_DO_BRIOWRAPPER_COPY_TEXT, ROUTER, 0, 0},
    {C, 0x41, &ZEP_DO_BRIOWRAPPER_SELECT_ALL, ROUTER, 0, 0},
    {C, 0x56, &ZEP_GUI_OPENCLIPBOARD, ROUTER, 0, 0},
    {S, 0x27, &ZEP_DO_BRIOWRAPPER_SELECT_EXPANDRIGHT, ROUTER, 0, 0},
    {S, 0x25, &ZEP_DO_BRIOWRAPPER_SELECT_EXPANDLEFT, ROUTER, 0, 0},
    {CS, 0x27, &ZEP_DO_BRIOWRAPPER_SELECT_NEXTWORD, ROUTER, 0, 0},
    {CS, 0x25, &ZEP_DO_BRIOWRAPPER_SELECT_PREVWORD, ROUTER, 0, 0},
    {N, 0x20, &ZEP_GUI_PLAYPAUSE, ROUTER, 0, 0},
    {N, 0x25, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, ROUTER, 0, 0},
    {N, 0x26, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, ROUTER, 0, 0},
    {N, 0x27, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, ROUTER, 0, 0},
    {N, 0x28, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, ROUTER, 0, 0},
};

// The usage entry holds the modifiers and the key in decimal: Ctrl+O is 2 and 0x4F, which is 79,
// so it reads Hotkey(2(79)). One press writes exactly one entry, and the release neither posts nor
// is eaten.
TEST_F(Hotkeys, EveryPostingRowPostsItsMessageOnPressAndEatsTheKey) {
  for (const Row& row : kPostingRows) {
    SCOPED_TRACE(::testing::Message() << "modifiers " << row.modifiers << " vk 0x" << std::hex << row.vk);
    usage.clear();
    EXPECT_TRUE(Key(row.modifiers, row.vk, false));
    auto posted = PostedTo(panes[row.target]);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, *row.message);
    EXPECT_EQ(posted[0].wParam, row.wParam);
    EXPECT_EQ(posted[0].lParam, row.lParam);
    EXPECT_EQ(usage, std::vector<std::wstring>{L"Hotkey(" + std::to_wstring(row.modifiers) + L"(" +
                                               std::to_wstring(row.vk) + L"))"});
    // Nothing fires on the release.
    EXPECT_FALSE(Key(row.modifiers, row.vk, true));
    EXPECT_TRUE(PostedTo(panes[row.target]).empty());
  }
}

// Each key is pressed twice, first with a window focused that gives up its keys, then with one of
// a class without rules, which keeps them.
TEST_F(Hotkeys, StandardRowsActOnAnOwnerDrawnButtonAndLeaveKeysToControlsWithoutRules) {
  win::HWND custom = MakeWindow(L"TGCustomControl");
  for (const Row& row : kStandardRows) {
    SCOPED_TRACE(::testing::Message() << "modifiers " << row.modifiers << " vk 0x" << std::hex << row.vk);
    // One object serves several keys with one repeat interval.
    win::Sleep(110);
    win::SetFocus(ownerDrawn);
    EXPECT_TRUE(Key(row.modifiers, row.vk, false));
    auto posted = PostedTo(panes[row.target]);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, *row.message);
    // Without the wait the second press could fall within the repeat interval, where nothing is
    // posted anyway, and the check would prove nothing about the focus.
    win::Sleep(110);
    win::SetFocus(custom);
    EXPECT_FALSE(Key(row.modifiers, row.vk, false));
    EXPECT_TRUE(PostedTo(panes[row.target]).empty());
  }
  win::SetFocus(nullptr);
  win::DestroyWindow(custom);
}

// The second press comes within the repeat interval: it is eaten but posts nothing, so two presses
// give one message. After 110 ms the interval is over and the next press posts again.
TEST_F(Hotkeys, HeldKeyPostsAtMostOncePerIntervalButStaysEaten) {
  EXPECT_TRUE(Key(C, 0x4F, false));
  EXPECT_TRUE(Key(C, 0x4F, false));
  EXPECT_EQ(PostedTo(panes[ROUTER]).size(), 1u);
  win::Sleep(110);
  EXPECT_TRUE(Key(C, 0x4F, false));
  EXPECT_EQ(PostedTo(panes[ROUTER]).size(), 1u);
}

TEST_F(Hotkeys, LevelNavigationKeys) {
  win::SetFocus(ownerDrawn);
  // Keypad 5 and 0 post to the router window.
  EXPECT_TRUE(Key(N, 0x65, false));
  EXPECT_TRUE(Key(N, 0x60, false));
  auto posted = PostedTo(panes[ROUTER]);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, ZEP_GUI_WHEREAMI);
  EXPECT_EQ(posted[1].message, ZEP_GUI_BOOKINFO);

  // The action object found under keypad 6 holds the level that the other navigation keys use too,
  // so setting it here changes what they do next.
  auto* levels = dynamic_cast<CHotkeyActionLevelNavigation*>(hooks.keyboard->FindHotkey(N, 0x66, false));
  ASSERT_NE(levels, nullptr);
  voice->SetOn(true);
  // Level 6, down: span, announced; span, up: 6.
  levels->SetLevel(6, true);
  EXPECT_TRUE(Key(C, win::VK_DOWN, false));
  // The cycle runs from -1, which is span, to 6, so a step down from 6 wraps to span. The new
  // level is also stored in the settings.
  EXPECT_EQ(levels->GetLevel(), -1);
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"Headings", L"level").GetInt(), -1);
  voice->Serve();
  EXPECT_EQ(voice->GetLastSpoken(), L"Level navigation is now set to span");
  EXPECT_TRUE(Key(N, 0x68, false));
  voice->Serve(true);
  EXPECT_EQ(voice->GetLastSpoken(), L"Level navigation, 6");

  // Span and page moves route their messages.
  levels->SetLevel(-1, false);
  EXPECT_TRUE(Key(N, 0x66, false));
  levels->SetLevel(0, false);
  // Level 0 moves by page and level -1 by span, so the two keys leave one message each, of
  // different kinds.
  EXPECT_TRUE(Key(C, win::VK_LEFT, false));
  EXPECT_EQ(routed.messages,
            (std::vector<unsigned int>{ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE}));

  // At level 2 a heading move passes over deeper headings.
  routed.messages.clear();
  // Depths count from 0, so level 2 stops at depths 0 and 1. From h1 the next is h1.1; from h1.1
  // the h1.1.1 at depth 2 is passed over and h2 is reached; going back from h2 skips it again and
  // gives h1.1.
  book.headings = {{L"h1", 0}, {L"h1.1", 1}, {L"h1.1.1", 2}, {L"h2", 0}};
  book.current = L"h1";
  levels->SetLevel(2, false);
  EXPECT_TRUE(Key(N, 0x66, false));
  book.current = L"h1.1";
  EXPECT_TRUE(Key(N, 0x66, false));
  book.current = L"h2";
  EXPECT_TRUE(Key(C, win::VK_LEFT, false));
  EXPECT_EQ(routed.texts, (std::vector<std::wstring>{L"headings/h1.1", L"headings/h2", L"headings/h1.1"}));

  // The keypad goes to an edit box; Ctrl+arrows do not.
  win::HWND edit = MakeWindow(L"edit");
  win::SetFocus(edit);
  EXPECT_FALSE(Key(N, 0x66, false));
  EXPECT_TRUE(Key(C, win::VK_RIGHT, false));
  win::SetFocus(nullptr);
  win::DestroyWindow(edit);
}

TEST(LevelNavigationLevels, StoredValuesWrapIntoTheCycle) {
  // Values outside -1 to 6 go to the far end instead of being counted round: 9 and 7 both give -1,
  // while -5 and -2 both give 6.
  const std::pair<int, int> cases[] = {{9, -1}, {7, -1}, {-5, 6}, {-2, 6}, {-1, -1}, {0, 0}, {6, 6}};
  for (auto [in, out] : cases) EXPECT_EQ(WrapNavigationLevel(in), out) << in;
}

// Follows the mode through being refused, switched on by releasing Ctrl+Shift+F1, describing keys
// and being ended by a mouse button. While it is on, Ctrl+O is eaten and spoken but posts nothing
// and leaves no usage entry.
TEST_F(Hotkeys, KeyDescriberSpeaksActionsWithoutRunningThem) {
  // Self-voicing off: the mode is refused.
  EXPECT_TRUE(Key(CS, win::VK_F1, true) == false);
  auto posted = PostedTo(frame);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, ZEP_ON_ENTER_KEYDESC_FAIL);
  EXPECT_FALSE(hooks.keyboard->IsDescriberOn());

  voice->SetOn(true);
  // Turning it on swallows that release.
  EXPECT_TRUE(Key(CS, win::VK_F1, true));
  EXPECT_TRUE(hooks.keyboard->IsDescriberOn());
  voice->Serve();
  EXPECT_EQ(voice->GetLastSpoken(), L"Keydescription is now on.");

  usage.clear();
  EXPECT_TRUE(Key(C, 0x4F, false));
  EXPECT_TRUE(PostedTo(panes[ROUTER]).empty());
  EXPECT_TRUE(usage.empty());
  voice->Serve(true);
  EXPECT_EQ(voice->GetLastSpoken(), L"Open book");
  // An unbound key and the release of a press-only key are swallowed silently.
  EXPECT_TRUE(Key(N, 'Q', false));
  EXPECT_TRUE(Key(C, 0x4F, true));
  EXPECT_FALSE(voice->Serve(true));
  // Alt+F4 still reaches the window.
  EXPECT_FALSE(Key(A, win::VK_F4, false));
  // The self-voicing keys only speak what they do.
  Key(C, win::VK_F1, false);
  for (const Posted& p : PostedTo(frame)) EXPECT_NE(p.message, ZEP_DO_SELFVOICE_TOGGLE);
  voice->Serve(true);
  EXPECT_EQ(voice->GetLastSpoken(), L"Toggle self-voicing on and off");

  // A mouse button ends the mode.
  win::input::FeedMouseHooks(win::WM_LBUTTONDOWN, {}, nullptr);
  EXPECT_FALSE(hooks.keyboard->IsDescriberOn());
  EXPECT_EQ(usage.back(), L"SelfVoice(KeyDescriber(mouseLeave))");
  voice->Serve(true);
  EXPECT_EQ(voice->GetLastSpoken(), L"Keydescription is now off.");
  // With the mode ended, the key that was only described before posts its message again.
  EXPECT_TRUE(Key(C, 0x4F, false));
  EXPECT_EQ(PostedTo(panes[ROUTER]).size(), 1u);
}

TEST_F(Hotkeys, LoneCtrlSilencesButCtrlWithAnotherKeyDoesNot) {
  voice->SetOn(true);
  // This text is being spoken while the one added below waits in the queue, so both a stop and an
  // emptied queue can be seen later.
  SelfVoiceSpeak(L"Long sentence", 2);
  voice->Serve();
  ASSERT_EQ(voice->GetCurrentPriority(), 2);
  SelfVoiceSpeak(L"waiting", 2);
  // Ctrl+C: releasing Ctrl does not stop the speech.
  win::input::NoteKey(win::VK_CONTROL, true);
  win::input::FeedKeyboardHooks(win::VK_CONTROL, win::input::MakeKeyLParam(1, 0, false, false, false, false));
  // C between the press and the release of Ctrl makes it a combination, so that release must not
  // count as a tap.
  Key(C, 'C', false);
  win::input::NoteKey(win::VK_CONTROL, true);
  win::input::FeedKeyboardHooks(win::VK_CONTROL, win::input::MakeKeyLParam(1, 0, false, false, true, true));
  win::input::NoteKey(win::VK_CONTROL, false);
  EXPECT_EQ(voice->stops, 0);
  EXPECT_FALSE(voice->Queue().Empty());
  // A lone tap stops the voice and empties the queue.
  win::input::FeedKeyboardHooks(win::VK_CONTROL, win::input::MakeKeyLParam(1, 0, false, false, false, false));
  win::input::FeedKeyboardHooks(win::VK_CONTROL, win::input::MakeKeyLParam(1, 0, false, false, true, true));
  EXPECT_EQ(voice->stops, 1);
  EXPECT_TRUE(voice->Queue().Empty());
  // Ctrl+F1 and Alt+F1 post the toggle and the repeat; Shift+F1 nothing.
  TakePosted();
  Key(C, win::VK_F1, false);
  Key(A, win::VK_F1, false);
  Key(S, win::VK_F1, false);
  auto posted = PostedTo(frame);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, ZEP_DO_SELFVOICE_TOGGLE);
  EXPECT_EQ(posted[1].message, ZEP_DO_SELFVOICE_REPEAT);
}

// The sheets form a ring with the empty choice, which is the folder path without a file name:
// none, a.css, b.css, none. Shift steps the other way, so from none it reaches b.css. notes.txt is
// passed over.
TEST_F(Hotkeys, StyleSheetChangerCyclesOnReleaseWithoutEatingTheKey) {
  tgtest::TempFolder folder("tg_stile_\u00e4_");
  // Each stream is a temporary that closes at the end of the statement, so the files are complete
  // before the first key is fed.
  for (const char* name : {"a.css", "b.css", "notes.txt"}) std::ofstream(folder.Path() / name) << "p{}";
  const std::wstring path = win::WideFromPath(folder.Path()) + L"/";
  CGlobalSettings& settings = CGlobalSettings::Instance();
  auto styleSheet = [&] { return settings.GetSetting(L"Style", L"styleSheet").GetValue(); };
  settings.SetSetting(nullptr, L"Style", CSetting(L"styleSheet", path), 1);
  settings.SetSetting(nullptr, L"Style", CSetting(L"StylesheetsPath", path), 1);
  EXPECT_FALSE(Key(N, 0x78, true));
  EXPECT_EQ(styleSheet(), path + L"a.css");
  Key(N, 0x78, true);
  EXPECT_EQ(styleSheet(), path + L"b.css");
  Key(N, 0x78, true);
  EXPECT_EQ(styleSheet(), path);
  Key(S, 0x78, true);
  EXPECT_EQ(styleSheet(), path + L"b.css");
  // A sheet outside the list: forward picks none, backward the last one.
  settings.SetSetting(nullptr, L"Style", CSetting(L"styleSheet", L"/elsewhere/x.css"), 1);
  Key(S, 0x78, true);
  EXPECT_EQ(styleSheet(), path + L"b.css");
  settings.SetSetting(nullptr, L"Style", CSetting(L"styleSheet", L"/elsewhere/x.css"), 1);
  Key(N, 0x78, true);
  EXPECT_EQ(styleSheet(), path);
  Key(CS, 0x78, true);
  EXPECT_EQ(styleSheet(), path);
  // The press does nothing.
  EXPECT_FALSE(Key(N, 0x78, false));
}

// This changer is built on its own, without being given a list of sheets, so neither the steps nor
// Restore may touch the stored sheet.
TEST(StyleSheetChangerAlone, WithoutAListStepsDoNothing) {
  CHotkeyActionCSSChanger changer;
  CGlobalSettings::Instance().SetSetting(nullptr, L"Style", CSetting(L"styleSheet", L"/kept/x.css"), 1);
  changer.Step(false);
  changer.Step(true);
  changer.Restore();
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"Style", L"styleSheet").GetValue(), L"/kept/x.css");
}

// Where Ctrl+F6 takes the focus is tested with the real main window's views
// (tests/app/keyboard_gui_test.cpp); here, that its release is bound and never eaten.
TEST_F(Hotkeys, ViewChangerIsBoundOnReleaseAndLeavesTheKey) {
  for (std::int16_t modifiers : {C, CS}) {
    auto* changer = dynamic_cast<CHotkeyActionViewChanger*>(hooks.keyboard->FindHotkey(modifiers, 0x75, true));
    ASSERT_NE(changer, nullptr);
    // Without modifiers this key is bound on the press, as the posting table shows; with Ctrl the
    // press finds no action and only the release does.
    EXPECT_EQ(hooks.keyboard->FindHotkey(modifiers, 0x75, false), nullptr);
    EXPECT_FALSE(Key(modifiers, 0x75, true));
  }
}

}  // namespace
