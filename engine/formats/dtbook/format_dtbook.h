/*
 * Ties navigation, search and the sentence reader's questions to one measure, the markup position
 * in the shown document. IndexDocument needs the viewer set first; it takes headings from the
 * shown page and the other structures' ids from the XML, then records a structure under one id
 * both in the inherited navigation lists and in the range lists kept here. A text hit finds its
 * heading by position and then the heading's label by id. The structure tests go the other way,
 * turning stored positions back into text ranges to compare with a sentence.
 */
#pragma once
// A DTBook or NIMAS book: the XML text shown as XHTML in the book's view and read aloud
// by the sentence reader. The format indexes the shown document once (headings, pages,
// notes and the other structures, each with its markup positions), moves the sentence
// reader, follows the sentences it reaches, answers the reader's structure questions and
// searches the text.

#include <atomic>
#include <list>
#include <optional>
#include <string>

#include "engine/formats/format_base.h"
#include "engine/synch/format_xml_document.h"
#include "engine/view/tts_handler_structures.h"
#include "platform/html/txt_range.h"
#include "platform/xml/dom.h"

class CHtmlViewer;
class CTTSHandler;
namespace html {
class Document;
}

// The object is its own structure source: GetSentenceStructure returns this, so the sentence
// reader's answers come straight from the ranges and the selected entry held here, and the pointer
// is good only while the book lives.
class CFormatDtbook : public CFormatBase, public TtsStructureSource {
 public:
  using RangeList = std::list<CElementRange>;
  using RangePosition = std::optional<RangeList::const_iterator>;

  CFormatDtbook();
  ~CFormatDtbook() override;

  // The format interface.
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override;
  int SetReader(CXMLReaderBase* reader) override;
  int OnItemReached(CSynchInfoItem* item, int state) override;
  int GoToTop(int flag) override;
  int PrevItem() override;
  int NextItem() override;
  // Takes a list's name, such as "Pages", not its kind, "pagenum". Indexing removes every list but
  // Headings that has no ranges, so a known name may have no list behind it.
  int NextInNavList(std::wstring listName) override;
  int PrevInNavList(std::wstring listName) override;
  int GoToNavItem(std::wstring id) override;
  int GoToLast(int flag) override;
  int GoToPosition(std::wstring position) override;
  std::wstring GetPosition() override;
  int ComparePositions(std::wstring a, std::wstring b) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  // Modes 0 and 2 search the text, mode 1 the heading labels, and other modes return 1. A heading
  // search without hits still returns 0, while a text search returns 1 until a hit has been added.
  // Earlier results stay when the text copy cannot be loaded.
  int Search(std::wstring text, int mode) override;
  int AbortSearch() override;

  bool IsReadInView() const override { return true; }
  // A NIMAS book is told its package, from which its information comes.
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;
  void SetHtmlViewer(CHtmlViewer* viewer) { m_htmlViewer = viewer; }
  void SetTTSHandler(CTTSHandler* handler) { m_ttsHandler = handler; }
  void SetPackagePath(const std::wstring& path) { m_packagePath = path; }
  // Passing false leaves the view where it is: neither GoToPosition nor GoToTop is called, so the
  // empty position has no effect.
  int OpenDocument(const std::wstring& path) { return IndexDocument(path, L"", false); }
  int IndexDocument(const std::wstring& path, const std::wstring& position, bool goThere);

  int GoToTarget(const std::wstring& target, const std::wstring& listName);
  int NextPage() override { return NextInNavList(L"Pages"); }
  int PrevPage() override { return PrevInNavList(L"Pages"); }
  int NextHeading() override { return NextInNavList(L"Headings"); }
  int PrevHeading() override { return PrevInNavList(L"Headings"); }
  int GoToPercent(double percent) override;
  int GoToPage(std::wstring label) override;
  int OpenLink(std::wstring target, std::wstring url);
  int FollowLink(std::wstring target, std::wstring address) override { return OpenLink(target, address); }
  bool HasPages() const override { return true; }
  // The sentence reader reads its structures' skip flags, never the hosts' mask.
  TtsStructureSource* GetSentenceStructure() override { return this; }
  int UpdateLocation(const html::TxtRange* range);
  std::wstring GetDocumentPath() const { return m_documentPath; }
  double GetPercent() const { return m_percent; }

  // Range look-ups over the indexed structures.
  RangePosition FindHeadingAt(long position) const;
  RangePosition FindPageAt(long position) const;
  RangePosition FindProdnoteAt(long position) const;
  RangePosition FindSidebarAt(long position) const;
  RangePosition FindNoteRefAt(long position) const;
  RangePosition FindAnnoRefAt(long position) const;
  // A heading's id here is its running number in document order, "0" for the first, not the id of
  // its element.
  const RangeList& HeadingRanges() const { return m_headingRanges; }
  const RangeList& PageRanges() const { return m_pageRanges; }
  const RangeList& NoteRanges() const { return m_noteRanges; }
  // The ids are those of the references, built from the idref: a reference to n1 is kept as
  // "_BRIOref_#n1".
  const RangeList& NoteRefRanges() const { return m_noteRefRanges; }
  const RangeList& SidebarRanges() const { return m_sidebarRanges; }
  const RangeList& ProdnoteRanges() const { return m_prodnoteRanges; }
  const RangeList& AnnotationRanges() const { return m_annotationRanges; }
  const RangeList& AnnoRefRanges() const { return m_annoRefRanges; }

  // Book information.
  int ReadDocumentInfo(const std::wstring& file, const xml::DOMDocument* document);
  static void CleanTitle(std::wstring& text);
  static std::wstring CutLabel(const std::wstring& text);

  // Search.
  int SearchDocumentText(const std::wstring& text, const std::shared_ptr<html::Document>& document);
  // The range may belong to the off-screen copy. The context label is that of the heading found at
  // the hit's start, and stays empty when there is none.
  int AddTextSearchHit(const html::TxtRange& range, const std::wstring& foundText);

  // What the sentence reader asks (the structure tests).
  bool IsPlaying() override;
  std::wstring FindNoteRefAtRange(CHtmlViewer* browser, const html::TxtRange& range,
                                  std::optional<html::TxtRange>* reference, bool* gapBefore, bool* gapAfter) override;
  std::wstring FindAnnoRefAtRange(CHtmlViewer* browser, const html::TxtRange& range,
                                  std::optional<html::TxtRange>* reference, bool* gapBefore, bool* gapAfter) override;
  bool IsSkipOn(const std::string& elementName) override;
  bool SkipStructuresInRange(CHtmlViewer* browser, const html::TxtRange& range, bool backward) override;
  void SkipLeadingBlanks(html::TxtRange& range, bool lineBreaks) override;
  void SkipTrailingBlanks(html::TxtRange& range, bool lineBreaks);
  void ClearSelectedEntry() override;
  bool SelectEntryById(const std::wstring& type) override;
  const CNavListItem& GetSelectedEntry() const { return m_selectedEntry; }
  const CElementRange* FindNoteInRange(long start, long end) override;
  const CElementRange* FindAnnotationInRange(long start, long end) override;
  const CElementRange* FindNoteRefById(const std::wstring& id) override;
  const CElementRange* FindAnnoRefById(const std::wstring& id) override;
  const CElementRange* FindNoteById(const std::wstring& id) override;
  const CElementRange* FindAnnotationById(const std::wstring& id) override;

 private:
  // Name and kind differ for most lists: "Note Ref" is the name and "noteref" the kind.
  CNavList* FindListByName(const std::wstring& name);
  CNavList* FindListByKind(const std::wstring& kind);
  // Null for a kind without ranges, which callers test before use.
  RangeList* RangesOfKind(const std::wstring& kind);
  std::wstring Target(long start, long end) const;
  std::wstring FindRefAtRange(const RangeList& refs, const html::TxtRange& range,
                              std::optional<html::TxtRange>* reference, bool* gapBefore, bool* gapAfter);
  bool OverlapsStructure(const RangeList& ranges, const std::wstring& element, const html::TxtRange& range,
                         bool backward);
  bool OverlapsPage(const html::TxtRange& range, bool backward);
  int JumpTo(const html::TxtRange& range);

  CFormatXMLDocument m_document;
  // Null until SetHtmlViewer. Without it IndexDocument returns 1, a reference look-up gives an
  // empty string and SkipStructuresInRange answers false.
  CHtmlViewer* m_htmlViewer = nullptr;
  CTTSHandler* m_ttsHandler = nullptr;
  std::wstring m_documentPath;
  std::wstring m_title;
  std::wstring m_creator;
  std::wstring m_identifier;
  std::wstring m_date;
  std::wstring m_packagePath;
  // Only type and id are filled in. OverlapsStructure passes over the structure that matches both,
  // so one chosen by navigation is not skipped.
  CNavListItem m_selectedEntry;
  // Cleared when Search starts and read after each occurrence in the text search; the heading
  // search does not look at it. Being atomic, it can be set from another thread.
  std::atomic<bool> m_searchAborted{false};
  double m_percent = 0.0;
  long m_currentStart = 0;
  long m_currentEnd = 0;
  // With m_bodyStart, the markup positions of the whole shown text, measured while indexing; both
  // are 0 when no document is shown.
  long m_bodyEnd = 0;
  long m_bodyStart = 0;
  RangeList m_headingRanges;
  RangeList m_pageRanges;
  RangeList m_prodnoteRanges;
  RangeList m_sidebarRanges;
  RangeList m_noteRefRanges;
  RangeList m_noteRanges;
  RangeList m_annoRefRanges;
  RangeList m_annotationRanges;
};
