/*
 * Plays change messages through the synch manager and addresses them by book and item. Opening is
 * declared here along with the steps that read messages into entries, sentences and recordings;
 * moves then look up an entry and pass its host id to the synch manager. OnItemReached works the
 * other way, recording the id playback has reached, from which GetPosition builds "uid#itemId". An
 * item id starts with the media number and ends with the sentence number, as in "3_000012".
 */
#pragma once
// A distribution-information file ("distinfo.dinf") opened as a book of its own: each
// change message of the medium (a text, a recording, or both) becomes one synchronisation
// host, played like any book while its text is shown in the text view.

#include <atomic>
#include <list>
#include <string>
#include <utility>

#include "engine/formats/format_base.h"
#include "platform/xml/dom.h"

class CHtmlViewer;
class CSynchHost;
class CSynchItem;

// One change message.
struct CDistInfoEntry {
  std::wstring html;
  // Compared without regard to case; GetPosition writes it in lower case.
  std::wstring uid;
  // Matched against the number before the underscore of an item id; -1 until it is set.
  int mediaNumber = -1;
  // The synch host that GoToPosition passes on with the item id.
  int hostId = -1;
  double duration = 0.0;
  // The first key when positions are compared; 0 is also FindBookNumber's answer for an unknown
  // uid.
  int bookNumber = 0;
};

class CFormatDistInfo : public CFormatBase {
 public:
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override { return OpenAt(path, L""); }
  int OnItemReached(CSynchInfoItem* item, int state) override;
  int GoToTop(int flag) override;
  int PrevSection() override;
  int NextSection() override;
  int PrevItem() override;
  int NextItem() override;
  int GoToLast(int flag) override;
  int GoToPosition(std::wstring position) override;
  std::wstring GetPosition() override;
  int ComparePositions(std::wstring a, std::wstring b) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  double GetTotalTime() override;
  int Search(std::wstring text, int scope) override;
  int AbortSearch() override;

  void SetWebBrowser(CHtmlViewer* browser) { m_browser = browser; }
  int SetDefaultSource(const std::wstring& text);
  int OpenFile(const std::wstring& path);
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;
  int InsertCurrentEntryHtml() override;
  int GoToReference(const std::wstring& itemId);
  TextItemPages GetTextItemPages() const override { return TextItemPages::kEntryPage; }
  // The page argument is ignored, since the id is looked up in the current entry's book.
  int GoToIdInPage(const std::wstring& id, const std::wstring&) override { return GoToReference(id); }
  // The entries' clock starts at the book's start.
  bool GetHostClock(int, double* start, bool* countsVideo) override;

  const std::list<CDistInfoEntry>& GetEntries() const { return m_entries; }
  const std::list<std::pair<std::wstring, std::wstring>>& GetBooks() const { return m_books; }

  int FindBookNumber(const std::wstring& uid) const;
  static std::wstring NormalizeItemId(std::wstring itemId);
  static int GetMediaNumber(const std::wstring& itemId);
  static int GetSentenceNumber(const std::wstring& itemId);

 private:
  int OpenBook(const std::wstring& path, const std::wstring& position, bool move);
  int LoadBooks(const std::wstring& path);
  int ReadChangeMessage(const xml::Node& message, CDistInfoEntry& entry, CSynchHost* host);
  int AddSentences(const std::wstring& text, CDistInfoEntry& entry, CSynchHost* host);
  int RegisterSentence(CSynchHost* host, const std::wstring& id, CSynchItem** item);
  int AddRecording(CDistInfoEntry& entry, CSynchHost* host, const std::wstring& src, double begin, double end,
                   CSynchItem* item, int channel, int timeline);
  const CDistInfoEntry* CurrentEntry() const;
  // The package path of a book's pkgRef, resolved against the folder of the file.
  static std::wstring PackagePath(const std::wstring& pkgRef, const std::wstring& distPath);
  BookInfoList* InfoOfBooks(const std::list<std::pair<std::wstring, std::wstring>>& books);

  std::wstring m_distPath;
  std::wstring m_defaultText;
  // May be null, in which case a search skips the shown text.
  CHtmlViewer* m_browser = nullptr;
  std::list<CDistInfoEntry> m_entries;
  std::list<std::pair<std::wstring, std::wstring>> m_books;
  // Atomic, so AbortSearch can set it from another thread while Search runs.
  std::atomic<bool> m_stop{false};
  // Ids of the recording, text and unnamed custom item now active; empty when there is none.
  std::wstring m_audioId;
  std::wstring m_textId;
  std::wstring m_customId;
  // Keeps its value when the three slots are emptied, so the position holds between items.
  std::wstring m_currentId;
};
