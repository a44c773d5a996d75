// The three highlights and the scroll policies that keep them in sight.
//
// The widget gives each range's rectangles in client CSS pixels: the first line box
// (its top is the line top) and the last line box (its bottom is the line bottom). The
// band height BH runs from the top of the first line to the bottom of the last. T is the
// vertical scroll position, CT the client top, VH the visible height and K = T - CT, all
// in the same CSS pixels; positions of the document are client positions plus T.
#include <cmath>

#include "engine/view/html_viewer.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"

namespace {

// A setting's colour (0x00BBGGRR) as the widget paints it (0xRRGGBB).
std::uint32_t SwapRedBlue(std::uint32_t color) {
  // Swaps the outer bytes and keeps green: 0x00332211 becomes 0x112233. The same step works in
  // either direction.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// The mask keeps the number to six digits, so "#", the digits and the final zero exactly fill the
// 8 characters.
std::string CssColor(std::uint32_t colorref) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", SwapRedBlue(colorref) & 0xFFFFFF);
  return text;
}

// Bits of m_highlightStyle, which may be combined: 3 is background plus underline. The two Tts
// bits apply only to the spoken range, while the underline bit serves all three highlights.
constexpr std::uint32_t kBackground = 1;
constexpr std::uint32_t kUnderline = 2;
constexpr std::uint32_t kBold = 4;
constexpr std::uint32_t kItalic = 8;
constexpr std::uint32_t kSmallCaps = 16;
constexpr std::uint32_t kLetterSpacing = 32;
constexpr std::uint32_t kGlow = 64;
constexpr std::uint32_t kTextColor = 128;
constexpr std::uint32_t kFocus = 256;
constexpr std::uint32_t kTtsBackground = 512;
constexpr std::uint32_t kTtsTextColor = 1024;

// These measure line boxes, not the range's bounds: a first line top of 100 and a last line bottom
// of 140 give a band height of 40, however many lines lie between.
int Top(const html::RangeGeometry& g) { return static_cast<int>(g.firstLine.top); }
int Bottom(const html::RangeGeometry& g) { return static_cast<int>(g.lastLine.bottom); }
int BandHeight(const html::RangeGeometry& g) { return Bottom(g) - Top(g); }

}  // namespace

CHtmlViewer::Measure CHtmlViewer::MeasureView(const html::RangeGeometry& geometry) {
  Measure m;
  // Metrics that come with the geometry are preferred, so the rectangles and the scroll position
  // belong to the same answer. The fallback needs m_pageView to be set, which callers check first.
  const html::PageMetrics metrics = geometry.page ? *geometry.page : m_pageView->GetMetrics();
  m.T = static_cast<int>(metrics.scrollTop);
  m.CT = 0;
  m.VH = static_cast<int>(metrics.clientHeight);
  m.BODY = static_cast<int>(metrics.bodyHeight);
  m.left = static_cast<int>(metrics.scrollLeft);
  m.page = metrics;
  return m;
}

// 0 stands for no element; m_styledElement and m_highlightedElement use it in the same sense.
std::uint64_t CHtmlViewer::Uid(const html::Element* element) const { return element ? element->uid() : 0; }

std::optional<html::RangeGeometry> CHtmlViewer::Geometry(const html::TxtRange& range) {
  if (!m_pageView || !HasBrowser()) return std::nullopt;
  return m_pageView->GetRangeGeometry(range.start(), range.end());
}

// Shifts a by the policy's share of the height plus room for the band. The division comes first
// and drops the remainder: height 650 at 20 percent gives 6 * 20 = 120. With a band of 30, up
// yields a - 135 and down a + 180. At 100 percent a is returned unchanged.
int CHtmlViewer::ApplyBand(int a, bool up, int height, int band) const {
  const int p = m_scrollPercent;
  if (p == 100) return a;
  if (up) return a - ((height / 100) * p + band / 2);
  return a + (height / 100) * p + 2 * band;
}

// Policy 3 takes the value as pixels, 4 as a percentage of the widget's height and 5 as a
// percentage for ApplyBand. Policy 4 keeps the percentage too, because OnResized works out the
// margin again from it. Other policies leave both settings alone.
void CHtmlViewer::SetScrollPolicy(int policy, int value) {
  m_scrollPolicy = policy;
  if (policy == 3)
    m_scrollMargin = value;
  else if (policy == 4) {
    m_scrollMargin = static_cast<int>(std::trunc(GetBrowserHeight() * value / 100.0));
    m_scrollPercent = value;
  } else if (policy == 5)
    m_scrollPercent = value;
}

void CHtmlViewer::ScrollVertically(const html::RangeGeometry& g, const Measure& m) {
  const int top = Top(g);
  const int bh = BandHeight(g);
  // Added to a client position, k gives the document position, and so the scroll position that
  // puts that spot at the top of the view.
  const int k = m.T - m.CT;
  std::optional<int> target;
  switch (m_scrollPolicy) {
    // With k = 400, top = 300, a band of 20 and a view of 600, policy 1 scrolls to 700 (the line
    // at the top), policy 2 to 120 (the line at the bottom), and policy 3 with a margin of 50 to
    // 650.
    case 1: target = k + top; break;
    case 2: target = k + top + bh - m.VH; break;
    case 3: target = k + top - m_scrollMargin; break;
    case 4:
      if (m_scrollPercent != 50)
        target = k + top - m_scrollMargin;
      else {
        // The factor grows slowly with the CSS zoom: 1.0 at 100 and 1.1 at 200. At 100 a band of
        // 20 moves the target 40 further down.
        const int z = m_zoomMode == 0 ? m_zoom : 100;
        const double zf = z / 1000.0 + 0.9;
        target = static_cast<int>(std::trunc(k + top - m_scrollMargin + bh * 2.0 * zf));
      }
      break;
    case 5:
      // Rectangles are in page pixels under a CSS zoom too, so one rule serves both.
      if (ApplyBand(m.VH, true, m.VH, bh) < top + bh - m.CT)
        target = ApplyBand(k + top, true, m.VH, bh);
      else if (top - m.CT < ApplyBand(0, false, m.VH, 0))
        target = ApplyBand(k + top + bh - m.VH, false, m.VH, bh);
      break;
    default: break;
  }
  // The horizontal position is passed along unchanged; ScrollHorizontally deals with it
  // afterwards.
  if (target && *target != m.T) m_pageView->ScrollTo(*target, m.left);
}

void CHtmlViewer::ScrollHorizontally(long left, long right, const html::PageMetrics& metrics) {
  const long w = metrics.clientWidth;
  // Stays 0 when the range already fits the width, and then nothing is scrolled.
  long dx = 0;
  // Right to left, the visible part is the right end of the widget, from e to b. With a widget of
  // 800 and a client width of 780, e is 20; a right edge at 900 gives dx = 102 and ends at 798.
  // Left to right, the left edge is brought to 2 instead.
  if (m_textDirection == 2) {
    const long b = static_cast<long>(metrics.widgetWidth / (metrics.zoom > 0 ? metrics.zoom : 1.0));
    const long e = b - w;
    if (left <= e || right > b) dx = right - b + 2;
  } else if (left < 2 || right > w)
    dx = left - 2;
  // Nothing to do at the left edge already: saves the widget a round trip per phrase.
  if (dx > 0 || (dx < 0 && metrics.scrollLeft > 0) || (dx != 0 && m_textDirection == 2)) m_pageView->ScrollBy(dx, 0);
}

// Returns 0 when the range is shown and 1 when not, the reverse of StyleElement.
int CHtmlViewer::HighlightRange(const html::TxtRange& range) {
  if (!m_pageView || !HasBrowser()) return 1;
  html::HighlightPaint paint;
  if (m_highlightStyle & kBackground) paint.background = SwapRedBlue(m_highlightColor);
  if (m_highlightStyle & kTextColor) paint.text = SwapRedBlue(m_highlightTextColor);
  paint.underline = (m_highlightStyle & kUnderline) != 0;
  // Range and element highlights replace each other and share m_highlightRect, so the element's
  // layer goes before the range's is set.
  if (m_elementShown) {
    m_pageView->RemoveHighlight(html::HighlightLayer::Element);
    m_elementShown = false;
  }
  // Setting the highlight also returns its geometry, which spares a separate query before
  // scrolling.
  const std::optional<html::RangeGeometry> g =
      m_pageView->SetHighlight(html::HighlightLayer::Range, range.start(), range.end(), paint);
  m_rangeShown = g.has_value();
  if (!g) return 1;
  const Measure m = MeasureView(*g);
  // Kept as document positions, which stay right after the scrolling below changes the client
  // ones.
  m_highlightRect[1] = Top(*g) + m.T;
  m_highlightRect[3] = Bottom(*g) + m.T;
  ScrollVertically(*g, m);
  ScrollHorizontally(g->bounds.left, g->bounds.right, m.page);
  return 0;
}

// Works on a layer of its own, so range and element highlights stay as they are. Returns 0 when
// shown, 1 when not.
int CHtmlViewer::HighlightTtsRange(const html::TxtRange& range, bool anchor, bool scroll) {
  // Reset first, so after a failure no line of an earlier phrase remains.
  m_ttsLine = {-1, -1, -1, -1};
  if (!m_pageView || !HasBrowser()) return 1;
  html::HighlightPaint paint;
  if (m_highlightStyle & kTtsBackground) paint.background = SwapRedBlue(m_ttsOnlyBackgroundColor);
  if (m_highlightStyle & kTtsTextColor) paint.text = SwapRedBlue(m_ttsOnlyTextColor);
  paint.underline = (m_highlightStyle & kUnderline) != 0;
  const std::optional<html::RangeGeometry> g =
      m_pageView->SetHighlight(html::HighlightLayer::Tts, range.start(), range.end(), paint);
  m_ttsShown = g.has_value();
  if (!g) return 1;
  const Measure m = MeasureView(*g);
  // The first two values are client positions across; the last two are line bottoms as document
  // positions.
  m_ttsLine = {static_cast<int>(g->firstLine.left), static_cast<int>(g->lastLine.right),
               static_cast<int>(g->firstLine.bottom + m.T), static_cast<int>(g->lastLine.bottom + m.T)};
  // The anchor keeps its former line unless the caller asks for a new one.
  if (anchor) m_ttsAnchorLine = m_ttsLine;
  if (scroll) {
    // Keeps the last line of the spoken text in sight.
    const int bottom = Bottom(*g);
    // Only the last line is fitted: below the view it is brought to the bottom edge, above it to
    // the top edge. With the scroll position at 400, a view of 600 and a bottom at 650, the page
    // goes to 450.
    const int lastHeight = static_cast<int>(g->lastLine.bottom - g->lastLine.top);
    const int k = m.T - m.CT;
    if (bottom > m.VH)
      m_pageView->ScrollTo(bottom - m.VH + k, m.left);
    else if (bottom - lastHeight < m.CT)
      m_pageView->ScrollTo(bottom - lastHeight - m.CT + k, m.left);
  }
  ScrollHorizontally(g->bounds.left, g->bounds.right, m.page);
  return 0;
}

// Returns 1 when the element was styled or cleared and 0 when nothing could be done. Switching off
// removes both the element and the range layer, whichever element they belonged to.
int CHtmlViewer::StyleElement(html::Element* element, bool on, bool keepFind) {
  m_svgHost.ClearHit();
  if (!m_pageView || !HasBrowser() || !element) return 0;
  const bool image = IsImageElement(element);
  if (!on) {
    // Only an element we styled has a style of ours to take off.
    if (m_styledElement == Uid(element)) {
      m_pageView->SetElementStyle(Uid(element), {});
      m_styledElement = 0;
    }
    m_pageView->RemoveHighlight(html::HighlightLayer::Element);
    m_pageView->RemoveHighlight(html::HighlightLayer::Range);
    m_elementShown = m_rangeShown = false;
    m_highlightRect = {-1, -1, -1, -1};
    return 1;
  }
  std::optional<html::TxtRange> range = RangeFromElement(element);
  if (!range) return 0;

  // Inline styles first: they change the element's layout, which the scrolling measures.
  std::string css;
  // A picture shows the background setting as an outline; the paint further down leaves its
  // background out for that reason.
  if ((m_highlightStyle & kBackground) && image) css += "outline:thin solid " + CssColor(m_highlightColor) + ";";
  if (m_highlightStyle & kBold) css += "font-weight:bold;";
  if (m_highlightStyle & kItalic) css += "font-style:italic;";
  if (m_highlightStyle & kSmallCaps) css += "font-variant:small-caps;";
  if (m_highlightStyle & kLetterSpacing) css += "letter-spacing:1ex;";
  if (m_highlightStyle & kGlow) css += "text-shadow:0 0 5px " + CssColor(m_glowColor) + ";";
  // Only one element carries inline styles at a time, so the previous one loses its own before the
  // new one is recorded.
  if (m_styledElement && m_styledElement != Uid(element)) m_pageView->SetElementStyle(m_styledElement, {});
  m_styledElement = css.empty() ? 0 : Uid(element);
  if (!css.empty()) m_pageView->SetElementStyle(Uid(element), css);

  html::HighlightPaint paint;
  if ((m_highlightStyle & kBackground) && !image) paint.background = SwapRedBlue(m_highlightColor);
  if (m_highlightStyle & kTextColor) paint.text = SwapRedBlue(m_highlightTextColor);
  paint.underline = (m_highlightStyle & kUnderline) != 0;
  if (m_rangeShown) {
    m_pageView->RemoveHighlight(html::HighlightLayer::Range);
    m_rangeShown = false;
  }
  std::optional<html::RangeGeometry> g =
      m_pageView->SetHighlight(html::HighlightLayer::Element, range->start(), range->end(), paint);
  m_elementShown = g.has_value();
  // Makes the next Find start at this element. It is set before the geometry check, so it holds
  // even when the highlight cannot be shown.
  if (!keepFind) {
    m_bodyRange = *range;
    m_findFromHighlight = true;
  }
  if (!g) return 0;
  if (image) m_svgHost.FindViewerWindow(element);
  const Measure m = MeasureView(*g);
  const int top = Top(*g);
  // Text keeps 0 here, because its lower edge comes from the last line box.
  const int height = image ? static_cast<int>(g->bounds.bottom - g->bounds.top) : 0;
  m_highlightRect[1] = top + m.T;
  m_highlightRect[3] = (image ? top + height : Bottom(*g)) + m.T;

  // Only these settings place a picture by its full height; under the others it is scrolled like a
  // line of text.
  if (image && (m_scrollPolicy == 5 || (m_scrollPolicy == 4 && m_scrollPercent == 50))) {
    // A picture is placed as a whole: its document top O and height H.
    const int o = static_cast<int>(g->bounds.top) + m.T;
    const int bh = BandHeight(*g);
    const int k = m.T - m.CT;
    // Policy 4 at 50 percent centers the picture: a document top of 1000, a height of 200 and a
    // view of 600 give 800, leaving 200 free above and below. Under policy 5 a picture taller than
    // the view is aligned with its top.
    std::optional<int> target;
    if (m_scrollPolicy == 4)
      target = o + height / 2 - m.VH / 2;
    else if (ApplyBand(k + m.VH, true, m.VH, bh) < o + height - m.CT)
      target = m.VH < height ? o : ApplyBand(o, true, m.VH, bh);
    else if (top - m.CT < ApplyBand(0, false, m.VH, 0))
      target = m.VH < height ? o : ApplyBand(k + height + top - m.VH, false, m.VH, bh);
    if (target && *target != m.T) m_pageView->ScrollTo(*target, m.left);
  } else
    ScrollVertically(*g, m);
  ScrollHorizontally(g->bounds.left, g->bounds.right, m.page);
  if (m_highlightStyle & kFocus) m_pageView->Focus();
  return 1;
}

// Switching off does nothing here; ClearElementHighlight does that.
int CHtmlViewer::HighlightElement(html::Element* element, bool on) {
  if (!on) return 0;
  // The new element takes the highlight over in one change of the page: the old one is
  // cleared first only where the new one cannot be shown.
  const std::uint64_t previous = m_highlightedElement;
  const int result = StyleElement(element, true, false);
  if (result == 0 && previous && previous != Uid(element)) ClearElementHighlight();
  // Recorded last, since ClearElementHighlight works on the old value and resets it. It is
  // recorded even when the element could not be shown.
  m_highlightedElement = Uid(element);
  return result;
}

// The element is kept by uid and looked up again, so no pointer into the document is held between
// calls. If it is no longer found, the record is dropped and 0 returned.
int CHtmlViewer::ClearElementHighlight() {
  if (!m_highlightedElement) return 0;
  std::shared_ptr<html::Document> document = GetDocument();
  html::Node* node = document ? document->FindByUid(m_highlightedElement) : nullptr;
  m_highlightedElement = 0;
  return node && node->AsElement() ? StyleElement(node->AsElement(), false, false) : 0;
}

// Does not record the element in m_highlightedElement, so to take this highlight off, call it
// again with on = false. isSvg is filled in only when switching on.
int CHtmlViewer::HighlightElementById(const std::string& id, bool on, bool keepFind, bool* isSvg) {
  if (isSvg) *isSvg = false;
  std::shared_ptr<html::Document> document = GetDocument();
  html::Element* element = document ? document->getElementById(ToWide(id)) : nullptr;
  if (!element) return 0;
  const int result = StyleElement(element, on, keepFind);
  if (on && isSvg) *isSvg = IsSvgObject(element);
  return result;
}

// Returns 0 when a highlight was removed and 1 when there was none; the two methods below answer
// the same way.
int CHtmlViewer::RemoveRangeHighlight() {
  if (!m_rangeShown || !m_pageView) return 1;
  m_pageView->RemoveHighlight(html::HighlightLayer::Range);
  m_rangeShown = false;
  m_highlightRect = {-1, -1, -1, -1};
  return 0;
}

// Takes off only the painted layer; inline styles and m_highlightedElement remain.
int CHtmlViewer::RemoveElementRangeHighlight() {
  if (!m_elementShown || !m_pageView) return 1;
  m_pageView->RemoveHighlight(html::HighlightLayer::Element);
  m_elementShown = false;
  m_highlightRect = {-1, -1, -1, -1};
  return 0;
}

int CHtmlViewer::RemoveTtsOnlyHighlight() {
  // Both lines are forgotten before the check, so they are reset even when no highlight is shown.
  m_ttsLine = m_ttsAnchorLine = {-1, -1, -1, -1};
  if (!m_ttsShown || !m_pageView) return 1;
  m_pageView->RemoveHighlight(html::HighlightLayer::Tts);
  m_ttsShown = false;
  return 0;
}

// Empty unless an element highlight is painted and its element recorded. The id comes from the
// element's text range, so it need not be the element's own.
std::wstring CHtmlViewer::GetSelectionElementId() const {
  if (!m_elementShown || !m_highlightedElement) return {};
  std::shared_ptr<html::Document> document = GetDocument();
  html::Node* node = document ? document->FindByUid(m_highlightedElement) : nullptr;
  std::optional<html::TxtRange> range = node ? RangeFromElement(node->AsElement()) : std::nullopt;
  return range ? GetRangeElementId(*range) : std::wstring();
}

// Moves by one band height toward a range that is out of sight, not all the way to it: at 400 with
// a band of 20, a range below the view scrolls to 420. The result is 1 in every case.
int CHtmlViewer::ScrollRangeIntoView(const html::TxtRange& range) {
  const std::optional<html::RangeGeometry> g = Geometry(range);
  if (!g) return 1;
  const Measure m = MeasureView(*g);
  const int top = Top(*g);
  const int bh = BandHeight(*g);
  if (m.VH < top + bh - m.CT)
    m_pageView->ScrollTo(m.T + bh, m.left);
  else if (top - m.CT < 0)
    m_pageView->ScrollTo(m.T - bh, m.left);
  return 1;
}

// Scrolls just far enough: a bottom at 700 in a view of 600, scrolled by 400, goes to 500, which
// puts the band on the bottom edge. A range above the view lands on the top edge.
int CHtmlViewer::ScrollRangeIntoViewEx(const html::TxtRange& range) {
  const std::optional<html::RangeGeometry> g = Geometry(range);
  if (!g) return 1;
  const Measure m = MeasureView(*g);
  const int top = Top(*g);
  const int bh = BandHeight(*g);
  const int k = m.T - m.CT;
  if (m.VH < top + bh - m.CT)
    m_pageView->ScrollTo(k + top + bh - m.VH, m.left);
  else if (top - m.CT < 0)
    m_pageView->ScrollTo(k + top, m.left);
  return 1;
}
