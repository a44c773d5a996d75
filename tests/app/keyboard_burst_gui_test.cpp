// The main window's keys as the window system delivers them, judged by what the self-voicing
// says. A person presses a combination one key after another, and each key is handled before
// the next comes; macro tools, assistive software that injects keys and test drivers send the
// whole combination in one burst, press and release back to back, and the releases may come
// while the window the keys open is being shown (the toolkit then drops them, as the window
// they were meant for is blocked). The keys here go the window system's way, through the
// window that has the keyboard, not straight to a widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/shell_services.h"
#include "foundation/window_class.h"
#include "platform/mfc/menu.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "temp_folder.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/widgets/message_box.h"

namespace {

std::string Narrow(const std::wstring& text) { return win::Utf8FromWide(text); }

bool Contains(const std::wstring& all, const std::wstring& part) { return all.find(part) != std::wstring::npos; }

using tgtest::Settle;

enum class Timing {
  Person,  // each key handled before the next
  Burst,   // every press and release back to back
  // The presses back to back; the releases come once the window the keys open shows, to the
  // window the presses went to.
  BurstReleasedWhileOpening,
};

const char* NameOf(Timing timing) {
  switch (timing) {
    case Timing::Person: return "a person's timing";
    case Timing::Burst: return "a burst";
    case Timing::BurstReleasedWhileOpening: return "a burst released while a window opens";
  }
  return "";
}

struct KeyStroke {
  QEvent::Type type;
  Qt::Key key;
  Qt::KeyboardModifiers held;  // as the window system reports them: from before the stroke
};

// A combination as a keyboard makes it: the modifiers go down one by one, the key goes down
// and up, the modifiers come up in the opposite order.
std::vector<KeyStroke> StrokesOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  const std::pair<Qt::KeyboardModifier, Qt::Key> order[] = {
      {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}};
  std::vector<KeyStroke> presses, releases;
  Qt::KeyboardModifiers held;
  for (const auto& [modifier, modifierKey] : order) {
    if (!(modifiers & modifier)) continue;
    presses.push_back({QEvent::KeyPress, modifierKey, held});
    held |= modifier;
  }
  presses.push_back({QEvent::KeyPress, key, held});
  releases.push_back({QEvent::KeyRelease, key, held});
  for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
    if (!(modifiers & it->first)) continue;
    releases.push_back({QEvent::KeyRelease, it->second, held});
    held &= ~it->first;
  }
  presses.insert(presses.end(), releases.begin(), releases.end());
  return presses;
}

QString TextOf(Qt::Key key, Qt::KeyboardModifiers held) {
  if (held & (Qt::ControlModifier | Qt::AltModifier)) return {};
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(key)).toLower();
  if (key == Qt::Key_Space) return QStringLiteral(" ");
  if (key == Qt::Key_Escape) return QString(QChar(0x1B));
  if (key == Qt::Key_Return) return QStringLiteral("\r");
  return {};
}

class KeyTiming : public tgtest::MainWindowTest {
 protected:
  void SetUp() override {
    ConnectServices(temp.Path() / "Daten ä", true);
    MakeFrame();
    if (HasFatalFailure()) return;
    ShowFrame();
    ASSERT_NE(voice, nullptr);
    voice->SetOn(true);
  }

  // One stroke through the window system to the window, which the toolkit hands to that
  // window's focus, or drops when a modal window blocks it.
  static void Deliver(QWindow* window, const KeyStroke& stroke) {
    qt_handleKeyEvent(window, stroke.type, stroke.key, stroke.held, TextOf(stroke.key, stroke.held));
  }

  // The window of the widget with the keyboard focus: the toolkit may still name a window
  // that has just closed as the focus window.
  static QWindow* KeyboardWindow() {
    if (QWidget* focus = QApplication::focusWidget())
      if (QWindow* window = focus->window()->windowHandle()) return window;
    return QGuiApplication::focusWindow();
  }

  // The combination pressed where the keyboard is, with the timing; returns the window the
  // strokes went to. With BurstReleasedWhileOpening only the presses are given here: the
  // releases are `Released` below.
  QWindow* Chord(Qt::Key key, Qt::KeyboardModifiers modifiers, Timing timing) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      // A menu has the keyboard to itself, without being the focus window.
      for (const KeyStroke& stroke : StrokesOf(key, modifiers)) {
        QTest::simulateEvent(popup, stroke.type == QEvent::KeyPress, stroke.key, stroke.held,
                             TextOf(stroke.key, stroke.held), false);
        if (timing == Timing::Person) Settle();
      }
      Settle();
      return nullptr;
    }
    QWindow* window = KeyboardWindow();
    if (!window) {
      ADD_FAILURE() << "no window has the keyboard";
      return nullptr;
    }
    m_pendingReleases.clear();
    m_chordWindow = window;
    for (const KeyStroke& stroke : StrokesOf(key, modifiers)) {
      if (timing == Timing::BurstReleasedWhileOpening && stroke.type == QEvent::KeyRelease) {
        m_pendingReleases.push_back(stroke);
        continue;
      }
      Deliver(window, stroke);
      if (timing == Timing::Person) Settle();
    }
    Settle();
    return window;
  }

  // The releases held back by the last chord, delivered to the window its presses went to
  // (the chord may not have returned yet: the window it opened runs inside it).
  void Released() {
    if (m_chordWindow)
      for (const KeyStroke& stroke : m_pendingReleases) Deliver(m_chordWindow, stroke);
    m_pendingReleases.clear();
    Settle();
  }

  // A key of a person's timing where the keyboard is.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Chord(key, modifiers, Timing::Person); }

  void FocusOn(win::HWND window) {
    ASSERT_NE(window, nullptr);
    Settle();
    win::SetFocus(window);
    ASSERT_TRUE(tgtest::SpinUntil([&] {
      Settle();
      return win::GetFocus() == window && QApplication::focusWidget() &&
             win::qt::HwndOf(QApplication::focusWidget()) == window;
    })) << "the focus did not reach "
        << Narrow(LowerClassName(window));
    voice->Drain();
  }

  bool SomethingInFront() {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return true;
    QWidget* active = QApplication::activeWindow();
    return active && active != frame->GetWidget() && active->isVisible();
  }

  bool FrontTakesKeys() {
    if (QApplication::activePopupWidget()) return true;
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    return active && active != frame->GetWidget() && focus && focus->window() == active;
  }

  // Runs `inside` once the modal step that `open` starts takes keys, whether `open` waits
  // for it or it comes a moment later; then waits until it has gone (closing what is left).
  void WhileModal(const std::function<void()>& open, const std::function<void()>& inside) {
    bool ran = false;
    bool running = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (running || !SomethingInFront()) return;
      running = true;
      poll.stop();
      tgtest::SpinUntil([&] { return FrontTakesKeys(); });
      Settle();
      inside();
      tgtest::SpinUntil([&] { return !SomethingInFront(); });
      for (int i = 0; i < 4 && SomethingInFront(); ++i) Press(Qt::Key_Escape);
      ran = true;
    });
    poll.start();
    // The same combination again within a tenth of a second is taken for a held key and
    // opens nothing: it is pressed until the window comes.
    tgtest::SpinUntil([&] {
      open();
      return running || ran;
    });
    EXPECT_TRUE(tgtest::SpinUntil([&] { return ran && !SomethingInFront(); }))
        << (ran ? "the window stayed: " : "nothing opened: ")
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "");
  }

  // Runs `open`; each time another menu has the keyboard, what was said since is kept and the
  // next step runs (from the menu's own loop, which the step leaves at once). What was heard
  // at each menu, once the last menu has gone.
  std::vector<std::wstring> OnEachMenu(const std::function<void()>& open,
                                       const std::vector<std::function<void()>>& steps) {
    std::vector<std::wstring> heard;
    QWidget* seen = nullptr;
    std::size_t next = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup || popup == seen || !popup->isVisible()) return;
      seen = popup;
      Settle();
      heard.push_back(voice->Drain());
      if (next < steps.size()) steps[next++]();
    });
    FocusOn(BookText());
    poll.start();
    open();
    EXPECT_TRUE(tgtest::SpinUntil([&] { return next == steps.size() && !QApplication::activePopupWidget(); }))
        << "the menus stayed open";
    poll.stop();
    return heard;
  }

  // What the key says at the window, once what it set off has been heard.
  std::wstring SaidBy(win::HWND at, Qt::Key key, Qt::KeyboardModifiers modifiers, Timing timing) {
    FocusOn(at);
    Chord(key, modifiers, timing);
    for (int i = 0; i < 10; ++i) Settle();
    return voice->Drain();
  }

  win::HWND BookText() { return GetBookPaneVoicedWindows(*frame->GetBookPane()).bookView; }
  win::HWND Play() { return GetBookPanePlayButton(*frame->GetBookPane()); }

  tgtest::TempFolder temp{"tg_burst_"};

 private:
  std::vector<KeyStroke> m_pendingReleases;
  QPointer<QWindow> m_chordWindow;
};

const Timing kTimings[] = {Timing::Person, Timing::Burst, Timing::BurstReleasedWhileOpening};

// A combination that opens a window leaves no modifier held once the window has gone,
// however its keys came: Down in the book text and Ctrl+F6 there say what they say in a
// window where nothing was ever pressed.
TEST_F(KeyTiming, ModifiersOfAKeyThatOpensAWindowAreNotHeldAfterIt) {
  struct Probe {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Probe probes[] = {
      {"Down", Qt::Key_Down, Qt::NoModifier},
      {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier},
      {"F5", Qt::Key_F5, Qt::NoModifier},
  };
  std::vector<std::wstring> expected;
  for (const Probe& probe : probes) expected.push_back(SaidBy(BookText(), probe.key, probe.modifiers, Timing::Person));
  ASSERT_FALSE(expected[1].empty()) << "Ctrl+F6 says nothing even at first";

  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Row rows[] = {
      {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
      {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
  };
  // The same combination twice within a tenth of a second is taken for a held key: the
  // rows take turns.
  for (Timing timing : kTimings) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " in " + NameOf(timing));
      FocusOn(BookText());
      WhileModal([&] { Chord(row.key, row.modifiers, timing); },
                 [&] {
                   Released();
                   Press(Qt::Key_Escape);
                 });
      for (std::size_t i = 0; i < std::size(probes); ++i) {
        const std::wstring said = SaidBy(BookText(), probes[i].key, probes[i].modifiers, Timing::Person);
        EXPECT_EQ(Narrow(said), Narrow(expected[i])) << probes[i].name;
      }
    }
  }
}

std::wstring WithoutAccessMarks(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  const auto tab = out.find(L'\t');
  return tab == std::wstring::npos ? out : out.substr(0, tab);
}

// A menu says its title as it opens, by F10 or Alt with the title's access key, and as Left
// and Right go from menu to menu; then the item it stands on. Left out of a submenu says the
// item that opened it.
TEST_F(KeyTiming, MenusSayTheirTitles) {
  mfc::CMenu* bar = frame->GetMainMenu();
  ASSERT_NE(bar, nullptr);
  std::vector<std::wstring> titles;
  std::vector<wchar_t> accessKeys;
  for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
    std::wstring title;
    bar->GetMenuString(static_cast<win::UINT>(i), title, mfc::MF_BYPOSITION);
    const auto amp = title.find(L'&');
    accessKeys.push_back(amp == std::wstring::npos ? L'\0' : static_cast<wchar_t>(std::towupper(title[amp + 1])));
    titles.push_back(WithoutAccessMarks(title));
  }
  ASSERT_GT(titles.size(), 2u);
  // A menu of the bar with a submenu, and the submenu's position in it.
  int withSub = -1, subAt = -1;
  for (int i = 0; i < bar->GetMenuItemCount() && withSub < 0; ++i) {
    mfc::CMenu* popup = bar->GetSubMenu(i);
    for (int j = 0; popup && j < popup->GetMenuItemCount(); ++j)
      if (popup->GetSubMenu(j)) {
        withSub = i;
        subAt = j;
        break;
      }
  }
  const auto key = [](Qt::Key k) { return [k] { QTest::keyClick(QApplication::activePopupWidget(), k); }; };
  for (Timing timing : {Timing::Person, Timing::Burst}) {
    SCOPED_TRACE(NameOf(timing));
    // F10, then Right, Left and Left again round the bar.
    std::vector<std::wstring> heard =
        OnEachMenu([&] { Chord(Qt::Key_F10, {}, timing); },
                   {key(Qt::Key_Right), key(Qt::Key_Left), key(Qt::Key_Left), key(Qt::Key_Escape)});
    ASSERT_EQ(heard.size(), 4u);
    std::wstring item;
    bar->GetSubMenu(0)->GetMenuString(0, item, mfc::MF_BYPOSITION);
    EXPECT_EQ(heard[0].rfind(titles[0] + L" | " + WithoutAccessMarks(item), 0), 0u) << Narrow(heard[0]);
    EXPECT_EQ(heard[1].rfind(titles[1], 0), 0u) << Narrow(heard[1]);
    EXPECT_EQ(heard[2].rfind(titles[0], 0), 0u) << Narrow(heard[2]);
    EXPECT_EQ(heard[3].rfind(titles.back(), 0), 0u) << "round the bar: " << Narrow(heard[3]);
    for (std::size_t index = 1; index < titles.size(); ++index) {
      if (!accessKeys[index]) continue;
      heard = OnEachMenu([&] { Chord(static_cast<Qt::Key>(accessKeys[index]), Qt::AltModifier, timing); },
                         {key(Qt::Key_Escape)});
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].rfind(titles[index], 0), 0u) << Narrow(heard[0]);
    }
    if (withSub < 0) continue;
    std::wstring sub;
    bar->GetSubMenu(withSub)->GetMenuString(static_cast<win::UINT>(subAt), sub, mfc::MF_BYPOSITION);
    heard = OnEachMenu(
        [&] { Chord(static_cast<Qt::Key>(accessKeys[static_cast<std::size_t>(withSub)]), Qt::AltModifier, timing); },
        {[&] {
           for (int j = 0; j < subAt; ++j) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
           QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
         },
         key(Qt::Key_Left), key(Qt::Key_Escape)});
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(Narrow(heard[2]), Narrow(WithoutAccessMarks(sub))) << "Left out of the submenu";
  }
}

// A message box says its caption, its text and then the button the focus is on.
TEST_F(KeyTiming, AMessageBoxSaysItsFocusedButton) {
  struct Row {
    const char* name;
    win::UINT style;
    const wchar_t* focused;
  };
  const Row rows[] = {
      {"OK", MB_OK, L"OK Button"},
      {"OK, Cancel", MB_OKCANCEL, L"OK Button"},
      {"Yes, No, Cancel", MB_YESNOCANCEL, L"Yes Button"},
  };
  const std::wstring text = L"The book could not be opened.";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FocusOn(Play());
    WhileModal([&] { ShowGraphicalMessageBox(frame->GetSafeHwnd(), text, CMainFrame::kProductName, row.style); },
               [&] {
                 for (int i = 0; i < 10; ++i) Settle();
                 const std::vector<std::wstring> opening = voice->DrainEach();
                 ASSERT_FALSE(opening.empty());
                 EXPECT_TRUE(Contains(opening.front(), text)) << Narrow(opening.front());
                 EXPECT_EQ(Narrow(opening.back()), Narrow(row.focused)) << Narrow(tgtest::JoinSpoken(opening));
                 Press(Qt::Key_Escape);
               });
  }
}

// Escape pressed as the first start's wizard comes, before its page was heard, opens the
// cancel box: the box says its caption, its text and its focused button, without the
// wizard's welcome in front of it (that put a long text before the button).
TEST_F(KeyTiming, TheWizardsCancelBoxSaysItselfWhenEscapeComesBeforeThePage) {
  ShellRestServices& rest = GetShellServices().rest;
  ASSERT_TRUE(rest.runWizard);
  std::vector<std::wstring> opening;
  FocusOn(Play());
  WhileModal(
      [&] {
        bool agreed = false;
        rest.runWizard(true, agreed);
      },
      [&] {
        // Nothing of the wizard's page has been spoken yet.
        WhileModal([&] { Chord(Qt::Key_Escape, {}, Timing::Burst); },
                   [&] {
                     for (int i = 0; i < 10; ++i) Settle();
                     opening = voice->DrainEach();
                     // Yes ends the wizard.
                     Press(Qt::Key_Return);
                   });
      });
  ASSERT_FALSE(opening.empty());
  const std::wstring box = tgtest::JoinSpoken(opening);
  EXPECT_EQ(opening.front().rfind(L"Cancel Wizard", 0), 0u) << Narrow(box);
  EXPECT_FALSE(Contains(box, L"Welcome")) << Narrow(box);
  EXPECT_EQ(Narrow(opening.back()), "Yes Button") << Narrow(box);
}

// With a book open, as where am I and the bookmark dialog need one.
class KeyTimingWithBook : public KeyTiming {
 protected:
  void SetUp() override {
    KeyTiming::SetUp();
    if (HasFatalFailure()) return;
    const std::filesystem::path book = temp.Path() / "Regal" / "Hörbuch" / "ncc.html";
    const std::string make = std::string("\"" TG_BINARY_DIR
                                         "/tools/make_sample_book\" --fast --sections 4 --phrases 2 "
                                         "--page-every 2 --note-every 0 --title 'Keys' --out '") +
                             book.parent_path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::wstring path = win::WideFromUtf8(book.string());
    mfc::CWnd& pane = *frame->GetBookPane();
    ASSERT_EQ(OpenBookFile(pane, path, 0), 0);
    CBRIOWrapperSA* wrapper = GetBookPaneWrapper(pane);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(tgtest::SpinUntil(
        [&] { return wrapper->GetBookPath() == path && wrapper->HasOpenBook() && !wrapper->IsOpenInProgress(); }));
    for (int i = 0; i < 10; ++i) Settle();
  }
};

// Whichever window the keys open, once Escape has closed it the control the focus went back
// to is heard, in every round, and only that: the main window was never left for another
// program, so its title is not said again (spoken first, it held the focus back for as long
// as it took, and a key pressed meanwhile dropped the focus unheard).
TEST_F(KeyTimingWithBook, TheFocusIsSpokenAfterEachDialogCloses) {
  struct Row {
    const char* window;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Row rows[] = {
      {"open dialog", Qt::Key_O, Qt::ControlModifier},
      {"bookshelf", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
      {"where am I", Qt::Key_I, Qt::ControlModifier},
      {"book information", Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier},
      {"bookmark", Qt::Key_B, Qt::ControlModifier},
      {"about", Qt::Key_F12, Qt::NoModifier},
  };
  // What the Play button says when the focus comes to it.
  FocusOn(BookText());
  win::SetFocus(Play());
  ASSERT_TRUE(tgtest::SpinUntil([&] {
    Settle();
    return win::GetFocus() == Play();
  }));
  const std::wstring play = voice->Drain();
  ASSERT_FALSE(play.empty());
  for (const Row& row : rows) {
    for (Timing timing : {Timing::Person, Timing::Burst}) {
      {
        SCOPED_TRACE(std::string(row.window) + " in " + NameOf(timing));
        FocusOn(Play());
        WhileModal([&] { Chord(row.key, row.modifiers, timing); }, [&] { Chord(Qt::Key_Escape, {}, timing); });
        ASSERT_TRUE(tgtest::SpinUntil([&] {
          Settle();
          return QApplication::activeWindow() == frame->GetWidget() && win::GetFocus() == Play();
        }));
        for (int i = 0; i < 10; ++i) Settle();
        const std::vector<std::wstring> said = voice->DrainEach();
        EXPECT_EQ(Narrow(tgtest::JoinSpoken(said)), Narrow(play));
      }
    }
  }
}

}  // namespace
