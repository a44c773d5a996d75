// A keyboard walk through a window of standard controls with a recording voice: each
// control must announce its role, its name and its state. The transcript is kept in the
// build folder. Also: the media-player interface on a private session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <chrono>
#include <thread>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/mfc/controls.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "selfvoice_test_support.h"
#include "ui/selfvoice/extended_adapters.h"
#include "ui/selfvoice/global_keys.h"
#include "ui/selfvoice/hotkey_actions.h"

using namespace selfvoice_test;
using namespace mfc;

namespace {

using tgtest::SpinUntil;

class Parent : public CWnd {
 public:
  BOOL Make() {
    return CreateEx(WS_EX_CONTROLPARENT, L"TgSelfVoiceWalk", L"Reading options", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                    RECT{0, 0, 500, 520}, nullptr, 0);
  }
};

RECT Box(int x, int y, int w = 120, int h = 26) { return RECT{x, y, x + w, y + h}; }

// What a control must say on getting the focus. The three parts are sought as substrings of one
// announcement, so their order and the words between them are not checked.
struct Expected {
  const wchar_t* role;
  const wchar_t* name;
  const wchar_t* state;  // empty: the control has no state of its own
};

class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
    voice = new RecordingSelfVoiceHook;
    SelfVoicingSetup setup;
    setup.selfVoiceHook = voice;
    setup.globalKeys = false;
    InstallSelfVoicing(nullptr, setup);
    ASSERT_TRUE(parent.Make());
  }
  void TearDown() override {
    // The window goes while self-voicing is still installed, so the hook is there for the messages
    // its destruction sends.
    parent.DestroyWindow();
    UninstallSelfVoicing();
  }
  Parent parent;
  RecordingSelfVoiceHook* voice = nullptr;
};

TEST_F(Walk, EveryControlAnnouncesRoleNameAndState) {
  const DWORD child = WS_CHILD | WS_VISIBLE;
  const DWORD stop = child | WS_TABSTOP;
  // The labels have no WS_TABSTOP, so the walk passes over them. The table expects a label's text
  // as the name of the control made after it: "Name" for the edit whose own text is "Ann".
  CStatic nameLabel, speedLabel, booksLabel, voiceLabel;
  CEdit edit;
  CButton open, loop, fast, slow, record, mute;
  CSliderCtrl slider;
  CListBox books;
  CComboBox voices;
  CTreeCtrl tree;
  CTabCtrl tabs;
  CListCtrl table;
  ASSERT_TRUE(nameLabel.Create(L"Name", child, Box(0, 0), &parent));
  ASSERT_TRUE(edit.Create(stop, Box(130, 0), &parent, 1));
  edit.SetWindowText(L"Ann");
  ASSERT_TRUE(open.Create(L"&Open", stop, Box(0, 30), &parent, 2));
  ASSERT_TRUE(loop.Create(L"Loop", stop | BS_AUTOCHECKBOX, Box(0, 60), &parent, 3));
  loop.SetCheck(1);
  ASSERT_TRUE(fast.Create(L"Fast", stop | BS_AUTORADIOBUTTON, Box(0, 90), &parent, 4));
  fast.SetCheck(1);
  // A plain radio button the owner has not checked, an owner-drawn push button (its style
  // shares the check box's bits) and a two-state push button that is pressed.
  ASSERT_TRUE(slow.Create(L"Slow", stop | BS_RADIOBUTTON, Box(130, 90), &parent, 11));
  ASSERT_TRUE(record.Create(L"Record", stop | BS_OWNERDRAW, Box(260, 90), &parent, 12));
  ASSERT_TRUE(mute.Create(L"Mute", stop | BS_PUSHBUTTON | BS_PUSHLIKE, Box(390, 90, 100), &parent, 13));
  mute.SetCheck(1);
  ASSERT_TRUE(speedLabel.Create(L"Speed", child, Box(0, 120), &parent));
  ASSERT_TRUE(slider.Create(stop, Box(130, 120), &parent, 5));
  slider.SetRange(0, 10);
  slider.SetPos(7);
  ASSERT_TRUE(booksLabel.Create(L"Books", child, Box(0, 150), &parent));
  ASSERT_TRUE(books.Create(stop | LBS_NOTIFY | LBS_HASSTRINGS, Box(130, 150, 120, 60), &parent, 6));
  books.AddString(L"Emma");
  books.AddString(L"Persuasion");
  books.SetCurSel(1);
  ASSERT_TRUE(voiceLabel.Create(L"Voice", child, Box(0, 220), &parent));
  ASSERT_TRUE(voices.Create(stop | CBS_DROPDOWNLIST, Box(130, 220), &parent, 7));
  voices.AddString(L"Klatt");
  voices.SetCurSel(0);
  ASSERT_TRUE(tree.Create(stop, Box(0, 250, 200, 80), &parent, 8));
  // The section hangs under the chapter, which sits at the root, so the selected item is at the
  // second level and "Level 2" is expected.
  auto chapter = tree.InsertItem(L"Chapter 1");
  tree.SelectItem(tree.InsertItem(L"Section 1.2", chapter));
  ASSERT_TRUE(tabs.Create(stop, Box(0, 340, 200, 30), &parent, 9));
  tabs.InsertItem(0, L"Headings");
  tabs.InsertItem(1, L"Bookmarks");
  tabs.SetCurSel(1);
  ASSERT_TRUE(table.Create(stop, Box(0, 380, 200, 80), &parent, 10));
  table.InsertColumn(0, L"Title");
  table.InsertItem(0, L"Notes");
  table.SendMessage(LVM_SETITEMSTATE, 0, 0);
  // Registered by window handle, so this comes after Create and before the tree first gets the
  // focus.
  RegisterHeadingTreeSelfVoice(tree.GetSafeHwnd());

  // The rows stand in tab order, which follows the order of creation and not the control ids: slow
  // has id 11 but comes fifth, straight after fast with id 4.
  const std::vector<std::pair<HWND, Expected>> expected = {
      {edit, {L"Edit area", L"Name", L"Ann"}},
      {open, {L"Button", L"Open", L""}},
      {loop, {L"Check box", L"Loop", L"Selected"}},
      {fast, {L"Radio button", L"Fast", L"Selected"}},
      {slow, {L"Radio button", L"Slow", L"Unselected"}},
      {record, {L"Record Button", L"Record", L""}},
      {mute, {L"Mute Button", L"Mute", L", Pressed"}},
      {slider, {L"Horizontal slider", L"Speed", L"7"}},
      {books, {L"List Box", L"Books", L"Persuasion"}},
      {voices, {L"Drop down list", L"Voice", L""}},
      {tree, {L"tree control", L"Section 1.2", L"Level 2"}},
      {tabs, {L"Vertical tab control", L"Bookmarks", L""}},
      {table, {L"ListView", L"", L""}},
  };
  voice->SetOn(true);
  win::SetFocus(nullptr);
  std::wofstream transcript(TG_BINARY_DIR "/selfvoice_walk_transcript.txt");
  HWND at = nullptr;
  for (const auto& [window, want] : expected) {
    // A null start gives the first tab stop, and after that the search goes on from the last
    // control. A mismatch ends the test, since the rows after it would be out of step too.
    at = win::GetNextDlgTabItem(parent.GetSafeHwnd(), at, FALSE);
    ASSERT_EQ(at, window) << "tab order";
    win::SetFocus(at);
    // Events left over from the focus change run before the list is cleared. The one Serve that
    // follows must then bring out exactly one text, with role, name and state together.
    QCoreApplication::processEvents();
    voice->spoken.clear();
    voice->Serve(true);
    ASSERT_EQ(voice->spoken.size(), 1u) << win::Utf8FromWide(want.role);
    const std::wstring& said = voice->spoken[0];
    transcript << LowerClassName(window) << L": " << said << L"\n";
    EXPECT_NE(said.find(want.role), std::wstring::npos) << win::Utf8FromWide(said);
    EXPECT_NE(said.find(want.name), std::wstring::npos) << win::Utf8FromWide(said);
    EXPECT_NE(said.find(want.state), std::wstring::npos) << win::Utf8FromWide(said);
    EXPECT_EQ(said.find(L'&'), std::wstring::npos);
  }
  // Values that change while the control has the focus are spoken as the change alone.
  win::SetFocus(slider.GetSafeHwnd());
  // Speaks the slider's full announcement first and gets it out of the way, so that what comes
  // next can be the new value by itself.
  voice->Serve(true);
  slider.SetPos(9);
  // Setting the position from code sends the parent no scroll message, so the test sends the one
  // that ends a user's drag, with the slider's handle in lParam. The move from 7 to 9 is then
  // spoken as "9".
  parent.SendMessage(WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
  voice->spoken.clear();
  voice->Serve(true);
  EXPECT_EQ(voice->spoken, std::vector<std::wstring>{L"9"});
  transcript << L"slider change: " << voice->GetLastSpoken() << L"\n";
  // A headings tree with no headings says its name and role, and no level.
  tree.SetWindowText(L"Headings");
  // Deleting TVI_ROOT removes all items, so there is no selected heading left to name or to give a
  // level.
  tree.SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  win::SetFocus(tree.GetSafeHwnd());
  voice->spoken.clear();
  voice->Serve(true);
  EXPECT_EQ(voice->spoken, std::vector<std::wstring>{L"Headings tree control"});
}

// A window's announcement is not swallowed by the focus its activation puts in it, however
// long the toolkit takes between the two (a busy machine takes its time); a move of the
// focus after that is news of its own again.
TEST_F(Walk, AnActivatedWindowIsAnnouncedBeforeTheFocusItBringsHoweverLateThatComes) {
  CButton open, close;
  ASSERT_TRUE(open.Create(L"&Open", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(0, 0), &parent, 1));
  ASSERT_TRUE(close.Create(L"&Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(130, 0), &parent, 2));
  voice->SetOn(true);
  win::SetFocus(nullptr);
  QCoreApplication::processEvents();
  // Four rounds move the queue's clock on by 600 in all, to bring out texts that wait behind one
  // another. The result is a copy, so it keeps its contents when the next call clears the list.
  auto serveAll = [&] {
    voice->spoken.clear();
    for (int i = 0; i < 4; ++i) voice->Serve(true);
    return voice->spoken;
  };
  serveAll();
  // At 0 the focus comes at once, at 250 after a real wait. The queue's own clock stands still
  // during the sleep, as Serve alone moves it.
  for (const int lateMs : {0, 250}) {
    SCOPED_TRACE(lateMs);
    win::SetFocus(nullptr);
    serveAll();
    parent.SendMessage(WM_ACTIVATE, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
    win::SetFocus(open.GetSafeHwnd());
    const std::vector<std::wstring> said = serveAll();
    ASSERT_EQ(said.size(), 2u) << win::Utf8FromWide(said.empty() ? L"" : said[0]);
    EXPECT_NE(said[0].find(L"Reading options"), std::wstring::npos) << win::Utf8FromWide(said[0]);
    EXPECT_NE(said[1].find(L"Open"), std::wstring::npos) << win::Utf8FromWide(said[1]);
  }
  // The toolkit may pass the focus on inside the window before the announcement is out:
  // the later focus follows the announcement as the first did.
  win::SetFocus(nullptr);
  serveAll();
  parent.SendMessage(WM_ACTIVATE, 1, 0);
  // Close gets the focus first and loses it to Open before anything is served, so the two texts
  // expected are the window's title and Open; Close is not to be heard.
  win::SetFocus(close.GetSafeHwnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  win::SetFocus(open.GetSafeHwnd());
  const std::vector<std::wstring> passedOn = serveAll();
  ASSERT_EQ(passedOn.size(), 2u) << win::Utf8FromWide(passedOn.empty() ? L"" : passedOn[0]);
  EXPECT_NE(passedOn[0].find(L"Reading options"), std::wstring::npos) << win::Utf8FromWide(passedOn[0]);
  EXPECT_NE(passedOn[1].find(L"Open"), std::wstring::npos) << win::Utf8FromWide(passedOn[1]);

  // The next focus, queued behind something else of weight, takes its place.
  voice->EnqueueText(L"Searching done.", 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  win::SetFocus(close.GetSafeHwnd());
  // Four rounds would bring out "Searching done." as a second text if it were still queued, so a
  // count of one shows that it was replaced.
  EXPECT_EQ(serveAll().size(), 1u);
  EXPECT_NE(voice->GetLastSpoken().find(L"Close"), std::wstring::npos) << win::Utf8FromWide(voice->GetLastSpoken());
}

// Feeds an edit one change at a time and checks the word spoken for it. The rows must stay in
// order, since the word depends on the text before: "a " is spoken as "space" when it follows "a"
// and as "Delete" when it follows "a b".
TEST_F(Walk, TypingIntoAnEditSpeaksEachCharacterAndDeletions) {
  CStatic label;
  CEdit edit;
  ASSERT_TRUE(label.Create(L"Find", WS_CHILD | WS_VISIBLE, Box(0, 0), &parent));
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(130, 0), &parent, 1));
  voice->SetOn(true);
  win::SetFocus(edit.GetSafeHwnd());
  voice->Serve(true);
  EXPECT_EQ(voice->GetLastSpoken(), L"Find Edit area");
  const std::pair<const wchar_t*, const wchar_t*> steps[] = {{L"a", L"a"},       {L"a ", L"space"}, {L"a b", L"b"},
                                                             {L"a ", L"Delete"}, {L"a", L"a"},      {L"", L"Delete"}};
  for (auto [text, spoken] : steps) {
    edit.SetWindowText(text);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(1, EN_CHANGE), reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));
    voice->spoken.clear();
    voice->Serve(true);
    EXPECT_EQ(voice->spoken.empty() ? std::wstring() : voice->spoken[0], spoken) << win::Utf8FromWide(text);
  }
}

// Keys typed faster than the announcement timer arrive as one change: each is still named.
TEST_F(Walk, TypingFasterThanTheTimerSpeaksEveryCharacter) {
  CStatic label;
  CEdit edit;
  ASSERT_TRUE(label.Create(L"Find", WS_CHILD | WS_VISIBLE, Box(0, 0), &parent));
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, Box(130, 0), &parent, 1));
  voice->SetOn(true);
  win::SetFocus(edit.GetSafeHwnd());
  voice->Serve(true);
  QWidget* widget = edit.GetWidget();
  ASSERT_NE(widget, nullptr);
  const std::pair<const char*, const wchar_t*> bursts[] = {
      {"ab c", L"a b space c"}, {"de", L"d e"}, {"\b\b\b", L"Delete"}};
  for (auto [keys, spoken] : bursts) {
    // All keys of a burst go in before Serve runs, so they are announced together. The text
    // carries over between bursts: "ab c", then "ab cde", then three backspaces leave "ab " and
    // say "Delete" once.
    for (const char* k = keys; *k; ++k) {
      if (*k == '\b') {
        QTest::keyClick(widget, Qt::Key_Backspace);
      } else {
        QTest::keyClick(widget, *k);
      }
    }
    voice->spoken.clear();
    voice->Serve(true);
    EXPECT_EQ(voice->spoken, std::vector<std::wstring>{spoken}) << keys;
  }
  EXPECT_EQ(edit.GetWindowText(), L"ab ");
}

// Plain radio buttons (their owner checks them) keep Up and Down: the arrows move within
// the run and click, and no reading hotkey takes them; a push button leaves them to the
// hotkeys.
TEST_F(Walk, ArrowsOnPlainRadioButtonsMoveWithinTheirRun) {
  CButton mixed, only, test;
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  ASSERT_TRUE(mixed.Create(L"Use TTS when needed", stop | BS_RADIOBUTTON, Box(0, 0, 200), &parent, 1));
  ASSERT_TRUE(only.Create(L"Only use TTS voice", stop | BS_RADIOBUTTON, Box(0, 30, 200), &parent, 2));
  ASSERT_TRUE(test.Create(L"Test", stop | BS_PUSHBUTTON, Box(0, 60), &parent, 3));
  std::vector<int> clicked;
  parent.OnCommandMap(
      1, [&] { clicked.push_back(1); }, BN_CLICKED);
  parent.OnCommandMap(
      2, [&] { clicked.push_back(2); }, BN_CLICKED);
  // The rules are asked directly, with no key pressed. Their answer depends on the control that
  // has the focus at the time of the call, so SetFocus comes before the questions.
  CSendHotkeyByControl rules;
  rules.RegisterControlClasses();
  win::SetFocus(test.GetSafeHwnd());
  EXPECT_TRUE(rules.HotkeyAppliesToFocus(VK_DOWN)) << "Down reads on from a push button";
  win::SetFocus(mixed.GetSafeHwnd());
  EXPECT_FALSE(rules.HotkeyAppliesToFocus(VK_DOWN)) << "a reading hotkey would take Down from a radio button";
  EXPECT_FALSE(rules.HotkeyAppliesToFocus(VK_UP));
  // The keys go to the window with the keyboard focus, as a person's would.
  QApplication::setActiveWindow(parent.GetWidget());
  // Qt reports a focus widget while one of its windows is active, and activation may take some
  // turns of the event loop, so the test waits before sending keys.
  ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() == mixed.GetWidget(); }));
  QTest::keyClick(mixed.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(win::GetFocus(), only.GetSafeHwnd());
  QTest::keyClick(only.GetWidget(), Qt::Key_Down);
  EXPECT_EQ(win::GetFocus(), mixed.GetSafeHwnd()) << "round at the end of the run";
  QTest::keyClick(mixed.GetWidget(), Qt::Key_Up);
  EXPECT_EQ(win::GetFocus(), only.GetSafeHwnd());
  // Down moves from 1 to 2, Down again wraps to 1, and Up from there wraps back to 2, with one
  // click at each arrival.
  EXPECT_EQ(clicked, (std::vector<int>{2, 1, 2}));
}

// A private session bus for the media-player interface; skipped where dbus-daemon is absent.
class PrivateBus {
 public:
  PrivateBus() {
    // With --fork the daemon goes on running after the shell ends, having printed its address and
    // then its pid. If the program is absent, popen can still succeed, but no line comes, address
    // stays empty and the tests skip.
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512] = {};
    if (fgets(line, sizeof line, out)) address = line;
    if (fgets(line, sizeof line, out)) pid = std::atoi(line);
    pclose(out);
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  }
  ~PrivateBus() {
    // Pid 0 means that no daemon was started, and kill(0, ...) would signal this whole process
    // group.
    if (pid > 0) kill(pid, SIGTERM);
  }
  std::string address;
  int pid = 0;
};

TEST(MediaKeys, MprisCallsReachTheTargetAsGlobalKeys) {
  if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
  PrivateBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon";
  std::vector<std::pair<win::UINT, win::LPARAM>> heard;
  win::WNDCLASSW cls;
  cls.lpszClassName = L"TgMediaKeyTarget";
  cls.lpfnWndProc = [&heard](HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
    if (m == WM_GLOBAL_KEY) heard.emplace_back(m, l);
    return win::DefWindowProcW(h, m, w, l);
  };
  win::RegisterClassW(&cls);
  HWND target = win::CreateWindowExW(0, L"TgMediaKeyTarget", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);

  // With no bus to be reached the install must return 0. The second try below has to succeed in
  // the same process, so a failed one must leave nothing behind that blocks it, and the address
  // must be read anew at each install.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tg-bus", 1);
  EXPECT_EQ(InstallLowLevelKeyHook(target), 0);

  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  ASSERT_NE(InstallLowLevelKeyHook(target), 0);
  QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "tg-test-client");
  ASSERT_TRUE(client.isConnected());
  const std::pair<const char*, win::LPARAM> calls[] = {{"Next", win::VK_MEDIA_NEXT_TRACK},
                                                       {"Previous", win::VK_MEDIA_PREV_TRACK},
                                                       {"PlayPause", win::VK_MEDIA_PLAY_PAUSE},
                                                       {"Stop", win::VK_MEDIA_STOP}};
  for (auto [member, vk] : calls) {
    // Cleared so that a key from the last call cannot satisfy the wait. The call is asynchronous
    // because the target window lives on this thread, which has to keep handling events for the
    // key to arrive.
    heard.clear();
    client.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(GlobalKeysBusName()), "/org/mpris/MediaPlayer2",
                                                    "org.mpris.MediaPlayer2.Player", member));
    ASSERT_TRUE(SpinUntil([&] { return !heard.empty(); })) << member;
    EXPECT_EQ(heard[0].second, vk) << member;
  }
  // The hook goes before its target window, so no key is sent to a destroyed window. The daemon
  // stops last, in the destructor of bus.
  UninstallLowLevelKeyHook();
  QDBusConnection::disconnectFromBus("tg-test-client");
  win::DestroyWindow(target);
}

// A desktop that says Pause to a paused reader, or Play to one that plays, must not turn
// it the other way; and it reads whether the reader plays from PlaybackStatus.
TEST(MediaKeys, MprisPlayAndPauseFollowTheReadersPlaybackState) {
  if (!win::qt::IsGuiLoopInstalled()) win::qt::InstallGuiLoop();
  PrivateBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon";
  // Static, so the window procedure can use it without a capture; it outlives the test, hence the
  // clear for a repeated run.
  static std::vector<win::LPARAM> keys;
  keys.clear();
  win::WNDCLASSW cls{};
  cls.lpszClassName = L"TgMprisStateTarget";
  cls.lpfnWndProc = [](HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
    if (m == WM_GLOBAL_KEY) keys.push_back(l);
    return win::DefWindowProcW(h, m, w, l);
  };
  win::RegisterClassW(&cls);
  HWND target = win::CreateWindowExW(0, L"TgMprisStateTarget", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  ASSERT_NE(InstallLowLevelKeyHook(target), 0);
  QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "tg-state-client");
  ASSERT_TRUE(client.isConnected());
  const QString service = QString::fromLatin1(GlobalKeysBusName());
  // Reads the property over the bus as a desktop does. The reply wraps the value in a variant,
  // which is opened before the string is taken. With no answer the result is a null string, which
  // matches none of the expected states.
  const auto status = [&] {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QDBusPendingCall call = client.asyncCall(get);
    SpinUntil([&] { return call.isFinished(); }, 10000);
    const QList<QVariant> answer = call.reply().arguments();
    return answer.isEmpty() ? QString() : answer[0].value<QDBusVariant>().variant().toString();
  };
  // Which key a call gives: Next follows it, so a call that gives none is seen as Next first.
  const auto keyOf = [&](const char* member) {
    // While paused, Pause sends nothing, so keys holds the Next key alone and front() gives that.
    // Play sends the toggle first, so front() gives the toggle. This relies on the two calls being
    // handled in the order they were sent. If no key comes at all the result is 0.
    keys.clear();
    for (const char* call : {member, "Next"})
      client.asyncCall(
          QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", call));
    SpinUntil([&] { return !keys.empty() && keys.back() == win::VK_MEDIA_NEXT_TRACK; }, 10000);
    return keys.empty() ? win::LPARAM(0) : keys.front();
  };
  EXPECT_EQ(status(), QStringLiteral("Stopped"));
  // The state follows the messages the router carries, so the test routes the one for a pause
  // itself.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_PAUSE, 0, 0);
  EXPECT_EQ(status(), QStringLiteral("Paused"));
  EXPECT_EQ(keyOf("Pause"), win::VK_MEDIA_NEXT_TRACK) << "Pause started a paused reader";
  // The target notes keys without acting on them, so this toggle starts no playback; the state
  // changes when the play message is routed below.
  EXPECT_EQ(keyOf("Play"), win::VK_MEDIA_PLAY_PAUSE);
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_PLAY, 0, 0);
  EXPECT_EQ(status(), QStringLiteral("Playing"));
  EXPECT_EQ(keyOf("Play"), win::VK_MEDIA_NEXT_TRACK) << "Play paused a playing reader";
  EXPECT_EQ(keyOf("Pause"), win::VK_MEDIA_PLAY_PAUSE);
  EXPECT_EQ(keyOf("PlayPause"), win::VK_MEDIA_PLAY_PAUSE);
  UninstallLowLevelKeyHook();
  QDBusConnection::disconnectFromBus("tg-state-client");
  win::DestroyWindow(target);
}

}  // namespace
