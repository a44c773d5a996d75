// The book pane with its page view and engine: a DAISY book opened by path shows its text
// page, and program links are obeyed only from our own start page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/view/html_viewer.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/global_settings.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"
#include "foundation/usage_events.h"
#include "platform/html/document.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "test_wait.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/bookpane/open_failure.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/paint_palette.h"

namespace {

using bookpanetest::DaisyBook;

using bookpanetest::Recorder;
// Qt's loop serves the runtime's queue once the GUI loop is installed.
using tgtest::SpinUntil;

TEST(BookPane, OpensABookByPathAndObeysProgramLinksOnlyFromTheStartPage) {
  DaisyBook book("Pane");
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  ASSERT_NE(pane.GetBRIOWrapper(), nullptr) << std::string(pane.GetStartError().begin(), pane.GetStartError().end());
  ASSERT_NE(pane.GetPlayControlBar(), nullptr);
  EXPECT_TRUE(win::IsWindow(pane.GetPlayControlBar()->GetPlayButton()->GetSafeHwnd()));
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_BRIOWRAPPER_SETCAPTION, ZEP_GUI_OPENBOOK});

  ASSERT_EQ(pane.OpenBook(book.ncc), 1);
  ASSERT_TRUE(
      SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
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

// Hears why opens failed; the text lives only while the message is delivered.
class FailureListener : public CMessageTarget {
 public:
  FailureListener() { CMessageRouter::GetRouter().AddTarget(this); }
  ~FailureListener() override { CMessageRouter::GetRouter().RemoveTarget(this); }
  MessageSubscriptions GetSubscriptions() override { return {{ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, DELIVERY_DIRECT}}; }
  int OnRoutedMessage(unsigned int, win::WPARAM, win::LPARAM lParam) override {
    reasons.push_back(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
    return 0;
  }
  std::vector<std::wstring> reasons;
};

// A book that cannot be opened leaves the shown book as it was: its path, its book
// information and the place kept for it in the library. The user hears why, with the file
// named. A book asked for while another still loads opens after it, each under its own path.
TEST(BookPane, AFailedOrQueuedOpenKeepsEachBooksPathAndPlace) {
  DaisyBook shown("Erstes");
  DaisyBook other("Zweites");
  tgtest::TempFolder files("tg_pane_failed_open_");
  const std::wstring unknown = files.Write("Bilder/bild.png", "\x89PNG\r\n");
  const std::wstring damaged = files.Write("Kaputt/ncc.html", "<html><head><title>");
  const std::wstring missing = files.File("Fehlt/ncc.html");
  CLibraryPositionStore library(files.File("Library.xml"), files.File("Thumbnails"));
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  pane.SetPositionStore(&library);
  CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
  ASSERT_NE(wrapper, nullptr);
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL});
  FailureListener failures;
  auto settled = [&] {
    return !wrapper->IsOpenInProgress() && !FacesOf(*wrapper->GetConductor()).engine.IsCommandPending();
  };
  auto highlighted = [&] { return pane.GetBookView()->GetHighlight().elementId; };

  ASSERT_EQ(pane.OpenBook(shown.ncc), 1);
  ASSERT_TRUE(SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) == 1 && settled(); },
                        std::chrono::seconds(30)));
  ASSERT_EQ(wrapper->PostEngineCommand(nullptr, EC_NEXT_HEADING), 1);
  ASSERT_TRUE(SpinUntil([&] { return settled() && highlighted() == "c2a"; }, std::chrono::seconds(30)));
  const std::wstring place = wrapper->GetCurrentPosition();
  ASSERT_FALSE(place.empty());

  struct Case {
    const char* name;
    std::wstring path;
    std::wstring reason;
  };
  const Case cases[] = {
      {"missing", missing, L"The file " + missing + L" does not exist."},
      {"of no known kind", unknown, L"The file " + unknown + L" is not a book of a kind this program reads."},
      {"damaged", damaged, L"The book " + damaged + L" is damaged or incomplete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = failures.reasons.size();
    ASSERT_EQ(pane.OpenBook(c.path), 1);
    ASSERT_TRUE(SpinUntil([&] { return failures.reasons.size() > before && settled(); }, std::chrono::seconds(30)));
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS, 0, 0);
    EXPECT_EQ(failures.reasons.back(), c.reason);
    EXPECT_EQ(wrapper->GetBookPath(), shown.ncc);
    BookSummary summary;
    ASSERT_TRUE(wrapper->GetBookSummary(&summary));
    EXPECT_EQ(summary.location, shown.ncc);
    EXPECT_EQ(summary.title, L"Erstes");
  }
  // Leaving the shown book keeps its place under its own entry; a failed file gets none.
  ASSERT_TRUE(SpinUntil([&] { return settled() && !wrapper->GetCurrentPosition().empty(); }));
  ASSERT_EQ(pane.OpenBook(other.ncc), 1);
  // Asked for while the other still loads: it waits its turn.
  ASSERT_TRUE(wrapper->IsOpenInProgress());
  ASSERT_EQ(pane.OpenBook(shown.ncc), 1);
  ASSERT_TRUE(SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) == 3 && settled(); },
                        std::chrono::seconds(60)));
  EXPECT_EQ(wrapper->GetBookPath(), shown.ncc);
  EXPECT_EQ(wrapper->GetBookTitle(), L"Erstes");
  CLibraryList& list = library.GetList();
  const CLibraryItem* first = list.FindItem(shown.ncc, L"id-Erstes", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetAbsolutePosition(), place);
  EXPECT_NE(list.FindItem(other.ncc, L"id-Zweites", false), nullptr)
      << "the book that opened first is filed under its own path";
  EXPECT_EQ(list.FindItem(shown.ncc, L"id-Zweites", false), nullptr);
  for (const Case& c : cases) EXPECT_EQ(list.FindItem(c.path, L"id-Erstes", false), nullptr) << c.name;
  pane.DestroyWindow();
}

// A notice told while a book's first page is still being shown (a picture outside the
// book's folder) does not end the open before the page is in: a book asked for meanwhile
// opens after it, rather than finding the book before it busy and failing.
TEST(BookPane, ANoticeWhileTheFirstPageIsShownLetsTheBookAskedForNextOpenInItsTurn) {
  DaisyBook first("Erstes");
  DaisyBook second("Zweites");
  first.folder.Write("draußen.png", "not the book's");
  const std::filesystem::path content = first.folder.Path() / "книга" / "content.html";
  std::string markup;
  {
    std::ifstream in(content, std::ios::binary);
    markup.assign(std::istreambuf_iterator<char>(in), {});
  }
  markup.replace(markup.find("<body>"), 6, "<body><p><img src=\"../draußen.png\" alt=\"\"/></p>");
  first.folder.Write("книга/content.html", markup);
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
  ASSERT_NE(wrapper, nullptr);
  std::vector<std::wstring> told;
  wrapper->tellProblem = [&](const std::wstring& text) { told.push_back(text); };
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  FailureListener failures;
  auto settled = [&] {
    return !wrapper->IsOpenInProgress() && !FacesOf(*wrapper->GetConductor()).engine.IsCommandPending();
  };

  ASSERT_EQ(pane.OpenBook(first.ncc), 1);
  ASSERT_EQ(pane.OpenBook(second.ncc), 1);
  ASSERT_TRUE(SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) == 2 && settled(); },
                        std::chrono::seconds(60)))
      << recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) << " opened, "
      << (failures.reasons.empty() ? std::string() : win::Utf8FromWide(failures.reasons.back()));
  EXPECT_TRUE(failures.reasons.empty());
  EXPECT_EQ(wrapper->GetBookPath(), second.ncc);
  EXPECT_EQ(wrapper->GetBookTitle(), L"Zweites");
  EXPECT_TRUE(SpinUntil([&] {
    return std::any_of(told.begin(), told.end(),
                       [](const std::wstring& text) { return text.find(L"draußen.png") != std::wstring::npos; });
  })) << "the picture outside the first book was not told";
  pane.DestroyWindow();
}

// An EPUB whose list declares more than is safe to unpack, in one file or in all, is
// refused before anything is written, and the user is told that, not that it is damaged.
TEST(BookPane, AnArchiveTooLargeToUnpackIsToldSoWhenItDoesNotOpen) {
  tgtest::TempFolder files("tg_pane_too_large_");
  auto claiming = [&](const std::string& name, int count, std::uint64_t each) {
    std::vector<ziptest::Entry> entries = epubtest::Epub2Entries();
    for (int i = 0; i < count; ++i)
      entries.push_back(ziptest::Entry("OEBPS/Audio/" + std::to_string(i) + ".bin", "small").Claim(each, 0));
    std::filesystem::create_directories((files.Path() / name).parent_path());
    ziptest::Write(files.Path() / name, entries);
    return files.File(name);
  };
  const std::wstring sentence =
      L" is too large to open safely: it would unpack to more than 1 GB, or one of its files to more than 256 MB.";
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  ASSERT_NE(pane.GetBRIOWrapper(), nullptr);
  FailureListener failures;
  const struct {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"one file over its bound", claiming("Riesig/eine Datei.epub", 1, 300ull << 20)},
      {"files each within it, over the bound together", claiming("Riesig/alle.epub", 5, 250ull << 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = failures.reasons.size();
    EXPECT_EQ(pane.OpenBook(c.path), 1);
    ASSERT_TRUE(SpinUntil([&] { return failures.reasons.size() > before; }, std::chrono::seconds(30)));
    EXPECT_EQ(failures.reasons.back(), L"The book " + c.path + sentence);
  }
  pane.DestroyWindow();
}

// A web page whose pictures and style sheet lie outside its folder, named in each way a
// reference can leave it: the view serves none of them, and the user hears of each once,
// as a notice like every other reading problem. A picture of its own that is missing is
// no file outside.
TEST(BookPane, AWebPagesFilesOutsideItsFolderAreToldOnceEach) {
  tgtest::TempFolder files("tg_pane_outside_");
  const std::filesystem::path outside = files.Path() / "Draußen";
  std::filesystem::create_directories(outside);
  for (const char* name : {"oben.png", "absolut.png", "adresse.png", "verweis.png", "stil.css"})
    std::ofstream(outside / name) << "not the page's";
  std::filesystem::create_directories(files.Path() / "Seite");
  std::filesystem::create_symlink(outside / "verweis.png", files.Path() / "Seite" / "verweis.png");
  const std::wstring page = files.Write(
      "Seite/seite.html",
      "<html><head><title>Seite</title><link rel=\"stylesheet\" href=\"../Draußen/stil.css\"/>"
      "</head><body><p>Eins. <img src=\"../Draußen/oben.png\" alt=\"\"/> <img src=\"" +
          (outside / "absolut.png").string() + "\" alt=\"\"/> <img src=\"file://" + (outside / "adresse.png").string() +
          "\" alt=\"\"/> <img src=\"verweis.png\" alt=\"\"/> <img src=\"fehlt.png\" alt=\"\"/> "
          "Zwei.</p></body></html>");
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
  ASSERT_NE(wrapper, nullptr);
  std::vector<std::wstring> told;
  wrapper->tellProblem = [&](const std::wstring& text) { told.push_back(text); };
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  ASSERT_EQ(pane.OpenBook(page), 1);
  ASSERT_TRUE(
      SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
  SpinUntil([&] { return told.size() >= 5; }, std::chrono::seconds(30));
  // The page asks again as it is laid out anew: nothing more is told.
  pane.SetWindowPos(nullptr, 0, 0, 500, 300, 0);
  SpinUntil([] { return false; }, std::chrono::seconds(2));
  std::string all;
  for (const std::wstring& notice : told) all += win::Utf8FromWide(notice) + "\n";
  EXPECT_EQ(told.size(), 5u) << all;
  for (const char* name : {"oben.png", "absolut.png", "adresse.png", "verweis.png", "stil.css"}) {
    const auto count = std::count_if(told.begin(), told.end(), [&](const std::wstring& notice) {
      return notice.find(L"outside the book's folder") != std::wstring::npos &&
             notice.find(win::WideFromUtf8(name)) != std::wstring::npos;
    });
    EXPECT_EQ(count, 1) << name << "\n" << all;
  }
  pane.DestroyWindow();
}

// The play-control buttons continue the bar they stand on: light above the bar's band edge,
// the band's colour below it, with no patch of another colour at their corners.
TEST(BookPane, PlayControlButtonsContinueTheBarsColoursAtTheirCorners) {
  // The colours the main window's palette gives the program.
  GetGraphicalPaintPalette().AddSystemColors();
  GetGraphicalPaintPalette().Subscribe();
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  pane.SetWindowPos(nullptr, 0, 0, 760, 420, 0);
  CPlayControlBar& bar = *pane.GetPlayControlBar();
  const int band = bar.GetShape().playCtrlGradientPos + 1;
  QImage image;
  auto colourAt = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
  ASSERT_TRUE(SpinUntil([&] {
    image = pane.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.width() >= 760;
  }));
  for (win::UINT id : {CPlayControlBar::kPrevPage, CPlayControlBar::kPrevSync, CPlayControlBar::kNextSync,
                       CPlayControlBar::kNextPage}) {
    win::RECT r{};
    win::GetWindowRect(bar.GetButton(id)->GetSafeHwnd(), &r);
    win::POINT origin{0, 0};
    win::ClientToScreen(pane.GetSafeHwnd(), &origin);
    const int left = r.left - origin.x, right = r.right - origin.x - 1, top = r.top - origin.y;
    ASSERT_LT(top + 2, band);
    // The bar beside the button, above and below the band edge, at the same rows.
    const QRgb barTop = colourAt(left - 2, top + 2);
    const QRgb barBand = colourAt(left - 2, band + 2);
    EXPECT_NE(barTop, barBand) << id;
    for (int x : {left + 1, right - 1}) {
      EXPECT_EQ(colourAt(x, top + 1), barTop) << "button " << id << " top corner at x " << x;
      EXPECT_EQ(colourAt(x, band + 2), barBand) << "button " << id << " band at x " << x;
    }
  }
  pane.DestroyWindow();
}

// Opening through the open dialog and the bookshelf is logged by what happened, never by
// which book: no record carries a path.
TEST(BookPane, OpensThroughDialogsAreLoggedWithoutPaths) {
  DaisyBook book("Protokoll");
  std::vector<std::wstring> records;
  UsageSink sink;
  sink.countEvent = [&](const std::wstring& event) { records.push_back(L"count " + event); };
  sink.logRecord = [&](const std::wstring& section, const std::wstring& value, const std::wstring& name,
                       const std::wstring& type, int flag) {
    records.push_back(section + L" " + name + L"=" + value + L" " + type + L" " + std::to_wstring(flag));
  };
  sink.formRecord = [&](const std::wstring& section, bool opened) {
    records.push_back(section + (opened ? L" opened" : L" closed"));
  };
  const UsageSink previous = SetUsageSink(sink);
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  std::wstring chosen;
  pane.chooseBookToOpen = [&] { return chosen; };
  pane.chooseBookFromBookshelf = [&](bool) { return chosen; };
  struct Case {
    const char* name;
    std::wstring chosen;
    unsigned int message;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"open dialog cancelled",
       L"",
       ZEP_GUI_OPENBOOK,
       {L"CBRIOWnd::OpenBook opened", L"CBRIOWnd::OpenBook bRet=0 bool 1"}},
      {"open dialog confirmed",
       book.ncc,
       ZEP_GUI_OPENBOOK,
       {L"CBRIOWnd::OpenBook opened", L"CBRIOWnd::OpenBook closed"}},
      {"bookshelf cancelled",
       L"",
       ZEP_GUI_BOOKSHELF,
       {L"CBRIOWnd::OnGuiBookshelf opened", L"CBRIOWnd::OnGuiBookshelf lRes=1 long 1"}},
      {"bookshelf chose a book",
       book.ncc,
       ZEP_GUI_BOOKSHELF,
       {L"CBRIOWnd::OnGuiBookshelf opened", L"CBRIOWnd::OnGuiBookshelf lRes=0 long 1"}},
  };
  for (const Case& c : cases) {
    records.clear();
    chosen = c.chosen;
    win::SendMessageW(pane.GetSafeHwnd(), c.message, 0, 0);
    SpinUntil([&] { return !pane.GetBRIOWrapper()->IsOpenInProgress(); });
    EXPECT_EQ(records, c.expected) << c.name;
    for (const std::wstring& record : records) EXPECT_EQ(record.find(L"/"), std::wstring::npos) << c.name;
  }
  pane.DestroyWindow();
  SetUsageSink(previous);
}

// A drive monitor's report opens the bookshelf, marked for an arrival when a drive came;
// its wParam is the monitor's index and is never taken for a book path.
TEST(BookPane, DriveReportsOpenTheBookshelfButNeverReadTheIndexAsAPath) {
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  std::vector<bool> shown;
  pane.chooseBookFromBookshelf = [&](bool arrival) {
    shown.push_back(arrival);
    return std::wstring();
  };
  struct Case {
    const char* name;
    unsigned int message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"drive arrived", ZEP_MONITORMANAGER_PROCESS_DONE, 3, 0x8000, {true}},
      {"second monitor, other event", ZEP_MONITORMANAGER_PROCESS_DONE, 1, 0x8001, {false}},
      {"drive removed", ZEP_MONITORMANAGER_PROCESS_DONE, 2, 0x8004, {}},
      {"first scan", ZEP_MONITORMANAGER_PROCESS_DONE, 5, -1, {}},
      {"bookshelf key", ZEP_GUI_BOOKSHELF, 0, 0, {false}},
      {"bookshelf key, removal mode", ZEP_GUI_BOOKSHELF, 0, 0x8004, {}},
  };
  for (const Case& c : cases) {
    shown.clear();
    EXPECT_EQ(win::SendMessageW(pane.GetSafeHwnd(), c.message, c.wParam, c.lParam), c.expected.empty() ? 0 : 1)
        << c.name;
    EXPECT_EQ(shown, c.expected) << c.name;
  }
  // While a dialog runs the report is left to it (the open bookshelf refreshes itself).
  shown.clear();
  const win::HWND focus = BeginModalFocus();
  win::SendMessageW(pane.GetSafeHwnd(), ZEP_MONITORMANAGER_PROCESS_DONE, 0, 0x8000);
  EndModalFocus(nullptr, focus);
  EXPECT_TRUE(shown.empty());
  // Subscribed through the router, posted so the dialog's loop runs outside the delivery.
  pane.Subscribe();
  CMessageRouter::GetRouter().RouteMessage(ZEP_MONITORMANAGER_PROCESS_DONE, 4, 0x8000);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(SpinUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, std::vector<bool>{true});
  pane.DestroyWindow();
}

// The pane's own look comes from its settings: where the browser sits and the bar's shape.
TEST(BookPane, BrowserInsetsAndBarShapeFollowTheirSettings) {
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  pane.Subscribe();
  CGlobalSettings& store = CGlobalSettings::Instance();
  EXPECT_EQ(store.GetSetting(L"BRIOView", L"BRIOViewOffsets").GetRect().top, 63);
  EXPECT_EQ(store.GetSetting(L"BRIOView_PLAYCTRL", L"s_w").GetInt(), 91);
  store.SetSetting(nullptr, L"BRIOView", CSetting(L"BRIOViewOffsets", win::RECT{8, 70, -9, -12}), kChangeBySetting);
  store.SetSetting(nullptr, L"BRIOView_PLAYCTRL", CSetting(L"s_w", 80), kChangeBySetting);
  store.SetSetting(nullptr, L"BRIOView_PLAYCTRL", CSetting(L"t_lb", win::POINT{1, 2}), kChangeBySetting);
  pane.SetWindowPos(nullptr, 0, 0, 700, 400, 0);
  SpinUntil([] { return false; }, std::chrono::milliseconds(100));
  win::RECT browser{};
  win::GetWindowRect(pane.GetBrowserWindow(), &browser);
  win::POINT origin{0, 0};
  win::ClientToScreen(pane.GetSafeHwnd(), &origin);
  win::RECT client{};
  pane.GetClientRect(&client);
  // The bookmark bar stands between the left inset and the browser.
  EXPECT_EQ(browser.left - origin.x, 8 + CBRIOWnd::kBookmarkBarWidth);
  EXPECT_EQ(browser.top - origin.y, 70);
  EXPECT_EQ(browser.right - origin.x, client.right - 9);
  EXPECT_EQ(browser.bottom - origin.y, client.bottom - 12);
  const CPlayControlShape& shape = pane.GetPlayControlBar()->GetShape();
  EXPECT_EQ(shape.s_w, 80);
  EXPECT_EQ(shape.t_lb.x, 1);
  EXPECT_EQ(shape.t_lb.y, 2);
  LeaveSettings(&pane);
  store.RemoveGroup(L"BRIOView");
  store.RemoveGroup(L"BRIOView_PLAYCTRL");
  pane.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  win::qt::InstallGuiLoop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// The book window's own answers: the page box and Tab out of the text take the focus where
// the keys say, a picture or video item shows its pop-up and hides it again, and the
// bookmark bar learns the page's colour and the text's height.
TEST(BookPane, FocusMovesPopUpsAndDocumentQueriesAreAnswered) {
  DaisyBook book("Fenster");
  book.folder.Write("книга/bild.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                    "<rect width=\"40\" height=\"30\" fill=\"red\"/></svg>");
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  pane.SetWindowPos(nullptr, 0, 0, 760, 420, 0);
  pane.ShowWindow(win::SW_SHOW);
  std::vector<std::wstring> told;
  pane.showMessage = [&](const std::wstring& text) { told.push_back(text); };
  CMessageRouter& router = CMessageRouter::GetRouter();
  const win::HWND pageBox = pane.GetPlayControlBar()->GetPageBox()->GetSafeHwnd();
  const auto focusIn = [](win::HWND window) {
    const win::HWND focus = win::GetFocus();
    return focus && (focus == window || win::IsChild(window, focus));
  };

  // Without a book the page box has nothing to go to.
  router.RouteMessage(ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, 0, 0);
  EXPECT_TRUE(SpinUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, std::vector<std::wstring>{L"No pages in this book."});

  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  ASSERT_EQ(pane.OpenBook(book.ncc), 1);
  ASSERT_TRUE(
      SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
  told.clear();
  router.RouteMessage(ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, 0, 0);
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(SpinUntil([&] { return focusIn(pageBox); }));

  // Tab out of the text goes on to the zoom buttons; Shift+Tab back to the bar's controls.
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, 0, 0);
  const win::HWND zoomOut = pane.GetPlayControlBar()->GetButton(CPlayControlBar::kZoomOut)->GetSafeHwnd();
  EXPECT_TRUE(SpinUntil([&] { return focusIn(zoomOut); }));
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, 1, 0);
  EXPECT_TRUE(SpinUntil([&] {
    const win::HWND focus = win::GetFocus();
    return focus && win::IsChild(pane.GetSafeHwnd(), focus) && !focusIn(zoomOut) && !focusIn(pane.GetBrowserWindow());
  }));

  // Pop-ups: a picture shows at its own size and goes again; a kept one is left alone.
  const auto popupShown = [](const wchar_t* title) {
    const win::HWND window = win::FindWindowW(nullptr, title);
    return window && win::IsWindowVisible(window);
  };
  CZEPMaterialItemInfo picture;
  picture.m_strFirstText = book.folder.File("книга/bild.svg");
  picture.m_bFirstShow = true;
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, reinterpret_cast<win::WPARAM>(&picture), 0);
  EXPECT_TRUE(SpinUntil([&] { return popupShown(L"Media Window - bild.svg"); }));
  picture.m_bFirstShow = false;
  picture.m_bFirstKeep = true;
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, reinterpret_cast<win::WPARAM>(&picture), 0);
  EXPECT_TRUE(popupShown(L"Media Window - bild.svg")) << "a kept picture was hidden";
  picture.m_bFirstKeep = false;
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, reinterpret_cast<win::WPARAM>(&picture), 0);
  EXPECT_TRUE(SpinUntil([&] {
    return !win::FindWindowW(nullptr, L"Media Window - bild.svg") || !popupShown(L"Media Window - bild.svg");
  }));
  CZEPMaterialItemInfo video;
  video.m_strSecondText = book.folder.File("книга/film.mp4");
  video.m_bSecondShow = true;
  video.m_nWidth = 160;
  video.m_nHeight = 120;
  router.RouteMessage(ZEP_ON_BRIOWRAPPER_SHOWPOPUPVIDEO, reinterpret_cast<win::WPARAM>(&video), 0);
  EXPECT_TRUE(SpinUntil([&] { return popupShown(L"Media Window - film.mp4"); }));
  router.RouteMessage(ZEP_BRIOWRAPPER_REMOVEPOPUPS, 0, 0);
  EXPECT_FALSE(popupShown(L"Media Window - film.mp4"));

  // The page's colour (white unless the page names one) and the text's height.
  win::COLORREF colour = 0;
  router.RouteMessage(ZEP_BRIOWRAPPER_GETHTMLDOCBGCOLOR, 0, reinterpret_cast<win::LPARAM>(&colour));
  EXPECT_EQ(colour, 0xFFFFFFu);
  pane.GetBookView()->GetViewer()->GetDocument()->body()->setAttribute(L"bgcolor", L"#102030");
  router.RouteMessage(ZEP_BRIOWRAPPER_GETHTMLDOCBGCOLOR, 0, reinterpret_cast<win::LPARAM>(&colour));
  EXPECT_EQ(colour, 0x302010u);
  long height = 0;
  router.RouteMessage(ZEP_BRIOWRAPPER_GETWEBBROWSERHEIGHT, 0, reinterpret_cast<win::LPARAM>(&height));
  win::RECT browser{};
  win::GetWindowRect(pane.GetBrowserWindow(), &browser);
  EXPECT_GT(height, 0);
  EXPECT_EQ(height, browser.bottom - browser.top);
  pane.DestroyWindow();
}

}  // namespace
