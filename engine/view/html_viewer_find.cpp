// Find, zoom and the page style; the scans for what is visible at the top of the view.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"

namespace {

// Expects red in the lowest byte, so 0x000000FF gives "rgb(255,0,0)"; the byte above the three
// colors is ignored.
std::string Rgb(std::uint32_t colorref) {
  return "rgb(" + std::to_string(colorref & 0xFF) + "," + std::to_string((colorref >> 8) & 0xFF) + "," +
         std::to_string((colorref >> 16) & 0xFF) + ")";
}

// Root font sizes of the text sizes 0 (smallest) to 4 (largest).
constexpr int kTextSizePercent[] = {70, 85, 100, 115, 130};

// The grid the scans look at: every 25 pixels across, every 15 down.
constexpr int kGridX = 25;
constexpr int kGridY = 15;

// Compares exactly, case included, so the names in a list must be spelled as GetTagName returns
// them.
bool IsOneOf(const std::string& tag, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (tag == t) return true;
  return false;
}

}  // namespace

// The declarations of a block without its color ones; blocks inside blocks (a @media
// group) are walked in turn. Quotes and comments are kept as they stand.
std::string StripColorDeclarations(const std::string& css) {
  std::string out;
  std::size_t k = 0;
  while (k < css.size()) {
    const std::size_t open = css.find('{', k);
    if (open == std::string::npos) {
      out += css.substr(k);
      break;
    }
    // The selector and its opening brace go out unchanged; only what stands between the braces is
    // filtered.
    out += css.substr(k, open + 1 - k);
    int depth = 1;
    std::size_t close = open + 1;
    bool nested = false;
    // Holds the open quote character, so a brace inside a string such as content:"}" does not end
    // the block.
    char quote = 0;
    for (; close < css.size() && depth > 0; ++close) {
      const char c = css[close];
      if (quote)
        quote = c == quote ? 0 : quote;
      else if (c == '"' || c == '\'')
        quote = c;
      else if (c == '{')
        ++depth, nested = true;
      else if (c == '}')
        --depth;
    }
    // The loop steps once past the closing brace, so the body ends at close - 1. For
    // "a{color:red}" close is 12, the body is the 9 characters "color:red" and the result is
    // "a{}". A block that is never closed runs to the end of the text and gets no brace added
    // below.
    const std::size_t end = depth == 0 ? close - 1 : css.size();
    const std::string body = css.substr(open + 1, end - open - 1);
    if (nested)
      out += StripColorDeclarations(body);
    else {
      std::size_t start = 0;
      std::string kept;
      // The last declaration may lack a semicolon: semi then becomes the body's size, and start
      // passes it and ends the loop. An empty body takes one turn and adds nothing.
      while (start <= body.size()) {
        std::size_t semi = body.find(';', start);
        if (semi == std::string::npos) semi = body.size();
        const std::string declaration = body.substr(start, semi - start);
        std::string name = declaration.substr(0, declaration.find(':'));
        name.erase(0, name.find_first_not_of(" \t\r\n"));
        name.erase(name.find_last_not_of(" \t\r\n") + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only the exact property "color" is dropped; background-color or border-color stay. Blank
        // pieces go too, and each kept declaration gets a semicolon again.
        if (name != "color" && declaration.find_first_not_of(" \t\r\n") != std::string::npos) kept += declaration + ";";
        start = semi + 1;
      }
      out += kept;
    }
    if (depth == 0) out += '}';
    k = close;
  }
  return out;
}

// Searches on from the last match or highlight kept in m_bodyRange. Normally a forward search
// starts at that range's end and a backward one at its start, which passes over the range itself.
// With m_findFromHighlight set the ends are swapped, so text inside the highlighted element can be
// found as well.
bool CHtmlViewer::Find(const std::wstring& text, bool backward) {
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document || !document->body()) return false;
  html::TxtRange range = m_bodyRange ? *m_bodyRange : document->createTextRange();
  if (!backward) {
    range.setEndPoint(m_findFromHighlight ? html::EndPoints::EndToStart : html::EndPoints::StartToEnd, range);
    range.collapse(false);
  } else {
    range.setEndPoint(m_findFromHighlight ? html::EndPoints::StartToEnd : html::EndPoints::EndToStart, range);
    range.collapse(true);
  }
  const bool found = range.findText(text, backward ? -1 : 1, 0);
  // Stored on a miss too, so the next call goes on from wherever findText left the range.
  m_bodyRange = range;
  if (!found) return false;
  // A match can span several elements, so the parent is asked for its first character alone: that
  // is the element in which the match begins.
  html::TxtRange first = range;
  first.collapse(true);
  first.moveEnd(html::TextUnit::Character, 1);
  html::Element* element = first.parentElement();
  std::string id;
  while (element && element->id().empty()) element = element->parentElement();
  // The ids of the body and the root do not count. The owner then gets an empty string, not a null
  // pointer.
  if (element && element != document->body() && element != document->documentElement()) id = ToNarrow(element->id());
  // The id buffer is local to this call, so the owner must copy it if it is needed later; lParam
  // points at the member that the next search overwrites.
  NotifyOwner(ZEP_HTMLVIEWER_FIND, reinterpret_cast<win::WPARAM>(id.c_str()),
              reinterpret_cast<win::LPARAM>(&*m_bodyRange), true);
  // Cleared after the message, so a flag that StyleElement sets while the owner handles it is
  // cleared as well.
  m_findFromHighlight = false;
  return true;
}

// Mode 1 zooms through the widget, mode 0 through a body rule from BuildPageStyle; other modes are
// refused. m_zoom has to be set before the style is rebuilt, because the rule is made from it.
bool CHtmlViewer::SetZoom(int percent) {
  if (!m_pageView || percent <= 0) return false;
  if (m_zoomMode != 0 && m_zoomMode != 1) return false;
  // One zoom at a time: the other mode's is taken back.
  m_pageView->SetZoom(m_zoomMode == 1 ? percent : 100);
  m_zoom = percent;
  ApplyDocumentStyle();
  return true;
}

// Returns the size in force before the call. A size outside 0 to 4 changes nothing, so passing -1
// just reads the current one.
int CHtmlViewer::SetTextSize(int size) {
  const int before = m_textSize;
  if (size >= 0 && size < static_cast<int>(std::size(kTextSizePercent))) {
    m_textSize = size;
    ApplyDocumentStyle();
  }
  return before;
}

// Builds the whole sheet afresh from the members. The order counts: the view's own rules follow
// the user's sheet, so they win over its rules of equal weight.
std::string CHtmlViewer::BuildPageStyle() const {
  std::string css;
  if (!m_userStyleSheet.empty()) {
    // Read here and laid in whole: the page may not read files outside the book.
    std::ifstream in(std::filesystem::path(ToNarrow(m_userStyleSheet)), std::ios::binary);
    // A sheet that cannot be opened is passed over silently and the other rules still apply.
    if (in) {
      std::string sheet((std::istreambuf_iterator<char>(in)), {});
      // With a text color set, the sheet loses its own color declarations; a more specific
      // selector in it would otherwise beat the body and a rules below.
      css += (m_customColors && m_docTextOn ? StripColorDeclarations(sheet) : sheet) + "\n";
    }
  }
  if (m_customColors && m_docBackgroundOn) css += "body{background-color:" + Rgb(m_docBackgroundColor) + "}\n";
  if (m_customColors && m_docTextOn)
    css += "body{color:" + Rgb(m_docTextColor) + "}\na{color:" + Rgb(m_docTextColor) + "}\n";
  if (m_zoomMode == 0 && m_zoom != 100) css += "body{zoom:" + std::to_string(m_zoom) + "%}\n";
  // Size 2 is the 100% entry and needs no rule; size 3, for example, gives 115%.
  if (m_textSize != 2) css += "html{font-size:" + std::to_string(kTextSizePercent[m_textSize]) + "%}\n";
  return css;
}

// Call this after changing any member that BuildPageStyle reads; until then the page keeps its
// former style.
void CHtmlViewer::ApplyDocumentStyle() {
  if (m_pageView) m_pageView->SetPageStyle(BuildPageStyle());
}

// Returns a range that starts at the first word in sight; it is not cut down to that one word.
// Probes a grid of points, takes the first element there that has text, then narrows down inside
// it.
std::optional<html::TxtRange> CHtmlViewer::GetTopVisibleWord() {
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document || !m_pageView || !m_pageView->IsLoaded()) return std::nullopt;
  int ct = 0;
  const int height = GetViewHeight(true, &ct);
  const int width = GetViewWidth();
  std::vector<html::LayoutPoint> points;
  // Rows from the top, each from left to right, so the first usable hit is the topmost. A view 100
  // wide and 45 high gives 5 by 4 points, all sent in one call.
  for (int y = ct; y <= height; y += kGridY)
    for (int x = 0; x <= width; x += kGridX) points.push_back({x, y});
  const std::vector<std::uint64_t> uids = m_pageView->ElementsAtPoints(points);
  std::uint64_t last = 0;
  for (std::uint64_t uid : uids) {
    // Uid 0 means no element at that point, and neighbouring points often hit the same element,
    // which needs only one look.
    if (!uid || uid == last) continue;
    last = uid;
    html::Node* node = document->FindByUid(uid);
    for (html::Element* element = node ? node->AsElement() : nullptr; element; element = element->parentElement()) {
      // These containers are too wide to mark a place, so the climb passes over them; elements
      // without text are passed over below in the same way.
      if (IsOneOf(GetTagName(element, true), {"body", "html", "div"})) continue;
      std::optional<html::TxtRange> candidate = RangeFromElement(element);
      if (!candidate || candidate->textLength() == 0) continue;
      // The first word in sight is found by narrowing down: each question asks the page
      // for the tops of a few words spread over what is left, never one per word, and
      // the words before the element only while its start is still in sight.
      if (!m_pageView || !HasBrowser()) return candidate;
      // Measures all given ranges in one call. A range without geometry counts as top 0, which
      // with ct at 0 is taken as in sight.
      auto tops = [&](const std::vector<html::TxtRange>& steps) {
        std::vector<std::pair<long, long>> asked;
        asked.reserve(steps.size());
        for (const html::TxtRange& step : steps) asked.emplace_back(step.start(), step.end());
        std::vector<int> result;
        for (const auto& g : m_pageView->GetRangeGeometries(asked))
          result.push_back(g ? static_cast<int>(g->firstLine.top) : 0);
        return result;
      };
      constexpr std::size_t kSamples = 32;
      // Entry 0 is the element's own range and each further entry starts one word later. The check
      // precedes the move, so the last entry may start at or past the element's end.
      std::vector<html::TxtRange> forward{*candidate};
      for (html::TxtRange step = *candidate;
           step.start() < candidate->end() && step.moveStart(html::TextUnit::Word, 1) > 0;)
        forward.push_back(step);
      // The first word in sight lies in [low, high]; high == size: none is.
      std::size_t low = 0;
      std::size_t high = forward.size();
      while (low < high) {
        // Rounded up, so at most 32 samples are asked per round. With 1000 words the stride is 32;
        // if word 160 is the first sample in sight, words 129 to 159 remain and the next round
        // settles it. This relies on tops not decreasing from word to word.
        const std::size_t stride = std::max<std::size_t>(1, (high - low + kSamples - 1) / kSamples);
        std::vector<std::size_t> at;
        std::vector<html::TxtRange> asked;
        for (std::size_t k = low; k < high; k += stride) {
          at.push_back(k);
          asked.push_back(forward[k]);
        }
        const std::vector<int> found = tops(asked);
        std::size_t j = 0;
        while (j < at.size() && found[j] - ct < 0) ++j;
        if (j == at.size()) {
          low = at.back() + 1;
        } else {
          high = at[j];
          // Everything before low is already known to be above the view, so a hit on the first
          // sample is the answer.
          low = j == 0 ? high : at[j - 1] + 1;
        }
      }
      const std::size_t k = low;
      if (k == forward.size()) {
        // Every word starts above the view, for instance when only the element's last line is cut
        // by the top edge. The start then moves one word beyond the last entry.
        candidate = forward.back();
        candidate->moveStart(html::TextUnit::Word, 1);
        return candidate;
      }
      if (k > 0) return forward[k];
      // The element's first word is in sight, so text before it may be too. Walks back in runs of
      // 32 words, one query per run, until a word lies above the view or the text has no earlier
      // word; shown holds the last word known to be in sight.
      constexpr int kBackRun = static_cast<int>(kSamples);
      html::TxtRange shown = *candidate;
      for (;;) {
        std::vector<html::TxtRange> back;
        for (html::TxtRange step = shown;
             static_cast<int>(back.size()) < kBackRun && step.moveStart(html::TextUnit::Word, -1) < 0;)
          back.push_back(step);
        if (back.empty()) return shown;
        const std::vector<int> backTops = tops(back);
        for (std::size_t j = 0; j < back.size(); ++j) {
          if (backTops[j] - ct < 0) return shown;
          shown = back[j];
        }
      }
      return candidate;
    }
  }
  return std::nullopt;
}

// Finds the first element, in grid order, whose first line starts at or below the top of the view.
// With needId only elements carrying an id count. At each point just the nearest ancestor that can
// be measured is judged; if it starts higher up, the next point is tried.
html::Element* CHtmlViewer::GetTopVisibleElement(std::wstring* id, bool needId) {
  if (id) id->clear();
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document || !m_pageView || !m_pageView->IsLoaded()) return nullptr;
  int ct = 0;
  const int height = GetViewHeight(true, &ct);
  const int width = GetViewWidth();
  std::vector<html::LayoutPoint> points;
  for (int y = ct; y <= height; y += kGridY)
    for (int x = 0; x <= width; x += kGridX) points.push_back({x, y});
  const std::vector<std::uint64_t> uids = m_pageView->ElementsAtPoints(points);
  long skipRow = -1;
  long skipUntil = 0;
  for (std::size_t k = 0; k < uids.size() && k < points.size(); ++k) {
    // The rest of a picture's width on its row shows the same picture.
    if (points[k].y == skipRow && points[k].x < skipUntil) continue;
    html::Node* node = uids[k] ? document->FindByUid(uids[k]) : nullptr;
    for (html::Element* element = node ? node->AsElement() : nullptr; element; element = element->parentElement()) {
      if (IsOneOf(GetTagName(element, true), {"body", "html"})) continue;
      const std::wstring elementId = element->id();
      const bool image = IsImageElement(element);
      if (needId && elementId.empty()) continue;
      std::optional<html::TxtRange> range = RangeFromElement(element);
      std::optional<html::RangeGeometry> g = range ? Geometry(*range) : std::nullopt;
      if (!g) continue;
      if (g->firstLine.top - ct >= 0) {
        if (image) {
          if (id) *id = elementId;
          return element;
        }
        if (range->textLength() > 0) {
          // The hit element may wrap others, so the answer is the element holding its first
          // character, or with needId the nearest one above that has an id.
          html::TxtRange first = *range;
          first.collapse(true);
          first.moveEnd(html::TextUnit::Character, 1);
          for (html::Element* holder = first.parentElement(); holder; holder = holder->parentElement())
            if (!needId || !holder->id().empty()) {
              if (id) *id = holder->id();
              return holder;
            }
        }
      } else if (image) {
        // A picture 200 wide first hit at x = 50 is skipped up to x = 250 on this row; later rows
        // look at it again.
        skipRow = points[k].y;
        skipUntil = points[k].x + (g->bounds.right - g->bounds.left);
      }
      break;
    }
  }
  return nullptr;
}

int CHtmlViewer::GetRangeLineRect(const html::TxtRange& range) {
  const std::optional<html::RangeGeometry> g = Geometry(range);
  if (!g) return 0;
  int ct = 0;
  GetViewHeightEx(true, &ct, nullptr);
  return GetScrollPos(0) + static_cast<int>(g->firstLine.top) - ct;
}

int CHtmlViewer::GetElementLineRect(const std::string& id) {
  std::shared_ptr<html::Document> document = GetDocument();
  html::Element* element = document ? document->getElementById(ToWide(id)) : nullptr;
  std::optional<html::TxtRange> range = RangeFromElement(element);
  return range ? GetRangeLineRect(*range) : 0;
}
