#pragma once
// An HTML page opened as a book. It fills no synchronisation hosts: the page is the one
// the view shows, and the sentence reader reads it. The book keeps a "Headings" list of
// the page's h1 to h6 elements, moves the sentence reader by sentence, heading,
// position, percentage and link, and searches a copy of the page loaded afresh.
//
// Position string: the document path, "#", the start and the end markup position of the
// sentence joined by ":" (/books/page.html#1520:1604).
//
// Opening, reached items and moves run on the view's thread; Search runs on the engine
// thread on its own copy of the document; AbortSearch may come from any thread.

#include <atomic>
#include <string>
#include <vector>

#include "engine/formats/format_base.h"
#include "engine/view/skippable_structure.h"

namespace html {
class Document;
class TxtRange;
}  // namespace html
class CHtmlViewer;
class CTTSHandler;

class CFormatHTML : public CFormatBase {
 public:
  CFormatHTML();
  ~CFormatHTML() override;

  void SetHtmlViewer(CHtmlViewer* viewer) { m_viewer = viewer; }
  void SetTTSHandler(CTTSHandler* handler) { m_ttsHandler = handler; }

  // Opens without moving the sentence reader; 1 without an owner.
  int OpenDocument(std::wstring path);
  bool IsReadInView() const override { return true; }
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;
  int NextHeading() override;
  int PrevHeading() override;
  // name: the target's file name with its fragment, as the view reports a clicked
  // anchor; address: the anchor's full address.
  int FollowLink(std::wstring linkName, std::wstring linkAddress) override;
  int GoToPercent(double percent) override;

  int LoadStructure(const std::wstring& path, const std::wstring& position, bool withPositioning);
  int OnRangeReached(const html::TxtRange& range);
  const CElementRange* FindHeadingAt(int start) const;
  int SearchText(html::Document& document, const std::wstring& text);
  int AddSearchHit(const html::TxtRange& hit);

  // Control characters removed, runs of spaces made single; the ends are kept.
  static std::wstring CleanTitle(std::wstring title);
  std::wstring MakePosition(long start, long end) const;

  const std::wstring& GetDocumentPath() const { return m_documentPath; }
  const std::wstring& GetTitle() const { return m_title; }
  double GetCurrentPercent() const { return m_currentPercent; }
  const std::vector<CElementRange>& GetHeadingRanges() const { return m_headingRanges; }

  // CFormatBase.
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override;
  int OnItemReached(CSynchInfoItem* item, int state) override;
  int GoToTop(int flag) override;
  int PrevItem() override;
  int NextItem() override;
  int GoToNavItem(std::wstring id) override;
  int GoToLast(int flag) override;
  int GoToPosition(std::wstring position) override;
  std::wstring GetPosition() override;
  int ComparePositions(std::wstring a, std::wstring b) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  int Search(std::wstring text, int scope) override;
  int AbortSearch() override;

 protected:
  // The file the text scopes of Search load.
  virtual std::wstring GetSearchDocumentPath() const { return m_documentPath; }
  CHtmlViewer* GetViewer() const { return m_viewer; }
  CBookInfo MakeBookInfo(const std::wstring& path, std::wstring title) const;

 private:
  CNavList* HeadingsList();
  void ScanHeadings(html::Document& document);
  void SearchHeadings(const std::wstring& text);

  CHtmlViewer* m_viewer = nullptr;
  CTTSHandler* m_ttsHandler = nullptr;
  std::wstring m_documentPath;
  std::wstring m_title;
  std::atomic<bool> m_searchAbort{false};
  double m_currentPercent = 0.0;
  int m_currentStart = 0;
  int m_currentEnd = 0;
  int m_bodyEnd = 0;
  int m_bodyStart = 0;
  std::vector<CElementRange> m_headingRanges;
};
