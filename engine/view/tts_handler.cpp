#include "engine/view/tts_handler.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/view/equation_renderer.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/work_slices.h"

using html::EndPoints;
using html::TxtRange;

namespace {

std::wstring TrimTrailingBlanks(std::wstring text) {
  TrimRight(text);
  return text;
}

}  // namespace

CTTSHandler::CTTSHandler() = default;

CTTSHandler::~CTTSHandler() { ReleaseInterfaces(); }

std::shared_ptr<html::Document> CTTSHandler::Document() const { return m_browser ? m_browser->GetDocument() : nullptr; }

win::LRESULT CTTSHandler::Notify(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) const {
  if (!m_notifyWindow) return 0;
  return win::SendMessageW(m_notifyWindow, message, wParam, lParam);
}

int CTTSHandler::AttachBrowser(CHtmlViewer* browser) {
  m_sentenceRange.reset();
  m_spokenWordRange.reset();
  m_selectionRange.reset();
  m_selectionAnchor.reset();
  // Nothing of the page shown before may outlive the attach, also when it fails.
  m_currentRange.reset();
  m_browser = browser;
  std::shared_ptr<html::Document> document = browser ? Document() : nullptr;
  if (!document || !document->body()) {
    ForgetImageTexts();
    return 1;
  }
  m_currentRange = document->createTextRange();
  m_currentRange->collapse(true);
  // The same page, unchanged since its records were taken, keeps them.
  if ((m_imageTextsOf.lock() != document || m_imageTextsIndex != &document->Index() ||
       m_imageTextsEnd != document->MarkupEnd()) &&
      !TakeOfferedImageTexts(document))
    CollectImageTexts(document.get(), document->body());
  return 0;
}

void CTTSHandler::ForgetImageTexts() {
  m_imageTexts.clear();
  m_imageEndsSoFar.clear();
  m_imageTextsOf.reset();
  m_imageTextsIndex = nullptr;
  m_imageTextsEnd = -1;
}

void CTTSHandler::ReleaseInterfaces() {
  ForgetImageTexts();
  m_browser = nullptr;
  m_currentRange.reset();
  m_sentenceRange.reset();
  m_spokenWordRange.reset();
  m_selectionRange.reset();
  m_selectionAnchor.reset();
}

int CTTSHandler::SetCurrentRange(const TxtRange& range, bool toStart) {
  m_currentRange = range.duplicate();
  m_currentRange->collapse(toStart);
  return 0;
}

int CTTSHandler::SetSentenceRange(const TxtRange* range) {
  ReleaseSentence();
  if (range) m_sentenceRange = range->duplicate();
  return 0;
}

void CTTSHandler::ReleaseSentence() {
  m_sentenceRange.reset();
  m_spokenWordRange.reset();
}

namespace {

int CopyRange(const CTTSHandler::Range& member, CTTSHandler::Range* out) {
  if (!member || !out) return 1;
  *out = member->duplicate();
  return 0;
}

}  // namespace

int CTTSHandler::GetSentenceRange(Range* out) const { return CopyRange(m_sentenceRange, out); }
int CTTSHandler::GetSelectionRange(Range* out) const { return CopyRange(m_selectionRange, out); }
int CTTSHandler::GetSelectionAnchor(Range* out) const { return CopyRange(m_selectionAnchor, out); }

int CTTSHandler::CreateBodyRange(Range* out) {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !document->body() || !out) return 1;
  *out = document->createTextRange();
  if (m_currentRange) m_currentRange->collapse(true);
  return 0;
}

int CTTSHandler::GetMarkupPositions(const TxtRange& range, long* start, long* end) const {
  if (start) *start = -1;
  if (end) *end = -1;
  html::MarkupPointer first(range.documentPtr());
  html::MarkupPointer second(range.documentPtr());
  html::MovePointersToRange(range, first, second);
  if (start) *start = first.GetMarkupPosition();
  if (end) *end = second.GetMarkupPosition();
  return 0;
}

int CTTSHandler::RangeAtMarkupPosition(Range* out, long position) const {
  std::shared_ptr<html::Document> document = Document();
  if (!document || !out) return 1;
  html::MarkupPointer first(document);
  html::MarkupPointer second(document);
  if (first.MoveToMarkupPosition(position + 1) != html::kOk || second.MoveToMarkupPosition(position + 1) != html::kOk)
    return 1;
  TxtRange range = document->createTextRange();
  if (html::MoveRangeToPointers(first, second, range) != html::kOk) return 1;
  *out = range;
  return 0;
}

void CTTSHandler::EmitSentence(std::string text, bool svgObject, const std::string& svgId) {
  ReleaseSentence();
  m_sentenceRange = m_currentRange->duplicate();
  m_currentRange->collapse(false);
  // The receiver may attach another document while it handles the report, so what is
  // sent is held here, not in the members.
  const TxtRange sentence = *m_sentenceRange;
  Notify(ZEP_TTSHANDLER_SENT, reinterpret_cast<win::WPARAM>(text.c_str()), reinterpret_cast<win::LPARAM>(&sentence));
  if (svgObject)
    Notify(ZEP_TTSHANDLER_NAVITEM, reinterpret_cast<win::WPARAM>(svgId.c_str()), reinterpret_cast<win::LPARAM>("svg"));
}

namespace {

// Embedded elements are read as pictures are: each is one sentence of its own, spoken
// through its label. Left out, a control or an inline picture would read as nothing and
// cut the sentence around it in two.
std::wstring EquationText(const html::Element& math);
std::wstring ChildText(const html::Element& element);

// A converted DTBook page keeps the book's prefix ("m:math").
bool IsEquation(const std::wstring& tag) {
  return tag == L"math" || (tag.size() > 5 && tag.compare(tag.size() - 5, 5, L":math") == 0);
}

// equationText: the words of an equation, as EquationText gives them.
bool IsReadAsPicture(const html::Element* element, const std::wstring& tag, const std::wstring& equationText) {
  if (tag == L"img" || tag == L"svg" || tag == L"video" || tag == L"audio" || tag == L"canvas" || tag == L"select" ||
      tag == L"textarea")
    return true;
  // An equation that reads as it shows ("x") stays in its sentence; one with words of
  // its own (an alttext, a fraction, a power) is read as them.
  if (IsEquation(tag)) return equationText != ChildText(*element);
  if (tag == L"object") return CHtmlViewer::IsSvgObject(element, "object");
  if (tag == L"input") return html::AsciiLower(element->getAttribute(L"type").value_or(L"")) != L"hidden";
  return false;
}

std::wstring AttributeText(const html::Element& element, const wchar_t* name) {
  return std::wstring(html::Trim(element.getAttribute(name).value_or(L"")));
}

std::wstring ChildText(const html::Element& element) { return html::CollapsedText(element); }

// What an inline picture says of itself: its title, else its label, else its words.
std::wstring SvgText(const html::Element& svg) {
  for (const html::Element* child : svg.children())
    if (html::AsciiLower(child->localName()) == L"title")
      if (std::wstring title = ChildText(*child); !title.empty()) return title;
  if (std::wstring label = AttributeText(svg, L"aria-label"); !label.empty()) return label;
  std::wstring words;
  for (const html::Element* text : svg.getElementsByTagName(L"text"))
    if (std::wstring part = ChildText(*text); !part.empty()) words += (words.empty() ? L"" : L" ") + part;
  return words;
}

// An equation is read as its author worded it (alttext), else in reading order ("a over
// b"), never as the run of its symbols the page shows.
std::wstring EquationText(const html::Element& math) {
  if (std::wstring alt = AttributeText(math, L"alttext"); !alt.empty()) return alt;
  if (std::wstring read = MathMLToText(math); !read.empty()) return read;
  return ChildText(math);
}

// The words of a control or player: a label given to it, else what it shows.
std::wstring ControlText(const html::Element& element, const std::wstring& tag) {
  for (const wchar_t* name : {L"aria-label", L"title", L"alt"})
    if (std::wstring label = AttributeText(element, name); !label.empty()) return label;
  if (tag == L"textarea")
    if (std::wstring text = ChildText(element); !text.empty()) return text;
  if (tag == L"select") {
    const std::vector<html::Element*> options = element.getElementsByTagName(L"option");
    for (const html::Element* option : options)
      if (option->getAttribute(L"selected")) return ChildText(*option);
    return options.empty() ? std::wstring() : ChildText(*options.front());
  }
  if (tag == L"input" || tag == L"textarea")
    for (const wchar_t* name : {L"value", L"placeholder"})
      if (std::wstring text = AttributeText(element, name); !text.empty()) return text;
  return {};
}

std::wstring SpokenTextOf(const html::Element& element, const std::wstring& tag, std::wstring equationText) {
  std::wstring text;
  if (tag == L"img" || tag == L"object")
    text = TrimTrailingBlanks(element.alt());
  else if (tag == L"svg")
    text = SvgText(element);
  else if (IsEquation(tag))
    text = std::move(equationText);
  else
    text = ControlText(element, tag);
  if (!text.empty()) return text;
  if (tag == L"video") return L"video. no text.";
  if (tag == L"audio") return L"audio. no text.";
  if (tag == L"input" || tag == L"select" || tag == L"textarea") return L"form field. no text.";
  return L"image. no text.";
}

}  // namespace

namespace {

// Whether an element of that name may be read as a picture: most elements of a page are
// passed over on their name alone, without a lowered copy of it.
bool MayReadAsPicture(std::wstring_view name) {
  for (const wchar_t* tag :
       {L"img", L"svg", L"video", L"audio", L"canvas", L"select", L"textarea", L"object", L"input", L"math"})
    if (html::AsciiEqualNoCase(name, tag)) return true;
  return name.size() > 5 && html::AsciiEqualNoCase(name.substr(name.size() - 5), L":math");
}

// An element read as a picture, with its words.
struct FoundPicture {
  html::Element* element;
  std::wstring tag;
  std::wstring text;
};

// The element and those under it read as pictures, in document order, with their words.
// It only reads the tree.
void FindPictures(html::Element& element, std::vector<FoundPicture>& found) {
  if (MayReadAsPicture(element.localName())) {
    std::wstring tag = html::AsciiLower(element.localName());
    // A book of mathematics holds tens of thousands of equations: each is worded once.
    std::wstring equationText = IsEquation(tag) ? EquationText(element) : std::wstring();
    if (IsReadAsPicture(&element, tag, equationText)) {
      std::wstring text = SpokenTextOf(element, tag, std::move(equationText));
      found.push_back({&element, std::move(tag), std::move(text)});
    }
  }
  for (const auto& child : element.childNodes())
    if (html::Element* inner = child->AsElement()) FindPictures(*inner, found);
}

// The pictures under the body with their words, found in runs of the body's children
// shared among a few threads: a long book's page has hundreds of thousands of elements,
// and its equations are worded one by one. It only reads the tree, and not its index.
std::vector<std::vector<FoundPicture>> FindPicturesInRuns(const html::Element& body) {
  const auto& children = body.childNodes();
  constexpr size_t kLeastPerThread = 4;
  std::vector<std::vector<FoundPicture>> runs(html::SliceCount(children.size() / kLeastPerThread));
  html::RunSlices(runs.size(), [&](size_t run) {
    const auto [from, to] = html::SliceOf(children.size(), run, runs.size());
    for (size_t i = from; i < to; ++i)
      if (html::Element* element = children[i]->AsElement()) FindPictures(*element, runs[run]);
  });
  return runs;
}

// The records of the pictures found, in document order, each run on a thread of its own.
// They are made without their ranges (a range holds the page): a range is made from the
// record's markup positions when the records are taken (SetImageTexts). The document's
// index is built already: the threads only read it.
std::vector<CTTSImageText> RecordsOf(html::Document& document, std::vector<std::vector<FoundPicture>> found) {
  const std::shared_ptr<html::Document> shared = document.shared_from_this();
  std::vector<std::vector<CTTSImageText>> runs(found.size());
  html::RunSlices(found.size(), [&](size_t run) {
    // One range a thread, moved from picture to picture: the threads do not all count
    // references to the page at once.
    TxtRange range(shared);
    for (FoundPicture& picture : found[run]) {
      if (!range.moveToElementText(picture.element)) continue;
      CTTSImageText record;
      record.m_id = picture.element->id();
      record.m_altText = std::move(picture.text);
      record.m_tagName = std::move(picture.tag);
      // An element's range lies within the markup: its ends are its markup positions.
      record.m_start = static_cast<std::int32_t>(range.start());
      record.m_end = static_cast<std::int32_t>(range.end());
      runs[run].push_back(std::move(record));
    }
  });
  std::vector<CTTSImageText> records = std::move(runs[0]);
  for (size_t run = 1; run < runs.size(); ++run)
    std::move(runs[run].begin(), runs[run].end(), std::back_inserter(records));
  return records;
}

// The records of a page about to be shown, read on the thread that built the page so that
// the window's thread, which serves the page to the view meanwhile, need not.
struct OfferedImageTexts {
  std::weak_ptr<html::Document> document;
  const void* index = nullptr;
  long end = -1;
  std::vector<CTTSImageText> records;
};

std::mutex g_offeredLock;
OfferedImageTexts g_offered;

}  // namespace

void CTTSHandler::OfferImageTexts(html::Document& document) {
  OfferedImageTexts offered;
  if (html::Element* body = document.body()) {
    // The pictures are found while the index is built.
    auto found = std::async(std::launch::async, [body] { return FindPicturesInRuns(*body); });
    document.Index();
    offered.records = RecordsOf(document, found.get());
  }
  offered.document = document.weak_from_this();
  offered.index = &document.Index();
  offered.end = document.MarkupEnd();
  OfferedImageTexts dropped;
  std::lock_guard<std::mutex> hold(g_offeredLock);
  dropped = std::exchange(g_offered, std::move(offered));
}

bool CTTSHandler::TakeOfferedImageTexts(const std::shared_ptr<html::Document>& document) {
  OfferedImageTexts offered;
  {
    std::lock_guard<std::mutex> hold(g_offeredLock);
    if (g_offered.document.lock() != document) return false;
    offered = std::exchange(g_offered, OfferedImageTexts());
  }
  // The page changed since: its records are read again.
  if (offered.index != &document->Index() || offered.end != document->MarkupEnd()) return false;
  ForgetImageTexts();
  SetImageTexts(document, std::move(offered.records));
  return true;
}

int CTTSHandler::CollectImageTexts(html::Document* document, html::Element* body) {
  ForgetImageTexts();
  if (!document || !body) return 1;
  document->Index();
  SetImageTexts(document->shared_from_this(), RecordsOf(*document, FindPicturesInRuns(*body)));
  return 1;
}

void CTTSHandler::SetImageTexts(const std::shared_ptr<html::Document>& document, std::vector<CTTSImageText> records) {
  m_imageTexts = std::move(records);
  m_imageEndsSoFar.reserve(m_imageTexts.size());
  for (CTTSImageText& record : m_imageTexts) {
    record.m_range = TxtRange(document, record.m_start, record.m_end);
    const long end = record.m_range->end();
    m_imageEndsSoFar.push_back(m_imageEndsSoFar.empty() ? end : std::max(end, m_imageEndsSoFar.back()));
  }
  m_imageTextsOf = document;
  m_imageTextsIndex = &document->Index();
  m_imageTextsEnd = document->MarkupEnd();
}

int CTTSHandler::FindImageTextAtRange(const TxtRange& range, const CTTSImageText** record) const {
  if (record) *record = nullptr;
  // Every record up to the last one that ends at or before the range's start lies wholly
  // before the range and is passed over.
  const auto first = std::upper_bound(m_imageEndsSoFar.begin(), m_imageEndsSoFar.end(), range.start());
  for (auto image = m_imageTexts.begin() + (first - m_imageEndsSoFar.begin()); image != m_imageTexts.end(); ++image) {
    const TxtRange& other = *image->m_range;
    const int ss = range.compareEndPoints(EndPoints::StartToStart, other);
    const int ee = range.compareEndPoints(EndPoints::EndToEnd, other);
    const int se = range.compareEndPoints(EndPoints::StartToEnd, other);
    const int es = range.compareEndPoints(EndPoints::EndToStart, other);
    const bool apart = (ss >= 0 && ee >= 0 && se >= 0 && es >= 0) || (ss <= 0 && ee <= 0 && se <= 0 && es <= 0);
    if (apart) {
      // Later records lie further on: a range before this one overlaps none of them.
      if (ss == -1 && ee == -1 && se == -1 && (es == 0 || es == -1)) return 0;
      continue;
    }
    if (record) *record = &*image;
    if (se != -1 || es != 1) return 0;
    if (ss == 1 && ee == 1) return 1;
    if (ss == -1 && ee == -1) return 2;
    if (ss == 0 && ee == 1) return 3;
    if (ss == -1 && ee == 0) return 4;
    if (ss == -1 && ee == 1) return 5;
    if (ss == 0 && ee == 0) return 6;
    if (ss == 1 && ee == -1) return 7;
    // A search that starts where the picture starts (the sentence before it was cut
    // there) and has reached into it; the same backward from where the picture ends.
    if (ss == 0 && ee == -1) return 8;
    if (ss == 1 && ee == 0) return 9;
    return 0;
  }
  return 0;
}

html::Element* CTTSHandler::GetImageElementAtRange(const TxtRange& range) const {
  const CTTSImageText* record = nullptr;
  const int kind = FindImageTextAtRange(range, &record);
  if (kind < 3 || !record) return nullptr;
  html::Element* element = record->m_range->parentElement();
  if (!element) return nullptr;
  const std::string tag = CHtmlViewer::GetTagName(element, true);
  if (tag == "img" || tag == "object" || ToWide(tag) == record->m_tagName) return element;
  return FindElementByTagInRange(element, L"img", range, nullptr);
}

html::Element* CTTSHandler::FindElementByTagInRange(html::Element* parent, const std::wstring& tag,
                                                    const TxtRange& range, html::Element* body) const {
  if (!parent) return nullptr;
  if (!body) {
    std::shared_ptr<html::Document> document = Document();
    body = document ? document->body() : nullptr;
    if (!body) return nullptr;
  }
  const std::wstring wanted = html::AsciiLower(tag);
  for (html::Element* child : parent->children()) {
    if (html::AsciiLower(child->localName()) == wanted) {
      TxtRange probe = range.document().createTextRange();
      if (probe.moveToElementText(child) && range.inRange(probe)) return child;
    }
    if (html::Element* found = FindElementByTagInRange(child, tag, range, body)) return found;
  }
  return nullptr;
}
