#pragma once
// The book text view, as far as the book readers and the sentence reader use it: the
// document it shows and the conversions between elements, text ranges and markup
// positions of that document. The view's window, events, highlighting and scrolling are
// built on top of this by the view itself.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/html/txt_range.h"
#include "platform/win/win.h"

namespace html {
class Document;
class Element;
class PageView;
}

class CHtmlViewer
{
public:
    CHtmlViewer();
    virtual ~CHtmlViewer();
    CHtmlViewer(const CHtmlViewer&) = delete;
    CHtmlViewer& operator=(const CHtmlViewer&) = delete;

    // What a finished navigation leaves behind: the document shown and its address. A
    // null document means the view shows nothing (no browser).
    void SetDocument(std::shared_ptr<html::Document> document, std::wstring url);
    bool HasBrowser() const { return GetDocument() != nullptr; }
    std::shared_ptr<html::Document> GetDocument() const;
    // A book's search asks for the address from the engine thread.
    std::wstring GetUrl() const;

    // The widget that shows the page (platform/html/view); none for a view used only for
    // its document. The view does not own it: the window that hosts it does.
    void SetPageView(html::PageView* pageView) { m_pageView = pageView; }
    html::PageView* GetPageView() const { return m_pageView; }

    void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
    win::HWND GetOwnerWindow() const { return m_ownerWindow; }
    // Sends (or posts) the message to the owner window; 0 without one.
    virtual win::LRESULT NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send);

    html::Element* GetBodyElement() const;
    // A body range moved onto the element's text; none without a document or when the
    // element is not in the shown tree.
    std::optional<html::TxtRange> RangeFromElement(const html::Element* element) const;
    // A body range between two markup positions; none when a position lies outside the
    // document.
    std::optional<html::TxtRange> RangeFromMarkupPositions(long start, long end) const;
    // The start position of the range, its end through `end`; 0 and nothing written
    // without a document or range.
    long GetRangeMarkupPositions(const html::TxtRange* range, long* end) const;
    // The id of the nearest element holding the range that has one.
    std::wstring GetRangeElementId(const html::TxtRange& range) const;
    // 0 with the element's rendered text, 1 when no element has the id.
    int GetElementTextById(const std::string& id, std::wstring* out) const;

    static std::string GetTagName(const html::Element* element, bool lower);
    static bool IsSvgObject(const html::Element* element, std::string tag = {});
    static bool IsImageElement(const html::Element* element);

private:
    mutable std::mutex m_lock;
    std::shared_ptr<html::Document> m_document;
    std::wstring m_url;
    win::HWND m_ownerWindow = nullptr;
    html::PageView* m_pageView = nullptr;
};
