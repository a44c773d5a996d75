/*
 * Turns a parsed SMIL file into the items of a synchronisation host, follows the reading position
 * as those items are reached, and helps with summaries, links, list neighbours and text search.
 * WalkSmilIntoHost starts at the body and WalkSmilNode recurses from there, with SmilWalkState
 * carrying the host, the item numbers, the last media path and the infos still waiting. Infos of
 * enclosing elements wait in the pending list, and NewSmilSynchItem gives them to each item made
 * meanwhile. Items are numbered as they are made, and SmilReadingPosition compares those numbers
 * to tell how far reading has come.
 */
#include "engine/formats/daisy/shared.h"

#include <algorithm>

#include "engine/formats/daisy/text.h"
#include "engine/formats/format_base.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_manager.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"
#include "platform/xml/event_reader.h"
#include "platform/xml/utf8.h"

namespace {

// The names the walk tells elements by, lowered; made once, since it asks at every element.
const std::wstring kNoName;
const std::wstring kSeq = L"seq";
const std::wstring kStop = L"stop";
const std::wstring kTts = L"tts";

struct KnownName {
  std::string_view written;
  std::wstring lowered;
};
// A name left out of this table still works: SmilName then lowers it into scratch, at the cost of
// a string made for each such element.
const KnownName kKnownNames[] = {{"par", L"par"},       {"text", L"text"}, {"audio", L"audio"}, {"seq", L"seq"},
                                 {"a", L"a"},           {"body", L"body"}, {"video", L"video"}, {"img", L"img"},
                                 {"custom", L"custom"}, {"meta", L"meta"}, {"head", L"head"},   {"layout", L"layout"},
                                 {"region", L"region"}};

// The element's name in lower case: one of the known names read in place, or else made in
// scratch.
const std::wstring& SmilName(const xml::Node& element, std::wstring& scratch) {
  std::string_view written;
  if (element.nameInPlace(written) && DaisyIsAscii(written))
    for (const KnownName& known : kKnownNames)
      if (DaisyLowerUtf8Is(written, known.written)) return known.lowered;
  // The reference returned may be to scratch itself, so the caller has to keep scratch alive and
  // unchanged for as long as it uses the name.
  scratch = DaisyLower(element.nodeName());
  return scratch;
}

}  // namespace

// Makes one item with its infos in a fixed order: lone if there is one, then the pending ones,
// then own. lone may be null, own may not. When the host gives no item, no number is used up and
// the infos are left as they were.
CSynchItem* NewSmilSynchItem(SmilWalkState& walk, int timelineKey, int mode, double time, CSynchInfoItem* lone,
                             CSynchInfoItem* own) {
  CSynchItem* item = walk.host->NewSynchItem(timelineKey);
  if (!item) return nullptr;
  item->SetNumber(walk.nextNumber++);
  own->SetSynchItem(item);
  if (mode > 0) item->SetStructureStart(true);
  item->SetStartTime(time);
  auto& infoItems = item->GetInfoItems();
  infoItems.reserve(infoItems.size() + walk.pending.size() + 2);
  if (lone) {
    lone->SetSynchItem(item);
    infoItems.push_back(lone);
  }
  for (CSynchInfoItem* pending : walk.pending) {
    infoItems.push_back(pending);
    // A pending info is listed in each item made while it waits, but points back only to the first
    // of them, the place where it begins.
    if (!pending->GetSynchItem()) pending->SetSynchItem(item);
  }
  infoItems.push_back(own);
  return item;
}

void RemovePendingItem(SmilWalkState& walk, CSynchInfoItem* item) {
  const auto found = std::find(walk.pending.begin(), walk.pending.end(), item);
  if (found != walk.pending.end()) walk.pending.erase(found);
}

// Numbers the names of one file from 1 in the order they first appear: seq, par, seq gives 1, 2,
// 1. The next number is one above the last entry's, so the entries have to stay in the order they
// were added.
int SmilChannelKey(CSmilFileEntry& entry, const std::wstring& name) {
  for (const auto& type : entry.elementTypes)
    if (type.name == name) return type.channelKey;
  const int number = entry.elementTypes.empty() ? 1 : entry.elementTypes.back().channelKey + 1;
  entry.elementTypes.push_back({name, number});
  return number;
}

void JoinSequentialChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst,
                         CSynchItem* childLast) {
  if (childFirst) {
    // Mode 1 is used up by the first child that made an item. Mode 2, which the body sets, is left
    // alone, so items of later children are marked as structure starts too.
    if (mode == 1) mode = 0;
    if (!first) first = childFirst;
  }
  if (childLast) last = childLast;
}

// Branches are linked to the first one that has an item, not to each other: with starts A, B and
// C, A lists B and C, while B and C each list only A. Ends are linked in the same way.
void JoinParallelChild(CSynchItem*& first, CSynchItem*& last, int& mode, CSynchItem* childFirst,
                       CSynchItem* childLast) {
  if (childFirst) {
    mode = 0;
    if (!first) {
      first = childFirst;
    } else {
      first->GetParallelStarts().push_back(childFirst);
      childFirst->GetParallelStarts().push_back(first);
    }
  }
  if (childLast) {
    if (!last) {
      last = childLast;
    } else {
      last->GetParallelEnds().push_back(childLast);
      childLast->GetParallelEnds().push_back(last);
    }
  }
}

// Makes the info for an element; without one, for the name given, and with neither, for a stop. A
// text asked for with inPar false becomes a tts info, even if the element lies in a par. The name
// is settled before the channel is looked up, so shown and spoken text have separate channels.
CSynchInfoItem* SmilWalkState::Make(const xml::Node& node, const std::wstring& nameOverride, bool inPar) {
  std::wstring scratch;
  const std::wstring* name = &kStop;
  if (node) {
    name = &SmilName(node, scratch);
  } else if (!nameOverride.empty()) {
    scratch = DaisyLower(nameOverride);
    name = &scratch;
  }
  if (*name == L"text" && !inPar) name = &kTts;
  CSynchInfoItem* item = MakeItem(node, *name, SmilChannelKey(*entry, *name), inPar);
  // Custom infos are not counted: WalkSmilIntoHost treats a file that yields nothing else as
  // damaged.
  if (item && !dynamic_cast<CCustomSynchInfoItem*>(item)) ++contentItems;
  return item;
}

// Returns 1 so that a caller can pass the failure straight on. The entry is marked before the
// owner is called, so an owner that looks at it in the callback finds it damaged already.
int ReportDamagedSmil(CSmilFileEntry& entry, std::wstring reason, CFormatOwner* owner, std::wstring& lastError) {
  lastError = std::move(reason);
  entry.damaged = true;
  if (owner) owner->ReportError(lastError, FORMAT_ERROR_BOOK_FILE);
  return 1;
}

// Returns 1 only for a damaged file. 0 also covers a missing manager or a host that could not be
// added, so whether the file is loaded is told by entry.hostId.
int WalkSmilIntoHost(const xml::DOMDocument& document, CSynchManager* manager, int& nextHostId, SmilWalkState& walk,
                     double& time, std::wstring& lastError) {
  CSmilFileEntry& entry = *walk.entry;
  const xml::Node body = DaisyFirstNamed(document.documentElement(), {L"body", L"BODY"});
  if (!body) return ReportDamagedSmil(entry, entry.name, walk.owner, lastError);
  if (!manager) return 0;
  CSynchHost* host = manager->AddHost(nextHostId);
  if (!host) return 0;
  // An id is used up only once its host exists, and is not given back if the host is removed below
  // for want of content.
  ++nextHostId;
  entry.hostId = host->GetId();
  walk.host = host;
  int timelineKey = 0;
  CSynchItem* first = nullptr;
  CSynchItem* last = nullptr;
  WalkSmilNode(body, walk, timelineKey, time, 2, first, last);
  if (walk.contentItems == 0) {
    manager->RemoveHost(entry.hostId);
    entry.hostId = -1;
    return ReportDamagedSmil(entry, entry.name, walk.owner, lastError);
  }
  return 0;
}

// Walks one element and reports through first and last the items it begins and ends with. time and
// timelineKey run on for the caller, while mode is a copy. An element of another name makes
// nothing and its children are not visited. A branch nested beyond kMaxSmilDepth is left out while
// the walk goes on with the rest.
int WalkSmilNode(const xml::Node& node, SmilWalkState& walk, int& timelineKey, double& time, int mode,
                 CSynchItem*& first, CSynchItem*& last) {
  if (walk.depth > kMaxSmilDepth) return 1;
  const SmilDepthGuard guard(walk.depth);

  std::wstring scratch;
  const std::wstring* lowered = &SmilName(node, scratch);
  // A link stands for the group it is in; one inside another stands for nothing.
  if (*lowered == L"a") {
    const xml::Node parent = node.parentNode();
    lowered = parent && parent.nodeType() == xml::NODE_ELEMENT ? &SmilName(parent, scratch) : &kNoName;
    if (*lowered == L"a") return 0;
  }
  // A link directly in the body arrives here under the body's name, and so is walked as a seq as
  // well.
  if (*lowered == L"body") {
    lowered = &kSeq;
    mode = 2;
  }
  const std::wstring& name = *lowered;

  if (name == L"seq") {
    CSynchInfoItem* own = walk.Make(node, L"", false);
    // The seq's info waits while its children are walked, so items made inside carry it. It is
    // taken out only after the stop is made, which belongs to the seq too; left in, it would go on
    // to the items that follow.
    if (own) walk.pending.push_back(own);
    const int savedKey = timelineKey;
    for (xml::Node child = node.firstChild(); child; child = child.nextSibling()) {
      if (child.nodeType() != xml::NODE_ELEMENT) continue;
      // Each text or clip moves the key on, so it is set back before every child: in a seq begun
      // at key 3, two clips in a row both go on timeline 3, and the seq leaves the key at 4.
      timelineKey = savedKey;
      CSynchItem* childFirst = nullptr;
      CSynchItem* childLast = nullptr;
      WalkSmilNode(child, walk, timelineKey, time, mode, childFirst, childLast);
      JoinSequentialChild(first, last, mode, childFirst, childLast);
    }
    if (walk.WaitsAtEnd(node, false))
      if (CSynchInfoItem* stop = walk.Make({}, L"", false))
        if (CSynchItem* item = NewSmilSynchItem(walk, savedKey, mode, time, nullptr, stop)) last = item;
    if (own) RemovePendingItem(walk, own);
  } else if (name == L"par") {
    // These infos are kept to be taken out one by one at the end, since markers met among the
    // children can change the pending list in between.
    const std::vector<CSynchInfoItem*> groupItems =
        PendParItems(walk, node, [&](const xml::Node& item, bool inPar) { return walk.Make(item, L"", inPar); });
    const int savedKey = timelineKey;
    time = WalkParChildren(node, time, mode, first, last,
                           [&](const xml::Node& child, double& branchTime, int& branchMode, CSynchItem*& childFirst,
                               CSynchItem*& childLast) {
                             // Unlike in a seq, the key is shared by the branches and not set
                             // back: from key 0, a text goes on timeline 0 and the clip after it
                             // on 1.
                             WalkSmilNode(child, walk, timelineKey, branchTime, branchMode, childFirst, childLast);
                           });
    // Closes the par with a stop where WaitsAtEnd asks for one and a pause otherwise, on the
    // timeline the par began with. This item becomes the par's last, so what follows joins on to
    // it and not to a branch.
    if (CSynchInfoItem* closing = walk.Make({}, walk.WaitsAtEnd(node, true) ? L"" : L"pause", false))
      if (CSynchItem* item = NewSmilSynchItem(walk, savedKey, mode, time, nullptr, closing)) last = item;
    for (CSynchInfoItem* item : groupItems) RemovePendingItem(walk, item);
  } else if (name == L"text") {
    if (auto* speech = dynamic_cast<CTTSInfoItem*>(walk.Make(node, L"", false))) {
      // A text of a par (in any case) with a recorded clip is shown while the clip plays;
      // any other is spoken by the synthesiser.
      const xml::Node parent = node.parentNode();
      std::wstring parentScratch;
      const bool inPar = parent && parent.nodeType() == xml::NODE_ELEMENT && SmilName(parent, parentScratch) == L"par";
      const std::wstring& clipBeginName = walk.clipBeginName;
      const xml::Node clip = inPar ? FirstWithAttribute(parent, clipBeginName) : xml::Node();
      std::string_view clipBegin;
      // A clip whose begin attribute is there but empty counts as no clip. The value is read in
      // place if possible and copied only if not.
      const bool spoken =
          !clip || (clip.attributeInPlace(clipBeginName, clipBegin) ? clipBegin.empty()
                                                                    : clip.getAttribute(clipBeginName).empty());
      // The text to be shown may already be waiting under the same id. Only if it is not does lone
      // supply it, so that the item does not hold the text twice.
      const bool haveText = std::any_of(walk.pending.begin(), walk.pending.end(), [&](CSynchInfoItem* p) {
        return p->IdRef() == speech->IdRef() && dynamic_cast<CTextInfoItem*>(p);
      });
      speech->SetStartTime(time);
      // The index is 1 for spoken text, while the last argument given to the owner below is the
      // other way round, 0 for spoken.
      speech->SetIndex(spoken ? 1 : 0);
      CSynchInfoItem* lone = haveText ? nullptr : walk.Make(node, L"", true);
      if (CSynchItem* item = NewSmilSynchItem(walk, timelineKey, mode, time, lone, speech)) {
        first = item;
        last = item;
        // Makes the next item start later even if the speech has no duration: after a spoken text
        // at 12.0 it starts at 12.00001. The item itself already has its start time.
        if (spoken) time += 0.00001;
        if (walk.owner)
          walk.owner->OnTtsItemRegistered(walk.host->GetId(), walk.channel, timelineKey, speech->IdRef(), item,
                                          spoken ? 0 : 1);
        time += speech->GetDuration();
      }
    }
    // The key moves on even when no item was made, so a branch that failed still keeps its place
    // among the timelines.
    ++timelineKey;
  } else if (name == L"audio" || (name == L"video" && walk.playsVideo)) {
    if (auto* media = dynamic_cast<CTimeDependenceInfoItem*>(walk.Make(node, L"", false))) {
      media->SetStartTime(time);
      if (CSynchItem* item = NewSmilSynchItem(walk, timelineKey, mode, time, nullptr, media)) {
        first = item;
        last = item;
        double begin = media->GetClipBegin();
        double end = begin + media->GetDuration();
        // The path is worked out again only when the source differs from the last clip's or no
        // path is held, so a run of clips from one file asks for it once.
        if (media->SrcRef() != walk.lastMediaSrc || walk.lastMediaPath.empty()) {
          walk.lastMediaSrc = media->GetSrc();
          walk.lastMediaPath = walk.MediaPath(media->GetSrc());
        }
        if (walk.owner) {
          if (name == L"audio")
            walk.owner->OnAudioClipRegistered(walk.host->GetId(), walk.channel, timelineKey, media->IdRef(), &begin,
                                              &end, walk.lastMediaPath, item);
          else
            walk.owner->OnVideoClipsRegistered(walk.host->GetId(), walk.channel, timelineKey, media->IdRef(), &begin,
                                               &end, walk.lastMediaPath, item);
        }
        // The conductor knows an audio clip by its synchronisation item from now on.
        if (name == L"audio") media->SetSrc(L"");
        time += media->GetDuration();
      }
    }
    ++timelineKey;
  } else if (name == L"custom") {
    auto* custom = dynamic_cast<CCustomSynchInfoItem*>(walk.Make(node, L"", false));
    if (custom && !custom->NameRef().empty()) {
      // A marker of a list replaces the one of the same list still waiting for an item.
      const auto replaced = std::find_if(walk.pending.begin(), walk.pending.end(), [&](CSynchInfoItem* p) {
        auto* other = dynamic_cast<CCustomSynchInfoItem*>(p);
        return other && other->NameRef() == custom->NameRef();
      });
      if (replaced != walk.pending.end()) {
        // A replaced marker that an item already holds keeps its id, as it still names the heading
        // or page there. Only one that no item took loses it.
        if (!(*replaced)->GetSynchItem()) (*replaced)->SetId(L"");
        walk.pending.erase(replaced);
      }
      // Nothing here takes the marker out again, so it goes into later items until one of the same
      // name replaces it. AddSearchHit counts on this to find the heading of a text among the
      // infos of the text's own item.
      walk.pending.push_back(custom);
    }
  }
  return 0;
}

// Without an item, state 1 clears what was held and any other state settles where reading stands.
// With an item, state 1 takes up its id and other states drop it, apart from what m_rules changes.
// The result is always 1.
int SmilReadingPosition::Reached(CSynchInfoItem* item, int state, CFormatBase& book) {
  if (!item) {
    if (state == 1) {
      m_structureId.clear();
      m_textId.clear();
      m_audioId.clear();
      m_videoId.clear();
      m_furthestNumber = 0;
      m_movedOn = false;
      return 1;
    }
    // The first id still held wins, in this order: a structure, then text, audio and video. If
    // none is held, m_currentId stays as it was.
    for (const std::wstring* id : {&m_structureId, &m_textId, &m_audioId, &m_videoId})
      if (!id->empty()) {
        m_currentId = *id;
        break;
      }
    // The position is taken over and reported only if some item raised the number since it was
    // last cleared; otherwise m_itemNumber keeps its earlier value.
    if (m_movedOn) {
      m_itemNumber = m_furthestNumber;
      if (book.GetOwner())
        book.GetOwner()->ReportFromFormat(FRK_NAV_POSITION, book.GetPosition(), L"AbsolutePosition", {}, {});
    }
    return 1;
  }

  const bool starting = state == 1;
  const bool counts = starting || (m_rules.restartsCount && state == 3);
  // The number only goes up: reaching items 7, 9 and then 8 leaves 9, so a branch that reports
  // late does not pull the position back.
  if (counts && item->GetSynchItem() && item->GetSynchItem()->GetNumber() > m_furthestNumber) {
    m_furthestNumber = item->GetSynchItem()->GetNumber();
    m_movedOn = true;
  }
  // Copied into the strings held, which keep their room from phrase to phrase.
  if (!item->IdRef().empty()) m_currentId = item->IdRef();

  // An end clears the id only if it is still this item's. When t2 starts before t1 has ended, the
  // late end of t1 leaves t2 in place.
  auto follow = [&](std::wstring& current, bool start) {
    if (start)
      current = item->IdRef();
    else if (current == item->IdRef())
      current.clear();
  };
  const std::string_view className = item->GetClassName();
  if (className == "CCustomSynchInfoItem") {
    const auto* custom = static_cast<CCustomSynchInfoItem*>(item);
    if (custom->NameRef().empty())
      follow(m_structureId, starting);
    else
      PassMarker(*custom, starting, book);
  } else if (className == "CTextInfoItem") {
    follow(m_textId, starting);
  } else if (className == "CAudioInfoItem") {
    follow(m_audioId, starting);
  } else if (className == "CVideoInfoItem" && m_rules.followsVideo) {
    // With restartsCount, state 3 takes up a video's id again, whereas the same state drops the id
    // of a text or a recording.
    follow(m_videoId, counts);
  }
  return 1;
}

void SmilReadingPosition::PassMarker(const CCustomSynchInfoItem& marker, bool starting, CFormatBase& book) {
  auto report = [&](const std::wstring& entryId, const std::wstring& listKind) {
    if (book.GetOwner()) book.GetOwner()->ReportFromFormat(FRK_NAV_POSITION, entryId, L"NavList", listKind, L"");
  };
  std::list<CNavList>& lists = book.GetNavLists();
  const std::wstring& src = marker.SrcRef();
  // The two rules differ when a source has more than one hash: of a.smil#b#c the lenient one takes
  // b#c as the fragment, the other c.
  const auto hash = m_rules.lenientLists ? src.find(L'#') : src.rfind(L'#');
  if (hash == std::wstring::npos || hash == 0) return;
  const std::wstring_view fragment = std::wstring_view(src).substr(hash + 1);
  for (auto list = lists.begin(); list != lists.end(); ++list) {
    if (m_rules.lenientLists ? !DaisyLowerEquals(list->name, marker.NameRef()) : list->name != marker.NameRef())
      continue;
    if (starting) {
      auto& index = m_entryIndex[&*list];
      // The index is made anew when the number of entries has changed. It holds iterators into the
      // list, so it relies on the entries staying where they are in between.
      if (index.entries != list->entries.size()) {
        index.byId.clear();
        index.byId.reserve(list->entries.size());
        for (auto entry = list->entries.begin(); entry != list->entries.end(); ++entry)
          index.byId.emplace(entry->id, entry);
        index.entries = list->entries.size();
      }
      if (const auto found = index.byId.find(fragment); found != index.byId.end()) {
        list->currentEntry = CListPosition<CNavListItem>(found->second);
        report(found->second->id, list->kind);
      }
    } else if (!(m_rules.lenientLists && list == lists.begin()) && list->HasCurrentEntry() &&
               list->currentEntry->id == fragment) {
      // Comes here only while the ending marker's entry is still the current one, so the late end
      // of one heading does not clear the next. With lenientLists the book's first list keeps its
      // entry at an end.
      report(L"", list->kind);
      list->currentEntry.MakeNone();
    }
    return;
  }
}

// target decides where the link leads and link is what the owner is told. The match is exact: a
// target needs .smil in lower case followed by a fragment to count as a place in the book.
int FollowSmilLink(CFormatBase& book, const std::wstring& target, const std::wstring& link) {
  if (target.find(L".smil#") != std::wstring::npos) return book.GoToPosition(target);
  if (book.GetOwner()) book.GetOwner()->ReportFromFormat(FRK_EXTERNAL_LINK, link, {}, {}, {});
  return 1;
}

// Without a current entry, forward gives the first entry and backward gives null. The pointer is
// into the list itself and lasts only as long as the entry does.
const CNavListItem* NavListNeighbour(const CNavList* list, bool forward) {
  if (!list || list->entries.empty()) return nullptr;
  if (forward) {
    const auto next = list->HasCurrentEntry() ? std::next(list->currentEntry.Get()) : list->entries.begin();
    return next == list->entries.end() ? nullptr : &*next;
  }
  if (!list->HasCurrentEntry() || list->currentEntry.Get() == list->entries.begin()) return nullptr;
  return &*std::prev(list->currentEntry.Get());
}

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Giving both ends makes names of different length unequal, and the casts are needed because
  // tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

class SmilSummaryReader : public xml::EventHandler {
 public:
  SmilSummaryReader(const char* clipBegin, const char* clipEnd, SmilSummary& summary)
      : m_clipBegin(clipBegin), m_clipEnd(clipEnd), m_summary(summary) {}

  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    auto value = [&](std::string_view attribute, bool anyCase) -> const std::string_view* {
      for (const auto& a : attributes)
        if (anyCase ? SameNameIgnoringCase(a.name, attribute) : a.name == attribute) return &a.value;
      return nullptr;
    };
    if (!m_seqSeen && SameNameIgnoringCase(name, "seq")) {
      // Set whether or not the seq has a dur, so that the length of an inner seq is never taken
      // for that of the first.
      m_seqSeen = true;
      if (const std::string_view* dur = value("dur", true)) m_summary.seqDur = TrimmedWide(*dur);
    } else if (name == "audio") {
      const std::string_view* begin = value(m_clipBegin, false);
      const std::string_view* end = value(m_clipEnd, false);
      m_summary.clipTime += DaisyClipLength(begin ? xml::WideFromUtf8(*begin) : std::wstring(),
                                            end ? xml::WideFromUtf8(*end) : std::wstring());
    } else if (name == "text") {
      if (const std::string_view* src = value("src", false)) {
        const auto hash = src->find('#');
        // Only a source with something after the hash counts: a.html#p1 gives p1, while a.html and
        // a.html# give nothing.
        if (hash != std::string_view::npos && hash + 1 < src->size())
          m_summary.textIds.push_back(xml::WideFromUtf8(src->substr(hash + 1)));
      }
    }
  }
  void EndElement() override {}
  void Text(std::string_view) override {}

 private:
  static std::wstring TrimmedWide(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // For " 12.5s " the first kept character is at 1 and the last at 5, so 5 - 1 + 1 = 5
    // characters are taken.
    return xml::WideFromUtf8(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  }

  const char* m_clipBegin;
  const char* m_clipEnd;
  SmilSummary& m_summary;
  bool m_seqSeen = false;
};

}  // namespace

// Adds to what summary already holds, in clip time and in text ids, so each file needs a fresh
// one. An empty path gives false without a read.
bool ReadSmilSummary(const std::wstring& path, const char* clipBegin, const char* clipEnd, SmilSummary& summary) {
  SmilSummaryReader reader(clipBegin, clipEnd, summary);
  return !path.empty() && xml::ReadFileEvents(path, reader);
}

xml::Node FirstWithAttribute(const xml::Node& node, const std::wstring& name) {
  return DaisyFindElement(node, [&](const xml::Node& element) { return element.hasAttribute(name); });
}

// Reports each hit with the nearest enclosing element that has an id, then searches on after that
// element, so a holder with the text in it twice is reported once. Hits with no such element below
// the body are passed over. keepGoing is asked before every search and can end it early, which
// still returns 0.
int FindTextByIdHolder(const std::shared_ptr<html::Document>& document, const std::wstring& text,
                       const std::function<bool()>& keepGoing,
                       const std::function<void(const std::wstring& holderId, const std::wstring& holderText)>& found) {
  if (!document || text.empty()) return 1;
  html::TxtRange range = document->createTextRange();
  while (keepGoing() && range.findText(text, 1, 0)) {
    html::TxtRange probe = range.duplicate();
    probe.collapse(true);
    html::Element* element = probe.parentElement();
    while (element && element->id().empty()) {
      html::Element* parent = element->parentElement();
      if (!parent || DaisyLower(parent->tagName()) == L"body") {
        element = nullptr;
        break;
      }
      element = parent;
    }
    const long foundEnd = range.end();
    if (element) {
      probe.moveToElementText(element);
      found(element->id(), probe.text());
      probe.collapse(false);
      // A hit can run past the end of its holder. If the holder ends at 40 and the hit at 45, the
      // search goes on from 45 and not from inside the hit.
      if (probe.end() < foundEnd) probe.SetPositions(foundEnd, foundEnd);
    } else {
      probe = range.duplicate();
      probe.collapse(false);
    }
    html::TxtRange rest = document->createTextRange();
    rest.setEndPoint(html::EndPoints::StartToEnd, probe);
    range = rest;
  }
  return 0;
}

std::string& SmilFragmentIds::Start(const std::wstring& key) {
  std::string& joined = m_files[key];
  // Every id sits between two zeros, so that a find of one never matches part of another.
  if (joined.empty()) joined.push_back('\0');
  return joined;
}

// joined has to come from Start, whose leading zero is the one before the first id; after that,
// neighbouring ids share the zero between them.
void SmilFragmentIds::Append(std::string& joined, std::wstring_view id) {
  if (id.empty()) return;
  win::AppendUtf8FromWide(joined, id);
  joined.push_back('\0');
}

// Looks for the id with a zero on both sides, so p1 is not found in a file that has only p12. If
// several files hold the id, the first in the order of m_files is given; an unknown or empty id
// gives an empty key.
std::wstring SmilFragmentIds::FindFile(std::wstring_view id) const {
  if (id.empty()) return {};
  std::string wanted(1, '\0');
  win::AppendUtf8FromWide(wanted, id);
  wanted.push_back('\0');
  for (const auto& [key, joined] : m_files)
    if (joined.find(wanted) != std::string::npos) return key;
  return {};
}
