// The book pane's bookmark bar over the real page view: pins stand level with their
// bookmarked lines, follow the page as it scrolls, light up when reading reaches them,
// and a click or Enter on a pin moves reading there. Each book's bookmarks have a file of
// their own. The page's picture is kept with the book's library entry, and the next
// volume of a book is offered and opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "engine/conductor/conductor_report.h"
#include "engine/view/html_viewer.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "test_wait.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/bookmark_keeper.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/bookpane/next_volume.h"
#include "ui/bookpane/thumbnail.h"
#include "ui/library/bookmark_bar.h"
#include "ui/library/bookmark_file_name.h"
#include "ui/library/bookmark_list.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::Recorder;

// Qt's loop serves the runtime's queue once the GUI loop is installed.
using tgtest::SpinUntil;

// Opens generated books in a real pane or engine host and spins the event loop until loading,
// commands and highlight have come to rest before it looks at anything. PaneWithBook joins pane,
// bookmark keeper and bar for the pin test; the other tests wire up what they need themselves.
// Results are read from outside: window rectangles, grabbed pixels, files loaded again by a fresh
// object, and routed messages caught by a recorder. Callbacks stand in for dialogs, message boxes
// and sounds and note what they were given.
void Pump(std::chrono::milliseconds time) {
  SpinUntil([] { return false; }, time);
}

// A pane with its engine, a book open in it and a keeper of its bookmarks on its bar.
class PaneWithBook {
 public:
  explicit PaneWithBook(const DaisyBook& book, const std::wstring& bookmarks) {
    // Without a window or an engine the constructor stops here with no keeper, so the destructor
    // tests each part before it touches it.
    created = pane.Create(nullptr, 0) && pane.GetBRIOWrapper();
    if (!created) return;
    pane.SetWindowPos(nullptr, 0, 0, 485, 360, win::SWP_NOZORDER | win::SWP_NOMOVE);
    keeper = std::make_unique<CBookmarkKeeper>(*pane.GetBRIOWrapper(), bookmarks);
    keeper->Create();
    keeper->SetBarWindow(pane.GetBookmarkBarWindow());
    // The callback holds this object's address; the destructor takes it back before the keeper
    // goes.
    pane.GetBRIOWrapper()->positionReached = [this](const std::wstring& position) {
      keeper->OnPositionReached(position);
    };
    // Listening starts before the book is opened, or a load message sent early would be missed.
    Recorder loaded({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
    // Each step runs only if the one before succeeded. The load message alone is not enough:
    // reading must also stand on the first heading with no work left, so that a test starts from a
    // known place.
    opened =
        pane.OpenBook(book.ncc) == 1 &&
        SpinUntil([&] { return loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)) &&
        SpinUntil([&] { return Highlight() == "c1a" && Settled(); });
  }
  ~PaneWithBook() {
    // Order matters: first the callback that uses the keeper, then the keeper that was built on
    // the pane's engine, and last the window.
    if (pane.GetBRIOWrapper()) pane.GetBRIOWrapper()->positionReached = nullptr;
    keeper.reset();
    if (pane.GetSafeHwnd()) pane.DestroyWindow();
  }

  std::string Highlight() const { return pane.GetBookView()->GetHighlight().elementId; }
  // Work can wait in three places: an open under way, the engine's thread and a command not yet
  // answered. All three must be quiet, since one can be idle while another still holds work.
  bool Settled() {
    CBRIOWrapperSA* wrapper = pane.GetBRIOWrapper();
    return !wrapper->IsOpenInProgress() && !wrapper->GetEngineThread()->IsBusy() &&
           !FacesOf(*wrapper->GetConductor()).engine.IsCommandPending();
  }
  // Waits for earlier work before posting, so the highlight seen afterwards is the result of this
  // command. False when the command is refused, or when the highlight does not arrive in time.
  bool MoveTo(int code, const std::string& highlight) {
    return SpinUntil([&] { return Settled(); }) && pane.GetBRIOWrapper()->PostEngineCommand(nullptr, code) == 1 &&
           SpinUntil([&] { return Settled() && Highlight() == highlight; });
  }
  CHtmlViewer& Viewer() { return *pane.GetBookView()->GetViewer(); }
  CBookmarkBarWnd& Bar() { return *pane.GetBookmarkBar(); }
  // The pointer leads into the bar's own list, so it is fetched anew for each use and not kept
  // while pins come and go.
  const CBookmarkBarWnd::Pin* PinOf(int id) {
    for (const CBookmarkBarWnd::Pin& pin : Bar().GetPins())
      if (pin.id == id) return &pin;
    return nullptr;
  }
  // The pin's button in bar coordinates; empty when it is hidden.
  std::optional<win::RECT> PinPlace(int id) {
    const CBookmarkBarWnd::Pin* pin = PinOf(id);
    // A hidden pin and a missing one give the same empty answer.
    if (!pin || !pin->button->IsWindowVisible()) return std::nullopt;
    win::RECT rect{};
    pin->button->GetWindowRect(&rect);
    Bar().ScreenToClient(&rect);
    return rect;
  }
  // Where the element's line stands in the view, in the view's pixels.
  int LineOffset(const std::string& id) {
    const html::PageMetrics metrics = Viewer().GetPageView()->GetMetrics();
    // A line at 150 on a page scrolled by 100 stands 50 below the view's top, at a zoom of 1.5
    // then 75 pixels.
    return static_cast<int>((Viewer().GetElementLineRect(id) - metrics.scrollTop) * metrics.zoom);
  }

  // Declared before the keeper, so it is destroyed after it.
  CBRIOWnd pane;
  std::unique_ptr<CBookmarkKeeper> keeper;
  bool created = false;
  bool opened = false;
};

// Deleted bookmarks stay in the list with a mark, so they are passed over. The first match counts;
// -1 when there is none.
int IdOf(const CBookmarkList& list, const std::wstring& title) {
  for (const CBookmarkItem& item : list.GetItems())
    if (item.GetTitle() == title && !item.GetDeleted()) return item.GetId();
  return -1;
}

TEST(BookmarkPins, StandLevelWithTheirTextFollowScrollingAndMoveReadingWhenActivated) {
  DaisyBook book("Поля");
  // The folder is declared before the reader, so it is still there when the keeper is destroyed.
  tgtest::TempFolder store("tg_pins_");
  PaneWithBook reader(book, store.File("закладки"));
  ASSERT_TRUE(reader.created) << std::string(reader.pane.GetStartError().begin(), reader.pane.GetStartError().end());
  ASSERT_TRUE(reader.opened) << "highlight on " << reader.Highlight();
  std::vector<std::wstring> sounds;
  // Replaces the player, so the test hears nothing and sees which file would have been played.
  reader.keeper->playSound = [&](const std::wstring& path) { sounds.push_back(path); };
  reader.keeper->SetBookmarkSoundPath(store.Write("звуки/закладка.wav", bookpanetest::SilentWave(0.05)));

  // The bar stands at the browser's left edge, as tall as it.
  win::RECT bar{}, browser{};
  win::GetWindowRect(reader.pane.GetBookmarkBarWindow(), &bar);
  win::GetWindowRect(reader.pane.GetBrowserWindow(), &browser);
  EXPECT_EQ(bar.right, browser.left);
  EXPECT_EQ(bar.top, browser.top);
  EXPECT_EQ(bar.bottom, browser.bottom);

  // Any result from -1 up is accepted, so the ids are looked up by title below and not taken from
  // here.
  ASSERT_GE(reader.keeper->AddBookmark(L"начало", L"", L"", 0), -1);
  ASSERT_TRUE(reader.MoveTo(EC_NEXT_HEADING, "c2a"));
  ASSERT_GE(reader.keeper->AddBookmark(L"середина", L"", L"", 0), -1);
  const int first = IdOf(reader.keeper->GetList(), L"начало");
  const int second = IdOf(reader.keeper->GetList(), L"середина");
  const std::map<int, std::string> lines{{first, "c1a"}, {second, "c2a"}};

  // Each shown pin's top is its line's offset in the view; a pin whose line is out of
  // sight is hidden.
  const auto checkPlaces = [&](const char* when) {
    for (const auto& [id, element] : lines) {
      const int offset = reader.LineOffset(element);
      const auto place = reader.PinPlace(id);
      const int height = 24;
      // The same limits as PlacePin's: a pin 24 pixels high is gone at -24, while at -20 its last
      // 4 pixels still show. At the bottom an offset equal to the view's height still counts as
      // shown.
      if (offset <= -height || offset > browser.bottom - browser.top) {
        EXPECT_FALSE(place) << when << ": the pin of " << element << " is shown out of sight";
        continue;
      }
      ASSERT_TRUE(place) << when << ": no pin for " << element << " at " << offset;
      EXPECT_NEAR(place->top, offset, 1) << when << ": " << element;
    }
  };
  // Pins appear only after the page has been measured, so both must be there before places are
  // compared.
  ASSERT_TRUE(SpinUntil([&] { return reader.PinPlace(first) && reader.PinPlace(second); }));
  checkPlaces("as added");
  EXPECT_EQ(win::SendMessageW(reader.pane.GetBookmarkBarWindow(), ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, 0, second),
            1)
      << "the bookmark at the reading place lights its pin";

  // The pin's icon is drawn where the pin stands.
  const QImage shot = reader.pane.GetWidget()->grab().toImage();
  const auto place = reader.PinPlace(first);
  ASSERT_TRUE(place);
  // The place is in the bar's coordinates but the picture is the whole pane's, so the corner goes
  // by way of the screen.
  win::POINT corner{place->left, place->top};
  win::ClientToScreen(reader.pane.GetBookmarkBarWindow(), &corner);
  win::ScreenToClient(reader.pane.GetSafeHwnd(), &corner);
  win::POINT barEnd{bar.right - 4, bar.bottom - 4};
  win::ScreenToClient(reader.pane.GetSafeHwnd(), &barEnd);
  // The bar's lower right corner, 4 pixels in, gives the background colour the pin is compared
  // with.
  const QColor ground = shot.pixelColor(barEnd.x, barEnd.y);
  int inked = 0;
  // Counts the pixels in the pin's 22 by 24 area that differ from the background. The loop is held
  // inside the picture, since a pin may reach past its edges.
  for (int x = corner.x; x < corner.x + 22; ++x)
    for (int y = std::max<int>(0, corner.y); y < corner.y + 24 && y < shot.height(); ++y)
      inked += shot.pixelColor(x, y) != ground ? 1 : 0;
  EXPECT_GT(inked, 20) << "nothing drawn at the pin";
#ifdef TG_BINARY_DIR
  std::filesystem::create_directories(TG_BINARY_DIR "/test-artefacts");
  shot.save(TG_BINARY_DIR "/test-artefacts/bookmark_pins.png");
#endif

  // Scrolling moves the pins with their lines.
  const int before = reader.PinPlace(second) ? reader.PinPlace(second)->top : -1000;
  reader.Viewer().ScrollTo(80, -1);
  ASSERT_TRUE(SpinUntil([&] {
    const auto now = reader.PinPlace(second);
    // Scrolling may also carry the pin out of sight, which counts as movement too.
    return !now || now->top != before;
  }));
  // The wait above ends with the first change; this lets the page and the pins come to rest before
  // places are compared to the pixel.
  Pump(std::chrono::milliseconds(200));
  checkPlaces("after scrolling");

  // A click on the first pin moves reading there; Enter on the second goes back.
  reader.Viewer().ScrollTo(0, -1);
  // Back at the top, the first pin has to be visible again before it can be clicked.
  ASSERT_TRUE(SpinUntil([&] { return reader.PinPlace(first).has_value(); }));
  ASSERT_TRUE(SpinUntil([&] { return reader.Settled(); }));
  // Pressing the button is enough; no release is sent.
  win::SendMessageW(reader.PinOf(first)->button->GetSafeHwnd(), win::WM_LBUTTONDOWN, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return reader.Settled() && reader.Highlight() == "c1a"; })) << reader.Highlight();
  // The pin may light up a little after the highlight has moved, so it is waited for. The other
  // pin must then be dark: only the place being read is lit.
  ASSERT_TRUE(SpinUntil([&] {
    return win::SendMessageW(reader.pane.GetBookmarkBarWindow(), ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, 0, first) ==
           1;
  }));
  EXPECT_EQ(win::SendMessageW(reader.pane.GetBookmarkBarWindow(), ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, 0, second),
            0);
  ASSERT_FALSE(sounds.empty()) << "reaching a bookmark plays its sound";
  EXPECT_EQ(sounds.back(), reader.keeper->GetBookmarkSoundPath());

  const win::HWND secondPin = reader.PinOf(second)->button->GetSafeHwnd();
  // The pin takes the focus first, as it would have it when a user presses Enter.
  win::SetFocus(secondPin);
  win::SendMessageW(secondPin, win::WM_KEYDOWN, 0x0D, 0);
  ASSERT_TRUE(SpinUntil([&] { return reader.Settled() && reader.Highlight() == "c2a"; })) << reader.Highlight();

  // A removed bookmark takes its pin with it.
  reader.keeper->RemoveBookmark(first);
  // Checked without waiting: the pin must be gone when RemoveBookmark returns.
  EXPECT_EQ(reader.PinOf(first), nullptr);
  EXPECT_NE(reader.PinOf(second), nullptr);
}

// Needs no window: AnchorOfBookmark decides whether a bookmark belongs to the shown page and
// whether its line must be measured, and PlacePin turns the line into a place in the bar.
TEST(BookmarkPins, PlacementFollowsTheBookKindAndTheView) {
  CBookmarkItem onPage;
  onPage.SetAbsolutePosition(L"1##1##8");
  onPage.SetHFile(L"/книги/Том/content.html");
  onPage.SetHid(L"c1a");
  CBookmarkItem otherPage = onPage;
  otherPage.SetHFile(L"/книги/Том/other.html");
  CBookmarkItem otherCase = onPage;
  otherCase.SetHFile(L"/книги/том/content.html");
  CBookmarkItem noPosition;
  CBookmarkItem noTextId = onPage;
  noTextId.SetHid(L"");
  const std::wstring shown = L"/книги/Том/content.html";
  struct Case {
    const char* name;
    int kind;
    const CBookmarkItem* item;
    bool onShownPage;
    bool measured;
  };
  // Web pages and DTBook are measured in every case here, even for another file. A DAISY bookmark
  // is measured only on its own page, and one without a position belongs to the page but stands at
  // the top unmeasured. Paths are compared with their case.
  const Case cases[] = {
      {"web page, same file", BFK_HTML, &onPage, true, true},
      {"web page, other file", BFK_HTML, &otherPage, false, true},
      {"DTBook, no position", BFK_DTBOOK, &noPosition, true, true},
      {"DAISY, same file", BFK_DAISY, &onPage, true, true},
      {"DAISY, other file", BFK_DAISY, &otherPage, false, false},
      {"DAISY, a folder differing in case is another file", BFK_DAISY, &otherCase, false, false},
      {"DAISY, no position stands at the top", BFK_DAISY, &noPosition, true, false},
      {"text, no text id", BFK_TEXT, &noTextId, false, false},
  };
  for (const Case& c : cases) {
    const PinAnchor anchor = AnchorOfBookmark(c.kind, *c.item, shown);
    EXPECT_EQ(anchor.onShownPage, c.onShownPage) << c.name;
    EXPECT_EQ(anchor.measured, c.measured) << c.name;
  }

  struct Place {
    const char* name;
    bool onShownPage;
    int y;
    PinViewState view;
    bool shown;
    int top;
  };
  // The view is given as scroll offset, zoom and height. A line at 150 scrolled by 100 at 1.5
  // lands on 75. With a pin of 24, a line at 80 gives -20 and still shows, one at 76 gives -24 and
  // does not; 400 lands on the bottom edge at 300, and 401 is out.
  const Place places[] = {
      {"in sight", true, 150, {100, 1.0, 300}, true, 50},
      {"zoomed", true, 150, {100, 1.5, 300}, true, 75},
      {"just above by less than a pin", true, 80, {100, 1.0, 300}, true, -20},
      {"above by a whole pin", true, 76, {100, 1.0, 300}, false, 0},
      {"at the view's bottom edge", true, 400, {100, 1.0, 300}, true, 300},
      {"below the view", true, 401, {100, 1.0, 300}, false, 0},
      {"not on the page", false, 150, {100, 1.0, 300}, false, 0},
  };
  for (const Place& p : places) {
    const PinPlacement placement = PlacePin(p.onShownPage, p.y, 24, p.view);
    EXPECT_EQ(placement.shown, p.shown) << p.name;
    // A hidden pin has no meaningful top, so the zeros in those rows are not compared.
    if (p.shown) {
      EXPECT_EQ(placement.top, p.top) << p.name;
    }
  }
}

// Sorted, so a comparison does not depend on the order in the list, and without the bookmarks
// marked as deleted.
std::vector<std::wstring> SortedTitles(const CBookmarkList& list) {
  std::vector<std::wstring> titles;
  for (const CBookmarkItem& item : list.GetItems())
    if (!item.GetDeleted()) titles.push_back(item.GetTitle());
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Every book keeps its bookmarks in a file of its own that the file system accepts: two
// untitled web pages of one name, a book with a very long identifier and one with none. A
// file that cannot be written is told to the user.
TEST(BookmarkFiles, EachBookHasItsOwnFileAndAFailedSaveIsTold) {
  tgtest::TempFolder store("tg_bookmark_files_");
  const std::wstring folder = store.File("закладки");
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  CBRIOWrapperSA& wrapper = *pane.GetBRIOWrapper();
  CBookmarkKeeper keeper(wrapper, folder);
  ASSERT_TRUE(keeper.Create());
  std::vector<std::wstring> told;
  keeper.showMessage = [&](const std::wstring& text) { told.push_back(text); };
  Recorder loaded({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  auto open = [&](const std::wstring& path) {
    // The recorder keeps counting over all the books of this test, so only a load message beyond
    // this count belongs to the book being opened.
    const int before = loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE);
    return pane.OpenBook(path) == 1 && SpinUntil(
                                           [&] {
                                             return loaded.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > before &&
                                                    !wrapper.IsOpenInProgress() &&
                                                    !FacesOf(*wrapper.GetConductor()).engine.IsCommandPending();
                                           },
                                           std::chrono::seconds(30));
  };
  // A page without a title element, which makes its file name the only thing it can be known by.
  auto page = [](const std::string& words) {
    return "<html><head></head><body><p id=\"p1\">" + words + "</p></body></html>\n";
  };

  // Untitled pages are known by their file name. An older version kept the bookmarks of
  // every such page in one file: each page starts from it and goes on in its own.
  CBookmarkList shared;
  shared.SetUid(L"index");
  CBookmarkItem old;
  old.SetTitle(L"alt");
  shared.AddItem(old);
  std::filesystem::create_directories(store.Path() / "закладки");
  // Written before the first page is opened, since the keeper looks for the older file as it loads
  // a book.
  ASSERT_EQ(CBookmarkListStorage().Save(BookmarkFilePath(folder, L"index"), shared), 0);
  const std::wstring pages[] = {store.Write("Erste/index.html", page("Erste Seite.")),
                                store.Write("Zweite/index.html", page("Zweite Seite."))};
  const std::wstring marks[] = {L"erste", L"zweite"};
  std::wstring files[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(open(pages[i])) << i;
    // The second page is opened after "erste" was added to the first, yet must show only "alt":
    // new bookmarks must not reach the older file.
    EXPECT_EQ(SortedTitles(keeper.GetList()), std::vector<std::wstring>{L"alt"}) << i;
    ASSERT_GE(keeper.AddBookmark(marks[i], L"", L"", 0), -1);
    files[i] = keeper.GetBookmarkFile();
  }
  EXPECT_NE(files[0], files[1]);
  EXPECT_NE(files[0], BookmarkFilePath(folder, L"index"));
  // Opening the first page again reads its own file back, with the bookmark taken over and the one
  // added.
  ASSERT_TRUE(open(pages[0]));
  EXPECT_EQ(SortedTitles(keeper.GetList()), (std::vector<std::wstring>{L"alt", L"erste"}));
  CBookmarkList reread;
  ASSERT_EQ(CBookmarkListStorage().Load(BookmarkFilePath(folder, L"index"), reread), 0);
  EXPECT_EQ(SortedTitles(reread), std::vector<std::wstring>{L"alt"}) << "the older file is left as it was";

  // A very long identifier and none at all: the bookmark file and a note's file can be
  // made, and the names stay within the file system's 255 bytes.
  DaisyBook longName(std::string(300, 'L'));
  DaisyBook unnamed("Ohne");
  std::ifstream in(std::filesystem::path(ToNarrow(unnamed.ncc)), std::ios::binary);
  const std::string ncc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string withoutId = std::regex_replace(ncc, std::regex("<meta name=\"dc:identifier\"[^>]*>"), "");
  // Makes sure the expression matched; otherwise the book would keep its identifier and the case
  // would test nothing.
  ASSERT_NE(withoutId, ncc);
  std::ofstream(std::filesystem::path(ToNarrow(unnamed.ncc)), std::ios::binary) << withoutId;
  for (const DaisyBook* book : {&longName, &unnamed}) {
    ASSERT_TRUE(open(book->ncc));
    BookSummary summary;
    ASSERT_TRUE(wrapper.GetBookSummary(&summary));
    SCOPED_TRACE(summary.identifier.size());
    ASSERT_GE(keeper.AddBookmark(L"hier", L"", L"", 0), -1);
    const std::wstring file = keeper.GetBookmarkFile();
    ASSERT_FALSE(file.empty());
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_regular_file(ToNarrow(file), error)) << error.message();
    // The limit is in bytes, so the name is converted before it is measured; a letter outside
    // ASCII takes more than one.
    EXPECT_LE(ToNarrow(GetFileName(file)).size(), 255u);
    const std::wstring note = keeper.GetAudioNotePath();
    ASSERT_FALSE(note.empty());
    EXPECT_LE(ToNarrow(GetFileName(note)).size(), 255u);
    // Opening the stream creates the file, which shows that the name can really be used.
    EXPECT_TRUE(std::ofstream(std::filesystem::path(ToNarrow(note))).good()) << "a note cannot be recorded there";
  }
  // Nothing has been reported so far, so the single message expected below can only come from the
  // blocked keeper.
  EXPECT_TRUE(told.empty());

  // The folder cannot hold files: the user hears that the bookmarks were not kept.
  CBookmarkKeeper blocked(wrapper, store.Write("kein Ordner", "a file, not a folder"));
  blocked.showMessage = [&](const std::wstring& text) { told.push_back(text); };
  // The book is open already and no load message will follow, so the keeper is told to load by
  // hand.
  blocked.LoadForOpenBook();
  // A failed save must not give -2; it reaches the user as exactly one message instead. Only the
  // beginning of that message is compared, so it may go on after the path.
  EXPECT_NE(blocked.AddBookmark(L"verloren", L"", L"", 0), -2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(L"The bookmarks could not be saved to " + blocked.GetBookmarkFile(), 0), 0u)
      << ToNarrow(told[0]);
  pane.DestroyWindow();
}

TEST(Thumbnails, FileNamesNeverJoinTwoBooks) {
  struct Case {
    std::wstring identifier;
    std::wstring second;
    std::wstring expected;
  };
  // Spaces are dropped from the volume text: "Vol 2 of 3" becomes "_Vol2of3" behind the
  // identifier. Without an identifier there is no name at all, whatever the volume says.
  const Case cases[] = {
      {L"book-1", L"", L"/м/book-1.jpg"},
      {L"book-1", L"Vol 2 of 3", L"/м/book-1_Vol2of3.jpg"},
      {L"", L"x", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbnailFileName(L"/м", c.identifier, c.second), c.expected);
  // Identifiers that read alike keep pictures of their own.
  EXPECT_NE(ThumbnailFileName(L"/м", L"книга", L""), ThumbnailFileName(L"/м", L"повесть", L""));
  // The two differ only in a colon, so a name that merely left it out would give both books one
  // picture.
  EXPECT_NE(ThumbnailFileName(L"/м", L"urn:x", L""), ThumbnailFileName(L"/м", L"urnx", L""));
  EXPECT_EQ(ThumbnailFileName(L"/м/", L"a", L""), L"/м/a.jpg");
}

// Closing stops the engine before the window goes, maybe within the moment after a load
// that the picture waits for: the keeper that would ask the engine about the book goes
// with it, or its timer reaches an engine that is gone.
TEST(Thumbnails, AKeeperDoesNotOutliveTheEngineItAsksAboutTheBook) {
  DaisyBook book("Schluss");
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  ASSERT_NE(pane.GetThumbnails(), nullptr);
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  ASSERT_EQ(pane.OpenBook(book.ncc), 1);
  ASSERT_TRUE(
      SpinUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }, std::chrono::seconds(30)));
  // The close request is routed as soon as the load is reported, without waiting for a picture.
  // The pane's window outlives its engine and is destroyed on its own below.
  CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWND_CLOSE_WEBBROWSER, 0, 0);
  EXPECT_EQ(pane.GetBRIOWrapper(), nullptr);
  EXPECT_EQ(pane.GetThumbnails(), nullptr);
  pane.DestroyWindow();
}

TEST(Thumbnails, TheLoadedPageIsPicturedForTheLibraryAndABrokenPictureIsMadeAgain) {
  DaisyBook book("Картинка");
  tgtest::TempFolder store("tg_thumbs_");
  // Declared before the pane, because the pane's engine and its picture keeper are both given its
  // address.
  CLibraryPositionStore library(store.File("Library.xml"), store.File("миниатюры"));
  CBRIOWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, 0));
  ASSERT_NE(pane.GetBRIOWrapper(), nullptr);
  ASSERT_NE(pane.GetThumbnails(), nullptr);
  pane.GetBRIOWrapper()->SetPositionStore(&library);
  pane.GetThumbnails()->SetLibrary(&library);
  pane.GetThumbnails()->SetFolder(store.File("миниатюры"));
  ASSERT_EQ(pane.OpenBook(book.ncc), 1);

  // Taken a moment after the book has loaded.
  ASSERT_TRUE(
      SpinUntil([&] { return !pane.GetThumbnails()->GetThumbnailOfOpenBook().empty(); }, std::chrono::seconds(30)));
  const std::wstring picture = pane.GetThumbnails()->GetThumbnailOfOpenBook();
  EXPECT_EQ(picture, ThumbnailFileName(store.File("миниатюры"), L"id-Картинка", L""));
  const QImage image(QString::fromStdWString(picture));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(kThumbnailWidth, kThumbnailHeight));
  int dark = 0;
  // Counts the pixels darker than middle grey: a blank white picture has none, a page with text
  // has more than the 10 asked for.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
  EXPECT_GT(dark, 10) << "the picture shows no text";
  ASSERT_EQ(library.Flush(), 0);
  // A second store reads the saved file, so the entry is checked as written to disk and not as
  // held in memory.
  CLibraryPositionStore reread(store.File("Library.xml"), L"");
  ASSERT_EQ(reread.Load(), 0);
  ASSERT_EQ(reread.GetList().GetCount(), 1);
  EXPECT_EQ(reread.GetList().GetItem(0)->GetThumbnail(), picture);

  // A good picture is kept; a damaged one counts as none and is made again.
  EXPECT_FALSE(pane.GetThumbnails()->EnsureThumbnail());
  // Write takes a name inside the folder, so the folder's part is cut off the full path. The file
  // still exists afterwards, so checking for its presence alone would not notice the damage.
  store.Write(ToNarrow(picture.substr(store.File("").size())), "not a picture");
  EXPECT_EQ(pane.GetThumbnails()->GetThumbnailOfOpenBook(), L"");
  EXPECT_TRUE(pane.GetThumbnails()->EnsureThumbnail());
  EXPECT_EQ(pane.GetThumbnails()->GetThumbnailOfOpenBook(), picture);
  // Both users of the library let go of it before the window closes.
  pane.GetBRIOWrapper()->SetPositionStore(nullptr);
  pane.GetThumbnails()->SetLibrary(nullptr);
  pane.DestroyWindow();
}

// The paths of the open requests routed to the book pane.
class OpenRequests : public CMessageTarget {
 public:
  // Registered for the object's lifetime only: the router holds a bare pointer, so the destructor
  // has to take it back.
  OpenRequests() { CMessageRouter::GetRouter().AddTarget(this); }
  ~OpenRequests() override { CMessageRouter::GetRouter().RemoveTarget(this); }
  MessageSubscriptions GetSubscriptions() override { return {{ZEP_GUI_OPENBOOK, DELIVERY_DIRECT}}; }
  int OnRoutedMessage(unsigned int, win::WPARAM, win::LPARAM lParam) override {
    const auto* path = reinterpret_cast<const wchar_t*>(lParam);
    // The path is copied at once, since the sender's text need not last beyond the call. A null
    // pointer is noted as an empty path.
    paths.push_back(path ? path : L"");
    return 0;
  }
  std::vector<std::wstring> paths;
};

TEST(NextVolume, OffersTheNextVolumeAndOpensItByThePathAsWritten) {
  DaisyBook first("Том");
  // Has the same name as the first and so the same key at another path, which is what marks it as
  // a volume of the same book; the third book has a key of its own.
  DaisyBook next("Том");
  DaisyBook other("Другая");
  EngineHost host;
  ASSERT_TRUE(host.started);
  ASSERT_EQ(host.wrapper.OpenBook(first.ncc), 0);
  ASSERT_TRUE(bookpanetest::PumpUntil([&] { return host.wrapper.HasOpenBook() && !host.wrapper.IsOpenInProgress(); }));

  const std::map<std::wstring, std::wstring> keys{{next.ncc, L"id-Том"}, {other.ncc, L"id-Другая"}};
  struct Case {
    const char* name;
    bool announcementOk;
    std::vector<std::optional<std::wstring>> choices;  // what the open dialog gives, in turn
    std::vector<bool> confirmations;
    int dialogs;
    bool nextVolume;
    bool newBook;
  };
  // An empty choice asks again, while no choice ends the offer. A declined book asks again too, so
  // "declined, then cancelled" needs two dialogs. The case that opens the next volume comes last,
  // so the others all run with the first volume open.
  const Case cases[] = {
      {"announcement cancelled", false, {next.ncc}, {}, 0, false, false},
      {"open dialog cancelled", true, {std::nullopt}, {}, 1, false, false},
      {"another book, declined, then cancelled", true, {other.ncc, std::nullopt}, {false}, 2, false, false},
      {"another book, accepted", true, {other.ncc}, {true}, 1, false, true},
      {"nothing chosen, then the next volume", true, {L"", next.ncc}, {}, 2, true, false},
  };
  for (const Case& c : cases) {
    CNextVolumeOffer offer(host.wrapper);
    ASSERT_TRUE(offer.Create());
    Recorder recorder({ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS});
    OpenRequests opened;
    std::vector<std::wstring> startFolders;
    std::wstring newBookPath;
    size_t choice = 0;
    size_t confirmation = 0;
    offer.runAnnouncement = [&](const NextVolumeRecord& record) {
      EXPECT_EQ(record.announcementPath, L"/анонс/Следующий.html");
      return c.announcementOk;
    };
    offer.chooseFile = [&](const std::wstring& folder) -> std::optional<std::wstring> {
      startFolders.push_back(folder);
      // When the listed choices run out the dialog counts as cancelled. One dialog too many then
      // ends the case and shows in the count, instead of going on without end.
      return choice < c.choices.size() ? c.choices[choice++] : std::nullopt;
    };
    offer.confirmNewBook = [&] { return confirmation < c.confirmations.size() && c.confirmations[confirmation++]; };
    // Stands in for reading the key from the file; a path not listed has none.
    offer.bookKeyOfFile = [&](const std::wstring& path) {
      const auto found = keys.find(path);
      return found == keys.end() ? std::wstring() : found->second;
    };
    const std::wstring before = host.wrapper.GetBookPath();
    // Lives on the stack, so the offer must be done with it when RouteMessage returns; the checks
    // right below count on that as well.
    CConductorReport report;
    report.kind = CRK_OTHER_VOLUME;
    report.text1 = L"/анонс/Следующий.html";
    report.text2 = L"";
    // The next volume starts at its second heading, at the heading itself.
    report.text3 = L"h2";
    report.text4 = L"top";
    // The engine's report reaches the offer through the router.
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_SHOWVOLUMEANNOUNCEMENT, 0,
                                             reinterpret_cast<win::LPARAM>(&report));
    EXPECT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS), 1) << c.name;
    EXPECT_EQ(static_cast<int>(startFolders.size()), c.dialogs) << c.name;
    for (const std::wstring& folder : startFolders)
      EXPECT_EQ(folder, GetFolderPath(before)) << c.name << ": the start folder keeps its case";
    // A different book is not opened by the offer itself: it is requested through the router, and
    // the engine's own path stays as it was.
    EXPECT_EQ(opened.paths, c.newBook ? std::vector<std::wstring>{other.ncc} : std::vector<std::wstring>{}) << c.name;
    if (c.nextVolume) {
      // The path is the open book's once the volume has opened.
      ASSERT_TRUE(bookpanetest::PumpUntil([&] { return !host.wrapper.IsOpenInProgress(); }));
      EXPECT_EQ(host.wrapper.GetBookPath(), next.ncc) << c.name << ": the path as written";
      // The second heading's text is highlighted, so the volume was opened at the place named in
      // the report and not at its start.
      EXPECT_EQ(host.CurrentHighlight(), "c2a") << c.name;
    } else {
      EXPECT_EQ(host.wrapper.GetBookPath(), before) << c.name;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the application object, as Qt's web engine needs its setup done by then.
  html::PrepareWebEngine();
  // Also has to be set before QApplication, which picks its platform when it is built. A platform
  // already chosen in the environment is kept, so the tests can be watched on a real screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  win::qt::InstallGuiLoop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
