#include "ui/bookpane/last_book_position_store.h"

#include "foundation/global_settings.h"

namespace {

std::wstring Stored(const wchar_t* key) {
  return CGlobalSettings::Instance().GetSetting(CLastBookPositionStore::kGroup, key).GetString();
}

void Store(const wchar_t* key, const std::wstring& value) {
  CGlobalSettings::Instance().SetSetting(nullptr, CLastBookPositionStore::kGroup, CSetting(key, value), 0);
}

}  // namespace

bool CLastBookPositionStore::FindPosition(const std::wstring& path, const std::wstring& identifier,
                                          std::wstring* position, std::wstring* timeInBook) {
  // The same file with another identifier is another book (a volume replaced on disc);
  // an opening that has not read the identifier yet goes by the path alone.
  if (path.empty() || Stored(L"path") != path) return false;
  if (!identifier.empty() && Stored(L"identifier") != identifier) return false;
  if (position) *position = Stored(L"position");
  if (timeInBook) timeInBook->clear();
  return true;
}

void CLastBookPositionStore::AddRecentBook(const BookSummary&, const std::wstring&) {}

void CLastBookPositionStore::SavePosition(const std::wstring& path, const std::wstring& identifier,
                                          const std::wstring& position) {
  if (path.empty() || position.empty()) return;
  Store(L"path", path);
  Store(L"identifier", identifier);
  Store(L"position", position);
}
