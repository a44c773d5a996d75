// The book view's context menu from the keyboard: the Menu key on the pane and Shift+F10
// in the page open it, and the chosen item's command is routed; Escape routes nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/book_context_menu.h"
#include "engine/view/html_viewer_event.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "test_wait.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper.h"

namespace {

using bookpanetest::Recorder;

// Qt's loop serves the runtime's queue once the GUI loop is installed.
using tgtest::SpinUntil;

enum class Path { PaneMenuKey, PageShiftF10 };

struct Case {
  const char* name;
  Path path;
  int downs;  // items walked down before Return; -1 dismisses with Escape
  const unsigned int* message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

TEST(BookContextMenu, KeysOpenItAndTheChosenCommandIsRouted) {
  win::qt::InstallGuiLoop();
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  ASSERT_NE(pane.GetBRIOWrapper(), nullptr);
  // The pane hears the routed commands too: its dialogs must not wait for a reader.
  pane.showWhereAmI = [](const BookSummary&) {};
  win::POINT shownAt{-1, -1};
  pane.showContextMenu = [&](win::POINT at) {
    shownAt = at;
    ShowBookContextMenu(at, &pane);
  };
  const Case cases[] = {
      {"Menu key, Search", Path::PaneMenuKey, 5, &ZEP_DO_OPENPROPPAGE, 2, 3},
      {"Shift+F10 in the page, Where am I", Path::PageShiftF10, 7, &ZEP_GUI_WHEREAMI, 0, 0},
      {"Shift+F10 in the page, Copy", Path::PageShiftF10, 1, &ZEP_DO_BRIOWRAPPER_COPY_TEXT, 0, 0},
      {"Menu key, Escape", Path::PaneMenuKey, -1, nullptr, 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recorder recorder({ZEP_DO_OPENPROPPAGE, ZEP_GUI_WHEREAMI, ZEP_DO_BRIOWRAPPER_COPY_TEXT, ZEP_GUI_PLAYPAUSE,
                       ZEP_DO_BRIOWRAPPER_SELECT_ALL, ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, ZEP_GUI_ADDBOOKMARK});
    bool opened = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup || opened) return;
      opened = true;
      for (int i = 0; i < test.downs; ++i) QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, test.downs < 0 ? Qt::Key_Escape : Qt::Key_Return);
    });
    driver.start(20);
    shownAt = {-1, -1};
    if (test.path == Path::PaneMenuKey) {
      win::SendMessageW(pane.GetSafeHwnd(), win::WM_KEYDOWN, win::VK_APPS, 0);
    } else {
      const CHtmlViewerKey key{win::VK_F10, true, false, false};
      EXPECT_EQ(win::SendMessageW(pane.GetBRIOWrapper()->GetSafeHwnd(), ZEP_HTMLVIEWER_KEYDOWN,
                                  reinterpret_cast<win::WPARAM>(&key), 0),
                1)
          << "the page's key went on to the engine";
    }
    ASSERT_TRUE(SpinUntil([&] { return opened && !QApplication::activePopupWidget(); }));
    SpinUntil([] { return false; }, std::chrono::milliseconds(100));
    // No pointer: the menu stands inside the pane.
    win::RECT frame{};
    win::GetWindowRect(pane.GetSafeHwnd(), &frame);
    EXPECT_TRUE(shownAt.x >= frame.left && shownAt.x < frame.right && shownAt.y >= frame.top &&
                shownAt.y < frame.bottom);
    if (!test.message) {
      EXPECT_TRUE(recorder.notices.empty());
      continue;
    }
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].message, *test.message);
    EXPECT_EQ(recorder.notices[0].wParam, test.wParam);
    EXPECT_EQ(recorder.notices[0].lParam, test.lParam);
  }
  // Ctrl or Alt with F10, and F10 alone, are other commands' keys.
  for (const int modifiers : {0, 2, 3, 4}) EXPECT_FALSE(IsContextMenuKey(win::VK_F10, modifiers)) << modifiers;
  EXPECT_FALSE(IsContextMenuKey(win::VK_APPS, 1));
  pane.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TG_NULL_AUDIO", "1", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
