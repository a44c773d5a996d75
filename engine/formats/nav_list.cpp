/*
 * Copies a navigation list so that the copy's current entry refers to its own entries. The entries
 * are copied first, because Rebase needs both lists to carry the position over.
 */
#include "engine/formats/nav_list.h"

CNavList::CNavList(const CNavList& other)
    : name(other.name),
      kind(other.kind),
      entries(other.entries),
      currentEntry(CListPosition<CNavListItem>::Rebase(other.currentEntry, other.entries, entries)),
      labels(other.labels) {}

CNavList& CNavList::operator=(const CNavList& other) {
  if (this != &other) {
    name = other.name;
    kind = other.kind;
    entries = other.entries;
    currentEntry = CListPosition<CNavListItem>::Rebase(other.currentEntry, other.entries, entries);
    labels = other.labels;
  }
  return *this;
}
