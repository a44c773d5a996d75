// The side panel in a window of its own, with a fake book behind the book window's
// handshake: the pages are driven by the keyboard and checked in the settings store, in
// what they route and in what they ask to be spoken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/sidepanel/color_setting_page.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/prop_page_headings.h"
#include "ui/sidepanel/prop_page_navpoints.h"
#include "ui/sidepanel/prop_page_pref.h"
#include "ui/sidepanel/prop_page_search.h"
#include "ui/sidepanel/prop_page_selfvoice.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

// The wrapper is nothing but a number in these tests. BookWindow hands it out in the handshake and
// the resolver set in SetUp turns it into the FakeBook, answering null for another number, so a
// page reaches the book's data only after the handshake has run.
constexpr LPARAM kWrapper = 0x5151;

using tgtest::SpinUntil;

// The condition never holds, so SpinUntil ends by its time limit. This is for moments without a
// state to wait for; where there is one, SpinUntil with a condition ends sooner and tells whether
// it was reached.
void Spin(int ms) {
  SpinUntil([] { return false; }, ms);
}

// Reads the store itself and not the control, so a check with it proves that the page's change has
// arrived there.
CSetting Stored(const wchar_t* group, const wchar_t* key) { return CGlobalSettings::Instance().GetSetting(group, key); }

// One object plays both the book and its bookmark list, since GetBookmarkList returns this. A test
// fills lists or bookmarks first and then routes the loading messages; searches and aborts record
// what the pages asked for.
class FakeBook : public ISidePanelBook, public ISidePanelBookmarks {
 public:
  std::vector<SidePanelNavList> lists;
  std::vector<SidePanelBookmark> bookmarks;
  std::vector<std::wstring> searches;
  int aborts = 0;
  bool acceptSearch = true;

  // The name must match exactly, case included, and the first match wins. An unknown name gives a
  // default-constructed list, not an error.
  SidePanelNavList FindNavList(const std::wstring& name) override {
    for (const auto& list : lists)
      if (list.name == name) return list;
    return {};
  }
  std::vector<SidePanelNavList> GetNavLists() override { return lists; }
  std::wstring GetBookTitle() override { return L"Der Titel"; }
  int GetFormatKind() override { return 1; }
  std::wstring GetBookPath() override { return L"/books/ö/ncc.html"; }
  std::wstring GetStartPagePath() override { return L"/start.html"; }
  std::wstring GetDefaultFindText() override { return L"Walfisch"; }
  // Records the request and answers whether it was taken; no result follows by itself. A test that
  // wants hits routes ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, so it decides whether the answer comes
  // before or after an abort. With acceptSearch false the text is still recorded.
  bool SearchText(const std::wstring& text) override {
    searches.push_back(text);
    return acceptSearch;
  }
  void AbortSearch() override { ++aborts; }
  void SpeakTestText(const std::wstring&) override {}
  bool IsMuted() override { return false; }
  std::vector<std::wstring> GetVoiceNames() override { return {L"Anna", L"Bert", L"Clara"}; }
  ISidePanelBookmarks* GetBookmarkList() override { return this; }

  std::vector<SidePanelBookmark> GetBookmarks() override { return bookmarks; }
  // A record is the address of a SidePanelBookmark, either from FindRecord or from the message
  // that adds a bookmark. The caller gets a copy, and zero gives no bookmark.
  std::optional<SidePanelBookmark> ReadRecord(LPARAM record) override {
    if (!record) return std::nullopt;
    return *reinterpret_cast<const SidePanelBookmark*>(record);
  }
  // The address points into the bookmarks vector, so it holds only until that vector is assigned
  // anew or grows. An unknown id gives 0, which ReadRecord turns into no bookmark.
  LPARAM FindRecord(int id) override {
    for (auto& b : bookmarks)
      if (b.id == id) return reinterpret_cast<LPARAM>(&b);
    return 0;
  }
};

// Keeps the calls as texts in their order, so a test can compare the whole sequence. Stop and
// Speak leave no entry; otherwise any spoken text would upset the exact comparison of the calls.
class FakeSynth : public ISelfVoiceSynth {
 public:
  std::vector<std::wstring> calls;
  void SetOn(bool on) override { calls.push_back(on ? L"on" : L"off"); }
  void AnnounceOn() override { calls.push_back(L"announce on"); }
  void AnnounceOff() override { calls.push_back(L"announce off"); }
  std::vector<std::wstring> GetVoiceNames() override { return {L"Eins", L"Zwei"}; }
  void SelectVoice(int index) override { calls.push_back(L"voice " + std::to_wstring(index)); }
  void SetRate(int rate) override { calls.push_back(L"rate " + std::to_wstring(rate)); }
  void SetPitch(int pitch) override { calls.push_back(L"pitch " + std::to_wstring(pitch)); }
  void SetVolume(int volume) override { calls.push_back(L"volume " + std::to_wstring(volume)); }
  void Stop() override {}
  void Speak(const std::wstring&) override {}
};

// The book window's side of the handshake, and a record of what the pages route. The edit
// request needs an answer, which only a window delivery carries back.
class BookWindow : public CMessageTarget, public CWnd {
 public:
  std::vector<std::wstring> routed;
  // What the edit request is answered with: 0 stands for a confirmed edit, after which the page
  // refreshes its line and saves, and 1 for a cancelled one. The request is recorded in both
  // cases.
  LRESULT editAnswer = 1;
  BookWindow() {
    OnMessageMap(ZEP_DO_BRIOWRAPPER_EDITBOOKMARK, [this](WPARAM, LPARAM) -> LRESULT {
      routed.push_back(L"edit");
      return editAnswer;
    });
  }
  // Must run before the object is added to the router: the edit request is delivered by
  // DELIVERY_SEND to m_hTargetWnd, and that handle exists only once CreateEx has made the window.
  void Make() {
    CreateEx(0, L"TgFakeBookWindow", L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0);
    m_hTargetWnd = m_hWnd;
  }
  // The messages delivered directly arrive in OnRoutedMessage, the edit request in the handler set
  // by the constructor. To record a further message, add it here and give it a branch in
  // OnRoutedMessage; one without the other records nothing.
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions s;
    for (unsigned m : {ZEP_BRIOWND_GETWRAPPER, ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP,
                       ZEP_MATERIALVIEW_NAVIGATIONCMD, ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED, ZEP_GUI_REMOVEBOOKMARK,
                       ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS, ZEP_ON_BRIOWRAPPER_TTSVOLUME})
      s.emplace_back(m, DELIVERY_DIRECT);
    s.emplace_back(ZEP_DO_BRIOWRAPPER_EDITBOOKMARK, DELIVERY_SEND);
    return s;
  }
  // The parameters carry pointers owned by the sender, so their texts are copied into routed
  // before the call returns. Each entry is a word followed by the values, such as "nav
  // headings/h3", which lets a test check the message and its parameters in one comparison.
  int OnRoutedMessage(unsigned m, WPARAM w, LPARAM l) override {
    auto text = [](std::uintptr_t p) { return std::wstring(reinterpret_cast<const wchar_t*>(p)); };
    if (m == ZEP_BRIOWND_GETWRAPPER) {
      // The routed message brings the asking window's handle in l. SendMessageW delivers the
      // answer before it returns, so the asker holds the wrapper as soon as its own request comes
      // back.
      win::SendMessageW(reinterpret_cast<HWND>(l), ZEP_BRIOWND_SENDWRAPPER, 0, kWrapper);
    } else if (m == ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST) {
      routed.push_back(L"nav " + text(w) + L"/" + text(static_cast<std::uintptr_t>(l)));
    } else if (m == ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP) {
      routed.push_back(L"top");
    } else if (m == ZEP_MATERIALVIEW_NAVIGATIONCMD) {
      auto* item = reinterpret_cast<CZEPNavigationItemInfo*>(w);
      routed.push_back(L"goto " + std::to_wstring(item->m_nKind) + L" " + item->GetFirstText());
    } else if (m == ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED) {
      routed.push_back(L"bookmark " + std::to_wstring(l));
    } else if (m == ZEP_GUI_REMOVEBOOKMARK) {
      routed.push_back(L"remove " + std::to_wstring(l));
    } else if (m == ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS) {
      routed.push_back(L"save");
    } else if (m == ZEP_ON_BRIOWRAPPER_TTSVOLUME) {
      routed.push_back(L"ttsvolume " + std::to_wstring(w));
    }
    return 0;
  }
};

class SidePanel : public testing::Test {
 protected:
  // The static initialiser runs once in the process, even if the suite is set up again, so the
  // palette is not subscribed twice. It runs before the first panel is created.
  static void SetUpTestSuite() {
    static bool once = [] {
      win::qt::InstallGuiLoop();
      GetGraphicalPaintPalette().AddSystemColors();
      GetGraphicalPaintPalette().Subscribe();
      return true;
    }();
    (void)once;
  }

  // The order matters: speech, resolver, synthesiser and book window are in place before the panel
  // is created and subscribed, so whatever it asks for on the way finds an answer. The former
  // hooks are kept for TearDown, since they belong to the whole process and not to one test.
  void SetUp() override {
    previousSpeech = SetSelfVoiceBackend(
        {[this](const std::wstring& text, int priority) { spoken.push_back(text + L"|" + std::to_wstring(priority)); },
         [] {}});
    previousResolver =
        SetSidePanelBookResolver([this](LPARAM l) -> ISidePanelBook* { return l == kWrapper ? &book : nullptr; });
    previousLookup = SetSelfVoiceSynthLookup([this] { return &synth; });
    bookWindow.Make();
    CMessageRouter::GetRouter().AddTarget(&bookWindow);
    frame = new CTabFrm();
    ASSERT_TRUE(frame->Create(nullptr, L"Seitenleiste", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 520, 640}));
    frame->Subscribe();
    ASSERT_TRUE(SpinUntil([&] { return frame->GetWidget()->isVisible(); }));
    frame->GetWidget()->activateWindow();
    // The result is left unchecked on purpose of this helper wait: on a display that never makes
    // the window active, the test goes on after one second.
    SpinUntil([&] { return frame->GetWidget()->isActiveWindow(); }, 1000);
  }

  // The panel goes first, while the hooks it may still call are in place. The book window leaves
  // the router before it is destroyed, so no message is routed to a dead window. The hooks come
  // last; they capture this and would otherwise outlive the fixture.
  void TearDown() override {
    frame->DestroyWindow();
    delete frame;
    CMessageRouter::GetRouter().RemoveTarget(&bookWindow);
    bookWindow.DestroyWindow();
    SetSelfVoiceSynthLookup(previousLookup);
    SetSidePanelBookResolver(previousResolver);
    SetSelfVoiceBackend(previousSpeech);
  }

  // As the first test's table shows, how 0 opens the page or closes the panel if that page is
  // already shown, 2 shows the page, and -1 and 1 step to the previous and the next page, for
  // which the index is not used.
  LRESULT OpenPage(int how, int index) {
    return CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, static_cast<WPARAM>(how), index);
  }
  // Uses how 2 because the loops below ask for the same page several times running, and how 0
  // would then close the panel. The result is null if there is no such page or if it is of another
  // type, so Page must fit the index.
  template <class Page>
  Page* ShowPage(int index) {
    OpenPage(2, index);
    return dynamic_cast<Page*>(frame->GetPage(index));
  }
  // Gives the control the keyboard focus, as Tab would.
  QWidget* Focus(CWnd* control) {
    control->SetFocus();
    QWidget* widget = control->GetWidget();
    // Waits at most a second and does not fail if the focus stays away. QTest::keyClick is given
    // the widget itself, so the key still goes there and not to whatever holds the focus.
    SpinUntil([&] { return QApplication::focusWidget() == widget; }, 1000);
    return widget;
  }
  // The short spin after the key lets work that the key handler posted run before the test looks
  // at the outcome.
  void Key(CWnd* control, int key) {
    QTest::keyClick(Focus(control), static_cast<Qt::Key>(key));
    Spin(30);
  }
  bool PanelOpen() { return frame->GetTabWnd()->GetTabCtrl().GetPanelState() == CGraphicalTabCtrl::kPanelOpen; }
  int CurrentPage() { return frame->GetTabWnd()->GetTabCtrl().GetCurSel(); }
  // A book opens, and its lists become due once its reading has started.
  void BookOpened() { CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_BOOKLOADED, 0, 0); }
  void ListsDue() { CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, 0, 0); }
  // The two steps are separate because the trees fill on the second one. Tests of what happens
  // between them call BookOpened and ListsDue themselves.
  void BookLoaded() {
    BookOpened();
    ListsDue();
  }

  CTabFrm* frame = nullptr;
  FakeBook book;
  FakeSynth synth;
  BookWindow bookWindow;
  std::vector<std::wstring> spoken;
  SelfVoiceBackend previousSpeech;
  SidePanelBookResolver previousResolver;
  SelfVoiceSynthLookup previousLookup;
};

TEST_F(SidePanel, OpenPropPageSelectsCyclesClosesAndAnnounces) {
  struct Step {
    int how, index;
    int page;           // selected afterwards
    bool open;          // panel state afterwards
    std::wstring said;  // empty: nothing announced
  };
  // The rows build on each other: each starts from the page and panel state the one before has
  // left. Thus -1 after page 6 gives 5, and 1 after page 8 gives 0. Inserting or moving a row
  // changes what the later ones must expect.
  const Step steps[] = {
      {0, 4, 4, true, L"Highlight Tab|2"},
      {0, 4, 4, false, L""},  // the page already shown closes the panel
      {2, 6, 6, true, L"Voice Tab|2"},
      {-1, 0, 5, true, L"Style Tab|2"},
      {0, 0, 0, true, L"Headings Tab|2"},
      {-1, 0, 8, true, L"Settings Tab|2"},  // from the first to the last
      {1, 0, 0, true, L"Headings Tab|2"},   // from the last to the first
      {0, 12, 0, true, L""},                // no such page
  };
  for (const Step& step : steps) {
    // Cleared for each row, so that a row expecting silence is not met by the announcement of an
    // earlier one.
    spoken.clear();
    EXPECT_EQ(OpenPage(step.how, step.index), 0);
    Spin(20);
    EXPECT_EQ(CurrentPage(), step.page) << step.how << "," << step.index;
    EXPECT_EQ(PanelOpen(), step.open) << step.how << "," << step.index;
    EXPECT_EQ(spoken.empty() ? L"" : spoken.back(), step.said) << step.how << "," << step.index;
  }
}

TEST_F(SidePanel, OpeningTheSearchPageProposesTheBooksTextSelected) {
  // Asking with how 0 for the page already shown closes the panel, so the opening below starts
  // from a closed one. The assertion after it keeps the test from passing on a panel that was open
  // all along.
  OpenPage(0, CurrentPage());
  ASSERT_FALSE(PanelOpen());
  OpenPage(2, CTabFrm::kSearchPage);
  EXPECT_TRUE(PanelOpen());
  EXPECT_EQ(CurrentPage(), CTabFrm::kSearchPage);
  CWnd* box = frame->GetPage(CTabFrm::kSearchPage)->GetDlgItem(CPropPage_Search::kSearchBox);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetWindowText(), L"Walfisch");
  LRESULT selection = box->SendMessage(EM_GETSEL);
  // EM_GETSEL packs the start of the selection into the low word and its end into the high word.
  // From 0 to 8 is the whole of "Walfisch", so typing replaces the proposal.
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(selection)), 0);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(selection)), 8);
}

TEST_F(SidePanel, TitleWideningFollowsTheWidestTitle) {
  // Up to 75 nothing is added. From 76 on the widening is the title's width less 60, at most 50:
  // 76 gives 16, 100 gives 40, and both 110 and 200 give 50. The cases sit on both sides of each
  // bend.
  const std::pair<int, int> cases[] = {{0, 0}, {75, 0}, {76, 16}, {100, 40}, {110, 50}, {200, 50}};
  for (auto [widest, widening] : cases) EXPECT_EQ(CTabFrm::TitleWidening(widest), widening) << widest;
  // The smallest size is 280 plus whatever the tab strip has beyond 76. With a strip of 90, for
  // example, it would be 294; the widening for a title of width 0 adds nothing.
  EXPECT_EQ(Stored(L"TabCtrl", L"minSize").GetInt(),
            280 + CTabFrm::TitleWidening(0) + (Stored(L"TabCtrl", L"tabs_Size").GetSize().cy - 76));
}

TEST_F(SidePanel, EnterClicksPushButtonsOnlyAndTogglesThePanelOnTheTabStrip) {
  auto* bookmarks = ShowPage<CPropPage_Bookmarks>(2);
  // The message is made by hand and handed straight to PreTranslateMessage, whose result tells
  // whether the panel consumed the key. A push button consumes it; for the check box it is passed
  // on and the box keeps its state.
  win::MSG enter{};
  enter.message = win::WM_KEYDOWN;
  enter.wParam = win::VK_RETURN;
  enter.hwnd = bookmarks->Control(CPropPage_Bookmarks::kAdd)->GetSafeHwnd();
  EXPECT_TRUE(frame->PreTranslateMessage(&enter));
  auto* highlight = ShowPage<CSidePanelPage>(4);
  enter.hwnd = highlight->Control(1024)->GetSafeHwnd();  // a check box
  EXPECT_FALSE(frame->PreTranslateMessage(&enter));
  EXPECT_FALSE(highlight->IsChecked(1024));
  // On this window Return toggles the panel although the call answers false, so the result alone
  // does not show that something happened. The first call closes the open panel and the second
  // opens it again.
  enter.hwnd = frame->GetLastControl();
  EXPECT_FALSE(frame->PreTranslateMessage(&enter));
  EXPECT_FALSE(PanelOpen());
  frame->PreTranslateMessage(&enter);
  EXPECT_TRUE(PanelOpen());
}

// Each check box of the settings pages, toggled with the space bar, writes its setting.
TEST_F(SidePanel, CheckBoxesWriteTheirSettingsFromTheKeyboard) {
  struct Box {
    int page, id;
    const wchar_t* group;
    const wchar_t* key;
  };
  const Box boxes[] = {
      {1, 1112, L"Settings", L"navigateSkippableNote"},
      {1, 1115, L"Settings", L"navigateSkippableLinenum"},
      {4, 1020, L"Highlight", L"highlightOn"},
      {4, 1019, L"Highlight", L"upperCase"},
      {4, 1013, L"Highlight", L"ttsOnlyTextOn"},
      {5, 1025, L"Style", L"docBgColorOn"},
      {5, 1009, L"Style", L"docFgColorOn"},
      {8, 1040, L"Settings", L"loadLastBook"},
      {8, 1056, L"PaintPalette", L"useSystemColors"},
      {8, 1043, L"Settings", L"hyperlinkAudio"},
  };
  for (const Box& box : boxes) {
    auto* page = ShowPage<CSidePanelPage>(box.page);
    CWnd* control = page->Control(box.id);
    ASSERT_NE(control, nullptr) << box.id;
    // The starting value is whatever the store holds, so the checks are on the change and not on a
    // fixed state. Setting it back at the end of the loop also leaves the store as it was for
    // later tests.
    bool was = page->IsChecked(box.id);
    Key(control, Qt::Key_Space);
    EXPECT_EQ(page->IsChecked(box.id), !was) << box.id;
    EXPECT_EQ(Stored(box.group, box.key).GetBool(), !was) << box.key;
    // A change made elsewhere moves the box back.
    CGlobalSettings::Instance().SetSetting(nullptr, box.group, CSetting(box.key, was), kChangeBySetting);
    EXPECT_EQ(page->IsChecked(box.id), was) << box.id;
  }
}

TEST_F(SidePanel, ListsAndSlidersWriteTheirSettingsFromTheKeyboard) {
  // Values away from the end of the range, so that a single key press has room to move: scroll
  // goes from 3 to 2 and volume from 50 to 49. At the lower end the key would change nothing and
  // the expected value would be wrong.
  CGlobalSettings::Instance().SetSetting(nullptr, L"Highlight", CSetting(L"scroll", 3), kChangeBySetting);
  CGlobalSettings::Instance().SetSetting(nullptr, L"Voice", CSetting(L"volume", 50), kChangeBySetting);
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, 0, 0);
  struct Move {
    int page, id;
    int key;
    const wchar_t* group;
    const wchar_t* setting;
    std::function<int(int)> expected;  // from the value before
  };
  // A row without a function, such as the heading level, asks only that some value has been
  // stored; the others give the exact value one key press must lead to.
  const Move moves[] = {
      {0, CPropPage_Headings::kLevelList, Qt::Key_Down, L"Headings", L"level", nullptr},
      {4, 1110, Qt::Key_Up, L"Highlight", L"scroll", [](int before) { return before - 1; }},
      {6, CPropPage_Voice::kVoiceList, Qt::Key_Down, L"Voice", L"voice", [](int before) { return before + 1; }},
      {6, CPropPage_Voice::kSpeed, Qt::Key_Right, L"Voice", L"speed", [](int before) { return before + 1; }},
      {6, CPropPage_Voice::kVolume, Qt::Key_Left, L"Voice", L"volume", [](int before) { return before - 1; }},
      {7, CPropPage_Voice::kPitch, Qt::Key_Right, L"SelfVoice", L"pitch", [](int before) { return before + 1; }},
      {8, CPropPage_Pref::kPauseSlider, Qt::Key_Right, L"Settings", L"delay", [](int before) { return before + 1; }},
  };
  for (const Move& move : moves) {
    auto* page = ShowPage<CSidePanelPage>(move.page);
    CWnd* control = page->Control(move.id);
    ASSERT_NE(control, nullptr) << move.id;
    // Read after the page is shown and just before the key, so that the expected value includes
    // anything stored on the way there.
    int before = Stored(move.group, move.setting).GetInt();
    Key(control, move.key);
    CSetting after = Stored(move.group, move.setting);
    EXPECT_FALSE(after.GetValue().empty()) << move.setting;
    if (move.expected) {
      EXPECT_EQ(after.GetInt(), move.expected(before)) << move.setting;
    }
  }
  // One step of the pause slider must not switch on the automatic stop, which belongs to position
  // 11 and is the one that sets this flag.
  EXPECT_EQ(Stored(L"Settings", L"pauseAfterSentence").GetBool(), false);
  // The volume slider also tells the wrapper the reading voice's new volume.
  EXPECT_NE(std::find(bookWindow.routed.begin(), bookWindow.routed.end(),
                      L"ttsvolume " + std::to_wstring(Stored(L"Voice", L"volume").GetInt())),
            bookWindow.routed.end());
}

TEST_F(SidePanel, PauseCommandsMoveTheSliderWithinItsRange) {
  // The page is fetched without being shown, since the pause commands have to work while another
  // page is in front.
  auto* pref = dynamic_cast<CPropPage_Pref*>(frame->GetPage(8));
  auto route = [](unsigned m) { CMessageRouter::GetRouter().RouteMessage(m, 0, 0); };
  // The slider runs from 0 to 11, and 11 is the automatic stop, not a pause of 11 seconds. A step
  // up from there stays at 11; a step down gives 10, clears pauseAfterSentence and shows "10 sec".
  // After disabling, a step down stays at 0.
  route(ZEP_DO_GUI_AUTOMATICSTOP);
  EXPECT_EQ(Stored(L"Settings", L"delay").GetInt(), 11);
  EXPECT_TRUE(Stored(L"Settings", L"pauseAfterSentence").GetBool());
  EXPECT_EQ(pref->Control(CPropPage_Pref::kPauseLabel)->GetWindowText(), L"Auto Stop");
  route(ZEP_DO_GUI_INCREASE1SECOND);
  EXPECT_EQ(Stored(L"Settings", L"delay").GetInt(), 11);
  route(ZEP_DO_GUI_DECREASE1SECOND);
  EXPECT_EQ(Stored(L"Settings", L"delay").GetInt(), 10);
  EXPECT_FALSE(Stored(L"Settings", L"pauseAfterSentence").GetBool());
  EXPECT_EQ(pref->Control(CPropPage_Pref::kPauseLabel)->GetWindowText(), L"10 sec");
  route(ZEP_DO_GUI_DISABLEPAUSE);
  route(ZEP_DO_GUI_DECREASE1SECOND);
  EXPECT_EQ(Stored(L"Settings", L"delay").GetInt(), 0);
  EXPECT_EQ(pref->Control(CPropPage_Pref::kPauseLabel)->GetWindowText(), L"Disabled");
}

TEST_F(SidePanel, ChoosingAColourWritesItAndSwitchesItsBoxOn) {
  win::COLORREF offered = gdi::RGB(12, 34, 56);
  bool accept = true;
  // Takes the place of the colour dialog, which would otherwise wait for a person. It refers to
  // offered and accept, so changing these two later changes the next answer without setting a new
  // chooser.
  ColorChooser previous = SetColorChooser([&](HWND, win::COLORREF* color) {
    if (accept) *color = offered;
    return accept;
  });
  auto* highlight = ShowPage<CColorSettingPage>(4);
  // Switched off first; if the box were on already, the check that choosing a colour switches it
  // on would prove nothing.
  CGlobalSettings::Instance().SetSetting(nullptr, L"Highlight", CSetting(L"highlightTextOn", false), kChangeBySetting);
  Key(highlight->Control(1004), Qt::Key_Space);
  EXPECT_EQ(Stored(L"Highlight", L"highlightText").GetColor(), offered);
  EXPECT_TRUE(Stored(L"Highlight", L"highlightTextOn").GetBool());
  EXPECT_TRUE(highlight->IsChecked(1021));
  EXPECT_EQ(highlight->GetSwatchColor(1023), offered);
  accept = false;
  // A colour unlike the stored one: should the page write it although the chooser answered false,
  // the next check would find 1, 2, 3 in place of 12, 34, 56.
  offered = gdi::RGB(1, 2, 3);
  Key(highlight->Control(1004), Qt::Key_Space);
  EXPECT_EQ(Stored(L"Highlight", L"highlightText").GetColor(), gdi::RGB(12, 34, 56));
  // The chooser holds references to this test's local variables, so it must be replaced before
  // they go out of scope.
  SetColorChooser(previous);
}

TEST_F(SidePanel, HeadingsTreeNestsFollowsAndNavigates) {
  // The third value is the level, here 0, 2, 3, 1. A skipped level makes no empty node: Zwei, at
  // 2, hangs directly under Eins. Vier, at 1, is above Zwei but below Eins, so it becomes the next
  // sibling of Zwei.
  book.lists = {
      {L"headings",
       {{L"Eins", L"h1", 0, L""}, {L"Zwei", L"h2", 2, L""}, {L"Drei", L"h3", 3, L"x"}, {L"Vier", L"h4", 1, L""}}},
      {L"pagenum", {{L"1", L"p1", 0, L""}}}};
  auto* headings = ShowPage<CPropPage_Headings>(0);
  BookLoaded();
  CTreeCtrl* tree = headings->Tree();
  HTREEITEM first = tree->GetNextItem(nullptr, TVGN_ROOT);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tree->GetItemText(first), L"Eins");
  HTREEITEM second = tree->GetNextItem(first, TVGN_CHILD);
  HTREEITEM third = tree->GetNextItem(second, TVGN_CHILD);
  HTREEITEM fourth = tree->GetNextItem(second, TVGN_NEXT);
  EXPECT_EQ(tree->GetItemText(second), L"Zwei");
  EXPECT_EQ(tree->GetItemText(third), L"Drei");
  EXPECT_EQ(tree->GetItemText(fourth), L"Vier");
  EXPECT_EQ(headings->GetItemImage(third), 9);

  // Plays the reading position reaching an entry. The texts travel as bare pointers in the
  // parameters, so they must stay valid for the length of the call, as literals do.
  auto follow = [](const wchar_t* list, const wchar_t* id) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(list),
                                             reinterpret_cast<LPARAM>(id));
  };
  follow(L"headings", L"h3");
  EXPECT_EQ(tree->GetSelectedItem(), third);
  // List names are compared with their case: "Headings" is not this page's list, so the selection
  // stays on the third entry instead of moving to h1.
  follow(L"Headings", L"h1");
  EXPECT_EQ(tree->GetSelectedItem(), third);
  Key(tree, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"nav headings/h3");
  // An id the tree does not have clears the selection rather than leaving the last entry marked,
  // since that entry no longer tells where the reading is.
  follow(L"headings", L"unbekannt");
  EXPECT_EQ(tree->GetSelectedItem(), nullptr);
  Key(tree, Qt::Key_Return);
  // Qt's tree takes the first item as current once it has the focus.
  EXPECT_TRUE(bookWindow.routed.back() == L"top" || bookWindow.routed.back() == L"nav headings/h1");
}

TEST_F(SidePanel, NavPointsBranchPerListAndNavigate) {
  // The headings list gets no branch here, because it has a page of its own. A list without
  // entries does: sidebar shows as a branch with no children.
  book.lists = {{L"headings", {{L"Eins", L"h1", 0, L""}}},
                {L"pagenum", {{L"Seite 1", L"p1", 0, L""}, {L"Seite 2", L"p2", 0, L""}}},
                {L"sidebar", {}},
                {L"Groups", {{L"G", L"g1", 0, L""}}}};
  auto* navpoints = ShowPage<CPropPage_NavPoints>(1);
  BookLoaded();
  CTreeCtrl* tree = navpoints->Tree();
  HTREEITEM pages = tree->GetNextItem(nullptr, TVGN_ROOT);
  HTREEITEM sidebar = tree->GetNextItem(pages, TVGN_NEXT);
  HTREEITEM groups = tree->GetNextItem(sidebar, TVGN_NEXT);
  EXPECT_EQ(tree->GetItemText(pages), L"pagenum");
  EXPECT_EQ(navpoints->GetItemImage(pages), 7);
  EXPECT_EQ(navpoints->GetItemImage(sidebar), 1);
  EXPECT_EQ(navpoints->GetItemImage(groups), 0);
  EXPECT_EQ(tree->GetNextItem(sidebar, TVGN_CHILD), nullptr);

  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(L"pagenum"),
                                           reinterpret_cast<LPARAM>(L"p2"));
  Key(tree, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"nav pagenum/p2");
  // With a branch itself selected there is no entry id to send, so Return routes the list's name
  // with "_navPTList_" in the id's place.
  tree->SelectItem(sidebar);
  Key(tree, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"nav sidebar/_navPTList_");

  // With nothing but headings the page has no branch to show and puts one line of text in the
  // tree. That this line is the first root also shows that the earlier book's branches are gone.
  book.lists = {{L"headings", {{L"Eins", L"h1", 0, L""}}}};
  BookLoaded();
  EXPECT_EQ(tree->GetItemText(tree->GetNextItem(nullptr, TVGN_ROOT)),
            L"This book does not contain any extra nav. items.");
}

// A shown tree is filled only when the book's lists are due, not while the reading
// starts, and then selects the heading the reading reached meanwhile.
TEST_F(SidePanel, ShownTreeFillsWhenTheListsAreDueWithTheEntryFollowedMeanwhile) {
  book.lists = {{L"headings", {{L"Eins", L"h1", 0, L""}, {L"Zwei", L"h2", 1, L""}}}};
  auto* headings = ShowPage<CPropPage_Headings>(0);
  CTreeCtrl* tree = headings->Tree();
  BookOpened();
  // The page is in front and the book already has its lists, yet the tree stays empty: opening the
  // book alone must not fill it.
  EXPECT_EQ(tree->GetNextItem(nullptr, TVGN_ROOT), nullptr);
  // The entry is reached while the tree has no items. The page has to remember h2 and select it
  // once the items exist.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(L"headings"),
                                           reinterpret_cast<LPARAM>(L"h2"));
  ListsDue();
  HTREEITEM first = tree->GetNextItem(nullptr, TVGN_ROOT);
  ASSERT_NE(first, nullptr);
  HTREEITEM second = tree->GetNextItem(first, TVGN_CHILD);
  EXPECT_EQ(tree->GetItemText(second), L"Zwei");
  EXPECT_EQ(tree->GetSelectedItem(), second);
  // A repeated message must not disturb the tree. The handle taken before is compared again, so
  // the selection has to be on the same item.
  ListsDue();
  EXPECT_EQ(tree->GetSelectedItem(), second) << "filled once";
}

// A tree page hidden when the book loads is filled when it is shown: with the book
// loaded last, and with the entry the reading position reached meanwhile selected.
TEST_F(SidePanel, HiddenTreePageFillsWhenShownWithTheEntryFollowedMeanwhile) {
  auto follow = [](const wchar_t* list, const wchar_t* id) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(list),
                                             reinterpret_cast<LPARAM>(id));
  };
  // Keeps the headings in front, so that the page under test is hidden while both books load and
  // the entries are followed.
  ShowPage<CPropPage_Headings>(0);
  book.lists = {{L"headings", {{L"Eins", L"h1", 0, L""}}}, {L"pagenum", {{L"Alt", L"a1", 0, L""}}}};
  BookLoaded();
  // Remembered for the first book, this entry must be forgotten when the second one loads; the
  // page later shows p2 and no trace of a1.
  follow(L"pagenum", L"a1");
  book.lists = {{L"headings", {{L"Eins", L"h1", 0, L""}}},
                {L"pagenum", {{L"Seite 1", L"p1", 0, L""}, {L"Seite 2", L"p2", 0, L""}}}};
  BookLoaded();
  follow(L"pagenum", L"p2");
  follow(L"headings", L"h1");  // the other page's list

  auto* navpoints = ShowPage<CPropPage_NavPoints>(1);
  CTreeCtrl* tree = navpoints->Tree();
  HTREEITEM pages = tree->GetNextItem(nullptr, TVGN_ROOT);
  ASSERT_NE(pages, nullptr);
  // A single root: the branch of the first book's list was replaced by the second's and not added
  // beside it.
  EXPECT_EQ(tree->GetNextItem(pages, TVGN_NEXT), nullptr);
  HTREEITEM second = tree->GetNextItem(tree->GetNextItem(pages, TVGN_CHILD), TVGN_NEXT);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(tree->GetItemText(second), L"Seite 2");
  EXPECT_EQ(tree->GetSelectedItem(), second);
  Key(tree, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"nav pagenum/p2");

  // Shown, it follows at once. Hidden again, an entry followed in a book that was then
  // replaced is not selected in the next one.
  follow(L"pagenum", L"p1");
  EXPECT_EQ(tree->GetSelectedItem(), tree->GetNextItem(pages, TVGN_CHILD));
  ShowPage<CPropPage_Headings>(0);
  book.lists = {{L"pagenum", {{L"Neu 1", L"n1", 0, L""}, {L"Neu 2", L"n2", 0, L""}}}};
  BookLoaded();
  // The same lists are loaded again after this, so n2 exists in the next book too. Its not being
  // selected at the end therefore shows that the remembered entry was dropped at loading, not that
  // it could not be found.
  follow(L"pagenum", L"n2");
  BookLoaded();
  ShowPage<CPropPage_NavPoints>(1);
  pages = tree->GetNextItem(nullptr, TVGN_ROOT);
  ASSERT_NE(pages, nullptr);
  HTREEITEM n2 = tree->GetNextItem(tree->GetNextItem(pages, TVGN_CHILD), TVGN_NEXT);
  ASSERT_NE(n2, nullptr);
  EXPECT_EQ(tree->GetItemText(n2), L"Neu 2");
  EXPECT_NE(tree->GetSelectedItem(), n2);
}

TEST_F(SidePanel, BookmarksGroupUnderChaptersAndRemoveKeepsGroupsWhole) {
  // A group is a run of neighbours with the same chapter, not everything of one name: a3 follows
  // b1, so A gets a second header. The lines are 0 #A, 1 a1, 2 a2, 3 #B, 4 b1, 5 #A and 6 a3.
  book.bookmarks = {
      {1, L"a1", L"", L"A", 0}, {2, L"a2", L"Notiz", L"A", 0}, {3, L"b1", L"", L"B", 2.5}, {4, L"a3", L"", L"A", 0}};
  auto* page = ShowPage<CPropPage_Bookmarks>(2);
  BookLoaded();
  CGroupListBox* list = page->List();
  // Flattens the list into one text with "#" before each header, so that a comparison covers the
  // order, the grouping and the titles together.
  auto lines = [&] {
    std::wstring all;
    for (int i = 0; i < list->GetCount(); ++i) all += (list->IsGroupHeader(i) ? L"#" : L"") + list->GetText(i) + L" ";
    return all;
  };
  EXPECT_EQ(lines(), L"#A a1 a2 #B b1 #A a3 ");
  // The numbers match the bookmarks' ids and not their lines. Bookmark 3 has the value 2.5 and no
  // text, which gives the first mark; bookmark 2 has a text and the value 0, which gives the
  // second.
  EXPECT_EQ(list->GetIcons(3), std::make_pair(true, false));
  EXPECT_EQ(list->GetIcons(2), std::make_pair(false, true));

  list->SetCurSel(4);
  Key(list, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"bookmark 3");
  Key(list, Qt::Key_Delete);
  EXPECT_EQ(bookWindow.routed.back(), L"remove 3");
  EXPECT_EQ(lines(), L"#A a1 a2 #A a3 ");
  EXPECT_EQ(list->GetCurSel(), 4);
  list->SetCurSel(3);
  Key(list, Qt::Key_Delete);  // a header: nothing but the count
  EXPECT_EQ(lines(), L"#A a1 a2 #A a3 ");

  SidePanelBookmark added{5, L"b9", L"", L"B", 0};
  // The position 2 counts bookmarks without their headers: the new one comes after a1 and a2. Its
  // chapter differs from both neighbours, so it gets a header of its own between the two A groups.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, static_cast<WPARAM>(2),
                                           reinterpret_cast<LPARAM>(&added));
  EXPECT_EQ(lines(), L"#A a1 a2 #B b9 #A a3 ");
  EXPECT_FALSE(page->Control(CPropPage_Bookmarks::kAdd)->IsWindowEnabled());

  // A confirmed edit refreshes the line and saves; a cancelled one does neither.
  book.bookmarks[0].title = L"neu";
  // The fake edit changes no data, so the title was altered beforehand in the book's own record.
  // The line can show "neu" only if the page reads the record again after the confirmed edit.
  list->SetCurSel(1);
  bookWindow.editAnswer = 0;
  page->Edit();
  EXPECT_EQ(list->GetText(1), L"neu");
  EXPECT_EQ(bookWindow.routed.back(), L"save");
  bookWindow.editAnswer = 1;
  bookWindow.routed.clear();
  page->Edit();
  // The whole list is compared, which rules out a "save" after the cancelled edit.
  EXPECT_EQ(bookWindow.routed, std::vector<std::wstring>{L"edit"});
}

TEST_F(SidePanel, SearchShowsProgressListsHitsFollowsOneAndCanBeCancelled) {
  auto* search = ShowPage<CPropPage_Search>(CTabFrm::kSearchPage);
  BookLoaded();
  CWnd* box = search->Control(CPropPage_Search::kSearchBox);
  box->SetWindowText(L"Wal");
  Key(box, Qt::Key_Return);
  ASSERT_EQ(book.searches, std::vector<std::wstring>{L"Wal"});
  CSearchProgressWnd* progress = search->GetProgressWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->GetMessageText(), L"Please wait...");
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Please wait...|2"), spoken.end());
  EXPECT_EQ(progress->GetButtonText(), L"Abort");
  Key(box, Qt::Key_Return);  // a search runs: nothing
  EXPECT_EQ(book.searches.size(), 1u);

  CZEPSearchItemInfo result;
  // The first text has blanks in front and a line break with a tab inside. In the list the leading
  // blanks are gone, the run in the middle has become one space and the blank at the end is kept:
  // "der Wal ".
  result.AssignHits({MakeSearchHitTexts(L"  der\r\n\tWal ", L"#1", L"Kapitel 1", L"t"),
                     MakeSearchHitTexts(L"ein Wal", L"#2", L"Kapitel 1", L"t"),
                     MakeSearchHitTexts(L"Walross", L"#3", L"Kapitel 2", L"t")});
  spoken.clear();
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<WPARAM>(&result), 0);
  CGroupListBox* list = search->Results();
  // Three hits in two chapters make five lines: 0 is the header of Kapitel 1, 1 and 2 its hits, 3
  // the header of Kapitel 2 and 4 its hit. The first hit is selected, not the header above it.
  ASSERT_EQ(list->GetCount(), 5);
  EXPECT_TRUE(list->IsGroupHeader(0));
  EXPECT_EQ(list->GetText(1), L"der Wal ");
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Found 3 hits|3"), spoken.end());
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }));
  // The progress window closes by itself when the results arrive, and this must not reach the book
  // as an abort.
  EXPECT_EQ(book.aborts, 0);
  // The search's modal bracket is closed again: the hotkeys and the voicing of keys are back.
  EXPECT_TRUE(SpinUntil([] { return !IsKeyboardHookModal(); }));
  list->SetCurSel(4);
  Key(list, Qt::Key_Return);
  EXPECT_EQ(bookWindow.routed.back(), L"goto 2 #3");
  list->SetCurSel(3);  // a header
  bookWindow.routed.clear();
  Key(list, Qt::Key_Return);
  EXPECT_TRUE(bookWindow.routed.empty());

  // Escape in the progress window aborts the search; a new one may start afterwards.
  Spin(520);
  search->StartSearch();
  progress = search->GetProgressWindow();
  ASSERT_TRUE(search->IsSearching());
  // The button is not usable at once after the window opens, so Escape waits until it is.
  ASSERT_TRUE(SpinUntil([&] { return progress->IsButtonEnabled(); }));
  QTest::keyClick(progress->GetWidget(), Qt::Key_Escape);
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }));
  EXPECT_EQ(book.aborts, 1);
  EXPECT_TRUE(SpinUntil([] { return !IsKeyboardHookModal(); }));
  // A result arriving after the abort finds no relay and the window gone.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<WPARAM>(&result), 0);
  Spin(520);
  search->StartSearch();
  // The three are the search from the keyboard, the aborted one and this one. The Return pressed
  // while the first was running adds none.
  EXPECT_EQ(book.searches.size(), 3u);
}

// A long hit is shown around the searched word, with "..." only where words are left out;
// each occurrence that fits gets its box.
TEST(GraphicalListBox, HitsAreCutAroundTheWordAndItsOccurrencesMarked) {
  // Ten units for each character in place of a real font, so the cuts come out the same on any
  // machine: 200 units hold 20 characters.
  const auto width = [](const std::wstring& text) { return static_cast<int>(text.size()) * 10; };
  struct Cut {
    const wchar_t* text;
    const wchar_t* word;
    int available;
    const wchar_t* shown;
  };
  // An empty word leaves the text whole, even where it is wider than the space. "...six seven
  // whale" is 18 characters or 180 units; "five " before it would make 230, over the 200
  // available. The word is found whatever its case, and when it does not occur the end of the text
  // is shown.
  const Cut cuts[] = {
      {L"one two three four five six", L"", 100, L"one two three four five six"},
      {L"one two", L"two", 100, L"one two"},
      {L"one two three four five six seven whale", L"whale", 200, L"...six seven whale"},
      {L"the whale swims far out into the grey sea today", L"WHALE", 200, L"...whale swims ..."},
      {L"alpha beta gamma delta whale epsilon zeta eta theta", L"whale", 250, L"...whale epsilon ..."},
      {L"one two three four five six seven eight", L"none", 200, L"...six seven eight"},
  };
  for (const Cut& c : cuts)
    EXPECT_EQ(CGraphicalListBox::MakeContextEllipsis(c.text, c.word, width, c.available), c.shown)
        << std::string(c.text, c.text + std::wcslen(c.text));
  using Spans = std::vector<std::pair<int, int>>;
  // Each box reaches one unit beyond its word on both sides. The first word covers 0 to 30 and
  // gives -1 to 31; the second starts at character 8 and gives 79 to 111. The third would start at
  // 160, past the 150 available, and gets none.
  EXPECT_EQ(CGraphicalListBox::HighlightSpans(L"Wal and wal and wal", L"wal", width, 150),
            (Spans{{-1, 31}, {79, 111}}));
  // An empty word marks nothing, although an empty text could be said to occur at each position.
  EXPECT_EQ(CGraphicalListBox::HighlightSpans(L"Wal and wal", L"", width, 150), Spans{});
}

// Header lines are passed over: moving up past one speaks it, landing on one moves on to
// the hit under it and speaks that.
TEST_F(SidePanel, SearchResultHeadersAreSpokenAndNeverStaySelected) {
  auto* search = ShowPage<CPropPage_Search>(CTabFrm::kSearchPage);
  BookLoaded();
  search->Control(CPropPage_Search::kSearchBox)->SetWindowText(L"Wal");
  search->StartSearch();
  CZEPSearchItemInfo result;
  result.AssignHits({MakeSearchHitTexts(L"der Wal", L"#1", L"Kapitel 1", L"t"),
                     MakeSearchHitTexts(L"ein Wal", L"#2", L"Kapitel 1", L"t"),
                     MakeSearchHitTexts(L"Walross", L"#3", L"Kapitel 2", L"t")});
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<WPARAM>(&result), 0);
  CGroupListBox* list = search->Results();
  ASSERT_EQ(list->GetCount(), 5);
  EXPECT_EQ(list->GetInfoText(), L"Wal");
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }));
  list->SetFocus();
  list->SetCurSel(4);
  spoken.clear();
  Key(list, Qt::Key_Up);
  EXPECT_TRUE(SpinUntil([&] { return list->GetCurSel() == 2; })) << list->GetCurSel();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Kapitel 2|1"), spoken.end());
  spoken.clear();
  Key(list, Qt::Key_Down);
  EXPECT_TRUE(SpinUntil([&] { return list->GetCurSel() == 4; })) << list->GetCurSel();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Walross|1"), spoken.end());
}

// A search the busy engine would not take has searched nothing: the reader hears that it is
// busy, never that the text is not in the book.
TEST_F(SidePanel, RefusedSearchSaysTheReaderIsBusy) {
  book.acceptSearch = false;
  auto* search = ShowPage<CPropPage_Search>(CTabFrm::kSearchPage);
  BookLoaded();
  search->StartSearch();
  const std::wstring busy = L"The reader is busy. Search again in a moment.";
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), busy + L" Close Button|3"), spoken.end());
  // Looks through whatever was spoken, since the wrong message could come before or after the
  // right one.
  for (const std::wstring& said : spoken) EXPECT_EQ(said.find(L"Text not found."), std::wstring::npos) << said;
  CSearchProgressWnd* progress = search->GetProgressWindow();
  // The same button that aborts a running search closes the window here, so its text must have
  // changed by the time it can be pressed.
  ASSERT_TRUE(SpinUntil([&] { return progress->IsButtonEnabled(); }));
  EXPECT_EQ(progress->GetButtonText(), L"Close");
  EXPECT_EQ(progress->GetMessageText(), busy);
  EXPECT_EQ(search->Results()->GetCount(), 0);
}

// The engine's answer can reach the page before the abort the progress window posted: the
// cancelled search shows nothing and says nothing, and the next search's answer is shown.
TEST_F(SidePanel, AnswerOfASearchCancelledJustNowIsNotShown) {
  auto* search = ShowPage<CPropPage_Search>(CTabFrm::kSearchPage);
  BookLoaded();
  search->Control(CPropPage_Search::kSearchBox)->SetWindowText(L"Wal");
  search->StartSearch();
  CSearchProgressWnd* progress = search->GetProgressWindow();
  ASSERT_TRUE(SpinUntil([&] { return progress->IsButtonEnabled(); }));
  CZEPSearchItemInfo result;
  result.AssignHits({MakeSearchHitTexts(L"ein Wal", L"#2", L"Kapitel 1", L"t")});
  // The Abort button, and the engine's answer before anything else is handled.
  progress->SendMessage(win::WM_COMMAND, static_cast<WPARAM>(CSearchProgressWnd::kButton | (mfc::BN_CLICKED << 16)), 0);
  // No events are run between the button's message and the answer below, so the abort that the
  // progress window posted is still waiting. Clearing the spoken texts now leaves just what the
  // answer itself would cause.
  spoken.clear();
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<WPARAM>(&result), 0);
  EXPECT_EQ(search->Results()->GetCount(), 0);
  for (const std::wstring& said : spoken) EXPECT_EQ(said.find(L"Found"), std::wstring::npos) << said;
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }));
  // The answer that came in between must neither swallow the posted abort nor cause a second one.
  EXPECT_EQ(book.aborts, 1);

  Spin(520);
  search->StartSearch();
  ASSERT_TRUE(search->IsSearching());
  // The very result that was ignored before is shown now, as one header and one hit. The mark that
  // a search was cancelled must end with that search, or it would swallow the answer of the next.
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, reinterpret_cast<WPARAM>(&result), 0);
  EXPECT_EQ(search->Results()->GetCount(), 2) << "the answer of the search after it was taken for the cancelled one's";
}

TEST_F(SidePanel, SelfVoicePageListsTheSynthesisersVoicesAndAnnouncesSwitches) {
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, 0, 0);
  auto* page = ShowPage<CPropPage_SelfVoice>(7);
  auto* voices = static_cast<CComboBox*>(page->Control(CPropPage_Voice::kVoiceList));
  // The fake synthesiser has two voices and the fake book three, so the count shows which of them
  // the page has asked.
  ASSERT_EQ(voices->GetCount(), 2);
  EXPECT_EQ(voices->GetLBText(1), L"Zwei");
  EXPECT_EQ(page->Control(CPropPage_Voice::kMixed)->GetWindowText(), L"Yes");
  // Showing the page may already have set voice, rate and the like; without clearing, the exact
  // comparison after the key would include those calls.
  synth.calls.clear();
  Key(page->Control(CPropPage_Voice::kMixed), Qt::Key_Space);
  EXPECT_EQ(Stored(L"SelfVoice", L"mode").GetInt(), 0);
  EXPECT_EQ(synth.calls, std::vector<std::wstring>{L"announce on"});
  Key(page->Control(CPropPage_Voice::kTtsOnly), Qt::Key_Space);
  EXPECT_EQ(Stored(L"SelfVoice", L"mode").GetInt(), 1);
  EXPECT_EQ(synth.calls.back(), L"announce off");

  // The master volume scales the self-voicing volume.
  synth.calls.clear();
  CGlobalSettings::Instance().SetSetting(nullptr, L"SelfVoice", CSetting(L"volume", 50), kChangeBySetting);
  // 50 scaled by 33 percent is 16.5, and the synthesiser is given 16: the fraction is cut off, not
  // rounded up.
  CGlobalSettings::Instance().SetSetting(nullptr, L"MasterVolume", CSetting(L"volume", 33), kChangeBySetting);
  EXPECT_EQ(synth.calls.back(), L"volume 16");
  CGlobalSettings::Instance().SetSetting(nullptr, L"MasterVolume", CSetting(L"speed", 8), kChangeBySetting);
  // The master speed is added to the page's own, not multiplied like the volume: 8 and 5 make 13,
  // which is limited to 10.
  CGlobalSettings::Instance().SetSetting(nullptr, L"SelfVoice", CSetting(L"speed", 5), kChangeBySetting);
  EXPECT_EQ(synth.calls.back(), L"rate 10");
}

// Whether a colour is near the panel pictures' outline navy, their yellow or their green.
bool Near(QColor c, int r, int g, int b) {
  // Each channel may be off by up to 44, so that pixels blended at the edges of thin lines still
  // count.
  return std::abs(c.red() - r) < 45 && std::abs(c.green() - g) < 45 && std::abs(c.blue() - b) < 45;
}
// The area is cut to the picture first, so a rectangle that reaches beyond it counts only its
// visible part. The loops include the last row and column because QRect's bottom and right lie
// inside the rectangle.
int CountColour(const QImage& image, const QRect& area, int r, int g, int b) {
  int count = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
      count += Near(image.pixelColor(x, y), r, g, b) ? 1 : 0;
  return count;
}
// The picture of a widget, kept as a file for a person to look at when TG_SIDEPANEL_SHOTS
// names a folder.
QImage Shot(CWnd* control, const char* name) {
  QWidget* widget = control->GetWidget();
  QImage image = widget->grab().toImage();
  // On a scaled display the grabbed picture has more pixels than the widget has units. Bringing it
  // to the widget's size lets item and tab rectangles be used directly as pixel positions.
  image = image.scaled(widget->size());
  if (const char* folder = std::getenv("TG_SIDEPANEL_SHOTS")) image.save(QString(folder) + "/" + name + ".png");
  return image;
}

TEST_F(SidePanel, TabsTreesAndBookmarkLinesShowTheirPictures) {
  frame->SetWindowPos(nullptr, 0, 0, 520, 900, win::SWP_NOZORDER | win::SWP_NOMOVE);
  Spin(100);
  // Every tab shows its picture (outlined in navy) inside its own rectangle.
  CGraphicalTabCtrl& tabs = frame->GetTabWnd()->GetTabCtrl();
  tabs.Invalidate();
  Spin(50);
  const QImage strip = Shot(&tabs, "tabs");
  for (int i = 0; i < CTabFrm::kPageCount; ++i) {
    RECT r{};
    ASSERT_TRUE(tabs.GetItemRect(i, &r)) << i;
    EXPECT_GT(CountColour(strip, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), 30, 33, 114), 15)
        << "tab " << i;
  }

  // Headings: a numbered badge per level, green for a heading with a relation.
  book.lists = {{L"headings", {{L"Eins", L"h1", 1, L""}, {L"Zwei", L"h2", 2, L""}, {L"Drei", L"h3", 2, L"x"}}}};
  auto* headings = ShowPage<CPropPage_Headings>(0);
  BookLoaded();
  Spin(50);
  QImage tree = Shot(headings->Tree(), "headings");
  EXPECT_GT(CountColour(tree, tree.rect(), 30, 33, 114), 100);
  // Only Drei has a relation, so these green pixels come from a single badge, and the limit is
  // lower than for the navy of all three.
  EXPECT_GT(CountColour(tree, tree.rect(), 46, 125, 50), 40);

  // Navigation lists: the page and sidebar pictures.
  book.lists = {{L"pagenum", {{L"Seite 1", L"p1", 0, L""}}}, {L"sidebar", {{L"Kasten", L"k1", 0, L""}}}};
  auto* navpoints = ShowPage<CPropPage_NavPoints>(1);
  BookLoaded();
  Spin(50);
  tree = Shot(navpoints->Tree(), "navpoints");
  EXPECT_GT(CountColour(tree, tree.rect(), 30, 33, 114), 40);

  // Bookmarks: a line with notes shows their marks at its right end, a line without none.
  book.bookmarks = {{1, L"ohne", L"", L"Kapitel", 0}, {2, L"mit", L"Notiz", L"Kapitel", 1.5}};
  auto* bookmarks = ShowPage<CPropPage_Bookmarks>(2);
  BookLoaded();
  // A selected line would be painted in the selection's colours and spoil the comparisons of
  // colours below.
  bookmarks->List()->SetCurSel(-1);
  Spin(50);
  const QImage lines = Shot(bookmarks->List(), "bookmarks");
  auto* widget = qobject_cast<QListWidget*>(bookmarks->List()->GetWidget());
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget->count(), 3);
  const QRect plain = widget->visualItemRect(widget->item(1));
  const QRect marked = widget->visualItemRect(widget->item(2));
  EXPECT_EQ(CountColour(lines, plain, 255, 212, 0), 0);
  // Just the last 40 pixels of the line are searched, so that marks drawn elsewhere do not pass.
  // The line without notes is searched over its full width and must have none of the yellow.
  EXPECT_GT(CountColour(lines, QRect(marked.right() - 40, marked.top(), 40, marked.height()), 255, 212, 0), 20);
  // The header line is shaded, a hit line is not.
  EXPECT_NE(lines.pixelColor(widget->visualItemRect(widget->item(0)).center() + QPoint(60, 0)),
            lines.pixelColor(plain.center() + QPoint(60, 0)));
}

// Each tab holds its whole title in the panel's first size: the tab is wide enough for the
// title's text, and the title's letters span that width on the screen, not a cut-off part.
TEST_F(SidePanel, EveryTabShowsItsWholeTitle) {
  frame->SetWindowPos(nullptr, 0, 0, 520, 900, win::SWP_NOZORDER | win::SWP_NOMOVE);
  Spin(100);
  CGraphicalTabCtrl& tabs = frame->GetTabWnd()->GetTabCtrl();
  EXPECT_EQ(frame->GetTabWnd()->GetTabStripWidth(), Stored(L"TabCtrl", L"tabs_Size").GetSize().cy);
  tabs.Invalidate();
  Spin(50);
  const QImage strip = Shot(&tabs, "titles");
  gdi::CClientDC dc(&tabs);
  CPaletteSelection selection;
  // The width is measured in the palette's font for tab titles; with the device context's default
  // font it would say nothing about the tabs. The former selection is put back at the end, before
  // the context goes.
  SelectPaletteFont(L"tab_item", selection, &dc);
  const win::COLORREF text = GetPaletteColor(L"TabText", 1);
  for (int i = 0; i < CTabFrm::kPageCount; ++i) {
    const std::wstring title = frame->GetTabWnd()->GetTabItem(i)->GetTitle();
    SCOPED_TRACE(std::string(title.begin(), title.end()));
    RECT r{};
    ASSERT_TRUE(tabs.GetItemRect(i, &r));
    const int width = static_cast<int>(dc.GetTextExtent(title).cx);
    EXPECT_GE(r.right - r.left, width);
    if (i == CurrentPage()) continue;  // the selected tab's title has colours of its own
    // The title's row, under the icon: the leftmost and rightmost columns its colour reaches.
    const CTabColorScheme scheme = tabs.GetTabColorScheme();
    // Start values no pixel can have: if the colour is not found, right stays at -1 and the
    // assertion below reports that, instead of a meaningless width being compared.
    int left = INT_MAX, right = -1;
    for (int y = r.top + scheme.textOffset.y; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Near(strip.pixelColor(x, y), gdi::GetRValue(text), gdi::GetGValue(text), gdi::GetBValue(text))) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, 0);
    // A tenth is allowed for the margins beside the outer letters and for edge pixels too faint to
    // match: a title 60 wide must cover at least 54 columns.
    EXPECT_GE(right - left + 1, width * 9 / 10);
  }
  RestorePaletteSelection(selection, &dc);
}

// The help key finds each page's topic on its window.
TEST_F(SidePanel, EachPageGivesItsWindowItsHelpTopic) {
  // The topic numbers do not follow the order of the pages, so each pair is written out: page 2
  // has 109 but page 3 has 115. A page moved to another index must take its topic along.
  const std::pair<int, win::DWORD> topics[] = {{0, 107}, {1, 108}, {2, 109}, {3, 115}, {4, 114},
                                               {5, 110}, {6, 113}, {7, 112}, {8, 116}};
  for (auto [index, topic] : topics) {
    CWnd* page = ShowPage<CSidePanelPage>(index);
    ASSERT_NE(page, nullptr) << index;
    EXPECT_EQ(win::GetContextHelpId(page->GetSafeHwnd()), topic) << index;
  }
}

}  // namespace
