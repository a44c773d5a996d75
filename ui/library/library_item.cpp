/*
 * Turns calendar fields into a plain count of seconds that can be compared and subtracted. Stored
 * times and the present go through the same WallClock arithmetic, so both sides of a comparison
 * are local clock readings.
 */
#include "ui/library/library_item.h"

CLibraryItem::CLibraryItem() {
  m_lastUsed.tm_mday = 1;
  m_lastUsed.tm_isdst = -1;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), months 1-12.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Counts days from March so that the leap day falls last: March 1 gives 0, January 1 gives 306.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::time_t WallClock(const std::tm& t) {
  // Out-of-range fields (a hand-edited file) fold into their neighbours, as mktime would.
  long long year = t.tm_year + 1900LL, month = t.tm_mon;
  year += month / 12;
  month %= 12;
  // The remainder keeps the sign of the month: -1 becomes 11, December of the year before.
  if (month < 0) month += 12, --year;
  const long long days = DaysFromCivil(year, static_cast<unsigned>(month + 1), 1) + t.tm_mday - 1;
  return static_cast<std::time_t>(days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec);
}

}  // namespace

std::time_t LocalClock(std::time_t instant) {
  std::tm local{};
  localtime_r(&instant, &local);
  return WallClock(local);
}

std::time_t LocalClockNow() { return LocalClock(std::time(nullptr)); }

std::time_t CLibraryItem::GetLastUsedTime() const { return HasLastUsed() ? WallClock(m_lastUsed) : 0; }
