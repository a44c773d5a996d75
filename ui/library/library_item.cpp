#include "ui/library/library_item.h"

CLibraryItem::CLibraryItem() {
  m_lastUsed.tm_mday = 1;
  m_lastUsed.tm_isdst = -1;
}

std::time_t CLibraryItem::GetLastUsedTime() const {
  if (!HasLastUsed()) return 0;
  std::tm copy = m_lastUsed;
  // The stored time carries no daylight flag of its own: let the C library decide.
  copy.tm_isdst = -1;
  std::time_t result = std::mktime(&copy);
  return result == static_cast<std::time_t>(-1) ? 0 : result;
}
