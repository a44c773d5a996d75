#pragma once
// What the DAISY 2.02 and DAISY 3 readers share: the state and steps of the walk that
// turns a SMIL file into a synchronisation host, and the search of a text document that
// takes each hit to the nearest element with an id.

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/formats/daisy/smil_file_entry.h"
#include "engine/formats/nav_list.h"
#include "platform/xml/dom.h"

class CCustomSynchInfoItem;
class CFormatBase;
class CFormatOwner;
class CSynchManager;
class CSynchHost;
class CSynchItem;
class CSynchInfoItem;
namespace html {
class Document;
class Element;
}  // namespace html

// The walk through one SMIL file. Groups, texts and clips become synchronisation items
// the same way in every version of the format; what an element's item holds, when a
// group waits for the listener and where a clip's media lie are each version's own.
struct SmilWalkState {
  virtual ~SmilWalkState() = default;

  // The item of the element, by its name in lower case ("tts" for a text spoken, "stop"
  // or "pause" for what the walk adds without an element) in the channel of that name;
  // inPar for the in-par pass, where a text is shown rather than spoken. Null when the
  // element makes none.
  virtual CSynchInfoItem* MakeItem(const xml::Node& node, const std::wstring& name, int channel, bool inPar) = 0;
  // Whether the group ends in a stop that waits for the listener rather than going on.
  virtual bool WaitsAtEnd(const xml::Node& group, bool par) = 0;
  // The path the conductor plays a clip's media file from.
  virtual std::wstring MediaPath(const std::wstring& src) = 0;

  CSynchHost* host = nullptr;
  CSmilFileEntry* entry = nullptr;
  // Items of the groups the walk is inside: each goes with the next synchronisation
  // item made.
  std::vector<CSynchInfoItem*> pending;
  int nextNumber = 1;
  CSynchInfoItem* getItem = nullptr;
  // The clips of a SMIL file mostly share one media file: its path on disk, once.
  std::wstring lastMediaSrc;
  std::wstring lastMediaPath;
  // How deep the walk is in the file's groups.
  int depth = 0;
  // The channel of the last speech or clip item made: what is registered goes under it.
  int channel = 0;
  CFormatOwner* owner = nullptr;
  // The attribute that gives a clip's start, as this version names it.
  std::wstring clipBeginName = L"clipBegin";
  // Whether video elements are played (clips with pictures) or passed over.
  bool playsVideo = false;
  // Texts, clips, pictures and links made: a host without any presents nothing.
  int contentItems = 0;

  // MakeItem for the element (or, without one, for nameOverride: "pause", or "stop" when
  // empty), counting what presents something.
  CSynchInfoItem* Make(const xml::Node& node, const std::wstring& nameOverride, bool inPar);
};

// A SMIL file is outside input: nesting deeper than any real book is cut off rather than
// taking the engine thread's stack with it.
constexpr int kMaxSmilDepth = 256;

// Counts one level of the walk for as long as it lives.
struct SmilDepthGuard {
  explicit SmilDepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
  ~SmilDepthGuard() { --m_depth; }
  SmilDepthGuard(const SmilDepthGuard&) = delete;
  SmilDepthGuard& operator=(const SmilDepthGuard&) = delete;

 private:
  int& m_depth;
};

// A synchronisation item at the time, holding the lone item (if any), the pending items
// and its own item, in that order; numbered in walk order. Null when the host makes none.
CSynchItem* NewSmilSynchItem(SmilWalkState& walk, int timelineKey, int mode, double time, CSynchInfoItem* lone,
                             CSynchInfoItem* own);
void RemovePendingItem(SmilWalkState& walk, CSynchInfoItem* item);

// The key of the channel that holds the file's elements of this name; a name met for the
// first time gets the next key.
int SmilChannelKey(CSmilFileEntry& entry, const std::wstring& name);

// A child of a seq was walked: the seq starts with its first child that made items, and
// a structure waiting for its first item (mode 1) has it.
void JoinSequentialChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst,
                         CSynchItem* childLast);
// A child of a par was walked: the children start and end together, so each first item
// knows the others, as does each last one.
void JoinParallelChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst, CSynchItem* childLast);

// The items a par and its children make with make(node, inPar), pending while the par
// is walked: they go with every item its children make. The caller takes them off again.
template <class Make>
std::vector<CSynchInfoItem*> PendParItems(SmilWalkState& walk, const xml::Node& par, Make&& make) {
  std::vector<CSynchInfoItem*> items;
  items.reserve(4);
  auto pend = [&](CSynchInfoItem* item) {
    if (item) {
      walk.pending.push_back(item);
      items.push_back(item);
    }
  };
  pend(make(par, false));
  for (xml::Node child = par.firstChild(); child; child = child.nextSibling())
    if (child.nodeType() == xml::NODE_ELEMENT) pend(make(child, true));
  return items;
}

// Walks the children of a par with walkChild(child, time, mode, childFirst, childLast):
// each starts at the par's start; the par lasts as long as its longest child.
template <class WalkChild>
double WalkParChildren(const xml::Node& par, double start, int& mode, CSynchItem*& first, CSynchItem*& last,
                       WalkChild&& walkChild) {
  double latest = start;
  for (xml::Node child = par.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() != xml::NODE_ELEMENT) continue;
    double branchTime = start;
    if (mode == 2) mode = 1;
    CSynchItem* childFirst = nullptr;
    CSynchItem* childLast = nullptr;
    walkChild(child, branchTime, mode, childFirst, childLast);
    latest = std::max(latest, branchTime);
    JoinParallelChild(first, last, mode, childFirst, childLast);
  }
  return latest;
}

// The fragment ids the text items of each SMIL file point to, by the file's key: what
// finds the file of a reference before the file is loaded. A book of 80,000 phrases has
// as many ids: each file's are kept in one string (UTF-8, each id closed by a zero) rather
// than as a string object apiece.
class SmilFragmentIds {
 public:
  void Clear() { m_files.clear(); }
  // Adds the ids to the file's (starting the file when new).
  template <class Ids>
  void Add(const std::wstring& key, const Ids& ids) {
    std::string& joined = Start(key);
    for (const auto& id : ids) Append(joined, id);
    // Grown id by id, it would keep up to twice its room for the rest of the book.
    joined.shrink_to_fit();
  }
  void Erase(const std::wstring& key) { m_files.erase(key); }
  // The key of the first file (in key order) that holds the id; empty when none does.
  std::wstring FindFile(std::wstring_view id) const;
  size_t FileCount() const { return m_files.size(); }

 private:
  std::string& Start(const std::wstring& key);
  static void Append(std::string& joined, std::wstring_view id);

  std::map<std::wstring, std::string> m_files;
};

// A SMIL file that cannot be made into a host, for the reason given: the owner reports it
// (no message box on the engine thread, which holds the synchronisation lock), and moves
// pass over the file from then on. 1.
int ReportDamagedSmil(CSmilFileEntry& entry, std::wstring reason, CFormatOwner* owner, std::wstring& lastError);

// Makes the body of a parsed SMIL file into a new host through the walk, whose owner and
// entry are set; time gets how long the host plays. A file without a body, or whose body
// presents nothing (a truncated file the cleaner closed), is as damaged as one that does
// not parse: reported, with no host left behind, and 1. 0 as well without a manager.
int WalkSmilIntoHost(const xml::DOMDocument& document, CSynchManager* manager, int& nextHostId, SmilWalkState& walk,
                     double& time, std::wstring& lastError);

// Walks a SMIL element and what it holds into the host, from time on: first and last get
// the first and last synchronisation items it made. mode 2 for the body, 1 while a
// structure waits for its first item, 0 otherwise.
int WalkSmilNode(const xml::Node& node, SmilWalkState& walk, int& timelineKey, double& time, int mode,
                 CSynchItem*& first, CSynchItem*& last);

// Where the reading is, as the items of each dispatch batch tell it: the id of the
// innermost group, text, clip or video reached, the number of the furthest item, and the
// entry of each navigation list whose marker was passed.
class SmilReadingPosition {
 public:
  // Where the versions differ in reading the items.
  struct Rules {
    // An item started again (state 3) moves the reading on as one started.
    bool restartsCount = false;
    bool followsVideo = false;
    // List names compare without case; the first list keeps its entry past its marker.
    bool lenientLists = false;
  };
  explicit SmilReadingPosition(Rules rules) : m_rules(rules) {}
  // The book's OnItemReached: an item reached (state 1 starting, 3 starting again, else
  // ending), or with a null item the start (state 1) or end of a batch. A marker passed
  // reports its list's entry (empty when left), a batch that ends past the furthest item
  // so far the book's position. 1, as every OnItemReached.
  int Reached(CSynchInfoItem* item, int state, CFormatBase& book);
  const std::wstring& CurrentId() const { return m_currentId; }
  int ItemNumber() const { return m_itemNumber; }
  // The lists were read again: their entries are indexed anew.
  void ListsChanged() { m_entryIndex.clear(); }

 private:
  void PassMarker(const CCustomSynchInfoItem& marker, bool starting, CFormatBase& book);

  Rules m_rules;
  std::wstring m_structureId;
  std::wstring m_textId;
  std::wstring m_audioId;
  std::wstring m_videoId;
  std::wstring m_currentId;
  int m_furthestNumber = 0;
  int m_itemNumber = 0;
  bool m_movedOn = false;
  // Every phrase reached carries markers: their entries are found by index, not by a
  // walk through lists of many thousand entries. The first of a repeated id counts.
  // Looked up by the fragment of the marker's src, in place. The keys are the entries'
  // own ids, not copies: a book has an entry for every page and note, and the index is
  // made anew whenever the lists are.
  struct EntryIndex {
    // How many entries the list had when the index was made (repeated ids make fewer keys).
    size_t entries = 0;
    std::unordered_map<std::wstring_view, std::list<CNavListItem>::iterator> byId;
  };
  std::unordered_map<const CNavList*, EntryIndex> m_entryIndex;
};

// A link followed: to a place in a SMIL file of the book, or out of the book (the owner
// is told).
int FollowSmilLink(CFormatBase& book, const std::wstring& target, const std::wstring& link);

// The entry after the list's current one (the first when none is current), or before it;
// null at the end of the list or without a list.
const CNavListItem* NavListNeighbour(const CNavList* list, bool forward);

// What one streaming read of a SMIL file tells before the file is made into a host: the
// dur of its first seq as written, what its clips play together (the attributes of their
// ends named as the version writes them), and the fragment ids its texts point to, as
// written.
struct SmilSummary {
  std::wstring seqDur;
  double clipTime = 0.0;
  std::list<std::wstring> textIds;
};
// False when the file cannot be read or is not well-formed: what was read up to the fault
// stays in the summary.
bool ReadSmilSummary(const std::wstring& path, const char* clipBegin, const char* clipEnd, SmilSummary& summary);

// A move by one item: on in the current host, or else into the next (previous) section.
template <class Book>
int MoveByItem(Book& book, bool forward) {
  if (auto* manager = book.GetSynchManager())
    if ((forward ? manager->Next(false) : manager->Previous(false)) == 0) return 0;
  return forward ? book.NextSection() : book.PrevSection();
}

// The node or the first element below it, in document order, that has the attribute.
xml::Node FirstWithAttribute(const xml::Node& node, const std::wstring& name);

// Every place the text is found in the document, from the top, while keepGoing() holds
// (asked before each look, so that it can let waiting messages through): found() gets the
// nearest enclosing element with an id below the body and that element's text; a hit in no
// such element is passed over. A hit inside an element that ends before it does not find
// the same text again. 1 when there is nothing to search.
int FindTextByIdHolder(const std::shared_ptr<html::Document>& document, const std::wstring& text,
                       const std::function<bool()>& keepGoing,
                       const std::function<void(const std::wstring& holderId, const std::wstring& holderText)>& found);
