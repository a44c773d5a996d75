// The side panel beside a real book pane (web view, engine thread, conductor), connected as
// the program connects them: what a page changes from the keyboard is checked where it
// takes effect (the highlight's colour in the view's pixels, the voice and rate the speech
// object is given), and a search of a book of 2,000 sections shows its progress, lists its
// hits, moves the book to one and can be cancelled while it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/book_adapters.h"
#include "engine/conductor/conductor_factory.h"
#include "engine/media/tts_facade.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_router.h"
#include "platform/html/document.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/utf8.h"
#include "qt_window_support.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "tools/sample_book.h"
#include "tools/sample_book_audio.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/sidepanel/prop_page_highlight.h"
#include "ui/sidepanel/prop_page_search.h"
#include "ui/sidepanel/prop_page_voice.h"
#include "ui/sidepanel/tab_frm.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/toolkit_images.h"

using namespace mfc;

namespace {

using tgtest::SpinUntil;

void Spin(int ms) {
  SpinUntil([] { return false; }, ms);
}

CSetting Stored(const wchar_t* group, const wchar_t* key) { return CGlobalSettings::Instance().GetSetting(group, key); }
void Store(const wchar_t* group, const CSetting& setting) {
  CGlobalSettings::Instance().SetSetting(nullptr, group, setting, kChangeBySetting);
}

class PanelBesideBook : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool once = [] {
      RegisterToolkitImages();
      GetGraphicalPaintPalette().AddSystemColors();
      GetGraphicalPaintPalette().Subscribe();
      // As the program connects the pages to the book pane's wrapper.
      SetSidePanelBookResolver(SidePanelBookForWrapper);
      return true;
    }();
    (void)once;
  }

  void SetUp() override {
    setenv("XDG_DATA_HOME", (temp.Path() / "Daten").c_str(), 1);
    previousSpeech = SetSelfVoiceBackend({[this](const std::wstring& text, int) { spoken.push_back(text); }, [] {}});
    // The panel first: its voice page hears the engine's start.
    panel = std::make_unique<CTabFrm>();
    ASSERT_TRUE(panel->Create(nullptr, L"Seitenleiste", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 420, 700}));
    panel->Subscribe();
    pane = std::make_unique<CBRIOWnd>();
    ASSERT_TRUE(pane->Create(nullptr, 0));
    ASSERT_NE(pane->GetBRIOWrapper(), nullptr) << win::Utf8FromWide(pane->GetStartError());
    pane->SetWindowPos(nullptr, 430, 0, 700, 600, win::SWP_NOZORDER);
    pane->ShowWindow(win::SW_SHOW);
  }

  void TearDown() override {
    if (pane && pane->GetSafeHwnd()) pane->DestroyWindow();
    pane.reset();
    if (panel && panel->GetSafeHwnd()) panel->DestroyWindow();
    panel.reset();
    SetSelfVoiceBackend(previousSpeech);
  }

  CBRIOWrapperSA& Wrapper() { return *pane->GetBRIOWrapper(); }
  CConductorFaces Conductor() { return FacesOf(*Wrapper().GetConductor()); }

  void Open(const std::wstring& book) {
    ASSERT_EQ(pane->OpenBook(book), 1);
    ASSERT_TRUE(SpinUntil([&] { return Wrapper().HasOpenBook() && !Wrapper().IsOpenInProgress(); }, 60000));
    ASSERT_TRUE(SpinUntil([&] { return !Conductor().engine.IsCommandPending(); }));
  }

  template <class Page>
  Page* ShowPage(int index) {
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_OPENPROPPAGE, 2, index);
    return dynamic_cast<Page*>(panel->GetPage(index));
  }
  // Gives the control the keyboard focus, as Tab would, and presses the key.
  void Key(CWnd* control, int key) {
    control->SetFocus();
    ASSERT_TRUE(tgtest::WaitForFocus(control->GetWidget()));
    QTest::keyClick(control->GetWidget(), static_cast<Qt::Key>(key));
    Spin(30);
  }

  std::string Highlighted() { return pane->GetBookView()->GetHighlight().elementId; }
  std::wstring ElementText(const std::string& id) {
    auto document = pane->GetBookView()->GetViewer()->GetDocument();
    html::Element* element = document ? document->getElementById(win::WideFromUtf8(id)) : nullptr;
    return element ? element->innerText() : std::wstring();
  }

  // How many pixels across the first line of the element's text show the colour.
  int PixelsOfColour(const std::string& id, QColor colour) {
    CHtmlViewer* viewer = pane->GetBookView()->GetViewer();
    auto* page = dynamic_cast<html::WebPageView*>(viewer->GetPageView());
    auto document = viewer->GetDocument();
    html::Element* element = document ? document->getElementById(win::WideFromUtf8(id)) : nullptr;
    if (!page || !element) return -1;
    const auto range = viewer->RangeFromElement(element);
    const auto shown = range ? page->GetRangeGeometry(range->start(), range->end()) : std::nullopt;
    if (!shown) return -1;
    const QImage image = page->Widget()->grab().toImage();
    const double scale = image.width() / static_cast<double>(page->Widget()->width());
    const int y = static_cast<int>((shown->firstLine.top + shown->firstLine.bottom) / 2.0 * scale);
    int count = 0;
    for (long x = shown->firstLine.left + 1; x < shown->firstLine.right - 1; ++x) {
      const QColor c = image.pixelColor(static_cast<int>(x * scale), y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40)
        ++count;
    }
    return count;
  }
  bool PaintedIn(const std::string& id, QColor colour) {
    return SpinUntil([&] { return PixelsOfColour(id, colour) > 20; });
  }

  tgtest::TempFolder temp{"tg_seitenleiste_"};
  std::unique_ptr<CTabFrm> panel;
  std::unique_ptr<CBRIOWnd> pane;
  std::vector<std::wstring> spoken;
  SelfVoiceBackend previousSpeech;
};

// Types the colour into the desktop colour dialog's HTML field and confirms with Enter, as
// a keyboard user would, once the dialog is up.
void AnswerColourDialog(const QString& html, bool* answered) {
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, html, answered] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, html);
      QTest::keyClick(edit, Qt::Key_Return);
      *answered = true;
      return;
    }
  });
  timer->start();
}

TEST_F(PanelBesideBook, HighlightColourChosenOnThePageIsWhatTheViewPaints) {
  Store(L"Highlight", CSetting(L"highlight", gdi::RGB(255, 255, 0)));
  Store(L"Highlight", CSetting(L"highlightOn", true));
  // Long clips: the first phrase stays highlighted while the colour changes.
  bookpanetest::DaisyBook book("Farben", 6.0);
  Open(book.ncc);
  Wrapper().Play();
  ASSERT_TRUE(SpinUntil([&] { return Highlighted() == "c1a"; })) << Highlighted();
  EXPECT_TRUE(PaintedIn("c1a", QColor(255, 255, 0)));

  auto* page = ShowPage<CPropPage_Highlight>(4);
  ASSERT_NE(page, nullptr);
  bool answered = false;
  AnswerColourDialog(QStringLiteral("#20b0ff"), &answered);
  // The Change button beside the highlight colour, pressed with the space bar.
  Key(page->Control(1003), Qt::Key_Space);
  ASSERT_TRUE(SpinUntil([&] { return answered; }));
  EXPECT_EQ(Stored(L"Highlight", L"highlight").GetColor(), gdi::RGB(0x20, 0xb0, 0xff));
  EXPECT_TRUE(PaintedIn("c1a", QColor(0x20, 0xb0, 0xff))) << PixelsOfColour("c1a", QColor(0x20, 0xb0, 0xff));
  EXPECT_EQ(PixelsOfColour("c1a", QColor(255, 255, 0)), 0);

  // Highlight off: the phrase is no longer painted in its colour.
  Key(page->Control(1020), Qt::Key_Space);
  EXPECT_FALSE(Stored(L"Highlight", L"highlightOn").GetBool());
  EXPECT_TRUE(SpinUntil([&] { return PixelsOfColour("c1a", QColor(0x20, 0xb0, 0xff)) == 0; }));
  Key(page->Control(1020), Qt::Key_Space);
  EXPECT_TRUE(PaintedIn("c1a", QColor(0x20, 0xb0, 0xff)));
  Wrapper().Stop();
}

TEST_F(PanelBesideBook, VoiceAndSpeedChosenOnThePageAreWhatTheBookIsReadWith) {
  std::string sentences;
  for (int i = 1; i <= 40; ++i)
    sentences += "Sentence number " + std::to_string(i) + " of the spoken notes is read aloud. ";
  Open(temp.Write("Notizen/vorlesen.txt", sentences + "\n"));
  CTTS* speech = Conductor().media.GetTTS();
  ASSERT_NE(speech, nullptr);
  if (speech->GetVoiceCount() < 2) GTEST_SKIP() << "this machine's speech has fewer than two voices";
  Store(L"Voice", CSetting(L"voice", 0));
  Store(L"Voice", CSetting(L"speed", 0));
  Store(L"MasterVolume", CSetting(L"speed", 0));

  auto* page = ShowPage<CPropPage_Voice>(6);
  ASSERT_NE(page, nullptr);
  auto* voices = static_cast<CComboBox*>(page->Control(CPropPage_Voice::kVoiceList));
  // The list is the reading engine's own: an index there is an index into the voices it speaks with.
  ASSERT_EQ(voices->GetCount(), speech->GetVoiceCount());
  EXPECT_EQ(voices->GetLBText(1), speech->GetVoiceInfoList()[1].m_name);

  Key(voices, Qt::Key_Down);
  EXPECT_EQ(Stored(L"Voice", L"voice").GetInt(), 1);
  // The test sentence is spoken in the voice chosen.
  Key(page->Control(CPropPage_Voice::kTestButton), Qt::Key_Space);
  EXPECT_TRUE(SpinUntil([&] { return speech->GetCurrentVoice() == 1; })) << speech->GetCurrentVoice();
  for (int i = 0; i < 3; ++i) Key(page->Control(CPropPage_Voice::kSpeed), Qt::Key_Right);
  EXPECT_EQ(Stored(L"Voice", L"speed").GetInt(), 3);
  auto readsWith = [&](int voice, int rate) {
    // A play asked for while the engine still finishes the stop before it is not taken.
    SpinUntil([&] {
      if (!Conductor().media.IsPlaying()) Wrapper().Play();
      return Conductor().media.IsPlaying();
    });
    const bool reads = SpinUntil([&] { return speech->GetCurrentVoice() == voice && speech->Sapi5().m_rate == rate; });
    Wrapper().Stop();
    SpinUntil([&] { return !Conductor().media.IsPlaying() && !Wrapper().IsBusy(); });
    return reads;
  };
  EXPECT_TRUE(readsWith(1, 3)) << speech->GetCurrentVoice() << " " << speech->Sapi5().m_rate;

  // The master speed adds to the voice's own; the voice goes back to the first.
  Store(L"MasterVolume", CSetting(L"speed", 2));
  Key(voices, Qt::Key_Up);
  EXPECT_EQ(Stored(L"Voice", L"voice").GetInt(), 0);
  EXPECT_TRUE(readsWith(0, 5)) << speech->GetCurrentVoice() << " " << speech->Sapi5().m_rate;
  Store(L"MasterVolume", CSetting(L"speed", 0));
}

// A DAISY 2.02 book of 2,000 sections (short ones, so that the view loads it quickly).
std::wstring MakeLargeBook(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  samplebook::Options options;
  options.outDir = folder.string();
  options.sections = 2000;
  options.phrases = 3;
  options.depth = 1;
  options.pageEvery = 0;
  options.noteEvery = 0;
  options.fast = true;
  options.title = "Zweitausend";
  samplebook::Book book = samplebook::PlanBook(options);
  samplebook::MakeAudio(book);
  samplebook::WriteBookFiles(book);
  return win::WideFromUtf8((folder / "ncc.html").string());
}

TEST_F(PanelBesideBook, SearchOfTwoThousandSectionsShowsProgressCancelsListsHitsAndMovesTheBook) {
  Open(MakeLargeBook(temp.Path() / "Große Bücher"));
  auto* search = ShowPage<CPropPage_Search>(CTabFrm::kSearchPage);
  ASSERT_NE(search, nullptr);
  CWnd* box = search->Control(CPropPage_Search::kSearchBox);
  box->SetWindowText(L"lantern");

  // The first search reads every section: Escape cancels it on its way.
  spoken.clear();
  Key(box, Qt::Key_Return);
  ASSERT_TRUE(search->IsSearching());
  CSearchProgressWnd* progress = search->GetProgressWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->IsWindowVisible());
  EXPECT_EQ(progress->GetMessageText(), L"Please wait...");
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Please wait..."), spoken.end());
  ASSERT_TRUE(SpinUntil([&] { return progress->IsButtonEnabled(); }));
  EXPECT_EQ(progress->GetButtonText(), L"Abort");
  // At once: a stop asked for while the engine is still on its way into the search holds
  // for that search as well.
  QTest::keyClick(progress->GetWidget(), Qt::Key_Escape);
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }));
  ASSERT_TRUE(SpinUntil([&] { return !Conductor().engine.IsCommandPending() && !Wrapper().IsBusy(); }));
  Spin(300);
  const size_t partial = Conductor().navigation.GetSearchResults().size();
  EXPECT_EQ(search->Results()->GetCount(), 0);
  EXPECT_EQ(
      std::count_if(spoken.begin(), spoken.end(), [](const std::wstring& s) { return s.rfind(L"Found", 0) == 0; }), 0);

  // Again, to the end: the hits are listed under their sections, the first one selected.
  Spin(520);
  spoken.clear();
  // The engine may not yet have taken the cancelled search off its queue, and a search
  // is refused until it is free: Return again until one starts.
  ASSERT_TRUE(SpinUntil(
      [&] {
        if (!search->IsSearching()) Key(box, Qt::Key_Return);
        return search->IsSearching();
      },
      20000));
  ASSERT_TRUE(SpinUntil([&] { return !search->IsSearching(); }, 60000));
  CGroupListBox* list = search->Results();
  ASSERT_GT(list->GetCount(), 100);
  EXPECT_TRUE(list->IsGroupHeader(0));
  EXPECT_EQ(list->GetCurSel(), 1);
  int hits = 0;
  for (int i = 0; i < list->GetCount(); ++i) hits += list->IsGroupHeader(i) ? 0 : 1;
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), L"Found " + std::to_wstring(hits) + L" hits"), spoken.end());
  // The cancelled search had stopped on its way.
  EXPECT_LT(partial, static_cast<size_t>(hits));
  for (int i = 1; i < list->GetCount(); i += 97) {
    if (!list->IsGroupHeader(i)) {
      EXPECT_NE(list->GetText(i).find(L"lantern"), std::wstring::npos) << i;
    }
  }

  // Enter on the last hit moves the book to its phrase, near the end of the book.
  list->SetCurSel(list->GetCount() - 1);
  Key(list, Qt::Key_Return);
  auto section = [&] {
    const std::string id = Highlighted();
    return id.size() > 5 && id[0] == 's' ? std::stoi(id.substr(1, 4)) : 0;
  };
  ASSERT_TRUE(SpinUntil([&] { return section() > 1900; })) << Highlighted();
  EXPECT_NE(ElementText(Highlighted()).find(L"lantern"), std::wstring::npos) << Highlighted();
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  // Under Xvfb the view paints through the X server as on a desktop.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  setenv("TG_NULL_AUDIO", "1", 0);
  QApplication app(argc, argv);
  win::qt::InstallGuiLoop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
