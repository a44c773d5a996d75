// The reader as a person uses it: the main window opens the book named on the command line
// into the web view, playback highlights phrase after phrase in the view's pixels, the menu
// commands move by heading and page, and a closed and restarted window finds the place it
// was on. Books: a spoken DAISY 2.02 book, a text file and an EPUB, in folders
// with non-Latin names. The window runs in this process, on the real web engine, with the
// settings file in a folder of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/book_adapters.h"
#include "app/book_pane_link.h"
#include "app/main_frame.h"
#include "app/main_window_support.h"
#include "app/program_services.h"
#include "engine/conductor/conductor_factory.h"
#include "engine/formats/epub_test_book.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "platform/html/document.h"
#include "platform/html/page_view.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/last_book_position_store.h"
#include "ui/library/bookmark_dlg.h"
#include "ui/library/bookmark_list.h"
#include "ui/sidepanel/group_list_box.h"
#include "ui/sidepanel/prop_page_bookmarks.h"
#include "ui/sidepanel/prop_page_headings.h"
#include "ui/sidepanel/prop_page_search.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/toolkit_images.h"

namespace {

constexpr win::UINT kPlayPause = 32791, kNextPhrase = 32792, kNextHeading = 32794, kNextPage = 32796;

using tgtest::SpinUntil;

class Reader : public tgtest::MainWindowTest {
 protected:
  static void SetUpTestSuite() {
    tgtest::PrepareProgramGui();
    // As the program connects the side panel's pages to the book pane's wrapper.
    SetSidePanelBookResolver(SidePanelBookForWrapper);
  }
  void SetUp() override {
    const std::filesystem::path dataHome = temp.Path() / "Данные";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  }
  void TearDown() override {
    Close();
    MainWindowTest::TearDown();
  }

  // A main window started as the program starts it, with the arguments as its command line.
  void Start(const std::wstring& book) {
    MakeFrame(true);
    ShowFrame();
    frame->SetCommandLine({book}, L"/");
    frame->OnStartup();
    ASSERT_NE(Wrapper(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Wrapper()->HasOpenBook() && !Wrapper()->IsOpenInProgress(); }))
        << win::Utf8FromWide(book);
  }
  // Closes the window as its close button does (the settings file is written).
  void Close() {
    if (frame && frame->GetSafeHwnd()) frame->SendMessage(win::WM_CLOSE);
    frame.reset();
  }

  CBRIOWnd& Pane() { return *static_cast<CBRIOWnd*>(frame->GetBookPane()); }
  CBRIOWrapperSA* Wrapper() { return GetBookPaneWrapper(*frame->GetBookPane()); }
  CBookView& View() { return *Pane().GetBookView(); }
  // The phrase highlighted: an element's id, or a text range's markup positions.
  std::string Highlighted() {
    const CViewHighlight shown = View().GetHighlight();
    if (shown.kind == CViewHighlight::kRange) return std::to_string(shown.start) + "-" + std::to_string(shown.end);
    return shown.elementId;
  }

  // Whether the view's pixels show the highlight colour (yellow by default) across the first
  // line of the element's text.
  bool PaintedHighlighted(const std::string& id) {
    CHtmlViewer* viewer = View().GetViewer();
    auto* page = dynamic_cast<html::WebPageView*>(viewer->GetPageView());
    auto document = viewer->GetDocument();
    html::Element* element = document ? document->getElementById(win::WideFromUtf8(id)) : nullptr;
    if (!page || !element) return false;
    const auto range = viewer->RangeFromElement(element);
    if (!range) return false;
    return SpinUntil(
        [&] {
          const auto shown = page->GetRangeGeometry(range->start(), range->end());
          if (!shown) return false;
          const QImage image = page->Widget()->grab().toImage();
          const double scale = image.width() / static_cast<double>(page->Widget()->width());
          const int y = static_cast<int>((shown->firstLine.top + shown->firstLine.bottom) / 2.0 * scale);
          int yellow = 0;
          for (long x = shown->firstLine.left + 1; x < shown->firstLine.right - 1; ++x) {
            const QColor c = image.pixelColor(static_cast<int>(x * scale), y);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 90) ++yellow;
          }
          return yellow > (shown->firstLine.right - shown->firstLine.left) / 3;
        },
        5000);
  }

  // Plays until `count` phrases were highlighted one after the other; their ids in order.
  std::vector<std::string> PlayPhrases(size_t count) {
    std::vector<std::string> seen;
    frame->OnMenuCommand(kPlayPause);
    SpinUntil([&] {
      const std::string id = Highlighted();
      if (!id.empty() && (seen.empty() || seen.back() != id)) seen.push_back(id);
      return seen.size() >= count;
    });
    return seen;
  }

  // The first phrase highlighted after the menu command, other than the one shown before.
  std::string NextHighlightAfter(win::UINT command) {
    const std::string before = Highlighted();
    frame->OnMenuCommand(command);
    SpinUntil([&] { return Highlighted() != before && !Highlighted().empty(); });
    return Highlighted();
  }

  void Pause() {
    if (FacesOf(*Wrapper()->GetConductor()).media.IsPlaying()) frame->OnMenuCommand(kPlayPause);
    SpinUntil([&] { return !FacesOf(*Wrapper()->GetConductor()).media.IsPlaying(); });
  }

  // The side panel's page at the index, its window made.
  template <typename Page>
  Page* SidePage(int index) {
    auto* panel = static_cast<CTabFrm*>(frame->GetSidePanel());
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, 2, index);
    auto* page = dynamic_cast<Page*>(panel->GetPage(index));
    return page && page->GetSafeHwnd() ? page : nullptr;
  }
  // The texts of the headings tree's items, depth first.
  std::vector<std::wstring> HeadingTexts(mfc::CTreeCtrl& tree) {
    std::vector<std::wstring> texts;
    std::function<void(mfc::HTREEITEM)> walk = [&](mfc::HTREEITEM item) {
      for (; item; item = tree.GetNextItem(item, mfc::TVGN_NEXT)) {
        texts.push_back(tree.GetItemText(item));
        walk(tree.GetNextItem(item, mfc::TVGN_CHILD));
      }
    };
    walk(tree.GetNextItem(nullptr, mfc::TVGN_ROOT));
    return texts;
  }
  void PressReturn(mfc::CWnd& control) {
    control.SetFocus();
    ASSERT_TRUE(tgtest::WaitForFocus(control.GetWidget()));
    QTest::keyClick(control.GetWidget(), Qt::Key_Return);
  }

  tgtest::TempFolder temp{"tg_reader_"};
};

TEST_F(Reader, PlaysADaisyBookWithTheHighlightMovingMovesByMenuAndKeepsItsPlaceAcrossARestart) {
  // Clips long enough that each phrase's highlight can be seen in the pixels.
  bookpanetest::DaisyBook book("Lesebuch", 0.7);
  Start(book.ncc);
  EXPECT_EQ(Wrapper()->GetBookTitle(), L"Lesebuch");
  EXPECT_EQ(frame->GetWindowText(), L"Lesebuch - Brennix Tomeglider");

  // The phrases come in book order, each painted in the view while it plays.
  const std::vector<std::string> played = PlayPhrases(2);
  ASSERT_EQ(played, (std::vector<std::string>{"c1a", "c1b"}));
  EXPECT_TRUE(PaintedHighlighted(Highlighted()));
  const QImage window = frame->GetWidget()->grab().toImage();
  std::filesystem::create_directories(TG_BINARY_DIR "/test-artefacts");
  window.save(TG_BINARY_DIR "/test-artefacts/reader_main_window.png");
  // The round Play button leaves its corners to the bar: its top corner shows what lies
  // just beside the button, not a square of its own.
  QWidget* play = win::qt::WidgetOf(GetBookPanePlayButton(*frame->GetBookPane()));
  ASSERT_NE(play, nullptr);
  const double scale = window.width() / static_cast<double>(frame->GetWidget()->width());
  const QColor corner = window.pixelColor(play->mapTo(frame->GetWidget(), QPoint(1, 1)) * scale);
  const QColor beside = window.pixelColor(play->mapTo(frame->GetWidget(), QPoint(-3, 1)) * scale);
  EXPECT_LT(std::abs(corner.lightness() - beside.lightness()), 30)
      << corner.name().toStdString() << " " << beside.name().toStdString();
  // The headings page lists the book's sections.
  auto* headings = SidePage<CPropPage_Headings>(0);
  ASSERT_NE(headings, nullptr);
  EXPECT_EQ(HeadingTexts(*headings->Tree()), (std::vector<std::wstring>{L"Section 1", L"Section 2", L"Section 3"}));

  // The menu's moves (routed messages to the book pane): the next heading skips the rest
  // of the section, the next page goes to the page's phrase. Paused first: on a loaded
  // machine playback moving on by itself would otherwise pass for the move.
  Pause();
  EXPECT_EQ(NextHighlightAfter(kNextHeading), "c2a");
  EXPECT_EQ(NextHighlightAfter(kNextPage), "c2b");
  EXPECT_EQ(NextHighlightAfter(kNextPage), "c3b");
  EXPECT_TRUE(PaintedHighlighted(Highlighted()));

  // Closed and started again on the same book: the place reached was kept for it.
  std::wstring position;
  ASSERT_TRUE(SpinUntil([&] { return !(position = Wrapper()->GetCurrentPosition()).empty(); }));
  const std::string phrase = Highlighted();
  ASSERT_FALSE(phrase.empty());
  Close();
  Start(book.ncc);
  std::wstring stored;
  EXPECT_TRUE(CLastBookPositionStore().FindPosition(book.ncc, L"id-Lesebuch", &stored, nullptr));
  EXPECT_EQ(stored, position);
  // The reader is back on the phrase left, not merely at a stored place.
  std::string shown;
  EXPECT_TRUE(SpinUntil([&] { return (shown = Highlighted()) == phrase; })) << shown << " instead of " << phrase;
}

TEST_F(Reader, TheSidePanelListsTheHeadingsOfADaisy3BookGoesToOneAndSearchesTheBook) {
  const std::filesystem::path folder = temp.Path() / "Три тома";
  const std::string make = std::string("\"" TG_BINARY_DIR
                                       "/tools/make_sample_book\" --fast --daisy3 --depth 1 "
                                       "--sections 3 --phrases 2 --page-every 0 --note-every 0 --title 'Drei Bände' "
                                       "--out '") +
                           folder.string() + "' > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Start(win::WideFromUtf8((folder / "book.opf").string()));
  EXPECT_EQ(Wrapper()->GetFormatKind(), BFK_NISO);
  ASSERT_TRUE(SpinUntil([&] { return !Highlighted().empty(); }));

  auto* headings = SidePage<CPropPage_Headings>(0);
  ASSERT_NE(headings, nullptr);
  mfc::CTreeCtrl& tree = *headings->Tree();
  ASSERT_EQ(HeadingTexts(tree), (std::vector<std::wstring>{L"Drei Bände", L"Book 2: morning", L"Book 3: lantern"}));
  // The tree follows the reading: once it is paused, nothing moves the selection between
  // choosing the heading and pressing Enter.
  Pause();
  ASSERT_TRUE(SpinUntil([&] { return !FacesOf(*Wrapper()->GetConductor()).engine.IsCommandPending(); }));
  SpinUntil([] { return false; }, 300);
  // Enter on the third heading reads from there.
  tree.SelectItem(
      tree.GetNextItem(tree.GetNextItem(tree.GetNextItem(nullptr, mfc::TVGN_ROOT), mfc::TVGN_NEXT), mfc::TVGN_NEXT));
  PressReturn(tree);
  EXPECT_TRUE(SpinUntil([&] { return Highlighted().rfind("s0003", 0) == 0; })) << Highlighted();
  // The hit's phrase must stay in sight long enough to be seen, whatever the machine's load.
  Pause();

  // The search page finds a phrase of the first section; its hit takes the reader there.
  auto* search = SidePage<CPropPage_Search>(3);
  ASSERT_NE(search, nullptr);
  search->GetDlgItem(CPropPage_Search::kSearchBox)->SetWindowText(L"orchard");
  // A search is refused while the engine still holds the move before it.
  ASSERT_TRUE(SpinUntil([&] { return !FacesOf(*Wrapper()->GetConductor()).engine.IsCommandPending(); }));
  search->StartSearch();
  ASSERT_TRUE(SpinUntil([&] { return search->Results()->GetCount() >= 2 && !search->IsSearching(); }));
  search->Results()->SetCurSel(1);
  search->GoToSelectedHit();
  EXPECT_TRUE(SpinUntil([&] { return Highlighted() == "s0001_c3"; })) << Highlighted();
}

// The bookmarks page always shows the open book's own bookmarks, however the program
// heard of the book: after A, B and A again it lists A's, and Remove on a line removes that
// bookmark from A's file and no other.
TEST_F(Reader, TheBookmarksPageListsAndRemovesTheOpenBooksOwnBookmarks) {
  const std::wstring first = temp.Write("Закладки/первая.txt", "The first book begins here. It goes on.\n");
  const std::wstring second = temp.Write("Закладки/вторая.txt", "The second book starts now. It ends.\n");
  struct Book {
    std::wstring path;
    std::wstring mark;
    std::wstring uid;
  };
  Book books[] = {{first, L"markA", L""}, {second, L"markB", L""}};
  // The program's services: its library keeps the bookmarks, in their registration order.
  struct Services {
    explicit Services(const std::wstring& log) {
      ProgramServiceOptions options;
      options.speechLogPath = log;
      options.globalKeys = false;
      ConnectProgramServices(options);
    }
    ~Services() {
      DisconnectProgramServices();
      SetSidePanelBookResolver(SidePanelBookForWrapper);
    }
  } services(temp.File("speech.log"));
  auto open = [&](const std::wstring& path) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_OPENBOOK, 0, reinterpret_cast<win::LPARAM>(path.c_str()));
    return SpinUntil([&] { return Wrapper()->GetBookPath() == path && !Wrapper()->IsOpenInProgress(); });
  };
  Start(first);
  for (Book& book : books) {
    ASSERT_TRUE(open(book.path)) << win::Utf8FromWide(book.path);
    BookSummary summary;
    ASSERT_TRUE(Wrapper()->GetBookSummary(&summary));
    book.uid = summary.identifier;
    // The add-bookmark command (Ctrl+B) asks for the bookmark's name.
    bool named = false;
    QTimer::singleShot(0, [&] {
      CDlgBookmark* dialog = nullptr;
      SpinUntil([&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
          if (shown->isVisible() &&
              (dialog = dynamic_cast<CDlgBookmark*>(mfc::CWnd::FromHandle(win::qt::HwndOf(shown)))))
            return true;
        return false;
      });
      if (!dialog) return;
      dialog->GetDlgItem(CDlgBookmark::kNameId)->SetWindowText(book.mark);
      dialog->SendMessage(win::WM_COMMAND, mfc::IDOK, 0);
      named = true;
    });
    CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_ADDBOOKMARK, 0, 0);
    ASSERT_TRUE(named) << "the bookmark dialog did not show";
  }
  ASSERT_NE(books[0].uid, books[1].uid);
  ASSERT_TRUE(open(first));

  auto* page = SidePage<CPropPage_Bookmarks>(2);
  ASSERT_NE(page, nullptr);
  CGroupListBox& list = *page->List();
  std::vector<std::wstring> lines;
  int line = -1;
  for (int i = 0; i < list.GetCount(); ++i)
    if (!list.IsGroupHeader(i)) {
      lines.push_back(list.GetText(i));
      if (lines.back() == L"markA") line = i;
    }
  ASSERT_EQ(lines, std::vector<std::wstring>{L"markA"});
  list.SetCurSel(line);
  page->Remove();

  // Each book's file, found by the identifier it stores.
  std::map<std::wstring, std::vector<std::wstring>> kept;
  const std::filesystem::path folder = temp.Path() / "Данные" / "Brennix" / "Tomeglider" / "BookMarks";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    CBookmarkList stored;
    ASSERT_EQ(CBookmarkListStorage().Load(win::WideFromUtf8(entry.path().string()), stored), 0);
    kept.try_emplace(stored.GetUid());
    for (const CBookmarkItem& item : stored.GetItems()) kept[stored.GetUid()].push_back(item.GetTitle());
  }
  EXPECT_EQ(kept[books[0].uid], std::vector<std::wstring>{});
  EXPECT_EQ(kept[books[1].uid], std::vector<std::wstring>{L"markB"});
  Close();
}

TEST_F(Reader, OpensATextFileAndAnEpubFromTheCommandLineAndPlaysThem) {
  const std::wstring text = temp.Write("Тексты/заметки.txt",
                                       "First sentence of the notes. Second sentence follows.\n\n"
                                       "A second paragraph ends the notes.\n");
  Start(text);
  EXPECT_EQ(Wrapper()->GetFormatKind(), BFK_TEXT);
  EXPECT_EQ(PlayPhrases(1).size(), 1u);
  Pause();
  Close();

  const std::filesystem::path epub = temp.Path() / "Книги" / "двa.epub";
  std::filesystem::create_directories(epub.parent_path());
  ziptest::Write(epub, epubtest::Epub2Entries());
  Start(win::WideFromUtf8(epub.string()));
  EXPECT_EQ(Wrapper()->GetFormatKind(), BFK_EPUB);
  EXPECT_EQ(PlayPhrases(1).size(), 1u);
  Pause();
}

// Closed (Alt+F4, a signal) while the start-up opens the book named on the command line:
// the window stays until the start-up has run through, then closes.
TEST_F(Reader, ClosedWhileTheStartUpOpensTheFirstBookTheWindowGoesAfterIt) {
  const std::filesystem::path epub = temp.Path() / "Книги" / "закрыть.epub";
  std::filesystem::create_directories(epub.parent_path());
  ziptest::Write(epub, epubtest::Epub2Entries());
  MakeFrame(true);
  frame->ShowWindow(win::SW_SHOW);
  frame->SetCommandLine({win::WideFromUtf8(epub.string())}, L"/");
  // The close waits in the queue; unpacking the book serves the queue.
  frame->PostMessage(win::WM_CLOSE);
  frame->OnStartup();
  EXPECT_NE(frame->GetSafeHwnd(), nullptr) << "the window went in the middle of the start-up";
  EXPECT_TRUE(SpinUntil([&] { return frame->GetSafeHwnd() == nullptr; }));
}

// An EPUB laid out as most are: chapters in one folder, pictures and styles in folders
// beside it. The whole unpacked book is served to the page; a chapter with a frame still
// opens; a picture in the spine is a page of its own; a spine item of a type nothing shows
// is replaced by the manifest's fallback for it.
TEST_F(Reader, AnEpubShowsPicturesStylesFramesAndSpinePicturesFromAllOverTheBook) {
  auto png = [](int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
  };
  auto chapter = [](const std::string& head, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title>" +
           head + "</head><body>" + body + "</body></html>\n";
  };
  const std::vector<ziptest::Entry> entries{
      ziptest::Entry("mimetype", "application/epub+zip").Stored(),
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>\n"},
      {"EPUB/package.opf",
       epubtest::Opf(
           epubtest::kStandardMetadata,
           epubtest::Item("c1", "xhtml/c1.xhtml") + epubtest::Item("c2", "xhtml/c2.xhtml") +
               epubtest::Item("c3", "xhtml/c3.xhtml") + epubtest::Item("scan", "images/scan%20one.png", "image/png") +
               epubtest::Item("odd", "xhtml/c3.odd", "application/x-odd", " fallback=\"loop\"") +
               epubtest::Item("loop", "xhtml/c3.loop", "application/x-loop", " fallback=\"c3\"") +
               epubtest::Item("css", "css/book.css", "text/css") + epubtest::Item("pic", "images/a.png", "image/png"),
           "<itemref idref=\"c1\"/><itemref idref=\"scan\"/><itemref idref=\"odd\"/><itemref idref=\"c2\"/>", "3.0")},
      {"EPUB/xhtml/c1.xhtml", chapter("<link rel=\"stylesheet\" href=\"../css/book.css\"/>",
                                      "<h1>Pictures</h1><p id=\"styled\">Styled text.</p><p><img id=\"apic\" "
                                      "src=\"../images/a.png\" alt=\"x\"/></p>")},
      {"EPUB/xhtml/c2.xhtml",
       chapter("", "<p id=\"framed\">Text beside a frame.</p><iframe src=\"c1.xhtml\"></iframe>")},
      {"EPUB/xhtml/c3.xhtml", chapter("", "<p id=\"fallen\">The fallback chapter.</p>")},
      {"EPUB/xhtml/c3.odd", "not shown"},
      {"EPUB/xhtml/c3.loop", "not shown"},
      {"EPUB/css/book.css", "#styled { display: inline-block; width: 123px; }\n"},
      {"EPUB/images/a.png", png(20, 10)},
      {"EPUB/images/scan one.png", png(30, 15)},
  };
  const std::filesystem::path epub = temp.Path() / "Книги" / "layout.epub";
  std::filesystem::create_directories(epub.parent_path());
  ziptest::Write(epub, entries);
  Start(win::WideFromUtf8(epub.string()));
  ASSERT_EQ(Wrapper()->GetFormatKind(), BFK_EPUB);

  CHtmlViewer* viewer = View().GetViewer();
  auto* page = dynamic_cast<html::WebPageView*>(viewer->GetPageView());
  ASSERT_NE(page, nullptr);
  auto document = viewer->GetDocument();
  ASSERT_TRUE(document);
  for (const wchar_t* id : {L"styled", L"framed", L"fallen"})
    EXPECT_NE(document->getElementById(id), nullptr) << win::Utf8FromWide(id);
  html::Element* scan = nullptr;
  for (html::Element* img : document->getElementsByTagName(L"img"))
    if (img->className() == L"tg_picture_page") scan = img;
  ASSERT_NE(scan, nullptr);
  const auto widthOf = [&](html::Element* element) {
    const auto metrics = page->GetElementMetrics(element->uid());
    return metrics ? metrics->offsetWidth : -1;
  };
  html::Element* picture = document->getElementById(L"apic");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(SpinUntil([&] { return widthOf(picture) == 20; })) << widthOf(picture);
  EXPECT_TRUE(SpinUntil([&] { return widthOf(scan) == 30; })) << widthOf(scan);
  EXPECT_TRUE(SpinUntil([&] { return widthOf(document->getElementById(L"styled")) == 123; }));
  const auto refused = page->RefusedRequests();
  EXPECT_TRUE(std::none_of(refused.begin(), refused.end(), [](const std::wstring& url) {
    return url.find(L"images") != std::wstring::npos || url.find(L"css") != std::wstring::npos;
  }));
}

// The find box: Ctrl+F offers the sentence being read, Enter finds the typed word in the
// page and the reading moves to it; a word not in the page moves nothing. The text file's
// name has capitals, as most do.
TEST_F(Reader, TheFindBoxFindsAWordInThePageAndTheReadingMovesThere) {
  const std::wstring text = temp.Write("Тексты/The Garden Notes.txt",
                                       "First sentence of the notes. The gardener lit a lantern at dusk.\n\n"
                                       "A second paragraph ends the notes.\n");
  Start(text);
  ASSERT_TRUE(SpinUntil([&] { return !Highlighted().empty(); }));
  const std::string first = Highlighted();
  CMessageRouter::GetRouter().RouteMessage(ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, 0, 0);
  mfc::CEdit& box = frame->GetToolBar().GetFindBox();
  ASSERT_TRUE(tgtest::WaitForFocus(box.GetWidget()));
  EXPECT_EQ(box.GetWindowText(), L"First sentence of the notes.");

  QTest::keyClicks(box.GetWidget(), "lantern");
  QTest::keyClick(box.GetWidget(), Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return Highlighted() != first; })) << "the reading stayed where it was";
  const std::string found = Highlighted();
  EXPECT_NE(win::Utf8FromWide(FacesOf(*Wrapper()->GetConductor()).view.GetCurrentSentenceText()).find("lantern"),
            std::string::npos);

  box.SetWindowText(L"zebra");
  QTest::keyClick(box.GetWidget(), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(Highlighted(), found);
}

// Scrolled away from where the reader is, Play reads from the top of what the view shows:
// in a DAISY 2.02 book (from the phrase of the element at the top), in a text book (from
// the sentence at the top) and in a web page (from the first word in sight).
TEST_F(Reader, PlayAfterScrollingAwayReadsFromTheTopOfWhatIsShown) {
  constexpr int kLines = 150;
  std::string paragraphs, pars, lines;
  for (int n = 1; n <= kLines; ++n) {
    const std::string id = "l" + std::to_string(n);
    paragraphs += "<p id=\"" + id + "\">Line number " + std::to_string(n) + " of the long page.</p>";
    lines += "Line number " + std::to_string(n) + " of the long page.\n\n";
    pars += bookpanetest::DaisyBook::Par("p" + id, id, (n - 1) * 0.05, n * 0.05);
  }
  temp.Write("Долгая/s1.smil", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smil><head></head><body><seq dur=\"" +
                                   std::to_string(kLines * 0.05) + "s\">" + pars + "</seq></body></smil>\n");
  temp.Write("Долгая/content.html",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
             "<title>Long</title></head><body>" +
                 paragraphs + "</body></html>\n");
  temp.Write("Долгая/a.wav", bookpanetest::SilentWave(kLines * 0.05 + 0.3));
  const std::wstring daisy = temp.Write(
      "Долгая/ncc.html",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Long"
      "</title><meta name=\"dc:title\" content=\"Long\"/><meta name=\"dc:identifier\" content=\"id-long\"/></head>"
      "<body><h1 id=\"h1\"><a href=\"s1.smil#pl1\">Long</a></h1></body></html>\n");
  const std::wstring text = temp.Write("Тексты/long.txt", lines);
  const std::wstring page =
      temp.Write("Тексты/long.html", "<html><head><title>Long</title></head><body>" + paragraphs + "</body></html>");

  // The number of the line a text names; 0 for none.
  const auto lineOf = [](const std::wstring& text) {
    const size_t at = text.find(L"Line number ");
    return at == std::wstring::npos ? 0 : std::stoi(text.substr(at + 12));
  };
  for (const std::wstring& book : {daisy, text, page}) {
    SCOPED_TRACE(win::Utf8FromWide(book));
    Start(book);
    CHtmlViewer* viewer = View().GetViewer();
    const auto highlightedLine = [&] {
      const CViewHighlight shown = View().GetHighlight();
      auto document = viewer->GetDocument();
      if (shown.kind == CViewHighlight::kElement && document)
        if (html::Element* element = document->getElementById(win::WideFromUtf8(shown.elementId)))
          return lineOf(element->innerText());
      if (shown.kind == CViewHighlight::kRange)
        if (const auto range = viewer->RangeFromMarkupPositions(shown.start, shown.end)) return lineOf(range->text());
      return 0;
    };
    // The reader is put on the second line, near the top.
    frame->OnMenuCommand(kNextPhrase);
    ASSERT_TRUE(SpinUntil([&] { return highlightedLine() == 2; })) << "highlight " << Highlighted();

    viewer->ScrollTo(2000, -1);
    ASSERT_TRUE(SpinUntil([&] { return viewer->GetScrollPos(0) >= 1500; }));
    html::Element* top = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (top = viewer->GetTopVisibleElement(nullptr, true)) != nullptr; }));
    const int shownFirst = lineOf(top->innerText());
    ASSERT_GT(shownFirst, 20);

    frame->OnMenuCommand(kPlayPause);
    int first = 0;
    ASSERT_TRUE(SpinUntil([&] {
      const int line = highlightedLine();
      if (line != 2) first = line;
      return first != 0;
    })) << "highlight "
        << Highlighted();
    EXPECT_EQ(first, shownFirst) << "read on from the reader's line instead";
    Pause();
    Close();
  }
}

// A text file in Windows-1252, as many older books are: the book opens with its letters,
// in its page and in its title, none of them lost to the replacement character.
TEST_F(Reader, ATextBookInAnOlderCodePageOpensWithItsLetters) {
  // "Café crème à l'œuvre: déjà vu, naïve façade. Où est le garçon? Il coûte 5 €."
  const std::string bytes =
      "Caf\xE9 cr\xE8me \xE0 l'\x9C"
      "uvre: d\xE9j\xE0 vu, na\xEF"
      "ve fa\xE7"
      "ade. O\xF9 est le gar\xE7on? Il co\xFBte 5 \x80.\n";
  Start(temp.Write("Тексты/café.txt", bytes));
  ASSERT_EQ(Wrapper()->GetFormatKind(), BFK_TEXT);
  auto document = View().GetViewer()->GetDocument();
  ASSERT_TRUE(document);
  html::Element* first = document->getElementById(L"sent_000000");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->innerText(),
            L"Caf\u00E9 cr\u00E8me \u00E0 l'\u0153uvre: d\u00E9j\u00E0 vu, na\u00EFve fa\u00E7ade. ");
  html::Element* second = document->getElementById(L"sent_000001");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->innerText(), L"O\u00F9 est le gar\u00E7on? ");
  EXPECT_EQ(Wrapper()->GetCaptionText().find(L'\uFFFD'), std::wstring::npos);
  EXPECT_EQ(Wrapper()->GetCaptionText().rfind(L"Caf\u00E9 cr\u00E8me", 0), 0u)
      << win::Utf8FromWide(Wrapper()->GetCaptionText());
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  // Under Xvfb the view paints through the X server as on a desktop.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  setenv("TG_NULL_AUDIO", "1", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The book is read while the view still takes in the empty page shown as it opens: the
// first phrase is still the first highlighted, on the book's own page, painted there.
TEST_F(Reader, WithStartPlaybackOnTheBookNamedOnTheCommandLinePlaysByItself) {
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"startPlayback", true), kChangeBySetting);
  bookpanetest::DaisyBook book("Selbstläufer", 0.7);
  Start(book.ncc);
  EXPECT_TRUE(SpinUntil([&] { return FacesOf(*Wrapper()->GetConductor()).media.IsPlaying(); }, 10000));
  std::vector<std::string> seen;
  EXPECT_TRUE(SpinUntil([&] {
    const std::string id = Highlighted();
    if (!id.empty() && (seen.empty() || seen.back() != id)) seen.push_back(id);
    return seen.size() >= 2;
  }));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "c1a");
  Pause();
  const std::wstring shown = View().GetUrl();
  EXPECT_EQ(shown.substr(shown.rfind(L'/') + 1), L"content.html");
  EXPECT_TRUE(PaintedHighlighted(Highlighted()));
  CGlobalSettings::Instance().SetSetting(nullptr, L"Settings", CSetting(L"startPlayback", false), kChangeBySetting);
}

// A book of mathematics as publishers make them: equations inline and as blocks, with
// their TeX and content markup beside what is shown (which the browser hides), spaces,
// words and an alternative text. Read aloud, the reading passes every equation and goes
// on to the last sentence of the book, where it stops by itself.
TEST_F(Reader, ReadsAnEpubWithEquationsToItsLastSentence) {
  const char kMath[] = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"";
  const std::string inlineEquation =
      std::string(kMath) +
      "><semantics><mrow><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mn>1</mn></mrow>"
      "<annotation encoding=\"application/x-tex\">x^2 + 1</annotation>"
      "<annotation-xml encoding=\"MathML-Content\"><apply><plus/><apply><power/><ci>x</ci><cn>2</cn></apply>"
      "<cn>1</cn></apply></annotation-xml></semantics></math>";
  const std::string blockEquation =
      std::string(kMath) +
      " display=\"block\" alttext=\"E equals m c squared\"><semantics><mrow><mi>E</mi><mo>=</mo><mi>m</mi>"
      "<msup><mi>c</mi><mn>2</mn></msup><mspace width=\"1em\"/><mtext>for all</mtext><mi>m</mi></mrow>"
      "<annotation encoding=\"application/x-tex\">E = mc^2 \\quad \\text{for all } m</annotation>"
      "</semantics></math>";
  const std::string bareEquation = std::string(kMath) +
                                   " display=\"block\"><semantics><mi>y</mi>"
                                   "<annotation encoding=\"application/x-tex\">y</annotation></semantics></math>";
  const std::string chapter =
      "<h1>Chapter one</h1><p>The first paragraph opens the chapter.</p>"
      "<p>We know that <span class=\"math\">" +
      inlineEquation +
      "</span> is never zero. It grows fast.</p>"
      "<div class=\"equation\">" +
      blockEquation +
      "</div>"
      "<p>After the first block comes this paragraph.</p>"
      "<p>" +
      bareEquation +
      "</p>"
      "<p>The chapter ends after the equations.</p>";
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      {"META-INF/container.xml", epubtest::kContainer}};
  entries.push_back({"OEBPS/content.opf",
                     epubtest::Opf(epubtest::kStandardMetadata,
                                   epubtest::Item("ch1", "Text/ch1.xhtml") + epubtest::Item("ch2", "Text/ch2.xhtml"),
                                   "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/>", "3.0")});
  entries.push_back({"OEBPS/Text/ch1.xhtml", epubtest::Chapter("One", chapter)});
  entries.push_back(
      {"OEBPS/Text/ch2.xhtml", epubtest::Chapter("Two", "<p>A second chapter follows.</p><p>The book ends here.</p>")});
  const std::filesystem::path epub = temp.Path() / "Книги" / "формулы.epub";
  std::filesystem::create_directories(epub.parent_path());
  ziptest::Write(epub, entries);
  Start(win::WideFromUtf8(epub.string()));
  CConductorFaces conductor = FacesOf(*Wrapper()->GetConductor());
  conductor.settings.SetPlaybackMode(1);
  conductor.settings.SetTtsSpeed(10);

  // The texts highlighted, as the reading moves from sentence to sentence.
  std::vector<std::wstring> read;
  auto note = [&] {
    CHtmlViewer* viewer = View().GetViewer();
    const CViewHighlight shown = View().GetHighlight();
    std::wstring text;
    if (shown.kind == CViewHighlight::kRange) {
      if (const auto range = viewer->RangeFromMarkupPositions(shown.start, shown.end)) text = range->text();
    } else if (shown.kind == CViewHighlight::kElement) {
      viewer->GetElementTextById(shown.elementId, &text);
    }
    if (!text.empty() && (read.empty() || read.back() != text)) read.push_back(text);
  };
  auto joined = [&] {
    std::string all;
    for (const std::wstring& text : read) all += "[" + win::Utf8FromWide(text) + "] ";
    return all;
  };
  frame->OnMenuCommand(kPlayPause);
  ASSERT_TRUE(SpinUntil([&] { return conductor.media.IsPlaying(); }));
  const bool stopped = SpinUntil(
      [&] {
        note();
        return !conductor.media.IsPlaying();
      },
      60000);
  note();
  EXPECT_TRUE(stopped) << "the reading stalled after " << joined();
  ASSERT_FALSE(read.empty());
  EXPECT_NE(read.back().find(L"The book ends here."), std::wstring::npos) << joined();
  // What was seen of the chapter's sentences came in the book's order.
  const std::vector<std::wstring> order = {L"The first paragraph",   L"is never zero",    L"It grows fast",
                                           L"After the first block", L"The chapter ends", L"A second chapter",
                                           L"The book ends here"};
  size_t next = 0;
  for (const std::wstring& text : read)
    for (size_t at = next; at < order.size(); ++at)
      if (text.find(order[at]) != std::wstring::npos) next = at + 1;
  EXPECT_EQ(next, order.size()) << joined();
}
