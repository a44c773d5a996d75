#pragma once
// A DAISY 3 book: its package (OPF) and navigation file (NCX), its SMIL files (each made
// into a synchronisation host when first needed), its navigation lists, volumes,
// positions and search.

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/smil_file_entry.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/format_base.h"
#include "engine/formats/nav_label.h"
#include "engine/formats/search_stop.h"
#include "engine/synch/format_xml_document.h"
#include "platform/xml/dom.h"

namespace html {
class Document;
}
class CSynchHost;
class CCustomSynchInfoItem;

// One item of the package's manifest. Ids compare as written in the file; the href keeps
// its case so that the file is found on disk.
struct CManifestItem {
  std::wstring id;
  std::wstring href;
  std::wstring mediaType;
  std::wstring fallback;
};

// A content document that the SMIL text sources name: name as the source gives it (lower
// case, the key), its full path as it exists on disk, and its number in the text items.
struct CContentFile {
  std::wstring name;
  std::wstring path;
  int index = 0;
};

class CFormatNISO : public CFormatBase {
 public:
  using SmilIdMap = std::map<std::wstring, std::list<std::wstring>>;

  CFormatNISO();
  ~CFormatNISO() override;

  // The format interface.
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override;
  int OnItemReached(CSynchInfoItem* item, int state) override;
  int GoToTop(int sameVolume) override;
  int PrevSection() override;
  int NextSection() override;
  int PrevItem() override;
  int NextItem() override;
  int NextInNavList(std::wstring listName) override;
  int PrevInNavList(std::wstring listName) override;
  int GoToNavItem(std::wstring id) override;
  int GoToLast(int sameVolume) override;
  int EscapeStructure(int flag) override;
  int GoToPosition(std::wstring position) override;
  std::wstring GetPosition() override;
  int ComparePositions(std::wstring a, std::wstring b) override;
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;
  double GetTotalTime() override;
  int Search(std::wstring text, int scope) override;
  void RequestSearch() override { m_search.Request(); }
  int AbortSearch() override;

  // Opening.
  // Content documents become pages through the XHTML stylesheet the conductor lends.
  void Prepare(const CFormatSurroundings& surroundings) override;
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override;
  int OpenBook(const std::wstring& path);
  int LoadBook(const std::wstring& path, const std::wstring& position, bool start);
  int LoadPackage(const std::wstring& path);
  int LoadNcx();
  void ReadNavEntries(const xml::Node& node, std::list<CNavListItem>& entries, int kind, int level, int& count);
  static void ReadNavLabels(const xml::Node& node, std::list<CNavLabel>& labels);
  static void ReadNavLabel(const xml::Node& node, std::list<CNavLabel>& labels);
  void ReadDocLabel(const xml::Node& node, CNavLabel& label, const std::wstring& ncxPath);
  int LocateVolumes();

  // What the conductor reads.
  CFormatXMLDocument* GetXmlDocument() { return &m_document; }
  // The SMIL files as listed, without reading them; their names are relative to the
  // base folder.
  const std::list<CSmilFileEntry>& GetSmilFileList() const { return m_smilFiles; }
  std::wstring GetBaseFolder() const { return m_baseFolder; }
  // With every file's start and duration (read on first use).
  std::list<CSmilFileEntry>* GetSmilList() {
    EnsureDurations();
    return &m_smilFiles;
  }
  std::wstring GetCurrentElementId() const { return m_reading.CurrentId(); }
  std::wstring GetCurrentSmilFile() const;
  std::wstring GetContentFile(const std::wstring& index, bool fullPath) const;
  const std::list<CContentFile>& GetContentFiles() const { return m_contentFiles; }
  const std::list<CManifestItem>& GetManifest() const { return m_manifest; }
  std::wstring GetUniqueIdentifier() const { return m_uniqueIdentifier; }
  std::wstring GetNcxPath() const { return m_ncxPath; }
  std::wstring GetResourcePath() const { return m_resourcePath; }
  std::wstring GetDistInfoPath() const { return m_distInfoPath; }
  std::wstring GetMediaId() const { return m_mediaId; }
  const CNavLabel& GetTitleLabel() const { return m_titleLabel; }
  const CNavLabel& GetAuthorLabel() const { return m_authorLabel; }

  // Moves the conductor names directly.
  int GoToPage(std::wstring label) override;
  int PrevPage() override;
  int NextPage() override;
  int PrevHeading() override;
  int NextHeading() override;
  int GoToFileAndId(std::wstring id, std::wstring file) override { return GoToPosition(file + L"#" + id); }
  int GoToTarget(std::wstring target, std::wstring documentPath);
  int GoToTime(double seconds) override;
  int GoToByKind(std::wstring value, std::wstring kind) override;
  int OpenLink(std::wstring target, std::wstring url);
  int FollowLink(std::wstring target, std::wstring address) override { return OpenLink(target, address); }
  int GoToIdInPage(const std::wstring& id, const std::wstring& pageFile) override { return GoToTarget(id, pageFile); }

  bool IsSmilBook() const override { return true; }
  bool HasPages() const override { return true; }
  TextItemPages GetTextItemPages() const override { return TextItemPages::kContentDocuments; }
  // A text item's document is one of the content files, shown as the page made of it.
  bool FindTextPage(const std::wstring& document, std::wstring* path, std::wstring* name) override;
  CFormatXMLDocument* GetContentDocument() override { return &m_document; }
  bool GetHostClock(int hostId, double* start, bool* countsVideo) override;
  std::vector<std::wstring> SmilFilePaths() const override { return SmilPathsInFolder(m_baseFolder, m_smilFiles); }
  // A DAISY 3 book knows its SMIL files by their names as listed.
  int TakeSmilIds(SmilIdMap idsByPath) override;

  // Called on the GUI thread while the engine thread may read the map.
  int SetSmilIdMap(SmilIdMap map);
  std::wstring FindSmilFileById(const std::wstring& id) const;
  void DropSmilIdMapEntry(const std::wstring& smilFile);

  // Shared routines.
  static std::wstring GetAttribute(const xml::Node& node, const std::wstring& name, bool descendants = false,
                                   bool lower = false);
  static int SetAttribute(const xml::Node& node, const std::wstring& name, const std::wstring& value);
  static double ParseClockValue(const std::wstring& text);
  int ResetUniqueIds();
  int BeginSmilIds();
  std::wstring MakeUniqueId();
  void RegisterTextSrc(std::wstring& source, const CSmilFileEntry& entry);
  int ClearContentFiles();
  int FindMetaItem(const std::wstring& name, const std::wstring& id, CMetaItem& out);
  int FindMetaItemByName(const std::wstring& name, CMetaItem& out) { return FindMetaItem(name, L"", out); }
  int FindManifestItem(const std::wstring& id, CManifestItem& out) const;
  int InsertNavMarkers(xml::DOMDocument& document, const CSmilFileEntry& entry);
  int InsertNavMarker(xml::DOMDocument& document, const std::wstring& id, const std::wstring& name,
                      const std::wstring& fragment);
  int GetSmilIndexOfTarget(const std::wstring& filePart) const;
  static int LinkNoteReferences(xml::DOMDocument& document);
  std::wstring GetContentIndexOfPath(const std::wstring& path) const;
  std::wstring GetSmilFileOfHost(int hostId) const;
  CNavListItem FindNavItemById(const std::wstring& id);

  // SMIL files into hosts.
  int LoadSmil(CSmilFileEntry& entry);
  // The reason of the last SMIL file that did not load; the owner is told it as well.
  std::wstring GetLastLoadError() const { return m_lastLoadError; }

  // Search.
  int SearchDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                     const CContentFile& record);
  int AddSearchHit(const std::wstring& key, const std::wstring& elementText);

 private:
  struct SmilWalk;

  CSynchInfoItem* ParseSmilElement(const xml::Node& node, const std::wstring& name, int channel, SmilWalk& walk,
                                   bool textItem);

  CSmilFileEntry* SmilAt(int index);
  CSmilFileEntry* CurrentSmil();
  CNavList* FindNavList(const std::wstring& name);
  // A host for the entry, loading its SMIL file when needed; the entry's host id.
  int EnsureHost(CSmilFileEntry& entry);
  int ReportOtherVolume(const CSmilFileEntry& entry, const std::wstring& value, const std::wstring& how);
  // The heading list, whose markers give search hits their context.
  const CNavList* HeadingList();
  void EnsureDurations();
  void ReadDurations();
  void MeasureDurations();

  std::wstring m_baseFolder;
  std::wstring m_packagePath;
  std::wstring m_ncxPath;
  std::wstring m_resourcePath;
  std::wstring m_distInfoPath;
  std::wstring m_mediaId;
  std::wstring m_uniqueIdentifier;
  CFormatXMLDocument m_document;
  std::list<CManifestItem> m_manifest;
  std::list<CSmilFileEntry> m_smilFiles;
  std::list<CContentFile> m_contentFiles;
  SmilReadingPosition m_reading{{}};
  int m_nextHostId = 1;
  CNavLabel m_titleLabel;
  CNavLabel m_authorLabel;
  std::wstring m_uniqueIdPrefix;
  int m_uniqueIdCounter = 1;
  CSearchStop m_search;
  int m_nextContentIndex = 0;
  mutable std::mutex m_smilIdMapLock;
  SmilFragmentIds m_smilIds;
  std::wstring m_lastLoadError;
  // Media files outside the book's folder already told of.
  std::set<std::wstring> m_refusedMedia;
  // Index of every SMIL entry by its name in lower case and by its spine index: each
  // navigation entry names its SMIL file, and a book has thousands of both.
  std::unordered_map<std::wstring, int> m_smilIndexByName;
  std::unordered_map<int, CSmilFileEntry*> m_smilByIndex;
  std::unordered_map<std::wstring, const CManifestItem*> m_manifestById;
  // The playing times are read once, by whichever thread asks first: the engine's moves
  // and the book pane's questions both ask. The other waits for them on the lock, and
  // reads no table half written. A file the scan itself loads comes back here on the
  // same thread, and is sent away while the scan is under way.
  std::recursive_mutex m_durationsLock;
  std::atomic<bool> m_durationsKnown{false};
  std::atomic<bool> m_durationsScanning{false};
  // Playing times of files loaded before the times were read, by spine index.
  std::unordered_map<int, double> m_parsedDurations;
  // The elapsed time at the start of each file loaded before the times were read, as
  // its head gives it, by spine index: the scan need not open that file again.
  std::unordered_map<int, double> m_parsedElapsed;
  void IndexSmilFiles();
};
