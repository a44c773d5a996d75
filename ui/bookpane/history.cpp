/*
 * Keeps the positions in a vector with two indices, both -1 while it is empty. Peek only looks at
 * a neighbour, and Commit repeats its bounds check before moving.
 */
#include "ui/bookpane/history.h"

void CHistory::Add(const std::wstring& position) {
  if (m_current < m_last) {
    // Visiting the current entry again keeps the entries ahead of it.
    if (m_entries[static_cast<size_t>(m_current)] == position) return;
    m_entries.resize(static_cast<size_t>(m_current) + 1);
    m_last = m_current;
  }
  if (m_last >= kMaxEntries) {
    m_entries.erase(m_entries.begin());
    // With indices 0 to 51 filled, dropping the oldest leaves 50 as the last.
    m_current = m_last = kMaxEntries - 1;
  }
  if (m_current >= 0 && m_entries[static_cast<size_t>(m_current)] == position) return;
  m_entries.push_back(position);
  m_current = m_last = static_cast<int>(m_entries.size()) - 1;
}

void CHistory::Clear() {
  m_entries.clear();
  m_current = m_last = -1;
}

bool CHistory::Peek(bool back, std::wstring* position) const {
  const int target = back ? m_current - 1 : m_current + 1;
  if ((back && m_current <= 0) || (!back && m_current >= m_last)) return false;
  if (position) *position = m_entries[static_cast<size_t>(target)];
  return true;
}

void CHistory::Commit(bool back) {
  if (Peek(back, nullptr)) m_current += back ? -1 : 1;
}
