/*
 * Holds the shown page in a CHtmlViewer and keeps highlights as plain records that can be queried,
 * rather than painting them. Each way of loading a page ends in ShowDocument and then Completed,
 * which resets the highlights and posts the completion message. One mutex guards the highlight
 * records, their history and the flag that chooses how ids are looked up. The base view's word
 * methods, by contrast, forward straight to the viewer.
 */
#include "engine/conductor/conductor_view.h"

#include <unistd.h>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

int CConductorView::HighlightWordRange(const html::TxtRange& range, bool anchor, bool scroll) {
  return GetViewer()->HighlightTtsRange(range, anchor, scroll);
}

int CConductorView::RemoveWordHighlight() { return GetViewer()->RemoveTtsOnlyHighlight(); }

std::optional<html::TxtRange> CConductorView::GetTopVisibleWord() { return GetViewer()->GetTopVisibleWord(); }

CModelView::CModelView() : m_viewer(std::make_unique<CHtmlViewer>()) {}

CModelView::~CModelView() { DropTemporaryPage(); }

// The view owns the temporary page's file and deletes it from disk when another page replaces it
// or the view is destroyed.
void CModelView::DropTemporaryPage() {
  if (!m_temporaryPage.empty()) ::unlink(ToNarrow(m_temporaryPage).c_str());
  m_temporaryPage.clear();
}

// Highlights belong to the page that was left, so they go; the history stays and runs on across
// pages. Without a window to notify, nothing is posted.
void CModelView::Completed() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_highlight = {};
    m_wordHighlight = {};
  }
  if (m_notify) win::PostMessageW(m_notify, ZEP_HTMLVIEWER_DOCCOMPLETE, 0, 0);
}

html::Element* CModelView::FirstElementWithId(const html::Document& document, const std::wstring& id) {
  // In document order, as the page's index would answer: the first element with the id.
  std::vector<html::Node*> stack;
  if (html::Element* top = document.documentElement()) stack.push_back(top);
  while (!stack.empty()) {
    html::Node* node = stack.back();
    stack.pop_back();
    if (html::Element* element = node->AsElement()) {
      for (const auto& [name, value] : element->attributes())
        if (name == L"id" && value == id) return element;
    }
    const auto& children = node->childNodes();
    // Pushed last to first, so the first child is popped next and the walk keeps document order.
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(child->get());
  }
  return nullptr;
}

void CModelView::ShowDocument(std::shared_ptr<html::Document> document, const std::wstring& url) {
  m_viewer->SetDocument(std::move(document), url);
  std::lock_guard<std::mutex> guard(m_lock);
  // The next id lookup walks the new tree once; later ones use getElementById.
  m_pageIndexed = false;
}

// Loads before touching anything, so a failed load returns 1 with the old page and its temporary
// file intact.
int CModelView::Navigate(const std::wstring& path, bool temporary) {
  auto document = CHtmlViewer::LoadPage(path);
  if (!document) return 1;
  // As the browser view does: the page's SVG pictures become picture objects.
  m_viewer->ReplaceMathAndSvg(*document, std::wstring());
  // Shown again, the temporary page stays; another page replaces it.
  if (path != m_temporaryPage) DropTemporaryPage();
  m_temporaryPage = temporary ? path : std::wstring();
  ShowDocument(std::move(document), path);
  Completed();
  return 0;
}

int CModelView::NavigateBlank() {
  DropTemporaryPage();
  ShowDocument(html::Document::Create(), L"about:blank");
  Completed();
  return 0;
}

int CModelView::LoadHtmlText(const std::wstring& markup, const std::wstring& baseUrl) {
  auto document = html::Document::Create();
  document->LoadFromString(markup);
  DropTemporaryPage();
  ShowDocument(std::move(document), baseUrl);
  Completed();
  return 0;
}

// Returns 1 if the page has no such element, even when removing. Removal clears the highlight only
// if it is on this very element, so a newer one survives.
int CModelView::HighlightElementById(const std::string& id, bool apply, bool* isSvg, bool /*keepFind*/) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (isSvg) *isSvg = false;
  const auto document = m_viewer->GetDocument();
  html::Element* element = nullptr;
  if (document && m_pageIndexed) {
    element = document->getElementById(ToWide(id));
  } else if (document) {
    element = FirstElementWithId(*document, ToWide(id));
    m_pageIndexed = true;
  }
  if (!element) return 1;
  if (!apply) {
    if (m_highlight.kind == CViewHighlight::kElement && m_highlight.elementId == id) m_highlight = {};
    return 0;
  }
  if (isSvg) *isSvg = CHtmlViewer::IsSvgObject(element);
  m_highlight = {CViewHighlight::kElement, id, 0, 0};
  m_history.push_back(m_highlight);
  return 0;
}

int CModelView::HighlightRange(long start, long end) {
  std::lock_guard<std::mutex> guard(m_lock);
  // An empty range, with start equal to end, is accepted; only a reversed one is refused.
  if (!m_viewer->GetDocument() || end < start) return 1;
  m_highlight = {CViewHighlight::kRange, std::string(), start, end};
  m_history.push_back(m_highlight);
  return 0;
}

int CModelView::RemoveHighlight() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_highlight = {};
  return 0;
}

CViewHighlight CModelView::GetHighlight() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_highlight;
}

std::vector<CViewHighlight> CModelView::GetHighlightHistory() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_history;
}

// Kept apart from the sentence highlight and not added to the history, so GetHighlightCount does
// not count words.
int CModelView::HighlightWordRange(const html::TxtRange& range, bool, bool) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_viewer->GetDocument()) return 1;
  m_wordHighlight = {CViewHighlight::kRange, std::string(), range.start(), range.end()};
  return 0;
}

int CModelView::RemoveWordHighlight() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_wordHighlight = {};
  return 0;
}

// Nothing is scrolled here, so the top word is the first of the document: the range is collapsed
// to its start and widened to a word. Empty without a body or a word.
std::optional<html::TxtRange> CModelView::GetTopVisibleWord() {
  const auto document = m_viewer->GetDocument();
  if (!document || !document->body()) return std::nullopt;
  html::TxtRange word = document->createTextRange();
  word.collapse(true);
  if (!word.expand(html::TextUnit::Word)) return std::nullopt;
  return word;
}

size_t CModelView::GetHighlightCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_history.size();
}

CViewHighlight CModelView::GetWordHighlight() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_wordHighlight;
}
