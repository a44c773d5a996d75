#pragma once
// What the hotkeys need of the book pane's engine wrapper. The book pane hands in an
// implementation; without one, heading moves do nothing.

#include <string>
#include <vector>

struct CSelfVoiceNavEntry {
  std::wstring id;
  // 0 for the top level.
  int level = 0;
};

class CSelfVoiceBookAccess {
 public:
  virtual ~CSelfVoiceBookAccess() = default;
  // The entries of the loaded book's navigation list of that name (case-insensitive);
  // empty when there is no book or no such list.
  virtual std::vector<CSelfVoiceNavEntry> FindNavList(const std::wstring& name) = 0;
  // The id of the current entry of the "headings" list; empty when none.
  virtual std::wstring GetCurrentHeading() = 0;
};
