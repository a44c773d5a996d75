// Moves the user makes in the view or asks for by place: links, clicks, finds, content
// ids, pages and values of a kind. Synchronised books are moved on the engine thread
// under the synchronisation lock like every other move; books the view reads are moved
// on the view's thread. Links never leave the book from here: an address outside it is
// reported to the owner, which decides what to do with it.

#include "engine/conductor/conductor.h"
#include "engine/conductor/conductor_structure_move.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "engine/view/html_viewer.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/app_messages.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

int CConductor::FinishUserMove(int result) {
  if (result == 0) {
    // The queue now begins at the new place; without a text item there the speech
    // item is read again from its start.
    bool beginsWithText = false;
    if (m_synchManager)
      for (const auto& [item, activation] : m_synchManager->GetQueue().GetItems())
        if (activation == SQK_START && item && std::string(item->GetClassName()) == "CTextInfoItem")
          beginsWithText = true;
    PostCommand(CC_DISPATCH, 0);
    if (!beginsWithText) {
      m_currentSpeech.spokenPrefix.clear();
      m_spokenOffset = 0;
      PostCommand(CC_REFRESH_HIGHLIGHT, 0);
    }
  } else if (result == FORMAT_E_PENDING) {
    // The place is on another volume: the owner has been told; playback stops and
    // the queue is dispatched once more.
    Stop();
    PostCommand(CC_DISPATCH, 0);
  } else {
    // 1 and a lock time-out (121) alike: nothing moved, and nothing may stay pending.
    m_commandPending = false;
    m_highlightFollowsPlayback = true;
  }
  return result;
}

int CConductor::GoToIdOnPage(const std::wstring& id) {
  return m_format ? m_format->GoToIdInPage(id, m_location.pageFileName) : 1;
}

int CConductor::GoToIdInBook(const std::wstring& id) {
  return LockedMove([this, &id] { return GoToIdOnPage(id); });
}

int CConductor::OnLinkClicked(const wchar_t* name, const CHtmlViewerLink* link) {
  if (m_ownerWindow)
    win::SendMessageW(m_ownerWindow, ZEP_HTMLVIEWER_LINK, reinterpret_cast<win::WPARAM>(name),
                      reinterpret_cast<win::LPARAM>(link));
  std::wstring target = name ? name : L"";
  const std::wstring address = link ? link->href : std::wstring();
  if (!m_format) return 0;
  if (IsViewBook()) {
    std::wstring text = target + L"\n" + address;
    m_commandPending = true;
    const int result =
        static_cast<int>(SendCommand(CC_FOLLOW_LINK_IN_VIEW, reinterpret_cast<win::LPARAM>(text.c_str())));
    m_linkNavigationPending = result == 0;
    // A link not followed (an address outside the book among them) leaves nothing
    // pending: the next command must not be refused.
    if (result != 0) m_commandPending = false;
    return 0;
  }
  if (!m_format->IsSmilBook() || (m_mouseDragged && !m_format->FollowsLinksAfterDrag())) return 0;
  target = m_format->ClickedLinkTarget(target, address);
  const int result = LockedMove([&] { return m_format->FollowLink(target, address); });
  m_linkNavigationPending = result == 0;
  if (result == 0 || result == FORMAT_E_PENDING) FinishUserMove(result);
  return 0;
}

int CConductor::FollowLinkInView(const std::wstring& name, const std::wstring& address) {
  return m_format && m_format->IsReadInView() ? m_format->FollowLink(name, address) : 1;
}

int CConductor::OnClickInDocument(const char* id) {
  if (m_ownerWindow) win::SendMessageW(m_ownerWindow, ZEP_HTMLVIEWER_CLK, reinterpret_cast<win::WPARAM>(id), 0);
  const std::string clicked = id ? id : "";
  int result = 1;
  if (m_format && !m_mouseDragged) {
    const bool wasPending = m_linkNavigationPending;
    if (IsViewBook()) {
      m_linkNavigationPending = false;
      if (!wasPending && !clicked.empty()) {
        m_commandPending = true;
        result = static_cast<int>(SendCommand(CC_CLICK_IN_VIEW, reinterpret_cast<win::LPARAM>(&clicked)));
        if (result != 0) m_commandPending = false;
      }
    } else {
      const bool linkFollows = m_format->IsSmilBook();
      if (linkFollows) m_linkNavigationPending = false;
      if (!(linkFollows && wasPending) && !clicked.empty()) result = FinishUserMove(GoToIdInBook(ToWide(clicked)));
    }
  }
  m_mouseDragged = false;
  return result;
}

int CConductor::OnClickInView(const std::string& id) {
  CConductorView* view = FindView(m_currentTextView);
  if (!view || !m_format) return 1;
  m_highlightFollowsPlayback = true;
  auto document = view->GetViewer()->GetDocument();
  html::Element* element = document ? document->getElementById(ToWide(id)) : nullptr;
  int result = 1;
  if (element && m_ttsHandler.MoveCurrentRangeToElement(element, true) == 0) {
    result = ProduceSentence("htmlclick");
  } else {
    // Nowhere to read from at the click: the reader goes on from its own sentence.
    CTTSHandler::Range sentence;
    if (m_ttsHandler.GetSentenceRange(&sentence) == 0 && sentence && m_ttsHandler.SetCurrentRange(*sentence, true) == 0)
      result = ProduceSentence("navnext");
  }
  return result;
}

int CConductor::OnLinkNavigation(const std::wstring& elementId) {
  CConductorView* view = FindView(m_currentView);
  if (!view || !m_format) return 1;
  if (!IsViewBook()) {
    if (elementId.empty()) return 1;
    const bool linkFollows = m_format->IsSmilBook();
    const bool blocked = m_mouseDragged || (linkFollows && m_linkNavigationPending);
    if (linkFollows) m_linkNavigationPending = false;
    if (blocked) return 1;
    // The reader has not started yet: the format is moved without the lock, which
    // the dispatch may hold only while playing.
    const int result = GoToIdOnPage(elementId);
    if (result != 1) FinishUserMove(result);
    return result;
  }
  const auto top = view->GetTopVisibleWord();
  if (!top || m_ttsHandler.SetCurrentRange(*top, true) != 0) return 1;
  return ProduceSentence("htmlclick");
}

bool CConductor::FindText(const std::wstring& text, bool backward) {
  m_commandPending = true;
  bool found = false;
  // An entry page holds one entry at a time: there is nothing else on it to find.
  CConductorView* view =
      m_format && m_format->GetTextItemPages() != TextItemPages::kEntryPage ? FindView(m_currentView) : nullptr;
  if (view) {
    m_findShown = true;
    m_findRunning = true;
    found = view->GetViewer()->Find(text, backward);
    m_findRunning = false;
  }
  m_commandPending = false;
  return found;
}

int CConductor::OnFindInView(const char* id, const html::TxtRange* range) {
  if (range) SendCommand(CC_SHOW_TEXT_RANGE, reinterpret_cast<win::LPARAM>(range));
  if (!m_format) return 0;
  const std::string found = id ? id : "";
  if (IsViewBook()) {
    if (range) {
      m_commandPending = true;
      if (SendCommand(CC_SET_SENTENCE_RANGE, reinterpret_cast<win::LPARAM>(range)) != 0) m_commandPending = false;
    }
    return 0;
  }
  if (found.empty()) return 0;
  const int result = GoToIdInBook(ToWide(found));
  if (result == 0) {
    // The next drain must not take the reader away from what was found.
    m_sentencePlacedByUser = true;
    PostCommand(CC_DISPATCH, 0);
  } else {
    FinishUserMove(result);
  }
  return 0;
}

int CConductor::SetCurrentSentenceRange(const html::TxtRange* range) {
  if (!range || !FindView(m_currentTextView)) return 1;
  m_highlightFollowsPlayback = true;
  if (m_ttsHandler.SetCurrentRange(*range, true) != 0) return 1;
  const int result = m_ttsHandler.GoToNextSentence();
  if (result == 0) m_sentencePlacedByUser = true;
  return result;
}

int CConductor::HighlightTextRange(const html::TxtRange* range) {
  CConductorView* view = FindView(m_currentView);
  if (!view || !range) return 1;
  long end = 0;
  const long start = view->GetViewer()->GetRangeMarkupPositions(range, &end);
  view->HighlightRange(start, end);
  return 1;
}

// The engine thread's command: its answer has the owner dispatch the queue from the new
// place, so nothing is dispatched here (a second drain would wait for the first).
int CConductor::GoToContentId(const std::wstring& id) {
  const int result = GoToIdInBook(id);
  if (result != 0) m_highlightFollowsPlayback = true;
  return result;
}

int CConductor::GoToTimeInBook(double seconds) {
  if (IsViewBook()) {
    m_commandPending = false;
    return 1;
  }
  return GoToTime(seconds);
}

int CConductor::GoToPage(const std::wstring& label) {
  if (m_format && m_format->HasPages()) return LockedMove([this, &label] { return m_format->GoToPage(label); });
  m_commandPending = false;
  return 1;
}

int CConductor::GoToByKind(const std::wstring& value, const std::wstring& kind) {
  if (m_format && m_format->IsSmilBook())
    return LockedMove([this, &value, &kind] { return m_format->GoToByKind(value, kind); });
  m_commandPending = false;
  return 1;
}
