// The view's measurements and the widget's events turned into messages for the owner.
#include <cmath>
#include <filesystem>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"

namespace {

// The name a link goes by: the last part of its address.
std::wstring LinkName(const std::wstring& href) {
  const std::size_t slash = href.find_last_of(L'/');
  return slash == std::wstring::npos ? href : href.substr(slash + 1);
}

}  // namespace

int CHtmlViewer::GetScrollPos(int which) {
  if (!m_pageView || !HasBrowser()) return -1;
  const html::PageMetrics metrics = m_pageView->GetMetrics();
  return static_cast<int>(which == 1 ? metrics.scrollLeft : metrics.scrollTop);
}

void CHtmlViewer::ScrollTo(int top, int left) {
  if (!m_pageView || !HasBrowser()) return;
  if (left == -1) left = GetScrollPos(1);
  m_pageView->ScrollTo(top, left);
}

void CHtmlViewer::ScrollBy(int dx) {
  if (dx != 0 && m_pageView && HasBrowser()) m_pageView->ScrollBy(dx, 0);
}

// The page's scrolling element has no border of its own in the web view, so the client
// top is 0 and the client height is the visible height.
int CHtmlViewer::GetViewHeight(bool client, int* clientTop) {
  if (clientTop) *clientTop = 0;
  if (!m_pageView || !HasBrowser()) return -1;
  const html::PageMetrics metrics = m_pageView->GetMetrics();
  return static_cast<int>(client ? metrics.clientHeight : std::max(metrics.clientHeight, metrics.bodyHeight));
}

int CHtmlViewer::GetViewHeightEx(bool client, int* clientTop, int* bodyHeight) {
  if (bodyHeight) *bodyHeight = -1;
  m_bodyScrolls = false;
  const int height = GetViewHeight(client, clientTop);
  if (height >= 0 && bodyHeight) *bodyHeight = static_cast<int>(m_pageView->GetMetrics().bodyHeight);
  return height;
}

int CHtmlViewer::GetViewWidth() {
  if (!m_pageView || !HasBrowser()) return -1;
  return static_cast<int>(m_pageView->GetMetrics().clientWidth);
}

int CHtmlViewer::GetBrowserWidth() {
  if (!m_pageView) return -1;
  const html::PageMetrics metrics = m_pageView->GetMetrics();
  return static_cast<int>(metrics.widgetWidth / (metrics.zoom > 0 ? metrics.zoom : 1.0));
}

int CHtmlViewer::GetBrowserHeight() {
  if (!m_pageView) return -1;
  const html::PageMetrics metrics = m_pageView->GetMetrics();
  return static_cast<int>(metrics.widgetHeight / (metrics.zoom > 0 ? metrics.zoom : 1.0));
}

bool CHtmlViewer::IsPointInView(int x, int y) {
  if (y >= GetViewHeightEx(true, nullptr, nullptr)) return false;
  if (m_textDirection == 2) return GetBrowserWidth() - GetViewWidth() < x;
  return x < GetViewWidth();
}

int CHtmlViewer::DetectTextDirection() {
  m_textDirection = 0;
  html::Element* body = GetBodyElement();
  if (!body) return 0;
  if (m_pageView && m_pageView->IsLoaded()) m_textDirection = m_pageView->GetMetrics().rightToLeft ? 2 : 1;
  if (m_textDirection == 0) {
    const std::wstring dir = html::AsciiLower(body->getAttribute(L"dir").value_or(L""));
    m_textDirection = dir == L"rtl" ? 2 : 1;
  }
  return m_textDirection;
}

void CHtmlViewer::OnPageLoaded(bool ok) {
  if (!ok) {
    NotifyOwner(ZEP_HTMLVIEWER_NAVIGATEERROR, 0, 0, true);
    return;
  }
  if (std::shared_ptr<html::Document> document = GetDocument()) {
    m_bodyRange = document->createTextRange();
    if (html::Element* body = document->body()) m_bodyRange->moveToElementText(body);
    if (m_zoom != 100 && m_zoomMode == 1 && m_pageView) m_pageView->SetZoom(m_zoom);
    m_svgHost.SetParentWindow(ToWide(std::filesystem::path(ToNarrow(GetUrl())).parent_path().string()));
    DetectTextDirection();
    ApplyDocumentStyle();
  }
  NotifyOwner(ZEP_HTMLVIEWER_DOCCOMPLETE, 0, 0, true);
}

void CHtmlViewer::OnScrolled() { NotifyOwner(ZEP_HTMLVIEWER_SCROLL, 0, 0, true); }

void CHtmlViewer::OnResized() {
  if (m_scrollPolicy == 4) m_scrollMargin = static_cast<int>(std::trunc(m_scrollPercent / 100.0 * GetBrowserHeight()));
  NotifyOwner(ZEP_HTMLVIEWER_SIZE, 0, 0, true);
}

// A click never navigates (the widget refuses it); the owner hears of the link, of the
// nearest smilRef and of the nearest id, in that order.
void CHtmlViewer::OnClicked(const CHtmlViewerClick& click) {
  if (!click.href.empty()) {
    CHtmlViewerLink link{click.href, click.className};
    const std::wstring name = LinkName(click.href);
    NotifyOwner(ZEP_HTMLVIEWER_LINK, reinterpret_cast<win::WPARAM>(name.c_str()), reinterpret_cast<win::LPARAM>(&link),
                true);
  }
  if (!click.smilRef.empty())
    NotifyOwner(ZEP_HTMLVIEWER_LINK, reinterpret_cast<win::WPARAM>(click.smilRef.c_str()), 0, true);
  NotifyOwner(ZEP_HTMLVIEWER_CLK, reinterpret_cast<win::WPARAM>(click.id.c_str()), 0, true);
}

bool CHtmlViewer::OnKeyDown(int virtualKey, int modifiers) {
  m_lastKeyCode = -1;
  m_lastKeyModifiers = 0;
  CHtmlViewerKey key{virtualKey, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
  bool swallow = m_keyMode == 1;
  const win::LRESULT answer = NotifyOwner(ZEP_HTMLVIEWER_KEYDOWN, reinterpret_cast<win::WPARAM>(&key), 0, true);
  if (m_keyMode == 2 && answer == 1) swallow = true;
  if (swallow) return true;
  // Alt is not counted: the owner's tab-out check looks at Shift and Ctrl only.
  m_lastKeyCode = virtualKey;
  m_lastKeyModifiers = (key.shift ? 1 : 0) | (key.ctrl ? 2 : 0);
  return false;
}

// The page has cancelled what the mouse would have done by itself (selection, dragging,
// its own menu, wheel scrolling while the view scrolls); the owner hears of the rest.
void CHtmlViewer::OnPointer(const html::PointerInfo& pointer) {
  CHtmlViewerEvent event;
  if (std::shared_ptr<html::Document> document = GetDocument(); document && pointer.target != 0)
    if (html::Node* node = document->FindByUid(pointer.target)) event.srcElement = node->AsElement();
  event.x = pointer.x;
  event.y = pointer.y;
  event.offsetX = pointer.offsetX;
  event.offsetY = pointer.offsetY;
  event.button = pointer.button;
  const auto address = reinterpret_cast<win::WPARAM>(&event);
  switch (pointer.kind) {
    case html::PointerKind::Down:
    case html::PointerKind::Up:
      if (m_reportMouseAnywhere || IsPointInView(pointer.x, pointer.y))
        NotifyOwner(pointer.kind == html::PointerKind::Down ? ZEP_HTMLVIEWER_LBDOWN : ZEP_HTMLVIEWER_LBUP, address, 0,
                    true);
      break;
    case html::PointerKind::Move: NotifyOwner(ZEP_HTMLVIEWER_MOUSEMOVE, address, 0, true); break;
    case html::PointerKind::DoubleClick: NotifyOwner(ZEP_HTMLVIEWER_DBLCLK, address, 0, true); break;
    case html::PointerKind::ContextMenu: NotifyOwner(ZEP_HTMLVIEWER_CONTEXTMENU, 0, 0, true); break;
    case html::PointerKind::SelectStart:
      if (!m_selectionBlocked) NotifyOwner(ZEP_HTMLVIEWER_SELECTSTART, address, 0, true);
      break;
    case html::PointerKind::SelectionChange: NotifyOwner(ZEP_HTMLVIEWER_SELECTIONCHANGE, address, 0, true); break;
    case html::PointerKind::Wheel:
      if (m_wheelScrolling) {
        // One notch (120) scrolls 50 pixels, up for a positive delta.
        const int delta = static_cast<int>(std::trunc(pointer.wheelDelta / 120.0 * 50.0));
        ScrollTo(GetScrollPos(0) - delta, -1);
      }
      break;
  }
}

// Tab past the last place in the page hands the focus on; the owner takes it from there.
void CHtmlViewer::OnFocusLeft() {
  if (m_lastKeyCode == 0x09) NotifyOwner(ZEP_HTMLVIEWER_TABBINGOUT, m_lastKeyModifiers == 1 ? 1 : 0, 0, false);
}
