// Moves, positions, targets and reached items of a DAISY 3 book.

#include <algorithm>
#include <charconv>
#include <utility>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/daisy3/text.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_manager.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

namespace {

// SMIL file index and item number of a position; both -1 without "##".
std::pair<int, int> ParsePosition(const std::wstring& position) {
  const auto at = position.find(L"##");
  if (at == std::wstring::npos) return {-1, -1};
  // "3##120" gives file 3 and item 120.
  return {StringToInt(ToNarrow(position.substr(0, at))), StringToInt(ToNarrow(position.substr(at + 2)))};
}

}  // namespace

// Takes the spine index that GetPosition writes, not a host id. The pointer refers to an entry of
// m_smilFiles and is null for an unknown index.
CSmilFileEntry* CFormatNISO::SmilAt(int index) {
  const auto found = m_smilByIndex.find(index);
  return found == m_smilByIndex.end() ? nullptr : found->second;
}

CSmilFileEntry* CFormatNISO::CurrentSmil() {
  if (!GetSynchManager()) return nullptr;
  const int hostId = GetSynchManager()->GetCurrentHostId();
  // Files not yet loaded have the host id -1, so a search for -1 would wrongly find the first of
  // them.
  if (hostId < 0) return nullptr;
  for (auto& entry : m_smilFiles)
    if (entry.hostId == hostId) return &entry;
  return nullptr;
}

CNavList* CFormatNISO::FindNavList(const std::wstring& name) {
  for (auto& list : GetNavLists())
    if (list.name == name) return &list;
  return nullptr;
}

// Loads the file on first need; later calls just return the id. A result of -1 means the load
// failed, and the moves between files then pass over that file.
int CFormatNISO::EnsureHost(CSmilFileEntry& entry) {
  if (entry.hostId == -1) LoadSmil(entry);
  return entry.hostId;
}

// No move is made here: the owner is told which volume is needed and what to do on it. The words
// "top", "last" and "abspos" in how are ones GoToByKind accepts as a kind, with value as its
// argument.
int CFormatNISO::ReportOtherVolume(const CSmilFileEntry& entry, const std::wstring& value, const std::wstring& how) {
  Report(FRK_OTHER_VOLUME, m_distInfoPath, m_uniqueIdentifier + L"#" + entry.volumeMark, value, how);
  return FORMAT_E_PENDING;
}

int CFormatNISO::NextItem() { return MoveByItem(*this, true); }

int CFormatNISO::PrevItem() { return MoveByItem(*this, false); }

int CFormatNISO::NextSection() {
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return 1;
  // current points into m_smilFiles, so the search finds it and std::next never steps past the
  // end.
  auto next = std::next(
      std::find_if(m_smilFiles.begin(), m_smilFiles.end(), [&](const CSmilFileEntry& e) { return &e == current; }));
  // A damaged file was reported when it was tried; reading goes on with the next one.
  while (next != m_smilFiles.end() && next->volumeMark.empty() && EnsureHost(*next) == -1) ++next;
  // The flag tells the two limits apart: "true" is the end of the book, and PrevSection reports
  // "false" for its beginning.
  if (next == m_smilFiles.end()) {
    Report(FRK_BOOK_LIMIT, L"true");
    return 1;
  }
  // The loop above stops at a file of another volume without trying to load it, so this test must
  // come before EnsureHost.
  if (!next->volumeMark.empty()) return ReportOtherVolume(*next, L"", L"top");
  return GetSynchManager()->GoToFirstOfHost(EnsureHost(*next), false);
}

int CFormatNISO::PrevSection() {
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return 1;
  auto it =
      std::find_if(m_smilFiles.begin(), m_smilFiles.end(), [&](const CSmilFileEntry& e) { return &e == current; });
  while (it != m_smilFiles.begin() && std::prev(it)->volumeMark.empty() && EnsureHost(*std::prev(it)) == -1) --it;
  if (it == m_smilFiles.begin()) {
    Report(FRK_BOOK_LIMIT, L"false");
    return 1;
  }
  // The iterator stands just after the file to go to. With file 3 current and file 2 damaged, the
  // loop steps back once to 2 and the move goes to file 1.
  CSmilFileEntry& previous = *std::prev(it);
  if (!previous.volumeMark.empty()) return ReportOtherVolume(previous, L"", L"last");
  return GetSynchManager()->GoToLastOfHost(EnsureHost(previous), false);
}

// With sameVolume set, files of other volumes are passed over; without it, the first one met is
// reported and ends the move. Files that do not load are skipped, and 1 means that no file could
// be used.
int CFormatNISO::GoToTop(int sameVolume) {
  for (auto& entry : m_smilFiles) {
    if (sameVolume && !entry.volumeMark.empty()) continue;
    if (!entry.volumeMark.empty()) return ReportOtherVolume(entry, L"", L"top");
    if (EnsureHost(entry) == -1) continue;
    return GetSynchManager() ? GetSynchManager()->GoToFirstOfHost(entry.hostId, false) : 1;
  }
  return 1;
}

// Mirrors GoToTop from the end of the spine, with the same treatment of other volumes and damaged
// files.
int CFormatNISO::GoToLast(int sameVolume) {
  for (auto it = m_smilFiles.rbegin(); it != m_smilFiles.rend(); ++it) {
    if (sameVolume && !it->volumeMark.empty()) continue;
    if (!it->volumeMark.empty()) return ReportOtherVolume(*it, L"", L"last");
    if (EnsureHost(*it) == -1) continue;
    return GetSynchManager() ? GetSynchManager()->GoToLastOfHost(it->hostId, false) : 1;
  }
  return 1;
}

int CFormatNISO::EscapeStructure(int flag) {
  const int result = GetSynchManager() ? GetSynchManager()->EscapeStructure(flag != 0) : 1;
  // When the structure cannot be left, reading moves on by one item; a result of 1 moves it to the
  // next file. Without a manager the result is also 1, and NextSection then returns 1 because
  // there is no current file.
  if (result == SYNCH_E_CANNOT_ESCAPE) return NextItem();
  if (result == 1) return NextSection();
  return result;
}

int CFormatNISO::GoToPosition(std::wstring position) {
  if (!GetSynchManager()) return 1;
  CSmilFileEntry* target = nullptr;
  // Two forms are accepted: "3##120", as GetPosition writes it, and "ch1.smil#p5", as links and
  // navigation targets give it. The double sign has to be tested first, since the second form is
  // split at a single "#".
  if (position.find(L"##") != std::wstring::npos) {
    const auto [index, number] = ParsePosition(position);
    target = SmilAt(index);
    if (!target) return 1;
    if (!target->volumeMark.empty()) return ReportOtherVolume(*target, position, L"abspos");
    return GetSynchManager()->GoToItemNumber(number, EnsureHost(*target), true);
  }
  const std::wstring unescaped = UnescapeUrl(position);
  const auto hash = unescaped.find(L'#');
  const std::wstring file = unescaped.substr(0, hash);
  // Without a "#" the whole text serves both as the file name and as the id to look for.
  const std::wstring id = hash == std::wstring::npos ? unescaped : unescaped.substr(hash + 1);
  // The file may be given by its name alone or with its folder in front; the first match in spine
  // order is taken.
  for (auto& entry : m_smilFiles)
    if (NisoSameName(entry.name, file) || NisoSameName(AppendBackslash(entry.folder) + entry.name, file)) {
      target = &entry;
      break;
    }
  if (!target) return 1;
  if (!target->volumeMark.empty()) return ReportOtherVolume(*target, position, L"abspos");
  return GetSynchManager()->GoToId(id, EnsureHost(*target), true);
}

std::wstring CFormatNISO::GetPosition() {
  // Before any SMIL file became a host there is no reading position to give.
  const CSmilFileEntry* current = CurrentSmil();
  if (!current) return {};
  // Uses the spine index because a host id is given only when a file is loaded. ParsePosition
  // reads this form back.
  return IntToWString(current->index) + L"##" + NumberToString(m_reading.ItemNumber());
}

// Compares the file first and then the item, as numbers: "9##50" comes before "10##1", which a
// comparison of text would reverse. A position without "##" sorts before any real one, and two
// such positions are equal.
int CFormatNISO::ComparePositions(std::wstring a, std::wstring b) {
  const auto pa = ParsePosition(a);
  const auto pb = ParsePosition(b);
  if (pa < pb) return -1;
  if (pb < pa) return 1;
  return 0;
}

// The entry's target goes through GoToPosition, so an entry on another volume is reported instead
// of opened.
int CFormatNISO::NextInNavList(std::wstring listName) {
  const CNavListItem* next = NavListNeighbour(FindNavList(listName), true);
  return next ? GoToPosition(next->target) : 1;
}

int CFormatNISO::PrevInNavList(std::wstring listName) {
  const CNavListItem* previous = NavListNeighbour(FindNavList(listName), false);
  return previous ? GoToPosition(previous->target) : 1;
}

int CFormatNISO::GoToNavItem(std::wstring id) {
  for (const auto& list : GetNavLists())
    for (const auto& entry : list.entries)
      if (entry.id == id) return GoToPosition(entry.target);
  return 1;
}

int CFormatNISO::GoToPage(std::wstring label) {
  for (const auto& list : GetNavLists())
    if (list.kind == L"pagenum")
      for (const auto& entry : list.entries)
        if (entry.label == label) return GoToPosition(entry.target);
  return 1;
}

int CFormatNISO::NextPage() {
  int result = 1;
  for (const auto& list : GetNavLists())
    if (list.kind == L"pagenum") result = NextInNavList(list.name);
  return result;
}

int CFormatNISO::PrevPage() {
  int result = 1;
  for (const auto& list : GetNavLists())
    if (list.kind == L"pagenum") result = PrevInNavList(list.name);
  return result;
}

// The first navigation list is taken to be the headings, here and in PrevHeading, so the order of
// the lists matters.
int CFormatNISO::NextHeading() { return GetNavLists().empty() ? 1 : NextInNavList(GetNavLists().front().name); }

int CFormatNISO::PrevHeading() { return GetNavLists().empty() ? 1 : PrevInNavList(GetNavLists().front().name); }

// Looks for the element in up to three ways: in the file its id names, then through GoToSrc, then
// in a file that the id map names and that has no host yet. A result of 1 means not found and
// leads to the next way; any other result ends the search.
int CFormatNISO::GoToTarget(std::wstring target, std::wstring documentPath) {
  if (!GetSynchManager()) return 1;
  // Has the form RegisterTextSrc gives to text sources: target "p7" in document 4 is "4#p7". The
  // target keeps its case here; only the key below is in lower case.
  const std::wstring source = GetContentIndexOfPath(documentPath) + L"#" + target;
  int result = 1;
  const std::wstring key = DaisyLower(target);
  if (key.size() > 7 && key.compare(0, 4, L"brx_") == 0) {
    const auto underscore = key.find(L'_', 4);
    // The number between the underscores is one more than the spine index: "brx_12_5" leads to
    // index 11. Without a second underscore n is -1 and no file is tried.
    const int n = underscore == std::wstring::npos ? -1 : StringToInt(ToNarrow(key.substr(4, underscore - 4))) - 1;
    if (CSmilFileEntry* entry = n >= 0 ? SmilAt(n) : nullptr) {
      if (!entry->volumeMark.empty()) return ReportOtherVolume(*entry, L"", L"");
      result = GetSynchManager()->GoToSrcInHost(source, EnsureHost(*entry), false);
    }
  }
  if (result == 1) result = GetSynchManager()->GoToSrc(source, false);
  if (result == 1) {
    const std::wstring smilFile = FindSmilFileById(target);
    if (!smilFile.empty())
      for (auto& entry : m_smilFiles)
        if (NisoSameName(entry.name, smilFile) && entry.hostId == -1) {
          // A file of another volume is never loaded from this one.
          if (!entry.volumeMark.empty()) return ReportOtherVolume(entry, L"", L"");
          return GetSynchManager()->GoToSrcInHost(source, EnsureHost(entry), false);
        }
  }
  return result;
}

int CFormatNISO::GoToTime(double seconds) {
  if (!GetSynchManager()) return 1;
  EnsureDurations();
  double t = 0.0;
  for (auto& entry : m_smilFiles) {
    if (!entry.volumeMark.empty()) continue;
    // With files of 100, 50 and 200 seconds, 120 leads to second 20 of the second file. The
    // comparison is strict, so exactly 100 is the start of the second file, not the end of the
    // first. A time at or past the total returns 1.
    if (t + entry.duration > seconds) return GetSynchManager()->GoToTime(seconds - t, EnsureHost(entry), false);
    t += entry.duration;
  }
  return 1;
}

// The value matters only for "abspos" and "time"; an unknown kind returns 1 without moving.
int CFormatNISO::GoToByKind(std::wstring value, std::wstring kind) {
  if (kind == L"abspos") return GoToPosition(value);
  if (kind == L"top") return GoToTop(1);
  if (kind == L"last") return GoToLast(1);
  if (kind == L"time") {
    const std::string narrow = ToNarrow(value);
    double seconds = 0.0;
    // Text that is not a number counts as 0, which leads to the start of the volume.
    if (std::from_chars(narrow.data(), narrow.data() + narrow.size(), seconds).ec != std::errc()) seconds = 0.0;
    return GoToTime(seconds);
  }
  return 1;
}

int CFormatNISO::OpenLink(std::wstring target, std::wstring url) { return FollowSmilLink(*this, target, url); }

// GetPosition and GetCurrentElementId answer from m_reading, so reached items have to pass through
// here for those answers to keep up with the reading.
int CFormatNISO::OnItemReached(CSynchInfoItem* item, int state) { return m_reading.Reached(item, state, *this); }
