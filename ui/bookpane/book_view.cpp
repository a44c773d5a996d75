/*
 * Shows book pages through an inner viewer and remembers which highlight is currently drawn, so
 * that the conductor can ask for it later. Loading a page clears that record, and the highlight
 * calls update it according to the viewer's answer. The record is guarded by a mutex that is held
 * only around the record itself. Notifications from the viewer pass through a subclass that
 * forwards them to the link window and the message router before the normal handling.
 */
#include "ui/bookpane/book_view.h"

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

class CBookView::Viewer : public CHtmlViewer {
 public:
  win::LRESULT NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send) override {
    // Links and clicks are only copied to the link window and still reach the base class. A key is
    // different: a nonzero answer from the link window consumes it.
    if ((message == ZEP_HTMLVIEWER_LINK || message == ZEP_HTMLVIEWER_CLK) && m_linkWindow)
      win::SendMessageW(m_linkWindow, message, wParam, lParam);
    // The pane's own keys (its context menu) come before the engine's.
    if (message == ZEP_HTMLVIEWER_KEYDOWN && m_linkWindow &&
        win::SendMessageW(m_linkWindow, message, wParam, lParam) != 0)
      return 1;
    // The bookmark pins beside the text follow it.
    if (message == ZEP_HTMLVIEWER_SCROLL || message == ZEP_HTMLVIEWER_SIZE)
      CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS, 0, 0);
    return CHtmlViewer::NotifyOwner(message, wParam, lParam, send);
  }
  win::HWND m_linkWindow = nullptr;
};

CBookView::CBookView() : m_viewer(std::make_unique<Viewer>()) {}

CBookView::~CBookView() {
  m_viewer->SetPageView(nullptr);
  m_viewer->DeleteTempDocument();
}

void CBookView::SetPageView(html::PageView* pageView) { m_viewer->SetPageView(pageView); }

void CBookView::SetLinkWindow(win::HWND window) { m_viewer->m_linkWindow = window; }

CHtmlViewer* CBookView::GetViewer() { return m_viewer.get(); }

std::wstring CBookView::GetUrl() const { return m_viewer->GetUrl(); }

int CBookView::Navigate(const std::wstring& path, bool temporary) {
  {
    // The guard ends before the viewer is called, because std::mutex cannot be locked twice by one
    // thread and a callback asking for the highlight would otherwise hang.
    std::lock_guard<std::mutex> guard(m_lock);
    m_highlight = {};
  }
  return m_viewer->Navigate(path, temporary);
}

int CBookView::NavigateBlank() { return LoadHtmlText(L"<html><body></body></html>", L"about:blank"); }

int CBookView::LoadHtmlText(const std::wstring& markup, const std::wstring& baseUrl) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_highlight = {};
  }
  auto document = html::Document::Create();
  document->LoadFromString(markup);
  m_viewer->DeleteTempDocument();
  return m_viewer->ShowDocument(std::move(document), baseUrl);
}

int CBookView::HighlightElementById(const std::string& id, bool apply, bool* isSvg, bool keepFind) {
  // The viewer answers 1 when it styled (or unstyled) the element and 0 when there was
  // nothing to style; the conductor reads 0 as shown and 1 as missing.
  const auto document = m_viewer->GetDocument();
  if (!document || !document->getElementById(ToWide(id))) {
    if (isSvg) *isSvg = false;
    return 1;
  }
  const bool styled = m_viewer->HighlightElementById(id, apply, keepFind, isSvg) != 0;
  std::lock_guard<std::mutex> guard(m_lock);
  // Clearing checks the id, so a late removal cannot wipe a newer record: after applying a,
  // applying b and removing a, the record still names b.
  if (apply && styled)
    m_highlight = {CViewHighlight::kElement, id, 0, 0};
  else if (!apply && m_highlight.kind == CViewHighlight::kElement && m_highlight.elementId == id)
    m_highlight = {};
  // Removing a style from an element that exists answers 0 even when it had none.
  return apply && !styled ? 1 : 0;
}

int CBookView::HighlightRange(long start, long end) {
  // Positions that give no range end here with 1 and leave the recorded highlight as it was.
  const auto range = m_viewer->RangeFromMarkupPositions(start, end);
  if (!range) return 1;
  const int result = m_viewer->HighlightRange(*range);
  if (result == 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_highlight = {CViewHighlight::kRange, std::string(), start, end};
  }
  return result;
}

int CBookView::RemoveHighlight() {
  m_viewer->RemoveRangeHighlight();
  m_viewer->ClearElementHighlight();
  std::lock_guard<std::mutex> guard(m_lock);
  m_highlight = {};
  return 0;
}

CViewHighlight CBookView::GetHighlight() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_highlight;
}
