#pragma once
// A DAISY 2.02 book: its NCC, its SMIL files (each made into a synchronisation host when
// first needed), its navigation lists, positions and search.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/smil_file_entry.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/format_base.h"
#include "engine/formats/search_stop.h"
#include "platform/xml/dom.h"

namespace html {
class Document;
}
class CSynchHost;

// A text (HTML) file the SMIL files point into: first is the name as the SMIL file gives
// it (lower case), second the full path (lower case).
struct CTextDocumentEntry : CStringPair {
  int number = 0;
  // The path with the case it has on disk, for loading.
  std::wstring diskPath;
};

// The ids of each SMIL file's text fragments, by the SMIL file's full path (two folders of
// one book may hold SMIL files of the same name).
using SmilIdMap = std::map<std::wstring, std::list<std::wstring>>;

class CFormatDAISY : public CFormatBase {
 public:
  CFormatDAISY();
  ~CFormatDAISY() override;

  // Book (opening, information, total time).
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  double GetTotalTime() override;

  // The first page is read ahead while the NCC is: a large page takes as long as the
  // whole NCC.
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;

  int OpenFile(const std::wstring& path);
  int OpenBook(const std::wstring& path, const std::wstring& position, bool start);
  // Told, while the next open still reads the NCC, the path of the SMIL file the reading
  // starts in (the one a position names, or the first): what it shows can be made
  // ready meanwhile. Called at most once per open, on the opening thread.
  using StartSmilHandler = std::function<void(const std::wstring& smilPath)>;
  void WatchStartSmilFile(StartSmilHandler handler) { m_startSmilWatch.handler = std::move(handler); }
  // The SMIL file's index a position names; 0 for the top.
  static int PositionSmilIndex(const std::wstring& position);
  int ReadNcc(const std::wstring& path);
  int ReadMetadata(const xml::DOMDocument& document, std::list<CMetaItem>& metadata);
  int ReadSmilList(const xml::DOMDocument& document, std::list<CSmilFileEntry>& smilFiles);
  int ReadNavLists(const xml::DOMDocument& document, std::list<CNavList>& navLists);
  static void CleanLabelText(std::wstring& text);

  // With every file's start and duration (read on first use).
  std::list<CSmilFileEntry>& GetSmilFiles() {
    EnsureDurations();
    return m_smilFiles;
  }
  std::list<CSmilFileEntry> GetSmilFileList() const { return m_smilFiles; }
  // Where the file that is the host starts in the book, in seconds; 0 when no file is.
  // Only the times of the files up to it are read for it.
  double StartOfHost(int hostId);
  std::wstring GetBaseFolder() const { return m_baseFolder; }
  int GetVolumeNumber() const { return m_volumeNumber; }
  int FindSmilIndex(const std::wstring& file) const;
  std::wstring GetSmilNameByHostId(int hostId) const;
  std::wstring GetCurrentSmilFile() const;
  std::wstring GetCurrentItemId() const { return m_reading.CurrentId(); }
  std::wstring GetCurrentTextRef() const { return m_reading.CurrentId(); }

  int ClearTextDocuments();
  void RegisterTextReference(std::wstring& reference, const CSmilFileEntry& entry);
  std::wstring GetHostDocument(const std::wstring& number, bool fullPath) const;
  std::wstring FindTextDocumentNumber(const std::wstring& file) const;
  const std::list<CTextDocumentEntry>& GetTextDocuments() const { return m_textDocuments; }

  int SetSmilIdMap(SmilIdMap map);
  // Any thread: whether reading the playing times read every SMIL file and made the map
  // of their ids with it, so that no other read of the files is needed for it.
  bool SmilIdsRead() const override { return m_smilIdsRead; }
  // smilFile as the NCC names it, relative to the book's folder.
  int ForgetSmilIds(const std::wstring& smilFile);
  // The key of the SMIL file holding the fragment, as SmilIdKey gives it; empty when none.
  std::wstring FindSmilForReference(const std::wstring& fragment) const;
  std::wstring SmilIdKey(const std::wstring& smilFile) const;
  CNavListItem FindNavItemById(const std::wstring& id);

  int InsertNavMarkers(xml::DOMDocument& document, const CSmilFileEntry& entry);
  std::wstring NewUniqueId();
  int ResetUniqueIds();
  int EnsureUniqueIdPrefix();
  static int SetNodeAttribute(const xml::Node& element, const std::wstring& name, const std::wstring& value);

  // SMIL files into hosts.
  int OpenSmilFile(const std::wstring& path);
  // parsed: the file already read (by the search, ahead of the walk), or null to read it.
  int LoadSmilFile(CSmilFileEntry& entry, xml::DOMDocument* parsed = nullptr);
  std::wstring SmilFilePath(const CSmilFileEntry& entry) const;
  // Any thread: the file as LoadSmilFile reads it when the parser takes it as it is;
  // false leaves the clean-up and its report to LoadSmilFile.
  static bool ParseSmilFile(const std::wstring& path, xml::DOMDocument& document);
  // Any thread: the page the SMIL file's first text item shows, as the reading's page
  // switch names it; empty when it has none.
  static std::wstring FirstTextPage(const std::wstring& smilPath, const std::wstring& bookFolder);
  static std::wstring GetAttribute(const xml::Node& node, const std::wstring& name, bool deep);
  static int FindParOrTextById(const xml::DOMDocument& document, const std::wstring& id, xml::Node* node);
  int InsertNavMarker(xml::DOMDocument& document, const std::wstring& itemId, const std::wstring& listName,
                      const std::wstring& fragment);
  static int MarkFootnoteLinks(xml::DOMDocument& document);
  // The reason of the last SMIL file that did not parse; the owner reports it.
  std::wstring GetLastLoadError() const { return m_lastLoadError; }

  // Navigation.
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
  int Search(std::wstring text, int scope) override;
  void RequestSearch() override { m_search.Request(); }
  int AbortSearch() override;

  int GoToTarget(std::wstring target, std::wstring kind);
  int GoToReference(std::wstring fragment, std::wstring file);
  int GoToPositionEx(std::wstring position, std::wstring entryId);
  int GoToTime(double seconds) override;
  int GoToPage(std::wstring label) override;
  int GoToFileId(std::wstring id, std::wstring file);
  int PrevPage() override { return PrevInNavList(L"Pages"); }
  int NextPage() override { return NextInNavList(L"Pages"); }
  int PrevHeading() override { return PrevInNavList(L"Headings"); }
  int NextHeading() override { return NextInNavList(L"Headings"); }
  int FollowLink(std::wstring target, std::wstring link) override;
  // A link to a fragment of a file of the book is followed by the file's path and the
  // fragment; a link dragged over is not followed.
  std::wstring ClickedLinkTarget(const std::wstring& target, const std::wstring& address) const override;
  bool FollowsLinksAfterDrag() const override { return false; }
  int GoToIdInPage(const std::wstring& id, const std::wstring& pageFile) override {
    return GoToReference(id, pageFile);
  }
  int GoToFileAndId(std::wstring id, std::wstring file) override { return GoToFileId(id, file); }
  int GoToByKind(std::wstring value, std::wstring kind) override { return GoToTarget(value, kind); }

  bool IsSmilBook() const override { return true; }
  bool HasPages() const override { return true; }
  TextItemPages GetTextItemPages() const override { return TextItemPages::kBookFiles; }
  bool FindTextPage(const std::wstring& document, std::wstring* path, std::wstring* name) override;
  bool GetHostClock(int hostId, double* start, bool* countsVideo) override;
  std::vector<std::wstring> SmilFilePaths() const override { return SmilPathsInFolder(m_baseFolder, m_smilFiles); }
  int TakeSmilIds(SmilIdMap idsByPath) override { return SetSmilIdMap(std::move(idsByPath)); }
  int AddSearchHit(const std::wstring& source, const std::wstring& foundText);
  // Text found in a text document: the source of its holder (as text items know it) and
  // the holder's text.
  struct FoundText {
    std::wstring source;
    std::wstring text;
  };
  int SearchTextDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                         const CTextDocumentEntry& entry, std::vector<FoundText>& found);

 private:
  struct SmilWalk;
  struct SmilListReading;
  // A text document as parsed from its file, with the file's size and time of writing
  // when it was read.
  class TextDocumentLoader;
  // What a full search reads of a SMIL file that is not a host.
  struct SmilTexts {
    // The src of each text element, lower case and in document order (registered once
    // the search takes them).
    std::vector<std::wstring> sources;
    // For a file of the plain shape most books have, what a hit needs without the file
    // made a host: each text's id (lower case) and its element's place in document order
    // (elements counted from the root, 0), each id as written with its element's place,
    // and the places of the body and of the first seq.
    bool plain = false;
    std::vector<std::wstring> textIds;
    std::vector<int> textPlaces;
    std::vector<std::pair<std::string, int>> ids;
    int body = -1;
    int firstSeq = -1;
  };
  // A SMIL file a full search read but did not make into a host (yet).
  struct UnloadedSmil {
    CSmilFileEntry* entry = nullptr;
    SmilTexts texts;
  };
  class SmilTextReader;
  void ReadUnloadedSmilFiles(std::vector<UnloadedSmil>& unloaded);
  // Where the text of a hit is in a file that stays as it is: the file, the text's id, and
  // whether a heading marker would be in effect there and its heading's id.
  struct UnhostedText {
    const CSmilFileEntry* entry = nullptr;
    const std::wstring* id = nullptr;
    bool underHeading = false;
    std::wstring headingId;
  };
  using UnhostedTexts = std::unordered_map<std::wstring_view, UnhostedText>;
  // The text item a hit was found through, in the file (and host) holding it.
  struct HitText {
    CSynchInfoItem* text = nullptr;
    CSmilFileEntry* entry = nullptr;
    int hostId = -1;
  };
  class HitTexts;
  int AddSearchHit(const HitText& where, const std::wstring& foundText);
  // Makes hosts of the files holding a hit that need one; the texts of the others are
  // placed in unhosted, and hosted tells where the hosts hold theirs.
  void PlaceHitTexts(const std::vector<FoundText>& found, const std::vector<UnloadedSmil>& unloaded,
                     UnhostedTexts& unhosted, std::optional<HitTexts>& hosted);
  // Places the hits of a plain file without a host, as its load would; false when the
  // file's markers would not go where the place rules can follow them.
  bool PlaceWithoutHost(const UnloadedSmil& smil, const std::unordered_map<std::wstring_view, int>& wanted,
                        UnhostedTexts& unhosted);
  int AddSearchHit(const UnhostedText& where, const std::wstring& foundText);
  std::wstring SearchHitLabel(const std::wstring& headingId);
  struct ParsedTextDocument {
    std::wstring diskPath;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::shared_ptr<html::Document> document;
  };

  // What the NCC gives, element by element.
  struct NccElement;
  class NccReading;
  // Reads the parts asked for (those not null) out of the NCC and appends them; 0 when
  // it was read.
  int ReadNccFile(const std::wstring& path, std::list<CMetaItem>* metadata, std::list<CSmilFileEntry>* smilFiles,
                  std::vector<CNavList>* lists);
  static void ReadMetaElement(const NccElement& element, std::list<CMetaItem>& metadata);
  SmilListReading StartSmilList(const std::list<CSmilFileEntry>& smilFiles);
  void ReadSmilLink(const NccElement& link, SmilListReading& reading, std::list<CSmilFileEntry>& smilFiles);
  void FinishSmilList(std::list<CSmilFileEntry>& smilFiles);
  static std::vector<CNavList> StartNavLists();
  void FinishNavLists(std::vector<CNavList>& lists, std::list<CNavList>& navLists);
  class SmilIdIndex;

  // A text reference of a SMIL file in `folder`: the document's path, its name as
  // written (lower case) and the fragment.
  static std::wstring ResolveTextReference(const std::wstring& folder, const std::wstring& reference,
                                           std::wstring& file, std::wstring& fragment);

  int InsertNavMarker(SmilIdIndex& index, const std::wstring& itemId, const std::wstring& listName,
                      std::wstring_view fragment);

  // A SMIL file's host, made when missing; the file's load result otherwise.
  int EnsureHost(CSmilFileEntry& entry, xml::DOMDocument* parsed = nullptr);
  void ReleaseDistantHosts(const CSmilFileEntry& coming);
  void EnsureDurations();
  // The start and duration of the first count files (in reading order) are known.
  void EnsureDurationsThrough(size_t count);
  double SumOfClips(const CSmilFileEntry& entry);
  // The first entry from "from" on that is in this volume and has a host.
  template <class Iterator>
  Iterator FirstReadable(Iterator from, Iterator end);
  int ReportOtherVolume(const CSmilFileEntry& entry, const std::wstring& target, const std::wstring& how);
  CSmilFileEntry* SmilAt(int index);
  std::list<CSmilFileEntry>::iterator SmilIterator(const CSmilFileEntry* entry);
  CSmilFileEntry* CurrentSmil();
  const CSmilFileEntry* EntryOfHost(int hostId) const;
  CNavList* FindNavList(const std::wstring& name);

  CSynchInfoItem* CreateInfoItem(const xml::Node& node, const std::wstring& name, int number, SmilWalk& walk,
                                 bool inPar);

  std::wstring m_baseFolder;
  std::wstring m_nccPath;
  SmilReadingPosition m_reading{{.restartsCount = true, .followsVideo = true, .lenientLists = true}};
  int m_volumeNumber = 1;
  std::wstring m_uniqueIdPrefix;
  int m_uniqueIdCounter = 1;
  int m_nextHostId = 1;
  std::list<CTextDocumentEntry> m_textDocuments;
  std::list<CSmilFileEntry> m_smilFiles;
  // The book's SMIL files by index: moves from one to the next are made at every file's end.
  std::vector<std::list<CSmilFileEntry>::iterator> m_smilByIndex;
  // The entries whose SMIL file is a host now, in the order they were loaded.
  std::vector<CSmilFileEntry*> m_loadedSmilFiles;
  // Index of each SMIL file name: every SMIL file loaded looks up every navigation entry.
  std::unordered_map<std::wstring, int> m_smilIndexByName;
  // Every navigation entry as the SMIL files loaded look it up, lists after one another.
  // It points into its entry rather than copying the entry's id and the fragment of its
  // target: a book has an entry for every heading and page.
  struct NavTarget {
    int index = -1;
    // The highest index of the entries of its list up to this one: a list's entries
    // for a SMIL file are found by binary search on it.
    int highestSoFar = -1;
    const CNavListItem* entry = nullptr;
    // Where the fragment starts in the entry's target (its length: no fragment).
    size_t fragmentAt = 0;

    std::wstring_view Fragment() const { return std::wstring_view(entry->target).substr(fragmentAt); }
    const std::wstring& Id() const { return entry->id; }
  };
  std::vector<NavTarget> m_navTargets;
  // A marker a SMIL file gets as it loads, of its list's entry: before the element of the
  // target's fragment, or (atStart) before the file's first seq.
  struct NavMarker {
    const NavTarget* target;
    const std::wstring* listName;
    bool atStart;
  };
  // The file's markers in the order they go in.
  std::vector<NavMarker> NavMarkersOf(const CSmilFileEntry& entry);
  CSearchStop m_search;
  // The text documents the last search parsed, kept while their files are unchanged: a
  // book's text is often one large file, and parsing it again was a good part of a search.
  std::vector<ParsedTextDocument> m_parsedTextDocuments;
  int m_nextTextDocumentNumber = 0;
  // The last text reference's file as written, with the folder of its SMIL file and the
  // document number it came to: the text items of a SMIL file mostly point into one
  // document, and resolving its path for each cost much of a search's load.
  struct TextReferenceCache {
    std::wstring folder;
    std::wstring rawFile;
    std::wstring numberPrefix;
  };
  TextReferenceCache m_lastTextReference;
  SmilFragmentIds m_smilIds;
  bool m_durationsKnown = false;
  // How far the playing times have been read while not all of them are known.
  struct DurationReading {
    bool started = false;
    size_t read = 0;
    double total = 0.0;
    bool everyFileRead = true;
    // The side file's entries: name and dur as written.
    std::vector<std::pair<std::wstring, std::wstring>> side;
  };
  DurationReading m_durationReading;
  std::atomic<bool> m_smilIdsRead{false};
  struct StartSmilWatch {
    StartSmilHandler handler;
    int index = 0;
  };
  StartSmilWatch m_startSmilWatch;
  std::wstring m_lastLoadError;
  // Media files outside the book's folder already told of.
  std::set<std::wstring> m_refusedMedia;
  // While a search records its hits: the labels of the navigation entries by id (the
  // first of a repeated id), rather than a look through every list for each hit.
  std::unordered_map<std::wstring, std::wstring> m_hitLabels;
};
