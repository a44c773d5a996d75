#pragma once
// The interface through which the playback conductor holds the one open book, and the
// conductor operations a book reader calls back.

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/formats/book_info.h"
#include "engine/formats/format_table.h"
#include "engine/formats/meta_item.h"
#include "engine/formats/nav_list.h"
#include "engine/formats/search_hit.h"
#include "engine/view/skippable_structure.h"

class CSynchManager;
class CSynchInfoItem;
class CSynchItem;
class CXMLReaderBase;
class CHtmlViewer;
class CTTSHandler;
class TextBookBrowser;
class TtsStructureSource;
class CFormatXMLDocument;

// What a reader may ask of its owner. The conductor implements it; the formats library
// cannot depend on the conductor's, so the readers see their owner only through this.
class CFormatOwner {
 public:
  virtual ~CFormatOwner() = default;

  // Queues a report for the user interface (format kinds 0 to 5); 0 when queued, 1 for
  // any other kind.
  virtual int ReportFromFormat(int formatKind, const std::wstring& text1, const std::wstring& text2,
                               const std::wstring& text3, const std::wstring& text4) = 0;
  // Lets the user interface pump its messages between long steps.
  virtual int PeekMessages(int wParam, int lParam) = 0;
  // A clip of a synchronisation item; begin and end are read, never changed.
  virtual int OnAudioClipRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                    double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                                    CSynchItem* item) = 0;
  virtual int OnVideoClipsRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                     double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                                     CSynchItem* item) = 0;
  // The text the synthesiser speaks for a synchronisation item (not spoken when
  // hasAudio is set).
  virtual int OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                  CSynchItem* item, unsigned char hasAudio) = 0;
  // An error the user should hear of (a book file that does not parse); 1 when the
  // owner has no error channel.
  virtual int ReportError(const std::wstring& message, int code) { return 1; }
  // A host the reader has let go (a section passed long ago): whatever the owner keeps
  // for it (players, speech records) points at items that no longer exist.
  virtual int OnHostReleased(int hostId) { return 1; }
  // Whether playback runs: some structures are passed over only while playing.
  virtual bool IsPlaying() { return false; }
};

// The answer of a move whose target lies on another volume (the owner has been told).
constexpr int FORMAT_E_PENDING = static_cast<int>(0x8000000Au);

// The error code with which a reader reports a book file that does not parse.
constexpr int FORMAT_ERROR_BOOK_FILE = 17;
// What the listener is told of a file the book names outside its folder, before its path.
inline constexpr const wchar_t* kFileOutsideBookMessage = L"A file outside the book's folder is not opened: ";

// The kinds of report a reader sends through CFormatOwner::ReportFromFormat.
enum FormatReportKind {
  FRK_BOOK_LIMIT = 0,
  FRK_NAV_POSITION = 1,
  FRK_OTHER_VOLUME = 2,
  FRK_EXTERNAL_LINK = 4,
};

// What the conductor lends the reader of a book it opens; each format takes what it
// needs before it opens (CFormatBase::Prepare).
struct CFormatSurroundings {
  // The book's file as the user named it.
  std::wstring bookPath;
  // An EPUB's unpacked package file or a NIMAS package; empty for other books.
  std::wstring packagePath;
  // The view the book is shown in, and the reader of the page it shows.
  CHtmlViewer* viewer = nullptr;
  CTTSHandler* sentenceReader = nullptr;
  // The view's document as a text book reaches it; made on the first call.
  std::function<TextBookBrowser*()> textBrowser;
  // Sets the stylesheet that makes XHTML pages of XML content documents on the reader.
  std::function<void(CXMLReaderBase& reader)> applyXhtmlStylesheet;
  // Reads on a thread of its own the page findPage names (findPage runs there too), so
  // that the page is ready when the book first shows it.
  std::function<void(std::function<std::wstring()> findPage)> readAhead;
  // The page a distribution-information book writes its entries into.
  std::wstring distInfoDefaultSource;
};

// Where the text items of a synchronised book are shown.
enum class TextItemPages {
  // The book has no text items of its own (the view reads its page).
  kNone,
  // The book's HTML files, found by FindTextPage.
  kBookFiles,
  // XML content documents (GetContentDocument), shown as the XHTML pages made of them.
  kContentDocuments,
  // The one page the reader writes of its text (GetHtmlBody).
  kTextMarkup,
  // One page each entry is written into when it becomes current (InsertCurrentEntryHtml).
  kEntryPage,
};

// Every book reader derives from this. Results: 0 done, 1 not done (failed, not found,
// not supported, at a limit of the book), FORMAT_E_PENDING for another volume.
// The owner serialises every call under its synchronisation lock, except AbortSearch.
class CFormatBase {
 public:
  using BookInfoList = std::list<CBookInfo>;

  CFormatBase() = default;
  CFormatBase(const CFormatBase&) = delete;
  CFormatBase& operator=(const CFormatBase&) = delete;
  virtual ~CFormatBase();

  int SetSynchManager(CSynchManager* manager);
  CSynchManager* GetSynchManager() const { return m_synchManager; }
  int SetOwner(CFormatOwner* owner);
  CFormatOwner* GetOwner() const { return m_owner; }
  CXMLReaderBase* GetReader() const { return m_reader; }

  std::list<CSkippableStructure>& GetSkippableStructures() { return m_skippableStructures; }
  std::list<CSearchHit>& GetSearchResults() { return m_searchResults; }
  std::list<CMetaItem>& GetMetadata() { return m_metadata; }
  std::list<CNavList>& GetNavLists() { return m_navLists; }

  virtual int OpenAt(std::wstring path, std::wstring position);
  virtual int Open(std::wstring path);
  virtual int SetReader(CXMLReaderBase* reader);
  // item may be null: state 1 before a dispatch batch, 2 after one that dispatched.
  virtual int OnItemReached(CSynchInfoItem* item, int state);
  virtual int GoToTop(int flag);
  virtual int PrevSection();
  virtual int NextSection();
  virtual int PrevItem();
  virtual int NextItem();
  virtual int NextInNavList(std::wstring listName);
  virtual int PrevInNavList(std::wstring listName);
  virtual int GoToNavItem(std::wstring id);
  virtual int GoToLast(int flag);
  virtual int EscapeStructure(int flag);
  virtual int GoToPosition(std::wstring position);
  virtual std::wstring GetPosition();
  // -1 when a lies before b, 1 after, 0 equal or not comparable.
  virtual int ComparePositions(std::wstring a, std::wstring b);
  virtual BookInfoList* ReadBookInfo(std::wstring path);
  virtual BookInfoList* GetBookInfo();
  virtual double GetTotalTime();
  virtual int Search(std::wstring text, int scope);
  // Called from another thread than Search, without the owner's lock: RequestSearch
  // before the search is handed to the engine thread, so that a stop asked for in
  // between is not lost.
  virtual void RequestSearch();
  virtual int AbortSearch();

  // What the conductor asks of the book it opens; the defaults fit a book read on the
  // engine thread from its own files.
  // Takes what the book needs of the conductor's, before OpenForReading.
  virtual void Prepare(const CFormatSurroundings& surroundings);
  // Opens the book at the position when start is set, else where the book itself starts.
  virtual int OpenForReading(const std::wstring& path, const std::wstring& position, bool start);
  // Whether the book is read through an XML reader (the conductor lends one).
  virtual bool UsesXmlReader() const { return true; }
  // Whether the view reads the book's page itself (the page's sentences are its items),
  // on the view's thread, rather than the book filling the playback queue.
  virtual bool IsReadInView() const { return false; }

  // The kind the format table's row gives the book (BFK_OTHER for a reader made
  // elsewhere).
  BookFormatKind GetFormatKind() const { return m_formatKind; }
  void SetFormatKind(BookFormatKind kind) { m_formatKind = kind; }
  // How the book is shown, as its row tells (a book behind a blank page for a reader made
  // elsewhere).
  BookShowing GetShowing() const { return m_showing; }
  void SetShowing(BookShowing showing) { m_showing = showing; }

  // Capabilities the conductor asks the open book for; the defaults answer for a book
  // without them (1 for a move: not done).
  // Synchronised by SMIL files: a link or a click in its page moves the reading, its
  // structure moves go by its navigation lists, and its SMIL files' ids are read on a
  // thread of their own.
  virtual bool IsSmilBook() const { return false; }
  // Has print pages to go to by their labels.
  virtual bool HasPages() const { return false; }
  virtual TextItemPages GetTextItemPages() const { return TextItemPages::kNone; }

  virtual int NextHeading();
  virtual int PrevHeading();
  virtual int NextPage();
  virtual int PrevPage();
  virtual int GoToPage(std::wstring label);
  virtual int GoToTime(double seconds);
  virtual int GoToPercent(double percent);
  // The element with the id in the page the view shows, named by its file.
  virtual int GoToIdInPage(const std::wstring& id, const std::wstring& pageFile);
  virtual int GoToFileAndId(std::wstring id, std::wstring file);
  // A target of the kind a navigation record names ("page", "heading", ...).
  virtual int GoToByKind(std::wstring value, std::wstring kind);
  // Follows a link of the book's page, by its name (or target) and its address.
  virtual int FollowLink(std::wstring target, std::wstring address);
  // The target a link clicked in the page is followed by.
  virtual std::wstring ClickedLinkTarget(const std::wstring& target, const std::wstring& address) const {
    return target;
  }
  // Whether a link met at the end of a mouse drag is followed.
  virtual bool FollowsLinksAfterDrag() const { return true; }

  // The page (full path and name as the book gives it) that shows the text document a
  // text item names; false when the book has none such.
  virtual bool FindTextPage(const std::wstring& document, std::wstring* path, std::wstring* name);
  virtual CFormatXMLDocument* GetContentDocument() { return nullptr; }
  virtual int GetHtmlBody(std::wstring& html) const;
  // Writes the entry that became current into the page; 0 when written.
  virtual int InsertCurrentEntryHtml() { return 1; }
  // What the sentence reader walks the page's structures by (notes, sidebars, pages).
  virtual TtsStructureSource* GetSentenceStructure() { return nullptr; }
  // Selects the current entry of the structure type ("note", ...); false when none.
  virtual bool SelectEntryById(const std::wstring& type) { return false; }

  // Where the reading time of the host starts in the book, and whether video counts in
  // it; false for a book without a reading clock.
  virtual bool GetHostClock(int hostId, double* start, bool* countsVideo);

  // The book's SMIL files, for their ids to be read in the background.
  virtual std::vector<std::wstring> SmilFilePaths() const { return {}; }
  // The ids of those files' fragments, keyed by the paths SmilFilePaths gave.
  virtual int TakeSmilIds(std::map<std::wstring, std::list<std::wstring>> idsByPath) { return 1; }
  // Whether the ids were read already with the files' playing times.
  virtual bool SmilIdsRead() const { return false; }

 protected:
  // Reports through the owner, when there is one; 1 without an owner.
  int Report(int formatKind, const std::wstring& text1 = {}, const std::wstring& text2 = {},
             const std::wstring& text3 = {}, const std::wstring& text4 = {});
  int PeekOwnerMessages();

  BookInfoList m_bookInfo;

 private:
  CSynchManager* m_synchManager = nullptr;
  CFormatOwner* m_owner = nullptr;
  CXMLReaderBase* m_reader = nullptr;
  std::list<CSkippableStructure> m_skippableStructures;
  std::list<CSearchHit> m_searchResults;
  std::list<CMetaItem> m_metadata;
  std::list<CNavList> m_navLists;
  BookFormatKind m_formatKind = BFK_OTHER;
  BookShowing m_showing = BookShowing::kBlankPage;
};
