#pragma once
// A reading-position store that remembers only the last book's place, in the settings
// store (group "LastBookPosition"), so that a restart resumes where reading stopped. The
// library's store, which keeps every book's place, replaces it when there is one.

#include "ui/bookpane/reading_position_store.h"

class CLastBookPositionStore : public CReadingPositionStore {
 public:
  static constexpr const wchar_t* kGroup = L"LastBookPosition";

  bool FindPosition(const std::wstring& path, const std::wstring& identifier, std::wstring* position,
                    std::wstring* timeInBook) override;
  void AddRecentBook(const BookSummary& summary, const std::wstring& path) override;
  void SavePosition(const std::wstring& path, const std::wstring& identifier, const std::wstring& position) override;
};
