#include "engine/view/html_viewer.h"

#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/markup_pointer.h"

CHtmlViewer::CHtmlViewer() = default;
CHtmlViewer::~CHtmlViewer() = default;

void CHtmlViewer::SetDocument(std::shared_ptr<html::Document> document, std::wstring url)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_document = std::move(document);
    m_url = std::move(url);
}

std::shared_ptr<html::Document> CHtmlViewer::GetDocument() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_document;
}

std::wstring CHtmlViewer::GetUrl() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_url;
}

win::LRESULT CHtmlViewer::NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send)
{
    if (!m_ownerWindow)
        return 0;
    if (send)
        return win::SendMessageW(m_ownerWindow, message, wParam, lParam);
    return win::PostMessageW(m_ownerWindow, message, wParam, lParam);
}

html::Element* CHtmlViewer::GetBodyElement() const
{
    std::shared_ptr<html::Document> document = GetDocument();
    return document ? document->body() : nullptr;
}

std::optional<html::TxtRange> CHtmlViewer::RangeFromElement(const html::Element* element) const
{
    std::shared_ptr<html::Document> document = GetDocument();
    if (!document || !element)
        return std::nullopt;
    html::TxtRange range = document->createTextRange();
    if (!range.moveToElementText(element))
        return std::nullopt;
    return range;
}

std::optional<html::TxtRange> CHtmlViewer::RangeFromMarkupPositions(long start, long end) const
{
    std::shared_ptr<html::Document> document = GetDocument();
    if (!document)
        return std::nullopt;
    html::MarkupPointer first(document);
    html::MarkupPointer second(document);
    if (first.MoveToMarkupPosition(start) != html::kOk || second.MoveToMarkupPosition(end) != html::kOk)
        return std::nullopt;
    html::TxtRange range = document->createTextRange();
    if (html::MoveRangeToPointers(first, second, range) != html::kOk)
        return std::nullopt;
    return range;
}

long CHtmlViewer::GetRangeMarkupPositions(const html::TxtRange* range, long* end) const
{
    if (!HasBrowser() || !range)
        return 0;
    html::MarkupPointer first(range->documentPtr());
    html::MarkupPointer second(range->documentPtr());
    html::MovePointersToRange(*range, first, second);
    if (end)
        *end = second.GetMarkupPosition();
    return first.GetMarkupPosition();
}

std::wstring CHtmlViewer::GetRangeElementId(const html::TxtRange& range) const
{
    for (html::Element* element = range.parentElement(); element; element = element->parentElement())
    {
        std::wstring id = element->id();
        if (!id.empty())
            return id;
    }
    return {};
}

int CHtmlViewer::GetElementTextById(const std::string& id, std::wstring* out) const
{
    std::shared_ptr<html::Document> document = GetDocument();
    if (!document || !out)
        return 1;
    html::Element* element = document->getElementById(ToWide(id));
    if (!element)
        return 1;
    *out = element->innerText();
    return 0;
}

std::string CHtmlViewer::GetTagName(const html::Element* element, bool lower)
{
    if (!element)
        return {};
    return ToNarrow(lower ? html::AsciiLower(element->tagName()) : element->tagName());
}

bool CHtmlViewer::IsSvgObject(const html::Element* element, std::string tag)
{
    if (!element)
        return false;
    if (tag.empty())
        tag = GetTagName(element, true);
    return tag == "object" && html::AsciiLower(element->data()).find(L".svg") != std::wstring::npos;
}

bool CHtmlViewer::IsImageElement(const html::Element* element)
{
    return GetTagName(element, true) == "img" || IsSvgObject(element);
}
