// The page widget over a real web engine: a page served through our scheme, painted
// highlights, clicks and keys, and what the view refuses to run or fetch.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/html/view/web_page_view.h"
#include "platform/html/view/web_page_view_internal.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/win.h"
#include "platform/xml/utf8.h"
#include "test_wait.h"

namespace {

namespace fs = std::filesystem;

struct Recorder : html::PageViewEvents {
  int loads = 0;
  bool lastLoadOk = false;
  std::vector<html::ClickInfo> clicks;
  std::vector<int> keys;
  std::vector<html::PointerInfo> pointers;
  // Asks the page at once when told of a load, as the book's viewer does.
  html::PageView* asking = nullptr;
  std::vector<long> widthsAtLoad;
  void OnPageLoaded(bool ok) override {
    ++loads, lastLoadOk = ok;
    if (asking && ok) widthsAtLoad.push_back(asking->GetMetrics().clientWidth);
  }
  // Asks the page when told of a scroll or a resize, as the book's viewer does, and keeps
  // whether it was answered.
  std::function<bool()> askOnReport;
  std::vector<bool> reportAnswers;
  void OnScrolled() override { Ask(); }
  void OnResized() override { Ask(); }
  void Ask() {
    if (askOnReport) reportAnswers.push_back(askOnReport());
  }
  void OnClicked(const html::ClickInfo& click) override { clicks.push_back(click); }
  std::vector<std::wstring> refusedFiles;
  void OnFileRefused(const std::wstring& path) override { refusedFiles.push_back(path); }
  void OnPointer(const html::PointerInfo& pointer) override {
    if (pointer.kind != html::PointerKind::Move) pointers.push_back(pointer);
  }
  bool OnKeyDown(int key, int) override {
    keys.push_back(key);
    return true;
  }
};

template <typename Done>
bool WaitFor(Done done, int ms = tgtest::kEventWaitMs) {
  const int bound = tgtest::ScaledMs(ms);
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < bound) QTest::qWait(20);
  return done();
}

class WebPageView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tg_view_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    book_ = root_ / "книга";
    fs::create_directories(book_);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(QString::fromStdString((book_ / "pic.png").string()));
    std::ofstream(root_ / "secret.png") << "not for the page";
    const char* svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="red"/></svg>)";
    std::ofstream(book_ / "map.svg") << svg;
    std::ofstream(root_ / "outside.svg") << svg;

    server_ = new QTcpServer();
    ASSERT_TRUE(server_->listen(QHostAddress::LocalHost));
    std::wstring remote = L"http://127.0.0.1:" + std::to_wstring(server_->serverPort()) + L"/remote.png";
    std::wstring page =
        LR"(<html><head><title>T</title><style>.gone { display: none }</style>
<script>document.getElementById('victim').style.display = 'none'; document.title = 'ran';</script></head>
<body style="margin:8px; font-size:16px"><p id="victim">Victim paragraph.</p>
<p id="link"><a href="chapter2.xhtml#x" class="note">Next chapter</a></p>
<p class="gone" id="hidden">Hidden words.</p>
)"
        L"<p id=\"wide\">\U0001D11E note \U0001D11E wide</p>"
        LR"(
<img id="local" src="pic.png"/><img id="outside" src="../secret.png"/>)";
    page += L"<img id=\"remote\" src=\"" + remote + L"\"/>";
    for (int k = 0; k < 120; ++k)
      page += L"<p id=\"p" + std::to_wstring(k) + L"\">Paragraph " + std::to_wstring(k) + L" of the book.</p>\n";
    page += L"</body></html>";
    document_ = html::Document::Create();
    document_->LoadFromString(page);

    host_ = new QWidget();
    host_->resize(600, 400);
    view_ = html::CreateWebPageView(host_).release();
    view_->SetEvents(&events_);
    events_.asking = view_;
    view_->Widget()->resize(600, 400);
    host_->show();
    // An empty page first, as a book's open shows one while the book is read.
    view_->Show(html::Document::Create(), L"about:blank", {});
    ASSERT_TRUE(WaitFor([] { return events_.loads > 0; }));
    view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
    ASSERT_TRUE(WaitFor([] { return events_.loads > 1; }));
    ASSERT_TRUE(events_.lastLoadOk);
    QTest::qWait(300);  // the page script's first push
  }
  static void TearDownTestSuite() {
    delete view_;
    view_ = nullptr;
    delete host_;
    delete server_;
    fs::remove_all(root_);
  }

  static std::pair<long, long> ElementRange(const char* id) {
    html::TxtRange range = document_->createTextRange();
    EXPECT_TRUE(range.moveToElementText(document_->getElementById(xml::WideFromUtf8(id))));
    return {range.start(), range.end()};
  }

  static bool Green(const QColor& c) { return c.green() > 150 && c.red() < 80 && c.blue() < 80; }
  static bool Blue(const QColor& c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; }

  // True once a third of the first line of the place shows the colour.
  static bool Painted(const html::RangeGeometry& place, bool (*colour)(const QColor&)) {
    return WaitFor([&] {
      const QImage frame = view_->Widget()->grab().toImage();
      const double scale = frame.width() / static_cast<double>(view_->Widget()->width());
      const int y = static_cast<int>((place.firstLine.top + place.firstLine.bottom) / 2.0 * scale);
      int highlighted = 0;
      for (long x = place.firstLine.left + 1; x < place.firstLine.right - 1; ++x)
        if (colour(frame.pixelColor(static_cast<int>(x * scale), y))) ++highlighted;
      return highlighted > (place.firstLine.right - place.firstLine.left) / 3;
    });
  }

  // What our script world of the page gives for the code.
  static QVariant Evaluate(const QString& code) {
    QVariant result;
    bool done = false;
    static_cast<QWebEngineView*>(view_->Widget())
        ->page()
        ->runJavaScript(code, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
          result = value;
          done = true;
        });
    WaitFor([&] { return done; });
    return result;
  }

  static void ShowFirstPage() {
    const int loads = events_.loads;
    view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
    ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  }

  // Shows a page of 12,000 paragraphs (ids q0 to q11999) and `tail`, and waits for it.
  static std::shared_ptr<html::Document> ShowLongPage(const std::wstring& tail, const char* name) {
    std::wstring page = L"<html><body>";
    for (int k = 0; k < 12000; ++k)
      page += L"<p id=\"q" + std::to_wstring(k) + L"\">Paragraph " + std::to_wstring(k) +
              L" of a long chapter, long enough to wrap over a line.</p>";
    page += tail + L"</body></html>";
    auto longDocument = html::Document::Create();
    longDocument->LoadFromString(page);
    const int loads = events_.loads;
    view_->Show(longDocument, xml::WideFromUtf8((book_ / name).string()), {xml::WideFromUtf8(book_.string())});
    EXPECT_TRUE(WaitFor([&] { return events_.loads > loads; }));
    return longDocument;
  }

  void CheckLongPageInParts(bool writtenAhead);

  static inline fs::path root_, book_;
  static inline std::shared_ptr<html::Document> document_;
  static inline html::WebPageView* view_ = nullptr;
  static inline QWidget* host_ = nullptr;
  static inline QTcpServer* server_ = nullptr;
  static inline Recorder events_;
};

// The book's viewer asks the page about itself the moment it hears of a load: the page
// answers, the first page of a freshly started engine too (whose answer, asked from
// inside the engine's own report, came only after the view had given up waiting).
TEST_F(WebPageView, QuestionsAskedOnHearingOfALoadAreAnswered) {
  // The question is asked on every load: the same page shown again, a few times.
  for (int shown = 0; shown < 4; ++shown) ShowFirstPage();
  ASSERT_FALSE(events_.widthsAtLoad.empty());
  for (const long width : events_.widthsAtLoad) EXPECT_GT(width, 0);
  // The width alone could be the one the page pushed: no question may have waited for
  // an answer up to the time limit.
  EXPECT_EQ(view_->UnansweredQuestions(), 0);
}

// What the page reports (a scroll, a resize) reaches the viewer when it may ask the page
// about it: a question asked on hearing it is answered.
TEST_F(WebPageView, QuestionsAskedOnHearingOfAReportAreAnswered) {
  ShowFirstPage();
  const auto [start, end] = ElementRange("p0");
  events_.askOnReport = [start = start, end = end] { return view_->GetRangeGeometry(start, end).has_value(); };
  const QSize size = view_->Widget()->size();
  struct Report {
    const char* name;
    std::function<void()> cause;
  };
  const Report reports[] = {
      {"scroll", [] { view_->ScrollBy(0, 40); }},
      {"resize", [size] { view_->Widget()->resize(size.width() - 40, size.height()); }},
  };
  for (const Report& report : reports) {
    SCOPED_TRACE(report.name);
    events_.reportAnswers.clear();
    report.cause();
    ASSERT_TRUE(WaitFor([] { return !events_.reportAnswers.empty(); }));
    EXPECT_TRUE(events_.reportAnswers.front()) << "the question went unanswered";
  }
  events_.askOnReport = nullptr;
  view_->Widget()->resize(size);
  view_->ScrollTo(0, 0);
}

TEST_F(WebPageView, BookScriptsDoNotRunAndNothingOutsideTheBookIsFetched) {
  auto victim = view_->GetElementMetrics(document_->getElementById(L"victim")->uid());
  ASSERT_TRUE(victim);
  EXPECT_GT(victim->offsetHeight, 0);
  auto local = view_->GetElementMetrics(document_->getElementById(L"local")->uid());
  ASSERT_TRUE(local);
  EXPECT_EQ(local->offsetWidth, 20);
  auto refused = view_->RefusedRequests();
  auto wasRefused = [&](const wchar_t* part) {
    return std::any_of(refused.begin(), refused.end(),
                       [&](const auto& url) { return url.find(part) != std::wstring::npos; });
  };
  EXPECT_FALSE(server_->hasPendingConnections());  // the remote picture was never asked for
  EXPECT_TRUE(wasRefused(L"secret.png"));
  EXPECT_FALSE(wasRefused(L"pic.png"));
}

// A load overtaken by the next page may still ask for the page it was for, as the engine
// goes on: that page is ours, shown before, and no file outside the book. A file outside
// asked for after it is told, and only it.
TEST_F(WebPageView, AnEarlierPageAskedForLateIsNotToldAsAFileOutsideTheBook) {
  fs::create_directories(root_ / "andere");
  std::ofstream(root_ / "andere" / "alt.xhtml") << "<html><body><p>Earlier.</p></body></html>";
  events_.refusedFiles.clear();
  const QString earlier = QString::fromStdString((root_ / "andere" / "alt.xhtml").string()) + QStringLiteral("?g=1");
  // One after the other: a report of the earlier page would come before the second.
  Evaluate(
      QStringLiteral(R"(const first = new XMLHttpRequest();
    first.open('GET', %1);
    first.onloadend = () => {
      const second = new XMLHttpRequest();
      second.open('GET', '../secret.png');
      second.send();
    };
    first.send();
    0)")
          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{earlier}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
  ASSERT_TRUE(WaitFor([] {
    return std::any_of(events_.refusedFiles.begin(), events_.refusedFiles.end(),
                       [](const std::wstring& path) { return path.find(L"secret.png") != std::wstring::npos; });
  }));
  ASSERT_EQ(events_.refusedFiles.size(), 1u);
  EXPECT_NE(events_.refusedFiles.front().find(L"secret.png"), std::wstring::npos);
}

TEST(WebEngineSwitches, TheZygoteIsLeftOutExactlyWhereTheSandboxIsOff) {
  struct Case {
    const char* flags;
    bool sandboxOff;
    bool zygoteLeftOut;
  };
  const Case cases[] = {
      {"", true, true},
      {"", false, false},
      {"--disable-gpu --no-sandbox", false, true},
      {"-no-sandbox", false, true},
      {"--no-sandbox=1", false, true},
      {"--no-sandboxed-frames", false, false},
      {"--flag -- --no-sandbox", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string flags = html::WithEngineSwitches(c.flags, c.sandboxOff);
    EXPECT_EQ(flags.find("--no-zygote") != std::string::npos, c.zygoteLeftOut) << flags;
    // Said once, and the engine's other switches are kept.
    EXPECT_EQ(html::WithEngineSwitches(flags, c.sandboxOff), flags);
    EXPECT_EQ(flags.rfind(c.flags, 0), 0u);
  }
}

// The command lines of the process's descendants, each as its arguments.
std::vector<std::vector<std::string>> DescendantCommandLines(pid_t pid) {
  std::vector<std::vector<std::string>> lines;
  std::error_code gone;  // a process that ended meanwhile has no children
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::ifstream file("/proc/" + std::to_string(child) + "/cmdline");
      std::vector<std::string> arguments;
      for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
      lines.push_back(std::move(arguments));
      auto below = DescendantCommandLines(child);
      lines.insert(lines.end(), below.begin(), below.end());
    }
  }
  return lines;
}

// Without the sandbox the page process is the engine's own child, started with no zygote.
TEST_F(WebPageView, WithoutTheSandboxThePageProcessRunsWithoutAZygote) {
  if (!std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) GTEST_SKIP() << "the engine runs with its sandbox";
  bool renderer = false, zygote = false;
  for (const auto& arguments : DescendantCommandLines(getpid())) {
    renderer |= std::find(arguments.begin(), arguments.end(), "--type=renderer") != arguments.end();
    zygote |= std::find(arguments.begin(), arguments.end(), "--type=zygote") != arguments.end();
  }
  EXPECT_TRUE(renderer);
  EXPECT_FALSE(zygote);
}

TEST_F(WebPageView, ElementsHiddenByTheStyleSheetAreHiddenInTheModel) {
  EXPECT_TRUE(document_->getElementById(L"hidden")->getAttribute(L"hidden"));
  EXPECT_FALSE(document_->getElementById(L"p3")->getAttribute(L"hidden"));
  EXPECT_EQ(document_->body()->innerText().find(L"Hidden words"), std::wstring::npos);
}

TEST_F(WebPageView, HighlightIsPaintedInsideItsRectangleOnceScrolledIntoView) {
  auto [start, end] = ElementRange("p90");
  html::HighlightPaint paint;
  paint.background = 0x00C800;
  auto geometry = view_->SetHighlight(html::HighlightLayer::Range, start, end, paint);
  ASSERT_TRUE(geometry);
  auto before = view_->GetMetrics();
  EXPECT_GT(geometry->bounds.top, before.clientHeight);  // below the fold
  view_->ScrollTo(before.scrollTop + geometry->bounds.top - 50, -1);
  auto shown = view_->GetRangeGeometry(start, end);
  ASSERT_TRUE(shown);
  EXPECT_GE(shown->bounds.top, 0);
  EXPECT_LT(shown->bounds.bottom, view_->GetMetrics().clientHeight);

  EXPECT_TRUE(Painted(*shown, Green));

  // The scroll, not waited for, is done by the next question; the highlight's answer
  // brings the page's metrics as they are then.
  auto again = view_->SetHighlight(html::HighlightLayer::Range, start, end, paint);
  ASSERT_TRUE(again && again->page);
  const html::PageMetrics now = view_->GetMetrics();
  EXPECT_EQ(again->page->scrollTop, now.scrollTop);
  EXPECT_GT(now.scrollTop, before.scrollTop);
  EXPECT_EQ(again->page->clientHeight, now.clientHeight);
  EXPECT_EQ(again->page->bodyHeight, now.bodyHeight);
  view_->RemoveHighlight(html::HighlightLayer::Range);
}

// The page is prepared with the paint of the last highlights; a different paint given
// on the next page must win over it.
TEST_F(WebPageView, AHighlightTakesThePaintItIsGivenOnEveryPage) {
  view_->ScrollTo(0, 0);
  html::HighlightPaint green, blue;
  green.background = 0x00C800;
  blue.background = 0x0000C8;
  const struct {
    const char* id;
    const html::HighlightPaint& paint;
    bool reloadFirst;
    bool (*colour)(const QColor&);
  } cases[] = {
      {"p2", green, false, Green}, {"p2", blue, true, Blue}, {"p3", blue, false, Blue}, {"p2", green, true, Green}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.reloadFirst) {
      const int loads = events_.loads;
      view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
      ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
      QTest::qWait(300);
    }
    auto [start, end] = ElementRange(c.id);
    auto geometry = view_->SetHighlight(html::HighlightLayer::Range, start, end, c.paint);
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(Painted(*geometry, c.colour));
  }
  view_->RemoveHighlight(html::HighlightLayer::Range);
}

TEST_F(WebPageView, LinkClicksAndKeysArriveAsEvents) {
  view_->ScrollTo(0, 0);
  auto [start, end] = ElementRange("link");
  auto link = view_->GetRangeGeometry(start, end);
  ASSERT_TRUE(link);
  QWidget* target = view_->Widget()->focusProxy() ? view_->Widget()->focusProxy() : view_->Widget();
  QPoint at((link->firstLine.left + link->firstLine.right) / 2, (link->firstLine.top + link->firstLine.bottom) / 2);
  const int loads = events_.loads;
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  ASSERT_TRUE(WaitFor([] { return !events_.clicks.empty(); }));
  EXPECT_EQ(events_.clicks.back().href, L"chapter2.xhtml#x");
  EXPECT_EQ(events_.clicks.back().className, L"note");
  EXPECT_EQ(events_.clicks.back().id, "link");
  EXPECT_EQ(events_.loads, loads);  // the view itself did not follow the link

  view_->Focus();
  QTest::keyClick(target, Qt::Key_J);
  QTest::keyClick(target, Qt::Key_Down);
  EXPECT_EQ(events_.keys, (std::vector<int>{'J', 0x28}));
}

TEST_F(WebPageView, MouseButtonsAndTheWheelArriveWithTheElementAndTheTextPlaceUnderThePointer) {
  view_->ScrollTo(0, 0);
  const long wide = ElementRange("wide").first;
  // The letter "d" of "wide", after two characters outside the basic plane.
  auto letter = view_->GetRangeGeometry(wide + 11, wide + 12);
  ASSERT_TRUE(letter);
  QWidget* target = view_->Widget()->focusProxy() ? view_->Widget()->focusProxy() : view_->Widget();
  QPoint at(letter->bounds.left + 1, (letter->bounds.top + letter->bounds.bottom) / 2);
  events_.pointers.clear();
  QTest::mousePress(target, Qt::LeftButton, {}, at);
  QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  ASSERT_TRUE(WaitFor([] { return events_.pointers.size() >= 2; }));
  EXPECT_EQ(events_.pointers[0].kind, html::PointerKind::Down);
  EXPECT_EQ(events_.pointers[1].kind, html::PointerKind::Up);
  EXPECT_EQ(events_.pointers[0].target, document_->getElementById(L"wide")->uid());
  EXPECT_NEAR(events_.pointers[0].x, at.x(), 1);
  EXPECT_NEAR(events_.pointers[0].y, at.y(), 1);

  auto position = document_->GetLayoutProvider()->PositionFromPoint(at.x(), at.y());
  ASSERT_TRUE(position);
  EXPECT_GE(*position, wide + 11);
  EXPECT_LE(*position, wide + 12);

  // While the owner scrolls by the wheel, the page reports it and stays where it is.
  view_->SetInputPolicy({true, false, true});
  // The policy reaches the page as a script of its own: a question asked after it is
  // answered once the page has taken it, or the wheel could come first and scroll.
  ASSERT_TRUE(view_->GetRangeGeometry(wide, wide + 1));
  events_.pointers.clear();
  QWheelEvent wheel(at, target->mapToGlobal(at), {}, {0, -240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  ASSERT_TRUE(WaitFor([] { return !events_.pointers.empty(); }));
  EXPECT_EQ(events_.pointers[0].kind, html::PointerKind::Wheel);
  EXPECT_EQ(events_.pointers[0].wheelDelta, -240);
  QTest::qWait(100);
  EXPECT_EQ(view_->GetMetrics().scrollTop, 0);
  view_->SetInputPolicy({});
}

// A question to the page waits in a loop of its own; our messages posted meanwhile and the
// page's reports wait until it is answered, so nothing re-enters the caller.
TEST_F(WebPageView, AQuestionToThePageHoldsBackOurQueueUntilItIsAnswered) {
  static bool asking = false;
  static std::vector<bool> servedWhileAsking;
  win::WNDCLASSW windowClass;
  windowClass.lpszClassName = L"tg_view_queue_probe";
  windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam) -> win::LRESULT {
    if (message == win::WM_USER) servedWhileAsking.push_back(asking);
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
  };
  win::RegisterClassW(&windowClass);
  win::HWND probe = win::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_NE(probe, nullptr);
  win::PostMessageW(probe, win::WM_USER, 0, 0);
  asking = true;
  EXPECT_GT(view_->GetMetrics().clientHeight, 0);
  asking = false;
  ASSERT_TRUE(WaitFor([] { return !servedWhileAsking.empty(); }));
  EXPECT_EQ(servedWhileAsking, std::vector<bool>{false});
  win::DestroyWindow(probe);
}

TEST_F(WebPageView, PicturesOfTheBookOpenInThePictureWindowAndNothingElseDoes) {
  EXPECT_FALSE(view_->OpenPicture(xml::WideFromUtf8((root_ / "outside.svg").string()), L"Outside"));
  EXPECT_FALSE(view_->OpenPicture(xml::WideFromUtf8((book_ / "pic.png").string()), L"Not SVG"));
  ASSERT_TRUE(view_->OpenPicture(xml::WideFromUtf8((book_ / "map.svg").string()), L"Map of the island"));
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("Map of the island")) window = w;
  ASSERT_NE(window, nullptr);
  const QImage picture = window->grab().toImage();
  const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 60);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible() && window->windowTitle() == QStringLiteral("Map of the island"));
}

// The peak of this process's resident memory, in kilobytes.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// A book's large file (a video) is read as the engine asks for it, a byte range at a time,
// and never held whole in memory.
TEST_F(WebPageView, ALargeFileOfTheBookIsServedInByteRangesWithoutBeingHeldWhole) {
  const fs::path video = book_ / "film.webm";
  constexpr std::uintmax_t kSize = 512u << 20;
  { std::ofstream(video, std::ios::binary) << "0123456789abcdefghij"; }
  fs::resize_file(video, kSize);  // sparse: no disk is used for the rest
  const long peakBefore = PeakResidentKb();
  Evaluate(QStringLiteral(R"(window.tgRange = null;
    const request = new XMLHttpRequest();
    request.open('GET', 'film.webm');
    request.setRequestHeader('Range', 'bytes=5-14');
    request.onloadend = () => { window.tgRange = request.status + ':' + request.responseText; };
    request.send();
    0)"));
  QString answer;
  ASSERT_TRUE(WaitFor(
      [&] {
        answer = Evaluate(QStringLiteral("window.tgRange")).toString();
        return !answer.isEmpty();
      },
      30000));
  EXPECT_EQ(answer.toStdString(), "206:56789abcde");
  EXPECT_LT(PeakResidentKb() - peakBefore, 128 * 1024);
  fs::remove(video);
}

TEST_F(WebPageView, ZoomScalesThePage) {
  auto normal = view_->GetMetrics();
  view_->SetZoom(200);
  ASSERT_TRUE(WaitFor([&] { return view_->GetMetrics().clientWidth < normal.clientWidth * 0.6; }));
  EXPECT_DOUBLE_EQ(view_->GetMetrics().zoom, 2.0);
  view_->SetZoom(100);
}

// The book text view over the real widget: what the scroll policy does to a highlight,
// under the optical and the CSS zoom, and what the scans find at the top of the view.
class FindRecorder : public CHtmlViewer {
 public:
  std::vector<std::string> found;
  win::LRESULT NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM, bool) override {
    if (message == ZEP_HTMLVIEWER_FIND) found.push_back(reinterpret_cast<const char*>(wParam));
    return 0;
  }
};

TEST_F(WebPageView, ViewerKeepsTheHighlightInSightAtEveryZoom) {
  FindRecorder viewer;
  viewer.SetDocument(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()));
  viewer.SetPageView(view_);
  viewer.SetScrollPolicy(5, 100);
  struct Case {
    int zoomMode;
    int zoom;
    const char* id;
  };
  const Case cases[] = {{1, 100, "p90"}, {1, 200, "p40"}, {0, 200, "p70"}, {0, 100, "p10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    viewer.SetZoomMode(c.zoomMode);
    ASSERT_TRUE(viewer.SetZoom(c.zoom));
    QTest::qWait(200);  // the new zoom is laid out
    viewer.ScrollTo(0, -1);
    html::TxtRange range = *viewer.RangeFromElement(document_->getElementById(xml::WideFromUtf8(c.id)));
    ASSERT_EQ(viewer.HighlightRange(range), 0);
    auto shown = view_->GetRangeGeometry(range.start(), range.end());
    ASSERT_TRUE(shown);
    const auto metrics = view_->GetMetrics();
    // Policy 5 without a band: the first line goes to the top of the view.
    EXPECT_NEAR(shown->firstLine.top, 0, 2);
    EXPECT_LE(shown->lastLine.bottom, metrics.clientHeight);
    EXPECT_NEAR(viewer.GetHighlightTop(), metrics.scrollTop, 2);

    std::optional<html::TxtRange> word = viewer.GetTopVisibleWord();
    ASSERT_TRUE(word);
    EXPECT_EQ(word->text().rfind(L"Paragraph " + xml::WideFromUtf8(c.id + 1), 0), 0u)
        << xml::Utf8FromWide(word->text());
    std::wstring id;
    EXPECT_TRUE(viewer.GetTopVisibleElement(&id, true));
    EXPECT_EQ(id, xml::WideFromUtf8(c.id));
    EXPECT_NEAR(viewer.GetElementLineRect(c.id), metrics.scrollTop, 2);
  }
  viewer.SetZoomMode(1);
  viewer.SetZoom(100);

  bool svg = true;
  EXPECT_EQ(viewer.HighlightElementById("p5", true, false, &svg), 1);
  EXPECT_FALSE(svg);
  ASSERT_TRUE(viewer.Find(L"of the book", false));
  EXPECT_EQ(viewer.found, std::vector<std::string>{"p5"});
  viewer.RemoveElementRangeHighlight();
  viewer.RemoveRangeHighlight();
  viewer.SetPageView(nullptr);
  view_->SetEvents(&events_);
}

// Scrolled into the middle of one long paragraph, the top word is the first one whose
// line is in sight, however far into the paragraph it lies.
TEST_F(WebPageView, TheTopVisibleWordOfALongParagraphIsTheFirstInSight) {
  std::wstring page = L"<html><body style=\"margin:8px; font-size:16px\"><h1 id=\"h\">Title</h1><p id=\"long\">";
  for (int k = 0; k < 4000; ++k) page += L"w" + std::to_wstring(k) + L" ";
  page += L"</p><p id=\"after\">The end.</p></body></html>";
  auto longDocument = html::Document::Create();
  longDocument->LoadFromString(page);
  const int loads = events_.loads;
  view_->Show(longDocument, xml::WideFromUtf8((book_ / "words.xhtml").string()), {xml::WideFromUtf8(book_.string())});
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  FindRecorder viewer;
  viewer.SetDocument(longDocument, xml::WideFromUtf8((book_ / "words.xhtml").string()));
  viewer.SetPageView(view_);
  const long height = view_->GetMetrics().bodyHeight;
  for (const double share : {0.3, 0.6}) {
    SCOPED_TRACE(share);
    view_->ScrollTo(static_cast<long>(height * share) + 5, 0);
    // The view may still be on its way there: the answer is waited for until it holds.
    std::optional<html::TxtRange> word;
    std::optional<html::RangeGeometry> top, above;
    ASSERT_TRUE(WaitFor([&] {
      word = viewer.GetTopVisibleWord();
      if (!word || word->text().rfind(L"w", 0) != 0) return false;
      html::TxtRange before = *word;
      top = view_->GetRangeGeometry(word->start(), word->end());
      above = before.moveStart(html::TextUnit::Word, -1) < 0 ? view_->GetRangeGeometry(before.start(), word->start())
                                                             : std::nullopt;
      return top && above && top->firstLine.top >= 0 && above->firstLine.top < 0;
    })) << (word ? xml::Utf8FromWide(word->text()) : std::string("no word"))
        << " at " << (top ? top->firstLine.top : -1) << ", the word before at " << (above ? above->firstLine.top : -1);
    EXPECT_NE(word->text().rfind(L"w0 ", 0), 0u) << "the paragraph's start is out of sight";
  }
  viewer.SetPageView(nullptr);
  view_->SetEvents(&events_);
  ShowFirstPage();
}

// A long page is laid out only around what the view shows: wherever the view is
// scrolled to, the text there is painted and found under the pointer, also where hidden
// blocks, which have no place in the view, lie between the shown ones.
TEST_F(WebPageView, ALongPageShowsItsTextWhereverTheViewIsScrolled) {
  struct Case {
    const char* name;
    const wchar_t* between;  // after each paragraph
  };
  const Case cases[] = {
      {"paragraphs only", L""},
      {"hidden blocks between", L"<div style=\"display:none\"><p>Not shown.</p></div><div hidden=\"\"/>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring page = L"<html><body style=\"margin:8px; font-size:16px\">";
    for (int k = 0; k < 3000; ++k) {
      page += L"<p style=\"margin:0\" id=\"q" + std::to_wstring(k) + L"\">";
      for (int s = 0; s < 7; ++s) page += L"<span>Words of the long page, part " + std::to_wstring(k) + L".</span> ";
      page += L"</p>";
      page += c.between;
    }
    auto longDocument = html::Document::Create();
    longDocument->LoadFromString(page + L"</body></html>");
    const int loads = events_.loads;
    view_->Show(longDocument, xml::WideFromUtf8((book_ / "long.xhtml").string()), {xml::WideFromUtf8(book_.string())});
    ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
    auto darkPixels = [] {
      const QImage frame = view_->Widget()->grab().toImage();
      int dark = 0;
      for (int y = 0; y < frame.height() / 2; y += 2)
        for (int x = 0; x < frame.width() / 2; x += 2) dark += qGray(frame.pixel(x, y)) < 100;
      return dark;
    };
    const long height = view_->GetMetrics().bodyHeight;
    for (const double share : {0.0, 0.5, 0.9, 0.3}) {
      SCOPED_TRACE(share);
      view_->ScrollTo(static_cast<long>(height * share), 0);
      // A part of the page may take a moment to come; an unlaid block would stay empty
      // however long we waited.
      EXPECT_TRUE(WaitFor([&] { return darkPixels() > 200; }));
      const html::Node* node = nullptr;
      WaitFor([&] {
        const auto uid = view_->ElementsAtPoints({{60, 20}}).front();
        node = uid ? longDocument->FindByUid(uid) : nullptr;
        return node && node->AsElement() && node->AsElement()->localName() == L"span";
      });
      ASSERT_TRUE(node && node->AsElement());
      EXPECT_EQ(node->AsElement()->localName(), L"span");
    }
  }
  ShowFirstPage();
}

// The engine may make ready for a page while its document is read on another thread: the
// page it then shows is that document's, a read that gives nothing brings back the page
// shown before, and a page shown while the document is read wins over it.
TEST_F(WebPageView, APageReadWhileTheEngineMakesReadyIsShownOrThePageBeforeComesBack) {
  const std::wstring path = xml::WideFromUtf8((book_ / "aside.xhtml").string());
  const std::vector<std::wstring> folders{xml::WideFromUtf8(book_.string())};
  auto readSlowly = [](const wchar_t* markup) {
    return [markup] {
      QThread::msleep(150);
      auto document = html::Document::Create();
      document->LoadFromString(markup);
      return document;
    };
  };
  const auto bodyText = [] { return Evaluate(QStringLiteral("document.body.textContent")).toString().toStdString(); };

  int loads = events_.loads;
  auto read = view_->LoadAndShow(path, folders, readSlowly(L"<body><p id=\"aside\">Read aside.</p></body>"));
  ASSERT_TRUE(read);
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  EXPECT_TRUE(events_.lastLoadOk);
  EXPECT_EQ(bodyText(), "Read aside.");
  html::TxtRange range = read->createTextRange();
  ASSERT_TRUE(range.moveToElementText(read->getElementById(L"aside")));
  html::HighlightPaint paint;
  paint.background = 0x00C800;
  auto geometry = view_->SetHighlight(html::HighlightLayer::Range, range.start(), range.end(), paint);
  ASSERT_TRUE(geometry);
  EXPECT_TRUE(Painted(*geometry, Green));
  view_->RemoveHighlight(html::HighlightLayer::Range);

  loads = events_.loads;
  EXPECT_EQ(view_->LoadAndShow(xml::WideFromUtf8((book_ / "unread.xhtml").string()), folders,
                               [] { return std::shared_ptr<html::Document>(); }),
            nullptr);
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  EXPECT_EQ(bodyText(), "Read aside.");
  EXPECT_TRUE(view_->GetElementMetrics(read->getElementById(L"aside")->uid()));

  loads = events_.loads;
  QTimer::singleShot(20, [] {
    view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
  });
  EXPECT_EQ(view_->LoadAndShow(path, folders, readSlowly(L"<body><p>Overtaken.</p></body>")), nullptr);
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  QTest::qWait(200);
  EXPECT_EQ(bodyText().find("Overtaken"), std::string::npos);
  EXPECT_NE(bodyText().find("Victim paragraph."), std::string::npos);
  ShowFirstPage();
}

// A long page reaches the engine in parts. Whatever is asked of a part not yet in place
// (a text place right in the body, an element's measures, a highlight) puts it in place
// first; the rest follows by itself, and then the view holds the model's tree exactly.
// So it is whether the view writes the page itself or is given it written ahead on the
// thread that built the document (as a book's joined page is), the view's thread then
// only handing the text on.
TEST_F(WebPageView, ALongPageInPartsAnswersForEveryPartAndEndsAsTheWholeTree) {
  for (const bool writtenAhead : {false, true}) {
    SCOPED_TRACE(writtenAhead ? "written ahead" : "written by the view");
    CheckLongPageInParts(writtenAhead);
  }
}

void WebPageView::CheckLongPageInParts(bool writtenAhead) {
  std::wstring page =
      L"<html><head><style>.gone { display: none }</style></head>"
      L"<body style=\"margin:8px; font-size:16px\"><section>";
  auto paragraphs = [](int from, int to) {
    std::wstring text;
    for (int k = from; k < to; ++k)
      text += L"<p id=\"r" + std::to_wstring(k) + L"\">Sentences of a very long chapter, paragraph " +
              std::to_wstring(k) + L", long enough to wrap over a line.</p>";
    return text;
  };
  page += paragraphs(0, 5000) + L"</section>" + paragraphs(5000, 9000) + L"Loose words between the paragraphs." +
          paragraphs(9000, 12000) + L"<p class=\"gone\" id=\"hidden-far\">Not shown.</p>" + paragraphs(12000, 12100) +
          L"</body></html>";
  auto longDocument = html::Document::Create();
  longDocument->LoadFromString(page);
  const int loads = events_.loads;
  const std::wstring path = xml::WideFromUtf8((book_ / "parts.xhtml").string());
  if (writtenAhead) {
    html::ViewPage written;
    std::thread([&] { written = html::WriteViewPage(*longDocument); }).join();
    ASSERT_TRUE(written.parts);
    view_->ShowWritten(longDocument, std::move(written), path, {xml::WideFromUtf8(book_.string())});
  } else {
    view_->Show(longDocument, path, {xml::WideFromUtf8(book_.string())});
  }
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));

  // Loose text of the body, whose place counts the body's children past parts not yet in.
  const html::Node* loose = nullptr;
  for (const auto& child : longDocument->body()->childNodes())
    if (child->nodeType() == html::NodeType::Text && child->nodeValue().find(L"Loose") == 0) loose = child.get();
  ASSERT_NE(loose, nullptr);
  const long looseStart = loose->MarkupStart(), looseEnd = looseStart + static_cast<long>(loose->nodeValue().size());
  auto looseGeometry = view_->GetRangeGeometry(looseStart + 6, looseEnd);
  ASSERT_TRUE(looseGeometry);
  view_->ScrollTo(view_->GetMetrics().scrollTop + looseGeometry->bounds.top - 100, 0);
  looseGeometry = view_->GetRangeGeometry(looseStart + 6, looseEnd);
  ASSERT_TRUE(looseGeometry);
  const auto& line = looseGeometry->firstLine;
  auto position = longDocument->GetLayoutProvider()->PositionFromPoint(line.left + 3, (line.top + line.bottom) / 2);
  ASSERT_TRUE(position);
  EXPECT_GE(*position, looseStart + 5);
  EXPECT_LE(*position, looseStart + 8);

  const html::Element* last = longDocument->getElementById(L"r12099");
  auto metrics = view_->GetElementMetrics(last->uid());
  ASSERT_TRUE(metrics);
  EXPECT_GT(metrics->offsetHeight, 0);

  auto [start, end] = [&] {
    html::TxtRange range = longDocument->createTextRange();
    EXPECT_TRUE(range.moveToElementText(longDocument->getElementById(L"r11000")));
    return std::make_pair(range.start(), range.end());
  }();
  html::HighlightPaint paint;
  paint.background = 0x00C800;
  auto geometry = view_->SetHighlight(html::HighlightLayer::Range, start, end, paint);
  ASSERT_TRUE(geometry);
  view_->ScrollTo(view_->GetMetrics().scrollTop + geometry->bounds.top - 50, 0);
  auto shown = view_->GetRangeGeometry(start, end);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(Painted(*shown, Green));
  view_->RemoveHighlight(html::HighlightLayer::Range);

  // What a part hides is hidden in the model once the part is in.
  EXPECT_TRUE(
      WaitFor([&] { return longDocument->getElementById(L"hidden-far")->getAttribute(L"hidden").has_value(); }));

  const auto evaluate = Evaluate;
  ASSERT_TRUE(WaitFor(
      [&] { return evaluate(QStringLiteral("document.querySelectorAll('[data-tg-part]').length")).toInt() == 0; }));
  std::string uids;
  std::size_t textLength = 0;
  std::function<void(const html::Node&, bool)> walk = [&](const html::Node& node, bool inBody) {
    if (const html::Element* element = node.AsElement()) uids += std::to_string(element->uid()) + ",";
    if (node.nodeType() == html::NodeType::Text && inBody) textLength += node.nodeValue().size();
    for (const auto& child : node.childNodes()) walk(*child, inBody || &node == longDocument->body());
  };
  walk(*longDocument->documentElement(), false);
  const QString inView = evaluate(QStringLiteral("Array.from(document.querySelectorAll('[data-tg-node]')).map(e => "
                                                 "e.getAttribute('data-tg-node') + ',').join('')"))
                             .toString();
  EXPECT_EQ(inView.toStdString(), uids);
  EXPECT_EQ(evaluate(QStringLiteral("document.body.textContent.length")).toULongLong(), textLength);

  const int again = events_.loads;
  view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
  ASSERT_TRUE(WaitFor([&] { return events_.loads > again; }));
}

// A long page whose parts hide nothing keeps them out of the engine until the view reaches
// them: the engine's memory, and the time each change of the page costs it, grow with what
// is in place. A screen reader reads the engine's own tree: once one listens, all comes in.
TEST_F(WebPageView, ALongPageKeepsItsLaterPartsOutUntilAScreenReaderListens) {
  // Equations shown as blocks, and text that names a display, hide nothing.
  const struct {
    const char* name;
    std::wstring tail;
  } cases[] = {
      {"plain.xhtml", L""},
      {"equations.xhtml",
       L"<p>The display of <math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mi>x</mi></math></p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto longDocument = ShowLongPage(c.tail, c.name);
    const auto evaluate = Evaluate;
    const auto standIns = [&] {
      return evaluate(QStringLiteral("document.querySelectorAll('[data-tg-part]').length")).toInt();
    };
    const int atLoad = standIns();
    ASSERT_GT(atLoad, 2);
    // Many idle periods of the page later, nothing more is in.
    evaluate(
        QStringLiteral("window.__idled = 0;"
                       "(function tick() { if (++window.__idled < 40) requestIdleCallback(tick); })(); 0"));
    ASSERT_TRUE(WaitFor([&] { return evaluate(QStringLiteral("window.__idled")).toInt() >= 40; }));
    EXPECT_EQ(standIns(), atLoad);
    // What is asked of a part still puts it in.
    ASSERT_TRUE(view_->GetElementMetrics(longDocument->getElementById(L"q11990")->uid()));
    EXPECT_EQ(standIns(), atLoad - 1);

    QAccessible::setActive(true);
    EXPECT_TRUE(WaitFor([&] { return standIns() == 0; }));
    QAccessible::setActive(false);

    ShowFirstPage();
  }
}

// A part that may hold what the engine hides by itself (here by an inline style) brings the
// whole page in: what is hidden must be known before it could be spoken.
TEST_F(WebPageView, ALongPageWhosePartsMayHideSomethingComesInWhole) {
  const auto longDocument = ShowLongPage(L"<p id=\"far\" style=\"display: none\">Not shown.</p>", "inline.xhtml");
  EXPECT_TRUE(WaitFor([&] { return longDocument->getElementById(L"far")->getAttribute(L"hidden").has_value(); }));

  ShowFirstPage();
}

// On a long page, keeping the view in place lays the page out before a part goes in, and
// on a slow machine that can take all of the idle time the engine gives: the parts must
// still all come in, not wait for an idle period that never lasts long enough.
TEST_F(WebPageView, ALongPageInPartsComesInWhenEveryIdlePeriodIsUsedUp) {
  std::wstring page = L"<html><body>";
  for (int k = 0; k < 12000; ++k)
    page += L"<p>Paragraph " + std::to_wstring(k) + L" of a long chapter, long enough to wrap over a line.</p>";
  page += L"</body></html>";
  auto longDocument = html::Document::Create();
  longDocument->LoadFromString(page);
  const int loads = events_.loads;
  view_->Show(longDocument, xml::WideFromUtf8((book_ / "starved.xhtml").string()), {xml::WideFromUtf8(book_.string())});
  ASSERT_TRUE(WaitFor([&] { return events_.loads > loads; }));
  const auto evaluate = Evaluate;
  const int waiting = evaluate(QStringLiteral("IdleDeadline.prototype.timeRemaining = function () { return 0; };"
                                              "window.__tg.fillParts();"
                                              "document.querySelectorAll('[data-tg-part]').length"))
                          .toInt();
  ASSERT_GT(waiting, 0);
  EXPECT_TRUE(WaitFor(
      [&] { return evaluate(QStringLiteral("document.querySelectorAll('[data-tg-part]').length")).toInt() == 0; }));

  const int again = events_.loads;
  view_->Show(document_, xml::WideFromUtf8((book_ / "page.xhtml").string()), {xml::WideFromUtf8(book_.string())});
  ASSERT_TRUE(WaitFor([&] { return events_.loads > again; }));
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
