// The book pane with its page view and engine: a DAISY book opened by path shows its text
// page, and program links are obeyed only from our own start page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>

#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/play_control_bar.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/path_functions.h"

namespace {

using bookpanetest::DaisyBook;

// Qt's loop serves the runtime's queue once the GUI loop is installed.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
using bookpanetest::Recorder;

TEST(BookPane, OpensABookByPathAndObeysProgramLinksOnlyFromTheStartPage)
{
    DaisyBook book("Pane");
    CBRIOWnd pane;
    ASSERT_TRUE(pane.Create(nullptr, 0));
    ASSERT_NE(pane.GetBRIOWrapper(), nullptr) << std::string(pane.GetStartError().begin(), pane.GetStartError().end());
    ASSERT_NE(pane.GetPlayControlBar(), nullptr);
    EXPECT_TRUE(win::IsWindow(pane.GetPlayControlBar()->GetPlayButton()->GetSafeHwnd()));
    Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_BRIOWRAPPER_SETCAPTION, ZEP_GUI_OPENBOOK});

    ASSERT_EQ(pane.OpenBook(book.ncc), 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(recorder.Count(ZEP_BRIOWRAPPER_SETCAPTION), 1);
    EXPECT_EQ(pane.GetBRIOWrapper()->GetBookTitle(), L"Pane");
    EXPECT_EQ(GetFileName(pane.GetBookView()->GetUrl()), L"content.html");

    CHtmlViewerLink link{L"#", L""};
    const std::wstring name = L"TG_CMD:Open";
    win::SendMessageW(pane.GetSafeHwnd(), ZEP_HTMLVIEWER_LINK, reinterpret_cast<win::WPARAM>(name.c_str()),
                      reinterpret_cast<win::LPARAM>(&link));
    EXPECT_EQ(recorder.Count(ZEP_GUI_OPENBOOK), 0) << "a book's page gave a program command";
    pane.SetStartPagePath(pane.GetBookView()->GetUrl());
    win::SendMessageW(pane.GetSafeHwnd(), ZEP_HTMLVIEWER_LINK, reinterpret_cast<win::WPARAM>(name.c_str()),
                      reinterpret_cast<win::LPARAM>(&link));
    EXPECT_EQ(recorder.Count(ZEP_GUI_OPENBOOK), 1);
    pane.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv)
{
    html::PrepareWebEngine();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    win::qt::InstallGuiLoop();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
