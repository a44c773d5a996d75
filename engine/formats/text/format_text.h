#pragma once
// A plain text file, or text handed over as a stream (clipboard text), read as a book:
// one page in which every sentence is a span with its own id, and one synchronisation
// host per 512 sentences with a text and a spoken item per sentence.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/format_base.h"

namespace html {
class Document;
}
namespace xml {
class MemoryStream;
}
class CSynchHost;

// The view that shows a text book's page. The book only rearranges the shown document
// when wrapping changes.
class TextBookBrowser {
 public:
  virtual ~TextBookBrowser() = default;
  // Null while the view shows no document.
  virtual html::Document* GetShownDocument() = 0;
};

class CFormatText : public CFormatBase {
 public:
  // The number of sentences one host holds.
  static constexpr int kChunkSize = 512;
  // The path of text that came as a stream.
  static constexpr const wchar_t* kStreamPath = L"stream.txt";

  struct PercentEntry {
    short percent = 0;
    std::wstring id;
  };
  struct SentenceEntry {
    int start = 0;
    std::wstring id;
  };

  CFormatText();
  ~CFormatText() override;

  // Also known as SetHtmlDocument; the book does not own the browser.
  void SetBrowser(TextBookBrowser* browser) { m_browser = browser; }
  void SetHtmlDocument(TextBookBrowser* browser) { SetBrowser(browser); }
  int ApplyWrapping(bool wrap);
  bool GetWrapping() const { return m_wrap; }

  int OpenFile(std::wstring path);
  // A text book is read without an XML reader, shown in the view's document.
  bool UsesXmlReader() const override { return false; }
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;
  int OpenStream(xml::MemoryStream* stream);
  int OpenStreamAndPlay(xml::MemoryStream* stream);
  int GetHtmlBody(std::wstring& html) const override;
  TextItemPages GetTextItemPages() const override { return TextItemPages::kTextMarkup; }

  int LoadTextFile(const std::wstring& path, const std::wstring& position, bool start);
  int LoadTextStream(xml::MemoryStream* stream, bool start);
  int ConvertTextToHtml(const std::wstring& text);
  int MakeSentenceItems(const std::wstring& path, CSynchHost* host, int sentenceIndex, std::wstring& id,
                        CSynchItem*& item);
  int SetHeadingLabel(const std::wstring& sentence);

  static std::wstring SentenceId(int index);
  static int SentenceIndexFromId(const std::wstring& id);
  static int HostIdFromId(const std::wstring& id);

  int GoToPercent(double percent) override;
  int GoToReference(std::wstring id, std::wstring file);
  // The page of a text book is its one file, kept as a name only; the book goes by the
  // file's whole path.
  int GoToIdInPage(const std::wstring& id, const std::wstring& pageFile) override;

  const std::wstring& GetPath() const { return m_path; }
  const std::wstring& GetTitle() const { return m_title; }
  int GetSentenceCount() const { return m_sentenceCount; }
  const std::vector<PercentEntry>& GetPercentTable() const { return m_percentTable; }
  const std::vector<SentenceEntry>& GetSentenceTable() const { return m_sentenceTable; }
  const std::wstring& GetCurrentTextId() const { return m_currentTextId; }
  const std::wstring& GetCurrentCustomId() const { return m_currentCustomId; }

  // CFormatBase.
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override;
  int OnItemReached(CSynchInfoItem* item, int state) override;
  int GoToTop(int flag) override;
  int PrevSection() override;
  int NextSection() override;
  int PrevItem() override;
  int NextItem() override;
  int NextInNavList(std::wstring listName) override;
  int PrevInNavList(std::wstring listName) override;
  int GoToNavItem(std::wstring id) override;
  int GoToLast(int flag) override;
  int GoToPosition(std::wstring position) override;
  std::wstring GetPosition() override;
  int ComparePositions(std::wstring a, std::wstring b) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  int Search(std::wstring text, int scope) override;
  int AbortSearch() override;

 private:
  bool CanMove() const { return GetOwner() && GetSynchManager(); }
  int StartLoadedText(int converted, bool start);
  // The title and key are taken here, from the whole text and the file's first bytes.
  void ResetForNewText(const std::wstring& path, const std::wstring& text, const std::vector<unsigned char>& bytes);
  void RemoveOwnHosts();
  int AddSentence(const std::wstring& text, size_t start, size_t length, CSynchHost*& host);
  void AddHeadingItem(CSynchHost* host, CSynchItem* item);
  int GoToSentence(const std::wstring& id);
  int StepInNavList(const std::wstring& listName, bool forward);
  std::wstring ReadTextAgain() const;
  void SearchNavLists();
  void SearchText(const std::wstring& text);
  CBookInfo MakeBookInfo(const std::wstring& path, const std::wstring& title, const std::wstring& key) const;

  std::wstring m_path;
  std::wstring m_title;
  std::wstring m_key;
  TextBookBrowser* m_browser = nullptr;
  std::unique_ptr<xml::MemoryStream> m_streamCopy;
  std::wstring m_html;
  bool m_wrap = true;
  std::vector<PercentEntry> m_percentTable;
  std::vector<SentenceEntry> m_sentenceTable;
  int m_sentenceCount = 0;
  std::wstring m_currentTextId;
  std::wstring m_currentCustomId;
  std::wstring m_currentId;
  std::wstring m_searchQuery;
  int m_searchScope = 0;
  std::atomic<bool> m_abort{false};
  // The hosts this book put into the manager, taken out again by the next load.
  std::vector<int> m_hostIds;
  int m_nextHostId = 0;
};
