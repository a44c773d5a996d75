// The view over a page widget that answers from a script: highlights and the scroll
// policies' arithmetic, the owner's messages, find, zoom and the page style.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"

namespace {

// Every range lies where `geometry` says; the page scrolls where it is told.
struct FakePage : html::PageView {
  // Filled in when the view is given this page. Nothing here raises an event by itself, so the
  // tests call these methods to play the widget's part.
  html::PageViewEvents* events = nullptr;
  // The page starts scrolled to 1000 in a view 400 high and 600 wide; the expected scroll
  // positions in the tests are all counted from these numbers.
  html::PageMetrics metrics{1000, 0, 400, 600, 5000, false, 1.0, 600, 400};
  // The whole range, its first line and its last line, each as left, top, right, bottom measured
  // from the top of the view rather than of the page.
  html::RangeGeometry geometry{{10, 100, 300, 120}, {10, 100, 300, 120}, {10, 100, 300, 120}};
  std::map<html::HighlightLayer, html::HighlightPaint> shown;
  std::vector<long> scrolls;
  // A cleared style stays in the map as an empty string, so a test can tell an element that lost
  // its style from one that never had any.
  std::map<std::uint64_t, std::string> styles;
  std::vector<int> zooms;
  std::string pageStyle;
  html::InputPolicy policy;
  std::vector<std::wstring> shownPages;  // addresses, in order
  std::vector<std::wstring> pictures;    // opened in the picture window
  int removals = 0;                      // highlights taken off
  int styleCalls = 0;                    // element styles set or cleared
  bool offPage = false;                  // ranges are not found in the page

  void SetEvents(html::PageViewEvents* e) override { events = e; }
  // Only the address is kept. Loading is not reported from here; a test that needs a finished page
  // calls OnPageLoaded itself.
  void Show(std::shared_ptr<html::Document>, const std::wstring& path, const std::vector<std::wstring>&) override {
    shownPages.push_back(path);
  }
  bool OpenPicture(const std::wstring& path, const std::wstring&) override {
    pictures.push_back(path);
    return true;
  }
  bool IsLoaded() const override { return true; }
  std::optional<html::RangeGeometry> SetHighlight(html::HighlightLayer layer, long, long,
                                                  const html::HighlightPaint& paint) override {
    // A range that can't be found also takes away what the layer showed before, and the empty
    // answer tells the view that nothing is highlighted.
    if (offPage) {
      shown.erase(layer);
      return std::nullopt;
    }
    shown[layer] = paint;
    return geometry;
  }
  void RemoveHighlight(html::HighlightLayer layer) override {
    ++removals;
    shown.erase(layer);
  }
  std::optional<html::RangeGeometry> GetRangeGeometry(long, long) override { return geometry; }
  std::optional<html::ElementMetrics> GetElementMetrics(std::uint64_t) override { return std::nullopt; }
  html::PageMetrics GetMetrics() override { return metrics; }
  void ScrollTo(long top, long) override {
    scrolls.push_back(top);
    // Keeping the new position lets a second scroll start where the first one ended.
    metrics.scrollTop = top;
  }
  void ScrollBy(long, long) override {}
  void SetZoom(int percent) override { zooms.push_back(percent); }
  void SetPageStyle(const std::string& css) override { pageStyle = css; }
  void Focus() override {}
  void SetElementStyle(std::uint64_t uid, const std::string& css) override {
    ++styleCalls;
    styles[uid] = css;
  }
  void SetInputPolicy(const html::InputPolicy& p) override { policy = p; }
};

// Holds copies of the strings rather than the pointers that came in, so a test can read them after
// the call that delivered the message has returned.
struct Message {
  win::UINT message;
  std::wstring text;  // the wide or narrow string of wParam
  std::wstring href;  // of the link record
  std::wstring className;
  const html::Element* source = nullptr;  // of the event record
  long x = 0;
  win::WPARAM number = 0;  // wParam of a message that carries a number
  bool sent = true;
};

// Stands in for the owner window: each message the view reports lands in a list, in order, and the
// answer to a key press can be chosen beforehand.
class RecordingViewer : public CHtmlViewer {
 public:
  std::vector<Message> messages;
  win::LRESULT keyAnswer = 0;
  win::LRESULT NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send) override {
    Message m{message, {}, {}, {}};
    m.sent = send;
    // These messages carry a pointer to an event record in wParam. For others wParam is stored as
    // a plain number, so a new message with a record has to be added here before its source and x
    // can be checked.
    const win::UINT withEvent[] = {ZEP_HTMLVIEWER_LBDOWN, ZEP_HTMLVIEWER_LBUP,        ZEP_HTMLVIEWER_MOUSEMOVE,
                                   ZEP_HTMLVIEWER_DBLCLK, ZEP_HTMLVIEWER_SELECTSTART, ZEP_HTMLVIEWER_SELECTIONCHANGE};
    if (std::find(std::begin(withEvent), std::end(withEvent), message) != std::end(withEvent)) {
      const auto* event = reinterpret_cast<const CHtmlViewerEvent*>(wParam);
      m.source = event->srcElement;
      m.x = event->x;
    } else
      m.number = wParam;
    if (message == ZEP_HTMLVIEWER_LINK) {
      m.text = reinterpret_cast<const wchar_t*>(wParam);
      // The link record is optional; without it the href and class name stay empty.
      if (lParam) {
        const auto* link = reinterpret_cast<const CHtmlViewerLink*>(lParam);
        m.href = link->href;
        m.className = link->className;
      }
    } else if (message == ZEP_HTMLVIEWER_CLK || message == ZEP_HTMLVIEWER_FIND) {
      // The narrow string is widened byte by byte, which is right for the ASCII ids used here but
      // would not decode UTF-8.
      const std::string narrow = reinterpret_cast<const char*>(wParam);
      m.text.assign(narrow.begin(), narrow.end());
    }
    messages.push_back(m);
    // Only a key press gets the chosen answer; other messages are answered with 0.
    return message == ZEP_HTMLVIEWER_KEYDOWN ? keyAnswer : 0;
  }
};

// A loaded page ready for a test. The page view has to be set first, since that fills page.events,
// which the constructor then uses to report the load. Messages from the set-up are dropped, so a
// test counts only its own. The viewer is declared last and therefore destroyed first, while the
// page it points to still exists.
struct Shown {
  explicit Shown(const std::wstring& markup = L"<p id=\"a\">Alpha beta.</p><div><p>word here and word there</p></div>")
      : document(html::Document::Create()) {
    document->LoadFromString(markup);
    viewer.SetPageView(&page);
    viewer.SetDocument(document, L"/books/page.html");
    page.events->OnPageLoaded(true);
    viewer.messages.clear();
  }
  // The id must exist in the markup, as the optional is dereferenced unchecked.
  html::TxtRange Range(const wchar_t* id) { return *viewer.RangeFromElement(document->getElementById(id)); }
  // Positions are relative to the view, and the first and last lines are each 20 high. With a
  // height of 20, as in 100 to 120, both lines are the same rectangle.
  void Place(long top, long bottom) {
    page.geometry = {{10, top, 300, bottom}, {10, top, 300, top + 20}, {10, bottom - 20, 300, bottom}};
  }
  std::shared_ptr<html::Document> document;
  FakePage page;
  RecordingViewer viewer;
};

// Policy 1 puts the top of the highlight at the top of the view, policy 2 its bottom at the
// bottom, 1120 - 400 = 720. Policy 3 leaves its value in pixels above, 1100 - 30 = 1070, and
// policy 4 a percentage of the height, 15% of 400 being 60, so 1040. At 50 policy 4 adds two line
// heights, 1100 - 200 + 40 = 940. Policy 0 doesn't scroll, even to a highlight at 900.
TEST(HtmlViewerScroll, PoliciesPlaceTheHighlight) {
  // Policy 5 scrolls only when the highlight leaves a band. At 100 the band is the whole view: 390
  // to 410 crosses 400 and scrolls to 1390. At 15 the margin is 60 at either end: a line at 320
  // goes to 70 below the top, 1320 - 70 = 1250, and a line at 50 ends 100 above the bottom, 1070 -
  // 300 = 770. The line at 200 is inside and stays.
  struct Case {
    int policy;
    int value;
    long top;
    long bottom;
    long expected;  // -1: no scrolling
  };
  // View 400 high scrolled to 1000; browser 400 high (the margin of policy 4 follows it).
  const Case cases[] = {
      {1, 0, 100, 120, 1100},
      {2, 0, 100, 120, 1000 + 100 + 20 - 400},
      {3, 30, 100, 120, 1070},
      {4, 15, 100, 120, 1000 + 100 - 60},
      {4, 50, 100, 120, 1000 + 100 - 200 + 20 * 2},
      {5, 100, 390, 410, 1390},                  // leaves the bottom: first line to the top
      {5, 100, -30, -10, 1000 - 30 + 20 - 400},  // leaves the top: last line to the bottom
      {5, 100, 100, 120, -1},
      {5, 15, 320, 340, 1320 - (4 * 15 + 10)},          // below the band
      {5, 15, 50, 70, 1000 + 50 + 20 - 400 + 60 + 40},  // above the band
      {5, 15, 200, 220, -1},
      {0, 0, 900, 920, -1},
  };
  for (const Case& c : cases) {
    // A new page for each case, because a scroll changes the position that the next case would
    // start from.
    Shown shown;
    shown.viewer.SetScrollPolicy(c.policy, c.value);
    shown.Place(c.top, c.bottom);
    EXPECT_EQ(shown.viewer.HighlightRange(shown.Range(L"a")), 0);
    SCOPED_TRACE(testing::Message() << "policy " << c.policy << " value " << c.value << " top " << c.top);
    if (c.expected < 0)
      EXPECT_TRUE(shown.page.scrolls.empty());
    else
      EXPECT_EQ(shown.page.scrolls, std::vector<long>{c.expected});
    // The answer is a position in the page, so the scroll just made doesn't change it: in the
    // first case the page now stands at 1100 and the highlight top is still 1000 + 100.
    EXPECT_EQ(shown.viewer.GetHighlightTop(), 1000 + c.top);
  }
}

TEST(HtmlViewerScroll, CentringUnderCssZoomLeansFurtherDown) {
  Shown shown;
  shown.viewer.SetZoomMode(0);
  ASSERT_TRUE(shown.viewer.SetZoom(200));
  // In mode 0 the page widget itself stays at 100 and the scale goes into the body's style
  // instead.
  EXPECT_EQ(shown.page.zooms, std::vector<int>{100});
  EXPECT_NE(shown.page.pageStyle.find("body{zoom:200%}"), std::string::npos);
  shown.viewer.SetScrollPolicy(4, 50);
  shown.Place(100, 120);
  shown.viewer.HighlightRange(shown.Range(L"a"));
  // The lean of two line heights is multiplied by 1.1 here: 1000 + 100 - 200 + 44 = 944, against
  // 940 without zoom.
  EXPECT_EQ(shown.page.scrolls, std::vector<long>{static_cast<long>(1000 + 100 - 200 + 20 * 2 * 1.1)});
}

TEST(HtmlViewerScroll, MarginOfPolicyFourFollowsTheBrowserHeightInPagePixels) {
  Shown shown;
  shown.page.metrics.widgetHeight = 600;
  shown.viewer.SetScrollPolicy(4, 15);
  // 15% of the widget height of 600 is 90; after the resize to 400 it is 60.
  EXPECT_EQ(shown.viewer.GetScrollMargin(), 90);
  shown.page.metrics.widgetHeight = 400;
  shown.page.events->OnResized();
  EXPECT_EQ(shown.viewer.GetScrollMargin(), 60);
  ASSERT_EQ(shown.viewer.messages.size(), 1u);
  EXPECT_EQ(shown.viewer.messages[0].message, ZEP_HTMLVIEWER_SIZE);
  shown.page.metrics.zoom = 2.0;  // the same widget shows half as many page pixels
  shown.page.events->OnResized();
  // At zoom 2 the 400 pixels of the widget show 200 page pixels, and 15% of those is 30.
  EXPECT_EQ(shown.viewer.GetScrollMargin(), 30);
}

TEST(HtmlViewerHighlight, DefaultPaintsAndTheLayersReplaceEachOther) {
  Shown shown;
  shown.viewer.HighlightRange(shown.Range(L"a"));
  ASSERT_TRUE(shown.page.shown.count(html::HighlightLayer::Range));
  const html::HighlightPaint range = shown.page.shown[html::HighlightLayer::Range];
  EXPECT_EQ(range.background, 0x0028D2u);
  EXPECT_FALSE(range.text);
  EXPECT_FALSE(range.underline);
  shown.viewer.HighlightTtsRange(shown.Range(L"a"), true, false);
  EXPECT_EQ(shown.page.shown[html::HighlightLayer::Tts].background, 0xAAAAAAu);
  // The fake page gives the same rectangle for the first and the last line, so both answers must
  // agree whichever line is asked for.
  EXPECT_EQ(shown.viewer.GetTtsLineInfo(true), shown.viewer.GetTtsLineInfo(false));

  // Set to true beforehand, so the false below shows that the call wrote the answer for an element
  // that isn't a picture.
  bool svg = true;
  EXPECT_EQ(shown.viewer.HighlightElementById("a", true, false, &svg), 1);
  EXPECT_FALSE(svg);
  // A range and an element highlight exclude each other in both directions, while the speech layer
  // stays through the change.
  EXPECT_FALSE(shown.page.shown.count(html::HighlightLayer::Range));
  EXPECT_TRUE(shown.page.shown.count(html::HighlightLayer::Element));
  EXPECT_TRUE(shown.page.shown.count(html::HighlightLayer::Tts));
  shown.viewer.HighlightRange(shown.Range(L"a"));
  EXPECT_FALSE(shown.page.shown.count(html::HighlightLayer::Element));
  EXPECT_EQ(shown.viewer.RemoveRangeHighlight(), 0);
  // -1 means that no highlight is left to have a top. The second removal answers 1 because there
  // was nothing to take off, where the first answered 0.
  EXPECT_EQ(shown.viewer.GetHighlightTop(), -1);
  EXPECT_EQ(shown.viewer.RemoveRangeHighlight(), 1);
  EXPECT_EQ(shown.viewer.RemoveTtsOnlyHighlight(), 0);
  EXPECT_EQ(shown.viewer.GetTtsLineInfo(false)[0], -1);
}

TEST(HtmlViewerHighlight, ElementStylesComeAndGoWithTheHighlight) {
  Shown shown;
  // Bit 4 gives the bold weight and bit 8 the italic, as the style text expected below shows.
  shown.viewer.SetHighlightStyle(1 | 4 | 8);
  html::Element* a = shown.document->getElementById(L"a");
  // With false the element is not highlighted: the answer is 0 and no style reaches the page.
  EXPECT_EQ(shown.viewer.HighlightElement(a, false), 0);
  EXPECT_TRUE(shown.page.styles.empty());
  EXPECT_EQ(shown.viewer.HighlightElement(a, true), 1);
  EXPECT_EQ(shown.page.styles[a->uid()], "font-weight:bold;font-style:italic;");
  shown.viewer.ClearElementHighlight();
  // The style is taken back by setting an empty one, and the highlight of the layer goes with it.
  EXPECT_EQ(shown.page.styles[a->uid()], "");
  EXPECT_FALSE(shown.page.shown.count(html::HighlightLayer::Element));
  EXPECT_EQ(shown.viewer.HighlightElementById("missing", true, false, nullptr), 0);
}

// Each removal or style is a repaint of the whole page, which on a book of one long page
// costs more than the phrase takes to play.
TEST(HtmlViewerHighlight, TheNextElementTakesTheHighlightInOneChange) {
  Shown shown(L"<p id=\"a\">Alpha.</p><p id=\"b\">Beta.</p><p id=\"c\">Gamma.</p>");
  html::Element* a = shown.document->getElementById(L"a");
  html::Element* b = shown.document->getElementById(L"b");
  ASSERT_EQ(shown.viewer.HighlightElement(a, true), 1);
  // Counting starts after the first highlight, so only the move from one element to the next is
  // measured.
  shown.page.removals = shown.page.styleCalls = 0;
  ASSERT_EQ(shown.viewer.HighlightElement(b, true), 1);
  // No removal is needed because setting a highlight on a layer already replaces the one it held.
  // Without bold or italic chosen there is no element style to move either.
  EXPECT_EQ(shown.page.removals, 0);
  EXPECT_EQ(shown.page.styleCalls, 0);
  EXPECT_TRUE(shown.page.shown.count(html::HighlightLayer::Element));

  // With a style, the old element loses it and the new one gains it, nothing more.
  shown.viewer.SetHighlightStyle(1 | 4);
  ASSERT_EQ(shown.viewer.HighlightElement(a, true), 1);
  shown.page.removals = shown.page.styleCalls = 0;
  ASSERT_EQ(shown.viewer.HighlightElement(b, true), 1);
  EXPECT_EQ(shown.page.removals, 0);
  // One call empties the style of the old element and one sets it on the new.
  EXPECT_EQ(shown.page.styleCalls, 2);
  EXPECT_EQ(shown.page.styles[a->uid()], "");
  EXPECT_EQ(shown.page.styles[b->uid()], "font-weight:bold;");

  // An element the page cannot show still takes the old highlight away.
  shown.page.offPage = true;
  EXPECT_EQ(shown.viewer.HighlightElement(shown.document->getElementById(L"c"), true), 0);
  EXPECT_FALSE(shown.page.shown.count(html::HighlightLayer::Element));
  // The failed highlight must not leave the previous element bold, so its style is cleared
  // although nothing takes its place.
  EXPECT_EQ(shown.page.styles[b->uid()], "");
}

TEST(HtmlViewerEvents, ClicksReportLinksSmilReferencesAndIds) {
  Shown shown;
  // This click carries a link, a class name and the id of the clicked element, but no SMIL
  // reference.
  shown.page.events->OnClicked({L"notes/chapter2.xhtml#n1", L"", L"noteref", L"", "p7"});
  ASSERT_EQ(shown.viewer.messages.size(), 2u);
  EXPECT_EQ(shown.viewer.messages[0].message, ZEP_HTMLVIEWER_LINK);
  // The message text is the link without its folders, "chapter2.xhtml#n1"; the full address is
  // still available in the record.
  EXPECT_EQ(shown.viewer.messages[0].text, L"chapter2.xhtml#n1");
  EXPECT_EQ(shown.viewer.messages[0].href, L"notes/chapter2.xhtml#n1");
  EXPECT_EQ(shown.viewer.messages[0].className, L"noteref");
  EXPECT_EQ(shown.viewer.messages[1].message, ZEP_HTMLVIEWER_CLK);
  EXPECT_EQ(shown.viewer.messages[1].text, L"p7");

  shown.viewer.messages.clear();
  shown.page.events->OnClicked({L"", L"", L"", L"book.smil#s3", ""});
  ASSERT_EQ(shown.viewer.messages.size(), 2u);
  // Without a link the SMIL reference is reported in its place. The click message follows even
  // when no id was found, with an empty text.
  EXPECT_EQ(shown.viewer.messages[0].text, L"book.smil#s3");
  EXPECT_EQ(shown.viewer.messages[1].text, L"");
}

// Mode 2 leaves the decision to the owner's answer, mode 1 swallows the key although the answer is
// 0, and mode 0 lets it through although the answer is 1. In each mode the owner is told of the
// key once.
TEST(HtmlViewerEvents, KeyModesDecideWhichKeysAreSwallowed) {
  struct Case {
    int mode;
    win::LRESULT answer;
    bool swallowed;
  };
  const Case cases[] = {{2, 1, true}, {2, 0, false}, {1, 0, true}, {0, 1, false}};
  for (const Case& c : cases) {
    Shown shown;
    shown.viewer.SetKeyMode(c.mode);
    shown.viewer.keyAnswer = c.answer;
    EXPECT_EQ(shown.page.events->OnKeyDown(0x09, 1 | 2), c.swallowed) << c.mode << " " << c.answer;
    ASSERT_EQ(shown.viewer.messages.size(), 1u);
    EXPECT_EQ(shown.viewer.messages[0].message, ZEP_HTMLVIEWER_KEYDOWN);
    // A swallowed key is not remembered: the code reads -1 and the modifiers 0. One that passes
    // leaves its code and its modifiers, 1 | 2 = 3.
    EXPECT_EQ(shown.viewer.GetLastKeyCode(), c.swallowed ? -1 : 0x09);
    EXPECT_EQ(shown.viewer.GetLastKeyModifiers(), c.swallowed ? 0 : 3);
  }
}

// A press at x = 650 lies beyond the 600 of the client area and is dropped, while a release there
// is reported once reporting anywhere is on. Moves are reported there even without it. The start
// of a selection is reported only while selecting is allowed, and the wheel gives the owner no
// message.
TEST(HtmlViewerEvents, PointerEventsBecomeTheOwnersMessages) {
  using Kind = html::PointerKind;
  struct Case {
    Kind kind;
    long x;
    bool anywhere;
    bool selectionBlocked;
    win::UINT expected;  // 0: nothing reported
  };
  // The client area is 600 wide and 400 high.
  const Case cases[] = {
      {Kind::Down, 100, false, true, ZEP_HTMLVIEWER_LBDOWN},
      {Kind::Up, 100, false, true, ZEP_HTMLVIEWER_LBUP},
      {Kind::Down, 650, false, true, 0},  // on the scroll bar
      {Kind::Up, 650, true, true, ZEP_HTMLVIEWER_LBUP},
      {Kind::Move, 650, false, true, ZEP_HTMLVIEWER_MOUSEMOVE},
      {Kind::DoubleClick, 100, false, true, ZEP_HTMLVIEWER_DBLCLK},
      {Kind::ContextMenu, 100, false, true, ZEP_HTMLVIEWER_CONTEXTMENU},
      {Kind::SelectStart, 100, false, true, 0},
      {Kind::SelectStart, 100, false, false, ZEP_HTMLVIEWER_SELECTSTART},
      {Kind::SelectionChange, 100, false, true, ZEP_HTMLVIEWER_SELECTIONCHANGE},
      {Kind::Wheel, 100, false, true, 0},
  };
  for (const Case& c : cases) {
    Shown shown;
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " at " << c.x);
    shown.viewer.SetReportMouseAnywhere(c.anywhere);
    shown.viewer.SetSelectionBlocked(c.selectionBlocked);
    // The setting is also passed on to the page through its input policy.
    EXPECT_EQ(shown.page.policy.selectionBlocked, c.selectionBlocked);
    html::Element* a = shown.document->getElementById(L"a");
    // The page names the element by its uid only; the view has to find the element in its document
    // to fill the record checked below.
    shown.page.events->OnPointer({c.kind, a->uid(), c.x, 50, 3, 4, 0, 0});
    if (c.expected == 0) {
      EXPECT_TRUE(shown.viewer.messages.empty());
      continue;
    }
    ASSERT_EQ(shown.viewer.messages.size(), 1u);
    EXPECT_EQ(shown.viewer.messages[0].message, c.expected);
    // The context menu message isn't among those the recorder reads as an event record, so its
    // source and position would be the defaults.
    if (c.expected != ZEP_HTMLVIEWER_CONTEXTMENU) {
      EXPECT_EQ(shown.viewer.messages[0].source, a);
      EXPECT_EQ(shown.viewer.messages[0].x, c.x);
    }
  }
}

TEST(HtmlViewerEvents, TheWheelScrollsFiftyPixelsANotchWhenTheViewScrolls) {
  Shown shown;
  // Off by default, both in the view and in the policy given to the page.
  EXPECT_FALSE(shown.page.policy.wheelScrolling);
  shown.viewer.SetWheelScrolling(true);
  EXPECT_TRUE(shown.page.policy.wheelScrolling);
  shown.page.events->OnPointer({html::PointerKind::Wheel, 0, 10, 10, 0, 0, 0, -240});
  shown.page.events->OnPointer({html::PointerKind::Wheel, 0, 10, 10, 0, 0, 0, 60});
  // A notch is 120 units: -240 is two notches down, 1000 + 100, and 60 is half a notch up, 1100 -
  // 25 = 1075.
  EXPECT_EQ(shown.page.scrolls, (std::vector<long>{1100, 1075}));
  EXPECT_TRUE(shown.viewer.messages.empty());
}

TEST(HtmlViewerEvents, TabbingOutOfThePageIsPostedWithItsDirection) {
  struct Case {
    int modifiers;
    win::LRESULT ownerAnswer;
    int posts;  // -1: nothing posted
  };
  // The number posted is 1 when modifier bit 1 is held alone, and 0 without modifiers or with bit
  // 2 added. When the owner answered 1 to the key, leaving the page is not reported.
  const Case cases[] = {{1, 0, 1}, {0, 0, 0}, {1 | 2, 0, 0}, {1, 1, -1}};
  for (const Case& c : cases) {
    Shown shown;
    shown.viewer.keyAnswer = c.ownerAnswer;
    shown.page.events->OnKeyDown(0x09, c.modifiers);
    // Drops the report of the key itself, so that only what follows from the lost focus is
    // counted.
    shown.viewer.messages.clear();
    shown.page.events->OnFocusLeft();
    if (c.posts < 0) {
      EXPECT_TRUE(shown.viewer.messages.empty());
      continue;
    }
    ASSERT_EQ(shown.viewer.messages.size(), 1u);
    EXPECT_EQ(shown.viewer.messages[0].message, ZEP_HTMLVIEWER_TABBINGOUT);
    // Posted rather than sent, so the view doesn't wait for the owner to handle it.
    EXPECT_FALSE(shown.viewer.messages[0].sent);
    EXPECT_EQ(shown.viewer.messages[0].number, static_cast<win::WPARAM>(c.posts));
  }
}

// The same event leads to two messages depending on its flag: failure gives the error message and
// success the completed document.
TEST(HtmlViewerEvents, LoadsReportCompletionOrFailure) {
  Shown shown;
  shown.page.events->OnPageLoaded(false);
  shown.page.events->OnPageLoaded(true);
  ASSERT_EQ(shown.viewer.messages.size(), 2u);
  EXPECT_EQ(shown.viewer.messages[0].message, ZEP_HTMLVIEWER_NAVIGATEERROR);
  EXPECT_EQ(shown.viewer.messages[1].message, ZEP_HTMLVIEWER_DOCCOMPLETE);
  EXPECT_EQ(shown.viewer.GetTextDirection(), 1);
}

TEST(HtmlViewerFind, FindsMoveOnAndStartInsideTheHighlightedElement) {
  Shown shown(L"<p id=\"a\">one word</p><p>two word</p><p id=\"c\">three word</p>");
  ASSERT_TRUE(shown.viewer.Find(L"word", false));
  // The second search goes on after the first hit and so reaches the next paragraph. The message
  // names the nearest element with an id, and there is none here.
  ASSERT_TRUE(shown.viewer.Find(L"word", false));
  ASSERT_EQ(shown.viewer.messages.size(), 2u);
  EXPECT_EQ(shown.viewer.messages[0].text, L"a");
  EXPECT_EQ(shown.viewer.messages[1].text, L"");  // no id up to the body

  // Highlighting an element moves the starting point of the next search into it.
  shown.viewer.HighlightElementById("c", true, false, nullptr);
  ASSERT_TRUE(shown.viewer.Find(L"word", false));
  EXPECT_EQ(shown.viewer.messages.back().text, L"c");
  // The element is highlighted again so that the search starts from it once more and not from the
  // last hit.
  shown.viewer.HighlightElementById("c", true, false, nullptr);
  ASSERT_TRUE(shown.viewer.Find(L"word", true));  // from the end of the element
  EXPECT_EQ(shown.viewer.messages.back().text, L"c");
  EXPECT_FALSE(shown.viewer.Find(L"absent", false));
}

TEST(HtmlViewerStyle, ZoomModesAndThePageStyle) {
  Shown shown;
  EXPECT_TRUE(shown.viewer.SetZoom(150));
  EXPECT_EQ(shown.page.zooms, std::vector<int>{150});
  shown.viewer.SetZoomMode(2);
  // Mode 2 refuses a change of zoom and keeps the 150 set before.
  EXPECT_FALSE(shown.viewer.SetZoom(120));
  EXPECT_EQ(shown.viewer.GetZoom(), 150);
  shown.viewer.SetZoomMode(1);
  shown.page.events->OnPageLoaded(true);  // a later page is zoomed the same way
  // The second 150 comes from the load, not from the change of mode.
  EXPECT_EQ(shown.page.zooms, (std::vector<int>{150, 150}));

  // The colours appear once this switch, the one for each colour and the values are set and the
  // style is applied. The text colour also goes to links.
  shown.viewer.SetCustomColorsEnabled(true);
  shown.viewer.SetDocBgColorEnabled(true);
  shown.viewer.SetDocBgColor(0xFFFFFF);
  shown.viewer.SetDocFgColorEnabled(true);
  // The red part is in the lowest byte, so 0x0000FF becomes rgb(255,0,0).
  shown.viewer.SetDocFgColor(0x0000FF);  // red
  shown.viewer.ApplyDocumentStyle();
  EXPECT_EQ(shown.page.pageStyle,
            "body{background-color:rgb(255,255,255)}\nbody{color:rgb(255,0,0)}\na{color:rgb(255,0,0)}\n");
  // Each call returns the size it replaces: first the starting 2, then the 4 just set.
  EXPECT_EQ(shown.viewer.SetTextSize(4), 2);
  EXPECT_EQ(shown.viewer.SetTextSize(2), 4);
}

// Only the property named color goes, in capitals too and inside a media block; background-color
// stays. A remaining declaration is ended with a semicolon, and an unclosed rule is left unclosed.
TEST(HtmlViewerStyle, TheUsersTextColourWinsOverTheUsersSheet) {
  const std::pair<const char*, const char*> cases[] = {
      {"p { color: red; margin: 0 }", "p { margin: 0 ;}"},
      {"@media screen { a{color:blue;background-color:#fff} }", "@media screen { a{background-color:#fff;} }"},
      {"h1{COLOR:green}", "h1{}"},
      {"p{margin:0", "p{margin:0;"},
  };
  for (const auto& [sheet, expected] : cases) EXPECT_EQ(StripColorDeclarations(sheet), expected) << sheet;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A folder of our own with a non-Latin name, removed with everything in it.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tg_viewer_XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern holds the real folder name afterwards.
    // The named folder is created one level inside it.
    if (mkdtemp(pattern.data())) path = fs::path(pattern) / "книга";
    fs::create_directories(path);
  }
  // Removing the parent takes the temporary folder as well as the named one inside it.
  ~Folder() { fs::remove_all(path.parent_path()); }
  std::wstring Write(const char* name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return ToWide((path / name).string());
  }
};

TEST(HtmlViewerLoad, StreamsHaveNoAddressAndAreDecoded) {
  FakePage page;
  RecordingViewer viewer;
  EXPECT_EQ(viewer.LoadFromStream(nullptr), 1);  // no widget
  viewer.SetPageView(&page);
  // A missing stream is refused with 1 even when there is a widget, just as a missing widget was
  // before.
  EXPECT_EQ(viewer.LoadFromStream(nullptr), 1);
  // The first text is recognised by its UTF-8 byte order mark, the second by the charset its head
  // declares, where the byte E9 stands for é.
  const std::pair<std::string, std::wstring> cases[] = {
      {"\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F Gott</p>", L"Grüß Gott"},
      {"<html><head><meta charset=\"windows-1252\"></head><body><p>Caf\xE9 cr\xE8me</p></body></html>", L"Café crème"},
  };
  for (const auto& [bytes, text] : cases) {
    std::istringstream stream(bytes);
    // Takes one byte off the stream. A load from the current position would miss the start of the
    // byte order mark in the first case.
    stream.get();  // read from the start whatever was read before
    ASSERT_EQ(viewer.LoadFromStream(&stream), 0);
    EXPECT_EQ(viewer.GetUrl(), L"");
    EXPECT_EQ(page.shownPages.back(), L"");
    ASSERT_TRUE(viewer.GetBodyElement());
    EXPECT_EQ(viewer.GetBodyElement()->innerText(), text);
  }
}

TEST(HtmlViewerPictures, SvgImagesBecomeObjectsThatOpenInThePictureWindow) {
  Folder folder;
  const std::wstring url = folder.Write("page.html", R"(<html><body>
<p><img id="own" src="a.svg" alt="Map" height="40"/><img src="photo.png"/><img src="pics/B.SVG" alt=""/>
<img src="c.Svg" width="9"/><img id="spaced" src="my%20map.svg"/></p></body></html>)");
  FakePage page;
  RecordingViewer viewer;
  viewer.SetPageView(&page);
  ASSERT_EQ(viewer.NavigateResetBase(url), 0);
  EXPECT_EQ(page.shownPages, std::vector<std::wstring>{url});  // under its own address
  std::shared_ptr<html::Document> document = viewer.GetDocument();
  const std::wstring base = ToWide(folder.path.string()) + L"/";
  // A null pointer means that the attribute must be absent. The empty alt of B.SVG is dropped in
  // this way, while sizes given on the image are carried over to the object.
  struct Expected {
    const wchar_t* id;
    std::wstring data;
    const wchar_t* alt;
    const wchar_t* height;
    const wchar_t* width;
  };
  const Expected expected[] = {
      {L"own", base + L"a.svg", L"Map", L"40", nullptr},
      {L"auto_id_svg_1", base + L"pics/B.SVG", nullptr, nullptr, nullptr},
      {L"auto_id_svg_2", base + L"c.Svg", nullptr, nullptr, L"9"},
  };
  // An image with its own id keeps it, and those without one get a numbered id. The data becomes a
  // full path in the page's folder, and the object's one child repeats it under the name SRC.
  for (const Expected& e : expected) {
    SCOPED_TRACE(ToNarrow(e.id));
    html::Element* object = document->getElementById(e.id);
    ASSERT_TRUE(object);
    EXPECT_TRUE(CHtmlViewer::IsSvgObject(object));
    EXPECT_EQ(object->data(), e.data);
    EXPECT_EQ(object->getAttribute(L"alt"), e.alt ? std::optional<std::wstring>(e.alt) : std::nullopt);
    EXPECT_EQ(object->getAttribute(L"height"), e.height ? std::optional<std::wstring>(e.height) : std::nullopt);
    EXPECT_EQ(object->getAttribute(L"width"), e.width ? std::optional<std::wstring>(e.width) : std::nullopt);
    ASSERT_EQ(object->children().size(), 1u);
    EXPECT_EQ(object->children()[0]->getAttribute(L"name"), L"SRC");
    EXPECT_EQ(object->children()[0]->getAttribute(L"value"), e.data);
  }
  EXPECT_EQ(document->getElementsByTagName(L"img").length(), 1u);  // the photo stays

  page.events->OnPageLoaded(true);
  // 1 means that no picture was opened, 0 that one was.
  EXPECT_EQ(viewer.ClickSvgViewer(), 1);  // nothing highlighted yet
  bool svg = false;
  viewer.HighlightElementById("own", true, false, &svg);
  EXPECT_TRUE(svg);
  EXPECT_EQ(viewer.ClickSvgViewer(), 0);
  EXPECT_EQ(page.pictures, std::vector<std::wstring>{base + L"a.svg"});
  // With false the call takes the highlight off instead of setting it.
  viewer.HighlightElementById("own", false, false, nullptr);
  EXPECT_EQ(viewer.ClickSvgViewer(), 1);  // the highlight went, and the picture with it
  // A picture's source is a URL: its escapes name the file's own characters.
  viewer.HighlightElementById("spaced", true, false, &svg);
  EXPECT_TRUE(svg);
  EXPECT_EQ(viewer.ClickSvgViewer(), 0);
  EXPECT_EQ(page.pictures.back(), base + L"my map.svg");
}

TEST(HtmlViewerPictures, PagesWithoutSvgShowTheFileItself) {
  Folder folder;
  const std::wstring url = folder.Write("plain.html", "<p id=\"x\">Text <img src=\"photo.png\"/></p>");
  FakePage page;
  RecordingViewer viewer;
  viewer.SetPageView(&page);
  // A file that doesn't exist is refused with 1, as is an empty address, and the failure doesn't
  // stop the next page from loading.
  EXPECT_EQ(viewer.NavigateResetBase(ToWide((folder.path / "missing.html").string())), 1);
  ASSERT_EQ(viewer.NavigateResetBase(url), 0);
  EXPECT_EQ(viewer.GetUrl(), url);
  // With no SVG image in the page, the img element isn't turned into an object.
  EXPECT_EQ(viewer.GetDocument()->getElementsByTagName(L"img").length(), 1u);
  EXPECT_EQ(viewer.NavigateResetBase(L""), 1);
}

}  // namespace
