// Page switches of text and speech items: the item's document becomes the shown page,
// its element is highlighted while it is current.

#include <sys/stat.h>

#include "engine/conductor/conductor.h"
#include "engine/synch/format_xml_document.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/view/html_viewer.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"

namespace {

// Turns text and speech entries of the synchronisation queue into a page load or a highlight. An
// entry on another page starts a load and answers DISPATCH_WAIT; when the drain goes on, the same
// entry comes again with announceOnly set, finds its page recorded in m_location and is
// highlighted. Phase 1 starts an item and phase 0 ends it. The functions share m_location, which
// names the shown page and the element highlighted last, and a page that had to be loaded is
// recorded there only once its load has started.
bool PageExists(const std::wstring& path) {
  struct stat info {};
  return !path.empty() && ::stat(ToNarrow(path).c_str(), &info) == 0;
}

struct ItemReference {
  std::wstring document;
  std::string elementId;
};

ItemReference SplitReference(const std::wstring& src) {
  // The last '#' divides the two: "a#b#c" gives document "a#b" and id "c". Without a '#' both
  // parts come back empty.
  const size_t hash = src.rfind(L'#');
  if (src.empty() || hash == std::wstring::npos) return {};
  return {src.substr(0, hash), ToNarrow(src.substr(hash + 1))};
}

// Empty text is blank too. A no-break space is not in the set, so it counts as text.
bool IsBlank(const std::wstring& text) { return text.find_first_not_of(L" \f\n\r\t\v") == std::wstring::npos; }

// Answers -1 when the item has no synch item or that one has no owner. The item itself must not be
// null.
int ItemHostId(const CSynchInfoItem* item) {
  const CSynchItem* synchItem = item->GetSynchItem();
  return synchItem && synchItem->GetOwner() ? synchItem->GetOwner()->GetHostId() : -1;
}

}  // namespace

// Only finds the page and says how to load it; ShowBookTextItem decides whether a load is needed.
// The page read ahead is therefore taken only on a real page switch.
int CConductor::ShowDaisyTextItem(CSynchInfoItem* item, int announceOnly, int phase) {
  if (!item || !m_format) return DISPATCH_POP;
  const ItemReference reference = SplitReference(item->GetSrc());
  std::wstring pagePath;
  std::wstring pageName;
  // A page outside the book's folder was refused, and the listener told, when it was named.
  if (!m_format->FindTextPage(reference.document, &pagePath, &pageName)) return DISPATCH_POP;
  return ShowBookTextItem(item, announceOnly, phase, {pagePath, pageName},
                          [this](CConductorView* view, const std::wstring& path) {
                            // The page read ahead is shown as the view would read it.
                            std::optional<html::ViewPage> written;
                            // The offer has to come before Navigate. When Take answers null,
                            // Navigate gets the path alone.
                            if (auto document = m_pagePreload.Take(path, &written))
                              CHtmlViewer::OfferBuiltPage(path, std::move(document), std::move(written));
                            return view->Navigate(path, false);
                          });
}

// Works as ShowDaisyTextItem does, but needs a content document, which the loader fills from the
// page's file.
int CConductor::ShowNisoTextItem(CSynchInfoItem* item, int announceOnly, int phase) {
  CFormatXMLDocument* content = m_format ? m_format->GetContentDocument() : nullptr;
  if (!item || !content) return DISPATCH_POP;
  const ItemReference reference = SplitReference(item->GetSrc());
  CBookPage page;
  if (!m_format->FindTextPage(reference.document, &page.path, &page.name)) return DISPATCH_POP;
  // A content document is XML: it is shown as the XHTML page our stylesheets make of it.
  return ShowBookTextItem(item, announceOnly, phase, page,
                          [this, content](CConductorView* view, const std::wstring& path) {
                            return LoadContentDocument(*content, view, path);
                          });
}

// Answers 1 when loading or transforming fails, otherwise what the view answers; StartPageSwitch
// takes 0 as success. The book's own content document is loaded, and ItemElementText reads from
// that same one, so text and shown page belong together.
int CConductor::LoadContentDocument(CFormatXMLDocument& document, CConductorView* view, const std::wstring& path) {
  CFormatXMLDocument* content = &document;
  std::shared_ptr<xml::MemoryStream> stream;
  const size_t slash = path.find_last_of(L'/');
  // Keeps the closing slash: "/b/x/ch1.xml" gives "/b/x/", and a path without a slash gives an
  // empty folder.
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  if (content->Load(path) != 0 || m_transform.TransformXmlBook(*content, stream, folder) != 0 || !stream) return 1;
  const auto& bytes = stream->Bytes();
  return view->LoadHtmlText(ToWide(std::string(bytes.begin(), bytes.end())), path);
}

// The body goes in unaltered, so the book must deliver it as markup. When it delivers nothing, the
// page is empty.
std::wstring CConductor::TextPageMarkup(const CFormatBase& book) {
  std::wstring body;
  book.GetHtmlBody(body);
  return L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         L"<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title></head><body>" +
         body + L"</body></html>";
}

// Answers 0 once the load has started, not when the page is complete. Callers record the new page
// in m_location only after a 0 and then answer DISPATCH_WAIT.
int CConductor::StartPageSwitch(CConductorView* view, const std::function<int()>& load) {
  StartupMark("page asked");
  RetireShownPage(view);
  // Both flags are up before the load begins. A failed load takes them down again, so that nothing
  // waits for a page that will not come.
  m_dispatchWaiting = true;
  m_pageLoadWaits = true;
  if (load() != 0) {
    m_dispatchWaiting = false;
    m_pageLoadWaits = false;
    ReportError(L"The HTML file could not be loaded.", 2);
    return 1;
  }
  // The sentence reader lets go of the old page now and walks the new one once the
  // drain is over: reading a large page for its pictures must not delay the highlight.
  m_ttsHandler.ReleaseInterfaces();
  // EndOfDrain lowers this and attaches the reader, provided no command is still being waited for.
  m_readerAttachPending = true;
  // The drain holds the synchronisation lock until the page is complete: a page that
  // never completes must not hold it for ever.
  win::PostMessageW(m_hwnd, kArmPageWaitMessage, 0, 0);
  return 0;
}

// Example: "ch1" is shown and "ch2#p5" starts. The first call loads ch2, records it and answers
// DISPATCH_WAIT. The second, with announceOnly set, finds the names equal, highlights p5 and
// answers DISPATCH_POP.
int CConductor::ShowBookTextItem(CSynchInfoItem* item, int announceOnly, int phase, const CBookPage& page,
                                 const std::function<int(CConductorView*, const std::wstring&)>& loadPage) {
  CConductorView* view = FindView(m_currentView);
  if (!view) return DISPATCH_POP;
  const ItemReference reference = SplitReference(item->GetSrc());
  const std::wstring& pagePath = page.path;
  const std::wstring& pageName = page.name;
  const int hostId = ItemHostId(item);
  // Only a start may change the page; the end of an item on another page loads nothing. With
  // announceOnly set, a differing page is recorded and reported without being loaded.
  if (pageName != m_location.pageFileName && phase == 1) {
    if (announceOnly) {
      m_location.pageFileName = pageName;
      m_location.pageLocation = pagePath;
      QueueReport({9, pagePath, L"text", L"", L""});
    } else if (!PageExists(pagePath)) {
      ReportError(L"The HTML file could not be found", 3);
    } else {
      // After a failed load m_location still names the old page, so the next item of the wanted
      // page tries the load again. This entry is popped, and the queue goes on.
      if (StartPageSwitch(view, [&] { return loadPage(view, pagePath); }) == 0) {
        m_location.pageFileName = pageName;
        m_location.pageLocation = pagePath;
        return DISPATCH_WAIT;
      }
    }
    return DISPATCH_POP;
  }
  // The id alone is not enough, as another section may use the same one. The finishing call, with
  // announceOnly set, leaves the record alone.
  if (!announceOnly && reference.elementId == m_location.lastHighlightedId &&
      hostId == m_location.lastHighlightedHost) {
    m_location.lastHighlightedId.clear();
    m_location.lastHighlightedHost = -1;
    m_location.lastHighlightedText.clear();
  }
  // A DAISY 3 phrase may point at a whole level: its heading stands for it.
  std::wstring headingText;
  // Stays null when the id is no level or the view has no such heading; the element is then
  // highlighted by its id.
  html::Element* heading = nullptr;
  if (GetLevelHeadingText(reference.elementId, &headingText) == 1)
    heading = FindLevelHeadingElement(reference.elementId, m_currentView);
  if (phase == 0) {
    if (PageExists(pagePath)) {
      if (heading)
        HighlightElementInView(view, heading, false);
      else
        view->HighlightElementById(reference.elementId, false, nullptr, m_findShown);
      QueueReport({1, ToWide(reference.elementId), L"text", L"", L""});
    }
    return DISPATCH_POP;
  }
  // A start that gets here belongs to the shown page, since one for another page has returned
  // above.
  if (pageName == m_location.pageFileName) {
    // Shown before its text is read: the first text read of a new page indexes the
    // whole page.
    bool svg = false;
    if (heading)
      HighlightElementInView(view, heading, true);
    else
      view->HighlightElementById(reference.elementId, true, &svg, m_findShown);
    std::wstring text = ItemElementText(reference.elementId);
    // An element without words takes the text of its pictures, and failing that "image.", so the
    // recorded text is not empty.
    if (IsBlank(text)) {
      std::wstring pictures;
      GetImageText(reference.elementId, m_currentView, &pictures);
      text = pictures.empty() ? L"image." : pictures;
    }
    m_location.lastHighlightedText = text;
    m_location.lastHighlightedHost = hostId;
    m_location.lastHighlightedId = reference.elementId;
    QueueReport({0, ToWide(reference.elementId), svg ? L"svg" : L"text", L"", L""});
  }
  return DISPATCH_POP;
}

// A book with a content document is answered from that document alone, with a level's heading
// standing for the level. Other books are read from the shown page; without a view the text is
// empty.
std::wstring CConductor::ItemElementText(const std::string& elementId) {
  std::wstring text;
  if (CFormatXMLDocument* content = m_format ? m_format->GetContentDocument() : nullptr)
    return GetLevelHeadingText(elementId, &text) == 1 ? text : content->GetElementTextById(ToWide(elementId), false);
  if (CConductorView* view = FindView(m_currentView)) view->GetViewer()->GetElementTextById(elementId, &text);
  return text;
}

// A distribution-information book has one page: each entry is written into it when it
// becomes current.
int CConductor::ShowDistInfoTextItem(CSynchInfoItem* item, int, int phase) {
  CConductorView* view = FindView(m_currentView);
  if (!item || !m_format || !view) return DISPATCH_POP;
  const ItemReference reference = SplitReference(item->GetSrc());
  if (phase == 0) {
    if (m_location.lastHighlightedId == reference.elementId) {
      m_location.lastHighlightedId.clear();
      m_location.lastHighlightedText.clear();
    }
    view->HighlightElementById(reference.elementId, false, nullptr, m_findShown);
    QueueReport({1, ToWide(reference.elementId), L"text", L"", L""});
    return DISPATCH_POP;
  }
  // Further items with the same document part find it recorded and write nothing. No load is
  // waited for, so the reader is attached at once instead of through m_readerAttachPending.
  if (reference.document != m_location.pageFileName) {
    if (m_format->InsertCurrentEntryHtml() == 0) {
      QueueReport({9, reference.document, L"text", L"", L""});
      m_ttsHandler.AttachBrowser(view->GetViewer());
    }
    m_location.pageFileName = reference.document;
  }
  // The entry just written is the page: its element is current at once.
  m_location.pageLocation = reference.document;
  // Can only be read after the insertion above, which brings the element into the page.
  const std::wstring text = ItemElementText(reference.elementId);
  m_location.lastHighlightedText = text;
  m_location.lastHighlightedId = reference.elementId;
  view->HighlightElementById(reference.elementId, true, nullptr, m_findShown);
  QueueReport({0, ToWide(reference.elementId), L"text", L"", L""});
  return DISPATCH_POP;
}

int CConductor::ShowPlainTextItem(CSynchInfoItem* item, int announceOnly, int phase) {
  CConductorView* view = FindView(m_currentView);
  if (!item || !m_format || !view) return DISPATCH_POP;
  const ItemReference reference = SplitReference(item->GetSrc());
  const size_t slash = reference.document.find_last_of(L'/');
  const std::wstring pageName = slash == std::wstring::npos ? reference.document : reference.document.substr(slash + 1);
  // The full path decides on a switch, so "/a/one.txt" and "/b/one.txt" are different pages
  // although both have the name "one.txt".
  if (reference.document != m_location.pageLocation && phase == 1) {
    if (announceOnly) {
      m_location.pageFileName = pageName;
      m_location.pageLocation = reference.document;
      QueueReport({9, reference.document, L"text", L"", L""});
      return DISPATCH_POP;
    }
    // The page is built from the book in memory and the path only names it, so no file is looked
    // for first.
    if (StartPageSwitch(view, [&] { return view->LoadHtmlText(TextPageMarkup(*m_format), reference.document); }) != 0)
      return DISPATCH_POP;
    m_location.pageFileName = pageName;
    m_location.pageLocation = reference.document;
    return DISPATCH_WAIT;
  }
  if (phase == 0) {
    if (m_location.lastHighlightedId == reference.elementId) {
      m_location.lastHighlightedId.clear();
      m_location.lastHighlightedText.clear();
    }
    view->HighlightElementById(reference.elementId, false, nullptr, m_findShown);
    QueueReport({1, ToWide(reference.elementId), L"text", L"", L""});
    return DISPATCH_POP;
  }
  if (pageName == m_location.pageFileName) {
    std::wstring shown;
    view->GetViewer()->GetElementTextById(reference.elementId, &shown);
    m_location.lastHighlightedText = shown;
    m_location.lastHighlightedId = reference.elementId;
    view->HighlightElementById(reference.elementId, true, nullptr, m_findShown);
    QueueReport({0, ToWide(reference.elementId), L"text", L"", L""});
  }
  return DISPATCH_POP;
}

// Shows the text through ShowTextItem, then stores it in the speech entries of the same item. When
// a page has to load, the storing happens in the second call, because the text may come from that
// page.
int CConductor::ShowDaisyTtsItem(CSynchInfoItem* item, int announceOnly, int phase) {
  if (!item || !m_format) return DISPATCH_POP;
  const CSynchItem* synchItem = item->GetSynchItem();
  const int listId = synchItem && synchItem->GetOwner() ? synchItem->GetOwner()->GetKey() : -1;
  const int hostId = ItemHostId(item);
  if (phase == 0) {
    // Only the list that holds the speech gives it up; -1 means that none holds it.
    if (m_speechListId == listId) {
      m_speechListId = -1;
      QueueReport({1, item->GetSrc(), L"tts", L"", L""});
    }
    return DISPATCH_POP;
  }
  // One list speaks at a time: while list 4 holds the speech, a start from list 7 is popped
  // without a page switch or highlight.
  if (m_speechListId != -1 && m_speechListId != listId) return DISPATCH_POP;
  m_speechListId = listId;
  int result = ShowTextItem(item, announceOnly, 1);
  // The list keeps its claim during the wait, so the second call for this item passes the check
  // above.
  if (result & DISPATCH_WAIT) return result;
  const ItemReference reference = SplitReference(item->GetSrc());
  const std::wstring text = ItemElementText(reference.elementId);
  {
    // The text was fetched beforehand, so the lock is held only while it is stored.
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    for (auto& [key, entries] : m_speechItems[hostId])
      for (auto& entry : entries)
        if (entry.item == synchItem) entry.text = text;
  }
  QueueReport({0, item->GetSrc(), L"tts", L"", L""});
  return DISPATCH_POP;
}
