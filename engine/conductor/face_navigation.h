#pragma once
// Moving the reading place: the engine thread's moves of synchronised books (each under
// the synchronisation lock, waited at most kSynchWaitMs, CONDUCTOR_E_SYNCH_TIMEOUT when it
// was not had), the same moves of books the view reads (GUI thread), links, finds and
// full-text search.
//
// Every move answers 0 when it moved and leaves the playback queue filled for the owner's
// dispatch; SetStructureSkipping holds from the next move on.

#include <list>
#include <string>

#include "engine/conductor/conductor_records.h"
#include "engine/formats/search_hit.h"

class CZEPSearchItemInfo;
struct CHtmlViewerLink;
namespace html {
class TxtRange;
}

class CConductorNavigationFace {
 public:
  // Navigation (engine thread).
  virtual int NextItem() = 0;
  virtual int PrevItem() = 0;
  virtual int NextSection() = 0;
  virtual int PrevSection() = 0;
  virtual int GoToTop(int flag) = 0;
  virtual int GoToLast(int flag) = 0;
  virtual int NextHeading() = 0;
  virtual int PrevHeading() = 0;
  virtual int NextPage() = 0;
  virtual int PrevPage() = 0;
  virtual int GoToPosition(const std::wstring& position) = 0;
  virtual int GoToNavItem(const std::string& id) = 0;
  virtual int GoToTime(double seconds) = 0;
  virtual int EscapeStructure(int flag) = 0;
  // A fragment of a SMIL or content file, DAISY 2.02 and 3 only.
  virtual int GoToNavItemEx(const std::wstring& file, const std::string& id) = 0;
  // Skips or reads the structure of that name (a page number, a note, a sidebar...) of
  // the open book from now on; 1 without a book.
  virtual int SetStructureSkipping(const std::wstring& name, bool skip) = 0;
  // Full-text search of the open book (engine thread, without the synchronisation lock:
  // it is long and keeps the program answering through PeekMessages). The format's
  // answer; 1 without a book or text.
  virtual int Search(const std::wstring& text, int scope) = 0;
  // The same for the wrapper's search record, which receives the hits, the outcome and
  // the completed state.
  virtual int Search(CZEPSearchItemInfo* record, int scope) = 0;
  // A copy of the hits of the last search; none without a book.
  virtual std::list<CSearchHit> GetSearchResults() const = 0;
  // Any thread: stops a running search; 1 without a book. RequestSearch comes before
  // a search is handed to the engine thread, so that a stop before it starts holds.
  virtual int AbortSearch() = 0;
  virtual void RequestSearch() = 0;

  // The same moves of books the view reads (GUI thread).
  virtual int NextItemInView() = 0;
  virtual int PrevItemInView() = 0;
  virtual int NextHeadingInView() = 0;
  virtual int PrevHeadingInView() = 0;
  virtual int GoToTopInView() = 0;
  virtual int GoToLastInView() = 0;
  virtual int GoToPositionInView(const std::wstring& position) = 0;
  virtual int GoToNavItemInView(const std::string& id) = 0;
  virtual int GoToTimeInView(double percent) = 0;
  virtual int NextPageInView() = 0;
  virtual int PrevPageInView() = 0;

  // Links, clicks and finds in the view, and moves to a place (engine thread unless
  // said otherwise). A move that fails (1, or 121 on a lock time-out) leaves nothing
  // pending.
  virtual int OnLinkClicked(const wchar_t* name, const CHtmlViewerLink* link) = 0;
  virtual int OnClickInDocument(const char* id) = 0;
  virtual int OnFindInView(const char* id, const html::TxtRange* range) = 0;
  virtual int GoToContentId(const std::wstring& id) = 0;
  virtual int GoToTimeInBook(double seconds) = 0;
  virtual int GoToPage(const std::wstring& label) = 0;
  virtual int GoToByKind(const std::wstring& value, const std::wstring& kind) = 0;
  // The view's thread: commands 39, 32, 38 and 50.
  virtual int FollowLinkInView(const std::wstring& name, const std::wstring& address) = 0;
  virtual int OnClickInView(const std::string& id) = 0;
  virtual bool IsLinkNavigationPending() const = 0;
  // Before playback starts: the reader is placed at the element (books with pages of
  // their own: at the first word visible at the top of the view). 1 when nothing moved.
  virtual int OnLinkNavigation(const std::wstring& elementId) = 0;

 protected:
  ~CConductorNavigationFace() = default;
};
