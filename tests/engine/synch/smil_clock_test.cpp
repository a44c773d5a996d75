/*
 * Checks how clock text becomes whole milliseconds, through both the wide and the UTF-8 form of
 * ParseClockValue, which must agree. The text is either fields parted by colons or a number with a
 * unit, where a missing unit means seconds. Text that cannot be read gives 0, and values past the
 * range of int stop at its limits.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/synch/smil_clock.h"

namespace {

TEST(SmilClockTest, ParsesClockValues) {
  const struct {
    const wchar_t* text;
    // Digits finer than a millisecond are cut, not rounded: 12.3456s gives 12345. Units are
    // case-sensitive, so 5S counts as unknown.
    int ms;
  } cases[] = {
      // timecounts
      {L"12.5s", 12500},
      {L"12.5", 12500},
      {L"12", 12000},
      {L"1.5h", 5400000},
      {L"2min", 120000},
      {L"300ms", 300},
      {L"300.9ms", 300},
      {L"12.3456s", 12345},
      {L"0.001s", 1},
      // decimal fractions that binary arithmetic would round down
      {L"1.36s", 1360},
      {L"2.01s", 2010},
      {L"4.1min", 246000},
      // prefixes and blanks
      {L"x=12s", 12000},
      {L"npt=5s", 5000},
      {L"npt=0:00:05", 5000},
      {L"  7s  ", 7000},
      {L"npt= 1.5s ", 1500},
      // full and partial clock values
      {L"0:00:12.345", 12345},
      {L"01:30.5", 90500},
      {L"1:02:03", 3723000},
      {L"0:00:05", 5000},
      {L"10:00", 600000},
      {L"0:00:00.1", 100},
      // nothing to read
      {L"", 0},
      {L"   ", 0},
      {L"s", 0},
      {L"::", 0},
      // unknown metric
      {L"12x", 0},
      {L"5S", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseClockValue(c.text), c.ms) << std::wstring(c.text).size() << ": case index " << (&c - cases);
    const std::wstring wide = c.text;
    const std::string utf8(wide.begin(), wide.end());  // every case is ASCII
    EXPECT_EQ(ParseClockValue(std::string_view(utf8)), c.ms) << "as UTF-8: case index " << (&c - cases);
  }
}

TEST(SmilClockTest, HugeValuesAreClampedNotWrapped) {
  EXPECT_EQ(ParseClockValue(L"99999999999999999999h"), INT_MAX);
  EXPECT_EQ(ParseClockValue(L"9999999:00:00"), INT_MAX);
  EXPECT_EQ(ParseClockValue(L"-99999999h"), INT_MIN);
  EXPECT_EQ(ParseClockValue(L"-1.5s"), -500);
  // Even a very long fraction is cut after the third digit instead of rounding up to 2000.
  EXPECT_EQ(ParseClockValue(L"1.999999999999999999999999s"), 1999);
}

}  // namespace
