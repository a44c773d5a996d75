// The main window driven by keys alone, as a person who cannot see it drives it: every key
// goes to the widget that has the keyboard focus, and what happened is judged by what the
// self-voicing says and where the focus is. The window has the services the program
// connects when it starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/help_launcher.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/menu_commands.h"
#include "app/program_services.h"
#include "app/shell_services.h"
#include "app/side_panel_link.h"
#include "app/wizard/prop_sheet.h"
#include "app/wizard/wizard_pages.h"
#include "engine/conductor/conductor_factory.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/app.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/menu.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/sidepanel/prop_page_voice.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/tab_wnd.h"
#include "ui/widgets/toolkit_images.h"

namespace {

// The routed messages the reading keys send, as the book pane hears them.
class RoutedRecorder : public CMessageTarget {
 public:
  explicit RoutedRecorder(std::vector<unsigned int> wanted) : m_wanted(std::move(wanted)) {}
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions subscriptions;
    for (unsigned int message : m_wanted) subscriptions.emplace_back(message, DELIVERY_DIRECT);
    return subscriptions;
  }
  int OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) override {
    heard.push_back(message);
    return 0;
  }
  std::vector<unsigned int> heard;

 private:
  std::vector<unsigned int> m_wanted;
};

std::string Narrow(const std::wstring& text) { return win::Utf8FromWide(text); }

using tgtest::Settle;

std::wstring WithoutAccessMarks(std::wstring text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  const auto tab = out.find(L'\t');
  return tab == std::wstring::npos ? out : out.substr(0, tab);
}

bool Contains(const std::wstring& all, const std::wstring& part) { return all.find(part) != std::wstring::npos; }

class Keyboard : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    ConnectServices(temp.Path() / "Daten ä", voiceOnByTest);
    Make();
    if (HasFatalFailure()) return;
    ShowFrame();
    ASSERT_NE(voice, nullptr);
    if (voiceOnByTest) voice->SetOn(true);
  }

  // The frame is made; problems it meets on the way are not shown.
  virtual void Make() { MakeFrame(); }

  void TearDown() override {
    CloseHelpWindow();
    MainWindowTest::TearDown();
  }

  QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return frame->GetWidget();
  }

  // A key pressed and released where the keyboard focus is.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, modifiers);
    Settle();
  }

  // Text typed key by key where the focus is, letters outside ASCII as well.
  void Type(const QString& text) {
    for (const QChar c : text) {
      const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
      QTest::sendKeyEvent(QTest::Press, KeyTarget(), key, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, KeyTarget(), key, QString(c), Qt::NoModifier);
    }
    Settle();
  }

  // Puts the focus on the window and forgets what was said on the way.
  void FocusOn(win::HWND window) {
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 10; ++i) Settle();
    win::SetFocus(window);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() == window && QApplication::focusWidget() &&
             win::qt::HwndOf(QApplication::focusWidget()) == window;
    })) << "the focus is on "
        << Describe(win::GetFocus()) << ", the toolkit's on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << (SomethingInFront() ? ", something in front" : "");
    voice->Drain();
  }

  // A menu, or a window in front of the main window (a message box, a dialog).
  bool SomethingInFront() {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return true;
    QWidget* active = QApplication::activeWindow();
    return active && active != frame->GetWidget() && active->isVisible();
  }

  // Runs the steps, closing any menu that opens meanwhile so that the test goes on; true
  // when one opened.
  bool OpensAMenu(const std::function<void()>& steps) {
    bool opened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        opened = true;
        QTest::keyClick(popup, Qt::Key_Escape);
      }
    });
    closer.start(20);
    steps();
    closer.stop();
    return opened;
  }

  // Whether what is in front takes keys: a menu does as soon as it shows, a window once the
  // toolkit has made it active and put the focus in it. Only then has it been announced,
  // and a loaded machine activates a window well after showing it.
  bool FrontTakesKeys() {
    if (QApplication::activePopupWidget()) return true;
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    return active && active != frame->GetWidget() && focus && focus->window() == active;
  }

  // Runs `inside` while the modal step that `open` starts (a menu, a message box) runs,
  // whether `open` waits for it or it comes a moment later. When the steps are to close it
  // (`closes`), it is given until the wait's bound to go; true when it stayed open. With
  // `pastMenus`, a menu on the way (to the dialog its item opens) is waited through.
  bool WhileModal(const std::function<void()>& open, const std::function<void()>& inside, bool closes = false,
                  bool pastMenus = false) {
    bool ran = false;
    bool leftOpen = false;
    bool running = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (running || !SomethingInFront() || (pastMenus && QApplication::activePopupWidget())) return;
      running = true;
      poll.stop();
      tgtest::SpinUntil([&] { return FrontTakesKeys(); });
      Settle();
      inside();
      if (closes) tgtest::SpinUntil([&] { return !SomethingInFront(); });
      Settle();
      leftOpen = SomethingInFront();
      // Whatever the steps left open is closed, so that the test goes on.
      for (int i = 0; i < 4 && SomethingInFront(); ++i) QTest::keyClick(KeyTarget(), Qt::Key_Escape);
      ran = true;
    });
    poll.start();
    open();
    tgtest::SpinUntil([&] { return ran && !SomethingInFront(); });
    EXPECT_TRUE(ran) << "nothing opened";
    return leftOpen;
  }

  static std::string Describe(win::HWND window) {
    return Narrow(LowerClassName(window) + L" '" + ::GetWindowTextString(window) + L"'");
  }
  static std::string DescribeAll(const std::vector<win::HWND>& windows) {
    std::string all;
    for (win::HWND window : windows) all += Describe(window) + ", ";
    return all;
  }

  win::HWND BookText() { return GetBookPaneVoicedWindows(*frame->GetBookPane()).bookView; }
  win::HWND Play() { return GetBookPanePlayButton(*frame->GetBookPane()); }
  win::HWND TabStrip() { return GetSidePanelTabWnd(*frame->GetSidePanel())->GetTabCtrl().GetSafeHwnd(); }
  win::HWND FirstToolbarControl() { return frame->GetToolBar().GetFirstControl(); }

  tgtest::TempFolder temp{"tg_keys_"};
  // Off where the test hears whether the program itself turns self-voicing on.
  bool voiceOnByTest = true;
};

// The reading keys are the book's when its text has the focus: Space plays, the arrows move
// through the book, Ctrl+C copies; the keys that post their command anywhere work there too.
TEST_F(Keyboard, ReadingKeysActWhereTheBookTextHasTheFocus) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const unsigned int* message;
  };
  const Row rows[] = {
      {"Space", Qt::Key_Space, Qt::NoModifier, &ZEP_GUI_PLAYPAUSE},
      {"Right", Qt::Key_Right, Qt::NoModifier, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT},
      {"Left", Qt::Key_Left, Qt::NoModifier, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV},
      {"Down", Qt::Key_Down, Qt::NoModifier, &ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP},
      {"Up", Qt::Key_Up, Qt::NoModifier, &ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, &ZEP_DO_BRIOWRAPPER_COPY_TEXT},
      {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, &ZEP_DO_BRIOWRAPPER_SELECT_EXPANDRIGHT},
      {"F5", Qt::Key_F5, Qt::NoModifier, &ZEP_GUI_PLAYPAUSE},
  };
  std::vector<unsigned int> wanted;
  for (const Row& row : rows) wanted.push_back(*row.message);
  RoutedRecorder routed(wanted);
  CMessageRouter::GetRouter().AddTarget(&routed);
  FocusOn(BookText());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    routed.heard.clear();
    // A key repeated within a tenth of a second is taken for a held key and posts nothing,
    // so the key is pressed until its command arrives.
    const bool arrived = tgtest::SpinUntil([&] {
      Press(row.key, row.modifiers);
      return std::count(routed.heard.begin(), routed.heard.end(), *row.message) > 0;
    });
    EXPECT_TRUE(arrived);
    EXPECT_EQ(win::GetFocus(), BookText()) << "the key moved the focus";
  }
  CMessageRouter::GetRouter().RemoveTarget(&routed);
}

// Ctrl+F6 goes round the toolbar, the side panel, the book pane's Play button and the book
// text, Ctrl+Shift+F6 the other way; each view says where the focus now is.
TEST_F(Keyboard, ViewKeysGoRoundEveryViewAndEachSpeaks) {
  const win::HWND forward[] = {BookText(), FirstToolbarControl(), TabStrip(), Play()};
  FocusOn(Play());
  for (win::HWND expected : forward) {
    Press(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() == expected;
    })) << "focus on "
        << Describe(win::GetFocus()) << " not on " << Describe(expected);
    const std::wstring said = voice->Drain();
    EXPECT_FALSE(said.empty()) << Narrow(LowerClassName(expected)) << " says nothing";
  }
  const win::HWND backward[] = {TabStrip(), FirstToolbarControl(), BookText(), Play()};
  for (win::HWND expected : backward) {
    Press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() == expected;
    })) << "focus on "
        << Narrow(LowerClassName(win::GetFocus())) << " not on " << Narrow(LowerClassName(expected));
    EXPECT_FALSE(voice->Drain().empty());
  }
}

// Tab goes through every control of the main window, pane after pane, and comes back to
// where it started; Shift+Tab goes the same way back. Each stop says something of its own,
// and the side panel's page stays the one shown.
TEST_F(Keyboard, TabGoesRoundTheWholeWindowAndShiftTabBack) {
  CGraphicalTabWnd* tabs = GetSidePanelTabWnd(*frame->GetSidePanel());
  const int page = tabs->GetTabCtrl().GetCurSel();
  const win::HWND start = FirstToolbarControl();
  // What each stop says is kept in the build folder (tests/app/keyboard_walk.txt).
  std::ofstream transcript(TG_BINARY_DIR "/tests/app/keyboard_walk.txt");
  FocusOn(start);
  std::vector<win::HWND> order{start};
  for (int i = 0; i < 80; ++i) {
    const win::HWND before = win::GetFocus();
    Press(Qt::Key_Tab);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() != before;
    })) << "Tab stayed on "
        << Narrow(LowerClassName(before)) << " after " << order.size() << " stops";
    const win::HWND now = win::GetFocus();
    if (now == start) break;
    ASSERT_EQ(std::count(order.begin(), order.end(), now), 0)
        << "Tab came back to " << Describe(now) << " before the start, after " << DescribeAll(order);
    const std::wstring said = voice->Drain();
    EXPECT_FALSE(said.empty()) << "stop " << order.size() << " (" << Narrow(LowerClassName(now)) << ") says nothing";
    transcript << "tab " << order.size() << "\t" << Describe(now) << "\t" << Narrow(said) << "\n";
    order.push_back(now);
  }
  ASSERT_EQ(win::GetFocus(), start) << "Tab never came back to the toolbar";
  const auto reached = [&](win::HWND window) { return std::find(order.begin(), order.end(), window) != order.end(); };
  EXPECT_TRUE(reached(TabStrip()));
  EXPECT_TRUE(reached(BookText()));
  EXPECT_TRUE(reached(Play()));
  const bool inPage = std::any_of(order.begin(), order.end(), [&](win::HWND w) {
    return w != TabStrip() && win::IsChild(tabs->GetSafeHwnd(), w) && LowerClassName(w) != L"button";
  });
  EXPECT_TRUE(inPage) << "no control of the side panel's page was reached";
  EXPECT_EQ(tabs->GetTabCtrl().GetCurSel(), page);

  // Shift+Tab visits the same stops in the opposite order.
  voice->Drain();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() == *it;
    })) << "Shift+Tab went to "
        << Narrow(LowerClassName(win::GetFocus())) << " instead of " << Narrow(LowerClassName(*it));
  }
}

// F10 and a lone Alt open the first menu, Alt with a title's access key its own menu; the
// menu says the item it is on, the arrows move in the menu and not in the book, and Enter
// runs the item.
TEST_F(Keyboard, MenusOpenByKeysAndSpeakEveryItem) {
  mfc::CMenu* bar = frame->GetMainMenu();
  ASSERT_NE(bar, nullptr);
  FocusOn(BookText());
  RoutedRecorder routed({ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP});
  CMessageRouter::GetRouter().AddTarget(&routed);
  const int titles = bar->GetMenuItemCount();
  ASSERT_GT(titles, 3);
  for (int index = 0; index < titles; ++index) {
    std::wstring title;
    bar->GetMenuString(static_cast<win::UINT>(index), title, mfc::MF_BYPOSITION);
    const auto amp = title.find(L'&');
    ASSERT_NE(amp, std::wstring::npos) << Narrow(title) << " has no access key";
    const auto key = static_cast<Qt::Key>(std::towupper(title[amp + 1]));
    SCOPED_TRACE(Narrow(title));
    mfc::CMenu* popup = bar->GetSubMenu(index);
    ASSERT_NE(popup, nullptr);
    std::vector<std::wstring> items;
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
      std::wstring text;
      popup->GetMenuString(static_cast<win::UINT>(i), text, mfc::MF_BYPOSITION);
      if (!text.empty() && popup->GetMenuItemID(i) != 0) items.push_back(WithoutAccessMarks(text));
    }
    WhileModal([&] { Press(key, Qt::AltModifier); },
               [&] {
                 std::wstring heard = voice->Drain();
                 // Down through the whole menu: every item is said in turn.
                 for (std::size_t i = 1; i < items.size(); ++i) {
                   Press(Qt::Key_Down);
                   heard += L" | " + voice->Drain();
                 }
                 for (const std::wstring& item : items)
                   EXPECT_TRUE(Contains(heard, item)) << Narrow(item) << " not said in " << Narrow(heard);
               });
  }
  EXPECT_TRUE(routed.heard.empty()) << "the arrows in a menu moved the book";

  // F10 and a lone Alt both open the first menu.
  std::wstring first;
  bar->GetSubMenu(0)->GetMenuString(0, first, mfc::MF_BYPOSITION);
  for (const char* how : {"F10", "Alt"}) {
    SCOPED_TRACE(how);
    bool opened = false;
    WhileModal(
        [&] {
          if (std::string(how) == "F10") {
            Press(Qt::Key_F10);
          } else {
            QTest::keyPress(KeyTarget(), Qt::Key_Alt);
            QTest::keyRelease(KeyTarget(), Qt::Key_Alt);
            Settle();
          }
        },
        [&] {
          opened = QApplication::activePopupWidget() != nullptr;
          EXPECT_TRUE(Contains(voice->Drain(), WithoutAccessMarks(first)));
        });
    EXPECT_TRUE(opened);
  }

  // Right goes on to the next menu and Left back, each starting on its first item. The
  // keys come from the event loop, as a person's do, so that each menu's loop can end.
  std::wstring second;
  bar->GetSubMenu(1)->GetMenuString(0, second, mfc::MF_BYPOSITION);
  const std::pair<Qt::Key, std::wstring> walk[] = {{Qt::Key_Right, WithoutAccessMarks(first)},
                                                   {Qt::Key_Left, WithoutAccessMarks(second)},
                                                   {Qt::Key_Escape, WithoutAccessMarks(first)}};
  std::size_t at = 0;
  QWidget* last = nullptr;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup || popup == last || at >= std::size(walk)) return;
    last = popup;
    Settle();
    const std::wstring heard = voice->Drain();
    EXPECT_TRUE(Contains(heard, walk[at].second)) << Narrow(walk[at].second) << " not said in " << Narrow(heard);
    QCoreApplication::postEvent(popup, new QKeyEvent(QEvent::KeyPress, walk[at].first, Qt::NoModifier));
    ++at;
  });
  stepper.start(20);
  Press(Qt::Key_F10);
  tgtest::SpinUntil([&] { return at == std::size(walk) && !QApplication::activePopupWidget(); });
  stepper.stop();
  EXPECT_EQ(at, std::size(walk));

  // Alt with a key that a hotkey takes (Alt+0 mutes) is no lone Alt: letting it go opens
  // no menu.
  EXPECT_FALSE(OpensAMenu([&] {
    QTest::keyPress(KeyTarget(), Qt::Key_Alt);
    QTest::keyClick(KeyTarget(), Qt::Key_0, Qt::AltModifier);
    QTest::keyRelease(KeyTarget(), Qt::Key_Alt);
    for (int i = 0; i < 10; ++i) Settle();
  }));
  CMessageRouter::GetRouter().RemoveTarget(&routed);
}

// Passing from one menu of the bar to the next, the control behind the menus is not heard:
// only the menus' items are.
TEST_F(Keyboard, PassingBetweenMenusSaysNothingOfTheControlBehind) {
  mfc::CMenu* bar = frame->GetMainMenu();
  ASSERT_NE(bar, nullptr);
  FocusOn(BookText());
  win::SetFocus(Play());
  Settle();
  const std::wstring play = voice->Drain();
  ASSERT_FALSE(play.empty());
  // Right to the second menu, Left back to the first and on round the bar to the last.
  const Qt::Key walk[] = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Escape};
  const int shown[] = {0, 1, 0, bar->GetMenuItemCount() - 1};
  std::size_t at = 0;
  std::vector<std::wstring> heard;
  QWidget* last = nullptr;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup || popup == last || at >= std::size(walk)) return;
    last = popup;
    Settle();
    heard.push_back(voice->Drain());
    QCoreApplication::postEvent(popup, new QKeyEvent(QEvent::KeyPress, walk[at], Qt::NoModifier));
    ++at;
  });
  stepper.start(20);
  Press(Qt::Key_F10);
  tgtest::SpinUntil([&] { return at == std::size(walk) && !QApplication::activePopupWidget(); });
  stepper.stop();
  ASSERT_EQ(at, std::size(walk));
  for (std::size_t i = 0; i < heard.size(); ++i) {
    std::wstring first;
    bar->GetSubMenu(shown[i])->GetMenuString(0, first, mfc::MF_BYPOSITION);
    EXPECT_TRUE(Contains(heard[i], WithoutAccessMarks(first))) << i << ": " << Narrow(heard[i]);
    EXPECT_FALSE(Contains(heard[i], play)) << i << ": " << Narrow(heard[i]);
  }
  EXPECT_EQ(win::GetFocus(), Play());
}

// A message box says its text and its buttons; Tab moves between the buttons and says each,
// and Enter, Escape and Alt+F4 close it with the answer a person expects.
TEST_F(Keyboard, MessageBoxesSpeakAndTakeTheirKeys) {
  struct Row {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int result;
  };
  const Row rows[] = {
      {"Enter", {{Qt::Key_Return, Qt::NoModifier}}, mfc::IDOK},
      {"Tab, Enter", {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}, mfc::IDCANCEL},
      {"Escape", {{Qt::Key_Escape, Qt::NoModifier}}, mfc::IDCANCEL},
      {"Alt+F4", {{Qt::Key_F4, Qt::AltModifier}}, mfc::IDCANCEL},
  };
  const std::wstring text = L"The book could not be opened.";
  FocusOn(Play());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int result = -1;
    const bool leftOpen = WhileModal(
        [&] { result = ShowGraphicalMessageBox(frame->GetSafeHwnd(), text, CMainFrame::kProductName, MB_OKCANCEL); },
        [&] {
          const std::wstring opening = voice->Drain();
          EXPECT_TRUE(Contains(opening, text)) << Narrow(opening);
          EXPECT_TRUE(Contains(opening, L"OK")) << Narrow(opening);
          for (const auto& [key, modifiers] : row.keys) {
            Press(key, modifiers);
            if (key == Qt::Key_Tab) {
              EXPECT_TRUE(Contains(voice->Drain(), L"Cancel"));
            }
          }
        },
        true);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(result, row.result);
  }
}

// Ctrl+G puts the focus on the page box; a book without pages says so in a message box.
TEST_F(Keyboard, PageKeyTellsWhenTheBookHasNoPages) {
  FocusOn(BookText());
  WhileModal([&] { Press(Qt::Key_G, Qt::ControlModifier); },
             [&] { EXPECT_TRUE(Contains(voice->Drain(), L"No pages in this book.")); });
}

// F1 opens the help, which says its title and first paragraph; Down reads on, and the list
// of keys, reached by Tab and Enter, names the keys of the hotkey table.
TEST_F(Keyboard, HelpIsReadByKeysAndListsTheKeys) {
  FocusOn(Play());
  Press(Qt::Key_F1);
  ASSERT_TRUE(tgtest::SpinUntil([] {
    Settle();
    return HelpWindowHandle() && win::IsWindowVisible(HelpWindowHandle());
  }));
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return Contains(voice->Drain(), L"reads digital talking books");
  }));
  Press(Qt::Key_Down);
  EXPECT_TRUE(Contains(voice->Drain(), L"Getting started"));
  Press(Qt::Key_Up);
  EXPECT_TRUE(Contains(voice->Drain(), L"reads digital talking books"));
  // Tab on to the link to the list of keys and follow it.
  bool found = false;
  for (int i = 0; i < 10 && !found; ++i) {
    Press(Qt::Key_Tab);
    found = Contains(voice->Drain(), L"list of keys");
  }
  ASSERT_TRUE(found);
  Press(Qt::Key_Return);
  const std::wstring opened = voice->Drain();
  EXPECT_TRUE(Contains(opened, L"Keys")) << Narrow(opened);
  std::wstring list;
  for (int i = 0; i < 120; ++i) {
    Press(Qt::Key_Down);
    list += voice->Drain() + L"\n";
  }
  for (const wchar_t* line : {L"Ctrl+O: Open book", L"F5: ", L"Ctrl+F6: Goto next view", L"Ctrl+G: "})
    EXPECT_TRUE(Contains(list, line)) << Narrow(line) << " missing from " << Narrow(list);
  Press(Qt::Key_Escape);
  EXPECT_FALSE(win::IsWindowVisible(HelpWindowHandle()));
}

// Ctrl+Shift+F1 turns the key describer on: a key then says what it does instead of doing
// it, until a mouse click ends the mode.
TEST_F(Keyboard, KeyDescriberSaysWhatKeysDo) {
  RoutedRecorder routed({ZEP_GUI_PLAYPAUSE});
  CMessageRouter::GetRouter().AddTarget(&routed);
  FocusOn(Play());
  Press(Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Contains(voice->Drain(), L"Keydescription is now on."));
  Press(Qt::Key_F5);
  const std::wstring said = voice->Drain();
  EXPECT_FALSE(said.empty());
  EXPECT_TRUE(routed.heard.empty()) << "the key acted in the describer";
  QTest::mouseClick(frame->GetWidget(), Qt::LeftButton);
  Settle();
  EXPECT_TRUE(Contains(voice->Drain(), L"Keydescription is now off."));
  CMessageRouter::GetRouter().RemoveTarget(&routed);
}

// A DAISY 2.02 book made for the test, chosen in the program's own open dialog by keys
// alone: Ctrl+O, the book's path typed, Enter.
class KeyboardWithBook : public Keyboard {
 protected:
  void SetUp() override {
    Keyboard::SetUp();
    if (HasFatalFailure()) return;
    const std::filesystem::path shelf = temp.Path() / "Regal";
    book = shelf / "Hörbuch" / "ncc.html";
    const std::string make = std::string("\"" TG_BINARY_DIR
                                         "/tools/make_sample_book\" --fast --sections 4 --phrases 2 "
                                         "--page-every 2 --note-every 0 --title 'Keys' --out '") +
                             book.parent_path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"useStandardFileOpen", false),
                                           kChangeBySetting);
    CGlobalSettings::Instance().SetSetting(nullptr, L"Settings",
                                           CSetting(L"lastBookPathFileOpen", win::WideFromUtf8(shelf.string() + "/")),
                                           kChangeBySetting);
  }

  CBRIOWrapperSA* Wrapper() { return GetBookPaneWrapper(*frame->GetBookPane()); }

  // Ctrl+O from the book pane, then in the dialog either the path typed where the dialog
  // puts the focus and Enter, or the book picked in the list: Enter into its folder, which
  // stands on the book and says its title, and Enter.
  void OpenByKeys(bool typed = true) {
    FocusOn(Play());
    std::wstring opening, steps, title;
    std::vector<std::wstring> heard;
    const bool leftOpen = WhileModal([&] { Press(Qt::Key_O, Qt::ControlModifier); },
                                     [&] {
                                       title = QApplication::activeWindow()->windowTitle().toStdWString();
                                       heard = voice->DrainEach();
                                       opening = tgtest::JoinSpoken(heard);
                                       if (typed) {
                                         Type(QString::fromStdString(book.string()));
                                         steps = voice->Drain();
                                       } else {
                                         Press(Qt::Key_Return);
                                         steps = voice->Drain();
                                       }
                                       Press(Qt::Key_Return);
                                     },
                                     true);
    // The dialog's title is heard first, then the control with the focus.
    ASSERT_FALSE(title.empty());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().rfind(title, 0), 0u) << Narrow(opening);
    EXPECT_TRUE(Contains(opening, L"Hörbuch ListView")) << Narrow(opening);
    // Typing moves to the file name box; going into the book's folder says the book's title.
    EXPECT_TRUE(Contains(steps, typed ? L"Filename" : L"Keys")) << Narrow(steps);
    ASSERT_FALSE(leftOpen) << "Enter left the open dialog up";
    ASSERT_TRUE(tgtest::SpinUntil([&] { return Wrapper()->HasOpenBook() && !Wrapper()->IsOpenInProgress(); }, 30000));
    EXPECT_EQ(Narrow(Wrapper()->GetBookPath()), book.string());
  }

  std::filesystem::path book;
};

TEST_F(KeyboardWithBook, OpensABookThroughTheOpenDialogByItsTypedPath) { OpenByKeys(true); }

TEST_F(KeyboardWithBook, OpensABookThroughTheOpenDialogPickedInTheList) { OpenByKeys(false); }

// A message box over a dialog is drawn on the screen, not left a black rectangle: OK in the
// bookmark dialog with the name emptied is refused in a box over the dialog, which is
// spoken, painted, and closed by Enter back to the dialog.
TEST_F(KeyboardWithBook, AMessageBoxOverADialogIsPaintedAndSpoken) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  FocusOn(Play());
  std::wstring said;
  bool boxSeen = false, painted = false, backInDialog = false;
  WhileModal([&] { Press(Qt::Key_B, Qt::ControlModifier); },
             [&] {
               QWidget* dialog = QApplication::activeWindow();
               ASSERT_NE(dialog, nullptr);
               voice->Drain();
               // The box runs its own loop inside the key that opens it: it is met there.
               QTimer poll;
               poll.setInterval(20);
               QObject::connect(&poll, &QTimer::timeout, [&] {
                 QWidget* active = QApplication::activeWindow();
                 if (!active || active == dialog || !FrontTakesKeys()) return;
                 poll.stop();
                 boxSeen = true;
                 const win::HWND text = win::GetDlgItem(win::qt::HwndOf(active), CGraphicalMessageBox::kTextId);
                 win::RECT area{};
                 win::GetWindowRect(text, &area);
                 painted = tgtest::SpinUntil([&] {
                   Settle();
                   const QImage shot =
                       QGuiApplication::primaryScreen()
                           ->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top)
                           .toImage();
                   for (int y = 0; y < shot.height(); ++y)
                     for (int x = 0; x < shot.width(); ++x)
                       if (qGray(shot.pixel(x, y)) > 64) return true;
                   return false;
                 });
                 said = voice->Drain();
                 Press(Qt::Key_Return);
               });
               poll.start();
               Press(Qt::Key_Home);
               Press(Qt::Key_End, Qt::ShiftModifier);
               Press(Qt::Key_Delete);
               Press(Qt::Key_Return);
               backInDialog = tgtest::SpinUntil([&] {
                 Settle();
                 return boxSeen && QApplication::activeWindow() == dialog;
               });
             });
  ASSERT_TRUE(boxSeen) << "no box over the dialog";
  EXPECT_TRUE(painted) << "the box's text is not painted on the screen";
  EXPECT_TRUE(Contains(said, L"You have to assign a name to the bookmark!")) << Narrow(said);
  EXPECT_TRUE(backInDialog) << "Enter did not bring back the dialog";
}

// From the book text, keys alone: Space plays and pauses, Down and Up go to the next and
// previous heading, Ctrl+Page Down and Ctrl+Page Up to the next and previous page. The
// reading follows each key, the focus stays in the book text, and self-voicing keeps quiet
// so as not to talk over the book.
TEST_F(KeyboardWithBook, ReadingKeysPlayAndMoveThroughTheBook) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  auto navList = [&](const wchar_t* name) {
    const CNavList& list = Wrapper()->FindNavList(name);
    return list.HasCurrentEntry() ? list.currentEntry->label : std::wstring();
  };
  RoutedRecorder routed({ZEP_GUI_PLAYPAUSE, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP,
                         ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE,
                         ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE});
  CMessageRouter::GetRouter().AddTarget(&routed);
  FocusOn(BookText());
  // A person presses a key once the last one has done its work. The same key again within
  // a tenth of a second is taken for a held key and sends nothing, so it is pressed until
  // its command has gone out, and only once that far.
  auto pressOnce = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, unsigned int message) {
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] {
          Settle();
          return !conductor.engine.IsCommandPending();
        },
        30000));
    routed.heard.clear();
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Press(key, modifiers);
      return std::count(routed.heard.begin(), routed.heard.end(), message) > 0;
    }));
  };

  pressOnce(Qt::Key_Space, Qt::NoModifier, ZEP_GUI_PLAYPAUSE);
  EXPECT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return conductor.media.IsPlaying();
      },
      30000))
      << "Space did not play";
  pressOnce(Qt::Key_Space, Qt::NoModifier, ZEP_GUI_PLAYPAUSE);
  EXPECT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return !conductor.media.IsPlaying();
      },
      30000))
      << "Space did not pause";
  EXPECT_EQ(Narrow(voice->Drain()), "");

  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    unsigned int message;
    const wchar_t* list;
  };
  const Row rows[] = {
      {"Down", Qt::Key_Down, Qt::NoModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, L"headings"},
      {"Down again", Qt::Key_Down, Qt::NoModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, L"headings"},
      {"Up", Qt::Key_Up, Qt::NoModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, L"headings"},
      {"Ctrl+Page Down", Qt::Key_PageDown, Qt::ControlModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, L"pages"},
      {"Ctrl+Page Down again", Qt::Key_PageDown, Qt::ControlModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, L"pages"},
      {"Ctrl+Page Up", Qt::Key_PageUp, Qt::ControlModifier, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, L"pages"},
  };
  std::map<std::string, std::wstring> reached;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring before = Wrapper()->GetCurrentPosition();
    pressOnce(row.key, row.modifiers, row.message);
    EXPECT_TRUE(tgtest::SpinUntil(
        [&] {
          Settle();
          return Wrapper()->GetCurrentPosition() != before;
        },
        30000))
        << "the reading stayed at " << Narrow(before);
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] {
          Settle();
          return !conductor.engine.IsCommandPending();
        },
        30000));
    reached[row.name] = navList(row.list);
    EXPECT_FALSE(reached[row.name].empty());
    EXPECT_FALSE(conductor.media.IsPlaying());
    EXPECT_EQ(win::GetFocus(), BookText()) << "the key moved the focus to " << Describe(win::GetFocus());
    EXPECT_EQ(Narrow(voice->Drain()), "");
  }
  CMessageRouter::GetRouter().RemoveTarget(&routed);
  // Up comes back to the heading the first Down reached, Page Up to the page before.
  EXPECT_NE(reached["Down"], reached["Down again"]);
  EXPECT_EQ(reached["Down"], reached["Up"]);
  EXPECT_NE(reached["Ctrl+Page Down"], reached["Ctrl+Page Down again"]);
  EXPECT_EQ(reached["Ctrl+Page Down"], reached["Ctrl+Page Up"]);
}

// Ctrl+B names a bookmark and records its audio note by keys: the name typed, Tab to
// Record, Space starts and Space stops the recording, on to OK and Space. The bookmark is
// kept with its note. Once the reading has moved on, Ctrl+Shift+F8 opens the bookmarks
// page, the arrows reach the bookmark, which says its name, and Enter takes the reading
// back to it.
TEST_F(KeyboardWithBook, ABookmarkWithAnAudioNoteIsMadeAndReachedAgainByKeys) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  auto settled = [&] {
    return tgtest::SpinUntil(
        [&] {
          Settle();
          return !conductor.engine.IsCommandPending();
        },
        30000);
  };
  FocusOn(BookText());
  ASSERT_TRUE(settled());
  const std::wstring marked = Wrapper()->GetCurrentPosition();
  const std::wstring name = L"Kapitel Marke";
  std::wstring recordSays, recordingStatus, stoppedStatus;
  bool onOk = false;
  const bool leftOpen =
      WhileModal([&] { Press(Qt::Key_B, Qt::ControlModifier); },
                 [&] {
                   const win::HWND dialog = win::qt::HwndOf(QApplication::activeWindow());
                   const win::HWND status = win::GetDlgItem(dialog, CDlgBookmark::kStatusId);
                   Press(Qt::Key_Home);
                   Press(Qt::Key_End, Qt::ShiftModifier);
                   Type(QString::fromStdWString(name));
                   voice->Drain();
                   for (int i = 0; i < 8 && win::GetDlgCtrlID(win::GetFocus()) != int(CDlgBookmark::kRecordId); ++i) {
                     Press(Qt::Key_Tab);
                     recordSays = voice->Drain();
                   }
                   ASSERT_EQ(win::GetDlgCtrlID(win::GetFocus()), int(CDlgBookmark::kRecordId));
                   Press(Qt::Key_Space);
                   // The recording runs until its time has been told at least once past its start.
                   std::vector<std::wstring> seen;
                   ASSERT_TRUE(tgtest::SpinUntil([&] {
                     Settle();
                     const std::wstring now = ::GetWindowTextString(status);
                     if (seen.empty() || seen.back() != now) seen.push_back(now);
                     return seen.size() >= 3 && Contains(now, L"Recording");
                   })) << "the status stayed at "
                       << Narrow(::GetWindowTextString(status));
                   recordingStatus = seen.back();
                   Press(Qt::Key_Space);
                   ASSERT_TRUE(tgtest::SpinUntil([&] {
                     Settle();
                     return !Contains(::GetWindowTextString(status), L"Recording");
                   }));
                   stoppedStatus = ::GetWindowTextString(status);
                   for (int i = 0; i < 8 && win::GetDlgCtrlID(win::GetFocus()) != mfc::IDOK; ++i) Press(Qt::Key_Tab);
                   onOk = win::GetDlgCtrlID(win::GetFocus()) == mfc::IDOK;
                   ASSERT_TRUE(onOk);
                   Press(Qt::Key_Space);
                 },
                 true);
  ASSERT_TRUE(onOk);
  ASSERT_FALSE(leftOpen) << "Space on OK left the dialog up";
  EXPECT_TRUE(Contains(recordSays, L"Record")) << Narrow(recordSays);
  EXPECT_FALSE(stoppedStatus.empty()) << "after " << Narrow(recordingStatus);

  // The bookmark file names the bookmark and its note, and the note is there.
  std::filesystem::path listing, note;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path() / "Daten ä")) {
    if (entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find(Narrow(name)) == std::string::npos) continue;
    listing = entry.path();
    for (const auto& wav : std::filesystem::directory_iterator(entry.path().parent_path()))
      if (wav.path().extension() == ".wav" && text.find(wav.path().filename().string()) != std::string::npos)
        note = wav.path();
  }
  ASSERT_FALSE(listing.empty()) << "no bookmark file names the bookmark";
  ASSERT_FALSE(note.empty()) << "the bookmark file names no note beside it: " << listing;
  EXPECT_GT(std::filesystem::file_size(note), 44u) << "the note holds no sound";

  // The reading moves on, then back to the bookmark from the bookmarks page.
  FocusOn(BookText());
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Press(Qt::Key_Down);
    return settled() && Wrapper()->GetCurrentPosition() != marked;
  })) << "Down left the reading at the bookmark";
  voice->Drain();
  Press(Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return win::GetFocus() && win::GetFocus() != BookText() && win::GetFocus() != Play();
  })) << "Ctrl+Shift+F8 left the focus on "
      << Describe(win::GetFocus());
  std::wstring said = voice->Drain();
  for (int i = 0; i < 6 && !Contains(said, name); ++i) {
    Press(i < 3 ? Qt::Key_Down : Qt::Key_Up);
    said = voice->Drain();
  }
  ASSERT_TRUE(Contains(said, name)) << "heard: " << Narrow(said) << " on " << Describe(win::GetFocus());
  Press(Qt::Key_Return);
  EXPECT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return Wrapper()->GetCurrentPosition() == marked && !conductor.engine.IsCommandPending();
      },
      30000))
      << "the reading is at " << Narrow(Wrapper()->GetCurrentPosition()) << ", the bookmark at " << Narrow(marked);
}

// Ctrl+Tab goes through the side panel's pages to the voice page; Tab reaches its voice
// list, and Down there chooses the next voice, which says its name; the book is then read
// with that voice.
TEST_F(KeyboardWithBook, AVoiceChosenByKeysReadsTheBook) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  FocusOn(BookText());
  auto onVoicePage = [] {
    const win::HWND focus = win::GetFocus();
    return focus && win::GetDlgItem(win::GetParent(focus), CPropPage_Voice::kVoiceList) != nullptr;
  };
  // The same key again within a tenth of a second is taken for a held key: each page is
  // waited for before the next press counts.
  for (int i = 0; i < 12 && !onVoicePage(); ++i) {
    const win::HWND before = win::GetFocus();
    tgtest::SpinUntil([&] {
      Press(Qt::Key_Tab, Qt::ControlModifier);
      return win::GetFocus() != before;
    });
  }
  ASSERT_TRUE(onVoicePage()) << "Ctrl+Tab never reached the voice page; the focus is on " << Describe(win::GetFocus());
  for (int i = 0; i < 8 && win::GetDlgCtrlID(win::GetFocus()) != CPropPage_Voice::kVoiceList; ++i) Press(Qt::Key_Tab);
  const win::HWND list = win::GetFocus();
  ASSERT_EQ(win::GetDlgCtrlID(list), CPropPage_Voice::kVoiceList) << Describe(list);
  const int count = static_cast<int>(win::SendMessageW(list, mfc::CB_GETCOUNT, 0, 0));
  ASSERT_GE(count, 2) << "one voice only: nothing to choose";
  const int before = static_cast<int>(win::SendMessageW(list, mfc::CB_GETCURSEL, 0, 0));
  voice->Drain();
  Press(before + 1 < count ? Qt::Key_Down : Qt::Key_Up);
  const int chosen = static_cast<int>(win::SendMessageW(list, mfc::CB_GETCURSEL, 0, 0));
  ASSERT_NE(chosen, before);
  wchar_t name[256] = {};
  win::SendMessageW(list, mfc::CB_GETLBTEXT, static_cast<win::WPARAM>(chosen), reinterpret_cast<win::LPARAM>(name));
  // The name is spoken once the self-voicing has taken the change in.
  std::wstring said;
  EXPECT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    said += voice->Drain();
    return Contains(said, name);
  })) << Narrow(said);
  // Space in the book text reads on, with the voice chosen.
  FocusOn(BookText());
  RoutedRecorder routed({ZEP_GUI_PLAYPAUSE});
  CMessageRouter::GetRouter().AddTarget(&routed);
  // One press, waited for: a second one that comes after the first's tenth of a second (a
  // loaded machine is slow to hand the first on) toggles the reading off again.
  Press(Qt::Key_Space);
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return !routed.heard.empty();
  }));
  CMessageRouter::GetRouter().RemoveTarget(&routed);
  EXPECT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return conductor.media.IsPlaying();
      },
      30000))
      << "Space did not play";
  EXPECT_EQ(conductor.settings.GetVoiceIndex(), chosen);
}

// Ctrl+Shift+F opens the search page; a word typed there and Enter list its hits, and the
// number found is heard. Down reaches the first hit and says it, Enter moves the reading
// there; the second hit the same way.
TEST_F(KeyboardWithBook, ASearchTypedByKeysReachesItsFirstAndSecondHit) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  FocusOn(BookText());
  Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return LowerClassName(win::GetFocus()) == L"edit";
  })) << "Ctrl+Shift+F left the focus on "
      << Describe(win::GetFocus());
  voice->Drain();
  Type("library");
  voice->Drain();
  std::wstring heard;
  Press(Qt::Key_Return);
  ASSERT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        heard += voice->Drain();
        return Contains(heard, L"hits");
      },
      30000))
      << "heard: " << Narrow(heard);
  // On to the results list (where the search may have put the focus already), which
  // stands on the first hit and says it.
  std::wstring said = heard;
  for (int i = 0; i < 4 && LowerClassName(win::GetFocus()) != L"listbox"; ++i) {
    Press(Qt::Key_Tab);
    said = voice->Drain();
  }
  ASSERT_EQ(LowerClassName(win::GetFocus()), L"listbox");
  const win::HWND results = win::GetFocus();
  std::vector<std::wstring> places;
  for (int hit = 0; hit < 2; ++hit) {
    SCOPED_TRACE(hit + 1);
    if (hit > 0) {
      if (win::GetFocus() != results) FocusOn(results);
      // Down passes the next group's header line to the hit; each line is waited for
      // before the next Down, so a slow voice does not let a press pass the hit.
      for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_Down);
        said.clear();
        tgtest::SpinUntil([&] {
          Settle();
          said += voice->Drain();
          return !said.empty();
        });
        if (Contains(said, L"library market")) break;
      }
    }
    // The list's line is spoken once the self-voicing has taken the focus in.
    EXPECT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      said += voice->Drain();
      return Contains(said, L"library market");
    })) << "heard: "
        << Narrow(said);
    const std::wstring before = Wrapper()->GetCurrentPosition();
    Press(Qt::Key_Return);
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] {
          Settle();
          return Wrapper()->GetCurrentPosition() != before && !conductor.engine.IsCommandPending();
        },
        30000))
        << "the reading stayed at " << Narrow(before);
    places.push_back(Wrapper()->GetCurrentPosition());
    EXPECT_TRUE(Contains(conductor.view.GetCurrentSentenceText(), L"library"))
        << Narrow(conductor.view.GetCurrentSentenceText());
  }
  EXPECT_NE(places[0], places[1]);
}

// The speed changed by its keys and the reading moved on by keys; Alt+F4 quits, and the
// program started again opens the same book at the place left, with the speed kept.
TEST_F(KeyboardWithBook, QuitByKeysAndANewStartResumesWhereItWasLeft) {
  // The preferences page's "Load last book at start up", as a reader who resumes has it.
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"loadLastBook", true), kChangeBySetting);
  OpenByKeys();
  if (HasFatalFailure()) return;
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  const int speed = CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"speed").GetInt();
  FocusOn(BookText());
  Press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"speed").GetInt() == speed + 1;
  })) << "Ctrl+Shift+Plus left the speed at "
      << speed;
  // Two headings on: Down again within a tenth of a second would count as held.
  for (int i = 0; i < 2; ++i) {
    const std::wstring before = Wrapper()->GetCurrentPosition();
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] {
          Press(Qt::Key_Down);
          return tgtest::SpinUntil(
              [&] {
                Settle();
                return Wrapper()->GetCurrentPosition() != before;
              },
              500);
        },
        30000));
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] {
          Settle();
          return !conductor.engine.IsCommandPending();
        },
        30000));
  }
  const std::wstring left = Wrapper()->GetCurrentPosition();

  // Alt+F4 from the book's text, where the reading keys left the focus.
  ASSERT_EQ(win::GetFocus(), BookText());
  Press(Qt::Key_F4, Qt::AltModifier);
  ASSERT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return !frame->GetSafeHwnd();
      },
      30000))
      << "Alt+F4 left the window up";
  frame.reset();
  // What the new start finds comes from the files the first one left.
  CGlobalSettings::Instance().SetSetting(nullptr, L"MasterVolume", CSetting(L"speed", speed), kChangeBySetting);

  MakeFrame();
  ShowFrame();
  frame->OnStartup();
  ASSERT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return Wrapper() && Wrapper()->HasOpenBook() && !Wrapper()->IsOpenInProgress();
      },
      30000))
      << "the new start opened no book";
  EXPECT_EQ(Narrow(Wrapper()->GetBookPath()), book.string());
  EXPECT_TRUE(tgtest::SpinUntil(
      [&] {
        Settle();
        return Wrapper()->GetCurrentPosition() == left;
      },
      30000))
      << "resumed at " << Narrow(Wrapper()->GetCurrentPosition()) << ", left at " << Narrow(left);
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"MasterVolume", L"speed").GetInt(), speed + 1);
  EXPECT_EQ(frame->GetToolBar().GetSpeedSlider().GetPos(), speed + 1);
}

// Where a command sits in the menu bar, as the keys that reach it: Alt with the menu's access
// key, then the item's own access key.
std::pair<wchar_t, wchar_t> MenuKeys(mfc::CMenu* bar, win::UINT command) {
  auto accessKey = [](const std::wstring& text) {
    const auto amp = text.find(L'&');
    return amp != std::wstring::npos && amp + 1 < text.size() ? static_cast<wchar_t>(std::towupper(text[amp + 1]))
                                                              : L'\0';
  };
  for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
    mfc::CMenu* menu = bar->GetSubMenu(i);
    if (!menu) continue;
    for (int j = 0; j < menu->GetMenuItemCount(); ++j) {
      if (menu->GetMenuItemID(j) != command) continue;
      std::wstring title, item;
      bar->GetMenuString(static_cast<win::UINT>(i), title, mfc::MF_BYPOSITION);
      menu->GetMenuString(static_cast<win::UINT>(j), item, mfc::MF_BYPOSITION);
      return {accessKey(title), accessKey(item)};
    }
  }
  return {L'\0', L'\0'};
}

// Does what a person does in a menu once one opens: looked for every 20 ms from the event
// loop, which a menu's own loop keeps running. Looks no more once it has acted, or with
// the object.
class WhenAMenuOpens {
 public:
  explicit WhenAMenuOpens(std::function<void(QWidget*)> inMenu) : inMenu_(std::move(inMenu)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        timer_.stop();
        inMenu_(popup);
      }
    });
    timer_.start(20);
  }

 private:
  std::function<void(QWidget*)> inMenu_;
  QTimer timer_;
};

// Alt let go while the menu it opened is still up, as a person often does, is up once the
// menu has gone: the letters typed next into the field its item opened go into the field,
// and none opens a menu of the bar.
TEST_F(KeyboardWithBook, AltLetGoInTheMenuItOpenedIsUpOnceTheMenuHasGone) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  FocusOn(BookText());
  constexpr win::UINT kToolsSearch = 32824;
  const auto [title, item] = MenuKeys(frame->GetMainMenu(), kToolsSearch);
  ASSERT_NE(title, L'\0');
  ASSERT_NE(item, L'\0');
  WhenAMenuOpens chooser([item = item](QWidget* popup) {
    QTest::sendKeyEvent(QTest::Release, popup, Qt::Key_Alt, QString(), Qt::NoModifier);
    QTest::keyClick(popup, Qt::Key(item));
  });
  // Alt and the menu's key go down; Alt comes up in the menu, the menu's key after it.
  QTest::sendKeyEvent(QTest::Press, KeyTarget(), Qt::Key_Alt, QString(), Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Press, KeyTarget(), Qt::Key(title), QString(), Qt::AltModifier);
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return !QApplication::activePopupWidget() && LowerClassName(win::GetFocus()) == L"edit";
  })) << "the menu's item left the focus on "
      << Describe(win::GetFocus());
  QTest::sendKeyEvent(QTest::Release, KeyTarget(), Qt::Key(title), QString(), Qt::NoModifier);
  const win::HWND field = win::GetFocus();
  voice->Drain();
  EXPECT_FALSE(OpensAMenu([&] { Type("note"); })) << "a letter opened a menu";
  EXPECT_EQ(win::GetFocus(), field);
  const std::wstring typed = ::GetWindowTextString(field);
  EXPECT_EQ(typed.substr(typed.size() - std::min<size_t>(typed.size(), 4)), L"note") << Narrow(typed);
}

// What is left of an announcement without the words that only name a control's kind or
// state: a control that says no more than those says nothing of its own.
std::wstring WithoutRoleWords(std::wstring said) {
  static const wchar_t* const kWords[] = {L"Read only edit area",
                                          L"Edit area",
                                          L"Drop down list",
                                          L"Radio button",
                                          L"Check box",
                                          L"ListView",
                                          L"Button",
                                          L"Unselected",
                                          L"Selected",
                                          L"Edit",
                                          L"List",
                                          L"tree",
                                          L"slider",
                                          L"Combo box",
                                          L"Window",
                                          L"tab"};
  for (const wchar_t* word : kWords)
    for (auto at = said.find(word); at != std::wstring::npos; at = said.find(word)) said.erase(at, std::wcslen(word));
  std::wstring rest;
  for (wchar_t c : said)
    if (!std::iswspace(c) && !std::iswpunct(c)) rest += c;
  return rest;
}

// Each dialog of the book window, opened by its keys: its title is heard first, Tab goes
// through its controls and round to the first again, Shift+Tab back the same way, and
// every control says something of its own as the focus comes to it.
TEST_F(KeyboardWithBook, TabAndShiftTabSpeakEveryControlOfEachDialog) {
  OpenByKeys();
  if (HasFatalFailure()) return;
  struct Row {
    const char* window;
    const char* opensBy;
    std::function<void()> open;
  };
  auto keys = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return [this, key, modifiers] { Press(key, modifiers); };
  };
  // Alt with the menu's access key opens the menu, whose loop runs until the item's key.
  auto menu = [this](win::UINT command) {
    return [this, command] {
      const auto [title, item] = MenuKeys(frame->GetMainMenu(), command);
      ASSERT_NE(title, L'\0');
      ASSERT_NE(item, L'\0');
      WhenAMenuOpens chooser([item = item](QWidget* popup) { QTest::keyClick(popup, Qt::Key(item)); });
      Press(Qt::Key(title), Qt::AltModifier);
    };
  };
  // Leaving the wizard half way is confirmed.
  SetWizardMessageBox([](win::HWND, const std::wstring&, const std::wstring&, win::UINT) { return mfc::IDYES; });
  const Row rows[] = {
      {"open dialog", "Ctrl+O", keys(Qt::Key_O, Qt::ControlModifier)},
      {"bookshelf", "Ctrl+Shift+O", keys(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier)},
      {"where am I", "Ctrl+I", keys(Qt::Key_I, Qt::ControlModifier)},
      {"book information", "Ctrl+Shift+I", keys(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier)},
      {"bookmark", "Ctrl+B", keys(Qt::Key_B, Qt::ControlModifier)},
      {"about", "F12", keys(Qt::Key_F12, Qt::NoModifier)},
      {"setup wizard", "its menu item", menu(kCmdSetupWizard)},
  };
  // What each stop says is kept in the build folder (tests/app/dialog_walk.txt).
  std::ofstream transcript(TG_BINARY_DIR "/tests/app/dialog_walk.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.window) + " opened by " + row.opensBy);
    FocusOn(Play());
    bool walked = false;
    QWidget* dialog = nullptr;
    WhileModal(
        row.open,
        [&] {
          dialog = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
          ASSERT_NE(dialog, nullptr);
          tgtest::SpinUntil([&] {
            Settle();
            return QApplication::focusWidget() != nullptr;
          });
          const std::vector<std::wstring> opening = voice->DrainEach();
          transcript << row.window << " opens\t" << Narrow(tgtest::JoinSpoken(opening)) << std::endl;
          const std::wstring title = WithoutAccessMarks(dialog->windowTitle().toStdWString());
          ASSERT_FALSE(opening.empty()) << "nothing heard";
          if (!title.empty()) {
            EXPECT_EQ(opening.front().rfind(title, 0), 0u)
                << "the title is not heard first: " << Narrow(tgtest::JoinSpoken(opening));
          }
          // Round by Tab to the control the dialog started on.
          QWidget* first = QApplication::focusWidget();
          ASSERT_NE(first, nullptr);
          std::vector<QWidget*> stops{first};
          for (int i = 0; i < 40; ++i) {
            QWidget* before = QApplication::focusWidget();
            Press(Qt::Key_Tab);
            ASSERT_TRUE(tgtest::SpinUntil([&] {
              Settle();
              return QApplication::focusWidget() != before;
            })) << "Tab stayed on stop "
                << stops.size() << " (" << before->metaObject()->className() << ")";
            QWidget* now = QApplication::focusWidget();
            const std::wstring said = voice->Drain();
            transcript << row.window << " tab " << stops.size() << "\t" << now->metaObject()->className() << "\t"
                       << Narrow(said) << std::endl;
            if (now == first) break;
            ASSERT_EQ(std::count(stops.begin(), stops.end(), now), 0)
                << "Tab came back to stop " << (std::find(stops.begin(), stops.end(), now) - stops.begin())
                << " before the first";
            EXPECT_FALSE(WithoutRoleWords(said).empty())
                << "stop " << stops.size() << " (" << now->metaObject()->className() << ") says only \"" << Narrow(said)
                << "\"";
            stops.push_back(now);
          }
          ASSERT_EQ(QApplication::focusWidget(), first) << "Tab never came back to the first control";
          // Shift+Tab visits the same stops the other way round, each speaking again.
          for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
            Press(Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_TRUE(tgtest::SpinUntil([&] {
              Settle();
              return QApplication::focusWidget() == *it;
            })) << "Shift+Tab went to "
                << QApplication::focusWidget()->metaObject()->className();
            const std::wstring said = voice->Drain();
            transcript << row.window << " shift+tab\t" << Narrow(said) << "\n";
            EXPECT_FALSE(WithoutRoleWords(said).empty()) << "Shift+Tab: \"" << Narrow(said) << "\"";
          }
          walked = true;
        },
        false, true);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return QApplication::activeWindow() == frame->GetWidget();
    })) << "the main window is not active again";
  }
  SetWizardMessageBox({});
}

// The first start's wizard, run as the program runs it with the main window behind it, by
// keys alone: each page says its title as it comes, Tab goes round its controls and each
// says something of its own, Enter goes on (the consent question answered No by Space on
// its radio), and Enter on the last page finishes. The main window then takes keys again.
TEST_F(Keyboard, TheFirstStartWizardIsWalkedByKeys) {
  FocusOn(Play());
  ASSERT_TRUE(GetShellServices().rest.runWizard);
  std::vector<std::wstring> titles;
  std::vector<std::string> faults;
  bool finished = false;
  int result = -1;
  const bool leftOpen = WhileModal(
      [&] {
        bool agreed = true;
        result = GetShellServices().rest.runWizard(true, agreed);
      },
      [&] {
        const win::HWND sheet = win::qt::HwndOf(QApplication::activeWindow());
        auto activePage = [&]() -> win::HWND {
          for (win::HWND w = win::GetWindow(sheet, win::GW_CHILD); w; w = win::GetWindow(w, win::GW_HWNDNEXT))
            if (win::IsWindowVisible(w) &&
                (win::GetDlgItem(w, wizard_ids::kTitle) || win::GetDlgItem(w, wizard_ids::kFeedbackTitle)))
              return w;
          return nullptr;
        };
        auto titleOf = [&](win::HWND page) {
          win::HWND title = win::GetDlgItem(page, wizard_ids::kTitle);
          if (!title) title = win::GetDlgItem(page, wizard_ids::kFeedbackTitle);
          return WithoutAccessMarks(::GetWindowTextString(title));
        };
        std::wstring heard = voice->Drain();
        for (int step = 0; step < 12 && !finished; ++step) {
          const win::HWND page = activePage();
          ASSERT_NE(page, nullptr) << "no page showing at step " << step;
          const std::wstring title = titleOf(page);
          titles.push_back(title);
          SCOPED_TRACE(Narrow(title));
          if (!Contains(heard, title)) faults.push_back("page title not heard: " + Narrow(heard));
          // Round by Tab to where the page started.
          QWidget* first = QApplication::focusWidget();
          ASSERT_NE(first, nullptr);
          for (int i = 0; i < 20; ++i) {
            Press(Qt::Key_Tab);
            const std::wstring said = voice->Drain();
            QWidget* now = QApplication::focusWidget();
            if (now == first) break;
            if (WithoutRoleWords(said).empty())
              faults.push_back("a stop of " + Narrow(title) + " says only \"" + Narrow(said) + "\"");
          }
          EXPECT_EQ(QApplication::focusWidget(), first) << "Tab did not come round";
          if (const win::HWND no = win::GetDlgItem(page, wizard_ids::kFeedbackNo); no && win::IsWindowVisible(no)) {
            FocusOn(no);
            Press(Qt::Key_Space);
          }
          voice->Drain();
          const bool last = win::IsWindowVisible(win::GetDlgItem(sheet, CPropSheet::kFinishId));
          Press(Qt::Key_Return);
          if (last) {
            finished = tgtest::SpinUntil([&] {
              Settle();
              return !win::IsWindow(sheet) || !win::IsWindowVisible(sheet);
            });
            break;
          }
          ASSERT_TRUE(tgtest::SpinUntil([&] {
            Settle();
            return activePage() != page;
          })) << "Enter did not go on from "
              << Narrow(title);
          heard = voice->Drain();
        }
      },
      true);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  EXPECT_TRUE(finished) << "Enter on the last page did not finish";
  EXPECT_FALSE(leftOpen);
  EXPECT_EQ(result, 0) << "the wizard was cancelled";
  EXPECT_GE(titles.size(), 4u);
  // The main window takes keys again: Tab from Play goes on and speaks.
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return QApplication::activeWindow() == frame->GetWidget();
  }));
  FocusOn(Play());
  Press(Qt::Key_Tab);
  EXPECT_NE(win::GetFocus(), Play());
  EXPECT_FALSE(WithoutRoleWords(voice->Drain()).empty());
}

// A settings file that cannot be read is told in a message box while the main window is
// still being made; Alt+F4 closes the box as its button does, and the window then comes.
class KeyboardWithDamagedSettings : public Keyboard {
 protected:
  KeyboardWithDamagedSettings() { voiceOnByTest = false; }
  void Make() override {
    const std::filesystem::path folder = temp.Path() / "Daten ä" / "Brennix" / "Tomeglider";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tgsettings.xml") << "<settings><group name=\"Main\"><unclosed";
    MakeFrame(true);
  }
};

// What was wrong with the settings is told in a box once the window is up, and spoken,
// though the settings that would turn self-voicing on could not be read; the box takes
// Alt+F4 like any window.
TEST_F(KeyboardWithDamagedSettings, TheBoxAtStartSpeaksAndClosesByAltF4) {
  std::wstring boxText, said;
  const bool leftOpen = WhileModal([&] { frame->TellWaitingNotices(); },
                                   [&] {
                                     said = voice->Drain();
                                     boxText = ::GetWindowTextString(win::GetDlgItem(
                                         win::qt::HwndOf(QApplication::activeWindow()), CGraphicalMessageBox::kTextId));
                                     Press(Qt::Key_F4, Qt::AltModifier);
                                   },
                                   true);
  EXPECT_TRUE(Contains(boxText, L"settings could not be read")) << Narrow(boxText);
  EXPECT_TRUE(Contains(said, L"settings could not be read")) << Narrow(said);
  EXPECT_FALSE(leftOpen) << "Alt+F4 left the box open";
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  html::PrepareWebEngine();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
