// Moves, positions, targets and reached items of a DAISY 2.02 book.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "engine/formats/book_info.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_manager.h"
#include "foundation/path_functions.h"

namespace {

// Volume, SMIL file index and item number of a position; -1 for what it does not give.
std::array<int, 3> ParsePosition(const std::wstring& position) {
  // "2##5##17" gives {2, 5, 17}. The two-part "5##17" gives {-1, 5, 17}, so the volume is left
  // open, and a text without "##" leaves all three at -1.
  std::array<int, 3> parts{-1, -1, -1};
  const auto first = position.find(L"##");
  if (first == std::wstring::npos) return parts;
  const auto second = position.find(L"##", first + 2);
  if (second == std::wstring::npos) {
    parts[1] = DaisyLeadingNumber(position.substr(0, first));
    parts[2] = DaisyLeadingNumber(position.substr(first + 2));
    return parts;
  }
  parts[0] = DaisyLeadingNumber(position.substr(0, first));
  parts[1] = DaisyLeadingNumber(position.substr(first + 2, second - first - 2));
  parts[2] = DaisyLeadingNumber(position.substr(second + 2));
  return parts;
}

// The number a volume mark such as "3 of 5" gives; -1 without a space.
int VolumeMarkNumber(const std::wstring& mark) {
  const auto space = mark.find(L' ');
  // "3 of 5" gives 3. An entry of this volume has an empty mark and so gives -1, which keeps it
  // from matching a real volume number.
  return space == std::wstring::npos ? -1 : DaisyLeadingNumber(mark.substr(0, space));
}

// A text without "#" comes back whole, since the npos from find is also the length that takes
// everything.
std::wstring BeforeHash(const std::wstring& text) { return text.substr(0, text.find(L'#')); }

}  // namespace

// The entry's own index is only a hint: it is used when the table holds that very object there,
// compared by address. Otherwise the list is searched, and a null or foreign pointer gives end(),
// which must not be dereferenced.
std::list<CSmilFileEntry>::iterator CFormatDAISY::SmilIterator(const CSmilFileEntry* entry) {
  if (entry && entry->index >= 0 && static_cast<size_t>(entry->index) < m_smilByIndex.size() &&
      &*m_smilByIndex[static_cast<size_t>(entry->index)] == entry)
    return m_smilByIndex[static_cast<size_t>(entry->index)];
  return std::find_if(m_smilFiles.begin(), m_smilFiles.end(), [&](const CSmilFileEntry& e) { return &e == entry; });
}

// The table is tried first and trusted only if the entry found there carries the same index. An
// index outside the list, such as the -1 of an incomplete position, ends in null.
CSmilFileEntry* CFormatDAISY::SmilAt(int index) {
  if (index >= 0 && static_cast<size_t>(index) < m_smilByIndex.size() &&
      m_smilByIndex[static_cast<size_t>(index)]->index == index)
    return &*m_smilByIndex[static_cast<size_t>(index)];
  for (auto& entry : m_smilFiles)
    if (entry.index == index) return &entry;
  return nullptr;
}

// The current section is not stored; it is worked out from the host the synch manager is in.
// Callers have to expect null.
CSmilFileEntry* CFormatDAISY::CurrentSmil() {
  if (!GetSynchManager()) return nullptr;
  return const_cast<CSmilFileEntry*>(EntryOfHost(GetSynchManager()->GetCurrentHostId()));
}

// The name must match exactly, case included. Lists that got no entries from the NCC are not kept,
// so a book without page marks has no "Pages" list and this gives null.
CNavList* CFormatDAISY::FindNavList(const std::wstring& name) {
  for (auto& list : GetNavLists())
    if (list.name == name) return &list;
  return nullptr;
}

// Returns 0 once the entry has a host, loading its SMIL file if needed. A failed load marks the
// entry damaged, so later calls return 1 without reading the file again. A result of 0 also means
// there is a synch manager, which is why callers use it unchecked afterwards.
int CFormatDAISY::EnsureHost(CSmilFileEntry& entry, xml::DOMDocument* parsed) {
  if (!GetSynchManager()) return 1;
  if (entry.hostId == -1 && !entry.damaged) {
    // While a search runs no host is released, so the loaded ones pile up until a later load
    // outside a search.
    if (!m_search.IsRunning()) ReleaseDistantHosts(entry);
    if (LoadSmilFile(entry, parsed) != 0 || entry.hostId == -1)
      entry.damaged = true;
    else
      m_loadedSmilFiles.push_back(&entry);
  }
  return entry.hostId == -1 ? 1 : 0;
}

void CFormatDAISY::ReleaseDistantHosts(const CSmilFileEntry& coming) {
  // Books of 100,000 phrases are read from start to end: the hosts of sections left
  // behind go (they are made again when the reader comes back), while the current
  // section, the one coming and their neighbours stay.
  const CSmilFileEntry* current = CurrentSmil();
  // With section 6 current and 7 coming, 5 to 8 stay and a loaded section 3 goes. After a far jump
  // both ends keep their neighbours.
  auto near = [&](const CSmilFileEntry& entry) {
    return std::abs(entry.index - coming.index) <= 1 || (current && std::abs(entry.index - current->index) <= 1);
  };
  std::erase_if(m_loadedSmilFiles, [&](CSmilFileEntry* entry) {
    // The host is already gone, so only the list's pointer is left to drop.
    if (entry->hostId == -1) return true;
    if (near(*entry)) return false;
    const int hostId = entry->hostId;
    // The entry is marked as having no host before the manager and the owner are called, so
    // whatever they look up meanwhile no longer finds the old id in it.
    entry->hostId = -1;
    GetSynchManager()->RemoveHost(hostId);
    if (GetOwner()) GetOwner()->OnHostReleased(hostId);
    return true;
  });
}

// Nothing moves here: the request is reported and the caller gets the pending result. The target
// and how pairs used in this file ("top", "last", "abspos", "reference") are the ones GoToTarget
// understands as target and kind.
int CFormatDAISY::ReportOtherVolume(const CSmilFileEntry& entry, const std::wstring& target, const std::wstring& how) {
  Report(FRK_OTHER_VOLUME, ResolveRelativePath(m_baseFolder, entry.name), L"", target, how);
  return FORMAT_E_PENDING;
}

int CFormatDAISY::PrevItem() { return MoveByItem(*this, false); }

int CFormatDAISY::NextItem() { return MoveByItem(*this, true); }

// Takes forward and reverse iterators, so it finds the first or the last readable file. Entries
// with a volume mark are passed over without a load, and the entry returned already has its host.
template <class Iterator>
Iterator CFormatDAISY::FirstReadable(Iterator from, Iterator end) {
  for (; from != end; ++from)
    if (from->volumeMark.empty() && EnsureHost(*from) == 0) return from;
  return end;
}

int CFormatDAISY::GoToTop(int) {
  const auto first = FirstReadable(m_smilFiles.begin(), m_smilFiles.end());
  return first == m_smilFiles.end() ? 1 : GetSynchManager()->GoToFirstOfHost(first->hostId, false);
}

int CFormatDAISY::GoToLast(int) {
  const auto last = FirstReadable(m_smilFiles.rbegin(), m_smilFiles.rend());
  return last == m_smilFiles.rend() ? 1 : GetSynchManager()->GoToLastOfHost(last->hostId, false);
}

int CFormatDAISY::NextSection() {
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return 1;
  auto next = std::next(SmilIterator(current));
  // A damaged file was reported when it was tried; reading goes on with the next one.
  while (next != m_smilFiles.end() && next->volumeMark.empty() && EnsureHost(*next) != 0) ++next;
  if (next == m_smilFiles.end()) {
    Report(FRK_BOOK_LIMIT, L"true");
    return 1;
  }
  // The loop above stops at a marked entry without trying to load it. The target handed over is
  // the id after the current entry of the first navigation list, or empty when there is none.
  if (!next->volumeMark.empty()) {
    std::wstring target;
    if (!GetNavLists().empty()) {
      CNavList& list = GetNavLists().front();
      if (list.HasCurrentEntry()) {
        auto after = std::next(list.currentEntry.Get());
        if (after != list.entries.end()) target = after->id;
      }
    }
    return ReportOtherVolume(*next, target, L"top");
  }
  return GetSynchManager()->GoToFirstOfHost(next->hostId, false);
}

int CFormatDAISY::PrevSection() {
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return 1;
  // The iterator stays one past the candidate, so the loop can compare it with begin() and never
  // steps in front of the list.
  auto it = SmilIterator(current);
  while (it != m_smilFiles.begin() && std::prev(it)->volumeMark.empty() && EnsureHost(*std::prev(it)) != 0) --it;
  if (it == m_smilFiles.begin()) {
    Report(FRK_BOOK_LIMIT, L"false");
    return 1;
  }
  CSmilFileEntry& previous = *std::prev(it);
  if (!previous.volumeMark.empty()) {
    std::wstring target;
    if (!GetNavLists().empty()) {
      CNavList& list = GetNavLists().front();
      if (list.HasCurrentEntry() && list.currentEntry.Get() != list.entries.begin())
        target = std::prev(list.currentEntry.Get())->id;
    }
    return ReportOtherVolume(previous, target, L"last");
  }
  // Moving back lands on the end of the previous section, not its start, so stepping backwards
  // goes on without a gap.
  return GetSynchManager()->GoToLastOfHost(previous.hostId, false);
}

int CFormatDAISY::NextInNavList(std::wstring listName) {
  // The id travels with the target so that, if the file is on another volume, the report names
  // this very entry instead of the first one pointing into that file.
  const CNavListItem* next = NavListNeighbour(FindNavList(listName), true);
  return next ? GoToPositionEx(next->target, next->id) : 1;
}

int CFormatDAISY::PrevInNavList(std::wstring listName) {
  const CNavListItem* previous = NavListNeighbour(FindNavList(listName), false);
  return previous ? GoToPositionEx(previous->target, previous->id) : 1;
}

int CFormatDAISY::GoToNavItem(std::wstring id) {
  // Ids were lowered when the NCC was read, so the one asked for is lowered to match.
  id = DaisyLower(id);
  for (const auto& list : GetNavLists())
    for (const auto& entry : list.entries)
      if (entry.id == id) return GoToPositionEx(entry.target, entry.id);
  return 1;
}

int CFormatDAISY::GoToPage(std::wstring label) {
  // Labels keep their written case, so both sides are lowered. If a label occurs twice, the first
  // page wins.
  label = DaisyLower(label);
  const CNavList* pages = FindNavList(L"Pages");
  if (!pages) return 1;
  for (const auto& entry : pages->entries)
    if (DaisyLower(entry.label) == label) return GoToPositionEx(entry.target, entry.id);
  return 1;
}

int CFormatDAISY::GoToTime(double seconds) {
  // Start and duration of the entries are not read when the book is opened, so they have to be
  // filled in before the comparison below.
  EnsureDurations();
  for (auto& entry : m_smilFiles) {
    // The range excludes its end: with start 100 and duration 50, second 120 is 20 seconds into
    // this file, while 150 belongs to the next.
    if (!entry.volumeMark.empty() || seconds < entry.start || seconds >= entry.start + entry.duration) continue;
    if (EnsureHost(entry) != 0) return 1;
    return GetSynchManager()->GoToTime(seconds - entry.start, entry.hostId, false);
  }
  return 1;
}

int CFormatDAISY::GoToFileId(std::wstring id, std::wstring file) { return GoToPosition(file + L"#" + id); }

int CFormatDAISY::GoToPosition(std::wstring position) { return GoToPositionEx(position, L""); }

// Accepts two forms: a position with "##", or a file reference with an optional "#" fragment. The
// entry id matters only for the second form, and only when the file is on another volume.
int CFormatDAISY::GoToPositionEx(std::wstring position, std::wstring entryId) {
  if (position.find(L"##") != std::wstring::npos) {
    const auto [volume, index, number] = ParsePosition(position);
    // A position without a volume is taken to be in this one.
    if (volume == m_volumeNumber || volume == -1) {
      CSmilFileEntry* entry = SmilAt(index);
      if (!entry) return 1;
      if (!entry->volumeMark.empty()) return ReportOtherVolume(*entry, position, L"abspos");
      if (EnsureHost(*entry) != 0) return 1;
      return GetSynchManager()->GoToItemNumber(number, entry->hostId, true);
    }
    // Unmarked entries give -1 and volume cannot be -1 here, so only links to another volume can
    // match.
    for (const auto& entry : m_smilFiles)
      if (VolumeMarkNumber(entry.volumeMark) == volume) return ReportOtherVolume(entry, position, L"abspos");
    return 1;
  }

  std::wstring file;
  std::wstring fragment;
  // File names were lowered and unescaped when the NCC was read, so the reference goes through the
  // same steps before it is compared.
  DaisySplitReference(DaisyLower(UnescapeUrl(position)), file, fragment, false);
  for (auto& entry : m_smilFiles) {
    if (entry.name != file && DaisyLower(AppendBackslash(entry.folder) + entry.name) != file) continue;
    if (!entry.volumeMark.empty()) {
      // Without an id from the caller, the first entry of the first navigation list that points
      // into this file supplies it; if none does, the report carries an empty target.
      if (entryId.empty() && !GetNavLists().empty())
        for (const auto& item : GetNavLists().front().entries)
          if (DaisyLower(BeforeHash(item.target)) == entry.name) {
            entryId = item.id;
            break;
          }
      return ReportOtherVolume(entry, entryId, L"top");
    }
    if (EnsureHost(entry) != 0) return 1;
    return GetSynchManager()->GoToId(fragment, entry.hostId, true);
  }
  return 1;
}

// A position that gives no index counts as the first file, 0.
int CFormatDAISY::PositionSmilIndex(const std::wstring& position) { return std::max(ParsePosition(position)[1], 0); }

std::wstring CFormatDAISY::GetPosition() {
  // Before any SMIL file became a host there is no reading position to give.
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return {};
  // Asked at every phrase reached: made in one string.
  std::wstring position;
  // Three numbers of at most 11 characters and two "##" make 37, so the string does not grow
  // again.
  position.reserve(40);
  AppendNumber(position, m_volumeNumber);
  position += L"##";
  AppendNumber(position, current->index);
  position += L"##";
  AppendNumber(position, m_reading.ItemNumber());
  return position;
}

int CFormatDAISY::ComparePositions(std::wstring a, std::wstring b) {
  const auto pa = ParsePosition(a);
  const auto pb = ParsePosition(b);
  // The volume counts only if both positions give it: "1##5##2" against "5##3" compares 5 with 5,
  // then 2 with 3, and returns -1.
  const int from = (pa[0] == -1 || pb[0] == -1) ? 1 : 0;
  for (int i = from; i < 3; ++i) {
    if (pa[i] < pb[i]) return -1;
    if (pa[i] > pb[i]) return 1;
  }
  return 0;
}

int CFormatDAISY::GoToTarget(std::wstring target, std::wstring kind) {
  if (kind == L"reference") {
    const auto hash = target.find(L'#');
    if (hash != std::wstring::npos) return GoToReference(target.substr(hash + 1), target.substr(0, hash));
    // A reference without "#" is treated as the id of a navigation entry.
    kind = L"top";
  }
  if (kind == L"top") return GoToNavItem(target);
  if (kind == L"abspos") return GoToPosition(target);
  if (GetNavLists().empty()) return 1;
  // The remaining kinds, "last" among them, go to the end of the SMIL file the entry points to.
  // Unlike GoToNavItem, the id is compared as given, without lowering.
  for (const auto& item : GetNavLists().front().entries) {
    if (item.id != target) continue;
    const std::wstring file = BeforeHash(item.target);
    for (auto& entry : m_smilFiles) {
      if (entry.name != file) continue;
      if (entry.hostId == -1 && entry.volumeMark.empty()) EnsureHost(entry);
      if (entry.hostId == -1) return 1;
      return GetSynchManager()->GoToLastOfHost(entry.hostId, false);
    }
    return 1;
  }
  return 1;
}

// Tries the cheapest way first: an NCC entry, then the place named in the fragment itself, then a
// search by source, and last the SMIL file looked up for the fragment, which may have to be
// loaded.
int CFormatDAISY::GoToReference(std::wstring fragment, std::wstring file) {
  fragment = DaisyLower(fragment);
  file = DaisyLower(file);
  if (file.compare(0, 4, L"ncc.") == 0) return GoToNavItem(fragment);
  if (!GetSynchManager()) return 1;
  // Made anew at each use, because loading a SMIL file in between can change the number found for
  // the text document.
  auto source = [&] { return FindTextDocumentNumber(file) + L"#" + fragment; };

  // "brx_<volume>_<file number>_..." names where the target is; without the second "_"
  // the fragment is an ordinary id.
  const auto underscore = fragment.compare(0, 4, L"brx_") == 0 ? fragment.find(L'_', 4) : std::wstring::npos;
  // "brx_2_7_x" gives volume 2 and index 6, as file numbers count from 1 and indexes from 0. When
  // this leads nowhere, the general search below still runs.
  if (fragment.size() > 7 && underscore != std::wstring::npos) {
    const int volume = DaisyLeadingNumber(fragment.substr(4, underscore - 4));
    const int index = DaisyLeadingNumber(fragment.substr(underscore + 1)) - 1;
    if (volume == m_volumeNumber) {
      if (CSmilFileEntry* entry = SmilAt(index)) {
        if (!entry->volumeMark.empty()) return ReportOtherVolume(*entry, file + L"#" + fragment, L"reference");
        if (EnsureHost(*entry) == 0 && GetSynchManager()->GoToSrcInHost(source(), entry->hostId, false) == 0) return 0;
      }
    } else {
      for (const auto& entry : m_smilFiles)
        if (!entry.volumeMark.empty() && VolumeMarkNumber(entry.volumeMark) == volume)
          return ReportOtherVolume(entry, file + L"#" + fragment, L"reference");
    }
  }
  if (GetSynchManager()->GoToSrc(source(), false) == 0) return 0;
  const std::wstring key = FindSmilForReference(fragment);
  if (key.empty()) return 1;
  for (auto& entry : m_smilFiles) {
    if (entry.hostId != -1 || SmilIdKey(entry.name) != key) continue;
    // The text document gets its number while the SMIL file is read.
    if (EnsureHost(entry) != 0) return 1;
    return GetSynchManager()->GoToSrcInHost(source(), entry.hostId, false);
  }
  return 1;
}

int CFormatDAISY::FollowLink(std::wstring target, std::wstring link) {
  return FollowSmilLink(*this, DaisyLower(target), link);
}

int CFormatDAISY::OnItemReached(CSynchInfoItem* item, int state) { return m_reading.Reached(item, state, *this); }
