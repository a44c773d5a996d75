#pragma once
// The reading positions visited in the open book, for going back and forward through them
// as in a web browser.

#include <string>
#include <vector>

class CHistory {
 public:
  virtual ~CHistory() = default;

  // A visited position: after a move back, a new position drops the entries after the
  // current one; the list keeps at most kMaxEntries + 1 entries.
  void Add(const std::wstring& position);
  void Clear();
  // The entry before (back) or after the current one; false at the end of the list.
  // The index moves only when the caller commits the move.
  bool Peek(bool back, std::wstring* position) const;
  void Commit(bool back);

  int GetCurrentIndex() const { return m_current; }
  int GetLastIndex() const { return m_last; }
  const std::vector<std::wstring>& GetEntries() const { return m_entries; }

  static constexpr int kMaxEntries = 51;

 private:
  std::vector<std::wstring> m_entries;
  int m_current = -1;
  int m_last = -1;
};
