/*
 * Fills records that messages carry, moving texts and hits where the caller hands them over.
 */
#include "foundation/message_records.h"

#include <utility>

CSearchHitTexts MakeSearchHitTexts(std::wstring foundText, std::wstring target, std::wstring contextLabel,
                                   std::wstring kind) {
  // The second and third texts change places here.
  return {std::move(foundText), std::move(contextLabel), std::move(target), std::move(kind)};
}

void CZEPSearchItemInfo::AssignHits(const CSearchHitList& hits) {
  if (&hits == &m_hits) return;
  m_hits = hits;
}

void CZEPSearchItemInfo::AssignHits(CSearchHitList&& hits) {
  // Moving a list into itself would leave its contents unspecified.
  if (&hits == &m_hits) return;
  m_hits = std::move(hits);
}

CBookmarkPinInfo MakeBookmarkPinInfo(int pinNumber, std::wstring title, std::wstring note) {
  return {pinNumber, std::move(title), std::move(note)};
}
