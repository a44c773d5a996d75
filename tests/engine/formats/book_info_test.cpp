/*
 * Checks the small value types that carry book data: the state of new records, the text form of
 * numbers, copies of navigation lists and the order of skippable structures. The copying of
 * CNavList needs the most care, because a list holds both its entries and a position among them,
 * and a copy's position has to refer to the copy's own entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/formats/book_info.h"
#include "engine/formats/daisy/smil_file_entry.h"
#include "engine/formats/meta_item.h"
#include "engine/formats/nav_list.h"
#include "engine/formats/search_hit.h"
#include "engine/view/skippable_structure.h"
#include "numeric_locale.h"

namespace {

TEST(BookInfoTest, NewRecordsStartEmpty) {
  CBookInfo info;
  // These two start as the text "0", unlike the other texts checked here, which start empty.
  EXPECT_EQ(info.totalTime, L"0");
  EXPECT_EQ(info.pageCount, L"0");
  for (const std::wstring* text : {&info.key, &info.path, &info.date, &info.setInfo, &info.formatName, &info.identifier,
                                   &info.title.text, &info.author.text})
    EXPECT_TRUE(text->empty());
  EXPECT_EQ(info.title.clipEnd, 0.0);

  CSmilFileEntry entry;
  EXPECT_EQ(entry.hostId, -1);
  CNavListItem item;
  EXPECT_EQ(item.level, 0);
  EXPECT_TRUE(item.labels.empty());
}

// INT32_MIN is included because its positive counterpart does not fit in an int: a conversion that
// negates first and then writes digits would overflow.
TEST(BookInfoTest, NumberToString) {
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"0"}, {42, L"42"}, {-7, L"-7"}, {1000000, L"1000000"}, {INT32_MIN, L"-2147483648"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(NumberToString(number), text);
  // A desktop locale that groups thousands changes nothing.
  tgtest::CommaNumericLocale german;
  TG_SKIP_WITHOUT_COMMA_LOCALE(german);
  // 1000000 is the telling case: with German grouping it would read 1.000.000.
  for (const auto& [number, text] : cases) EXPECT_EQ(NumberToString(number), text);
}

TEST(NavListTest, CopiedEntryKeepsLevelRelAndLabels) {
  CNavListItem item;
  item.level = 3;
  item.rel = L"next-volume";
  // The values follow the member order of CNavLabel; the fifth, 2.5, is the clipEnd checked below.
  item.labels.push_back(CNavLabel{L"one", L"", L"one.mp3", 1.0, 2.5, L"en"});
  CNavLabel two;
  two.text = L"two";
  item.labels.push_back(two);
  const CNavListItem copy = item;
  EXPECT_EQ(copy.level, 3);
  EXPECT_EQ(copy.rel, L"next-volume");
  ASSERT_EQ(copy.labels.size(), 2u);
  EXPECT_EQ(copy.labels.front().clipEnd, 2.5);
  EXPECT_EQ(copy.labels.back().text, L"two");
}

TEST(NavListTest, CurrentEntryIsNoneUntilAssigned) {
  CNavList list;
  // Having entries does not make one of them current; that takes an assignment.
  list.entries.resize(3);
  EXPECT_FALSE(list.HasCurrentEntry());
  list.currentEntry = CListPosition<CNavListItem>(std::next(list.entries.begin()));
  EXPECT_TRUE(list.HasCurrentEntry());
  list.currentEntry.MakeNone();
  EXPECT_FALSE(list.HasCurrentEntry());
}

TEST(NavListTest, CopyPointsIntoItsOwnEntries) {
  auto original = std::make_unique<CNavList>();
  original->name = L"Pages";
  for (const wchar_t* id : {L"p1", L"p2", L"p3"}) {
    CNavListItem item;
    item.id = id;
    original->entries.push_back(item);
  }
  original->currentEntry = CListPosition<CNavListItem>(std::next(original->entries.begin(), 2));

  CNavList copied(*original);
  CNavList assigned;
  assigned = *original;
  CNavList none;
  none.entries.resize(1);
  // Starts with p3 as its current entry, so the assignment from a list without one has to clear
  // the position and not merely leave it alone.
  CNavList assignedNone = *original;
  assignedNone = none;
  // Destroyed before the checks, so that a position still aimed at the original's entries would no
  // longer have anything to point to.
  original.reset();

  for (CNavList* list : {&copied, &assigned}) {
    ASSERT_TRUE(list->HasCurrentEntry());
    // Compares addresses, because an equal id alone would not show which list the position belongs
    // to.
    EXPECT_EQ(&*list->currentEntry, &list->entries.back());
    EXPECT_EQ(list->currentEntry->id, L"p3");
  }
  EXPECT_FALSE(assignedNone.HasCurrentEntry());
}

// Bits 3, 0 and 2 sort to 0, 2, 3, giving sidebar, footnote, pagenumber. By name footnote would
// come first, so the test tells the two orders apart.
TEST(SkippableStructureTest, SortsByBit) {
  std::vector<CSkippableStructure> list(3);
  const int bits[] = {3, 0, 2};
  const wchar_t* names[] = {L"pagenumber", L"sidebar", L"footnote"};
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].bit = bits[i];
    list[i].first = names[i];
  }
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list[0].first, L"sidebar");
  EXPECT_EQ(list[1].first, L"footnote");
  EXPECT_EQ(list[2].first, L"pagenumber");
  EXPECT_FALSE(list[0].skip);
}

}  // namespace
