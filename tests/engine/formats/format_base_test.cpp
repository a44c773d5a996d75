/*
 * Pins down what CFormatBase answers by itself, which a derived reader gets wherever it overrides
 * nothing. Opens, moves and searches report 1, and queries give empty or zero values. The second
 * test covers the pointers it holds, which start as null, and shows that a reader that is set
 * comes back unchanged.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/formats/format_base.h"
#include "engine/synch/xml_reader_base.h"

namespace {

TEST(FormatBaseTest, AReaderThatOverridesNothingDoesNothing) {
  CFormatBase format;
  // The functions capture `format` by reference and run in table order on one object. No call may
  // therefore leave a state behind that makes a later one answer anything but 1.
  const std::pair<const char*, std::function<int()>> moves[] = {
      {"OpenAt", [&] { return format.OpenAt(L"a", L"b"); }},
      {"Open", [&] { return format.Open(L"a"); }},
      {"OnItemReached", [&] { return format.OnItemReached(nullptr, 1); }},
      {"GoToTop", [&] { return format.GoToTop(1); }},
      {"PrevSection", [&] { return format.PrevSection(); }},
      {"NextSection", [&] { return format.NextSection(); }},
      {"PrevItem", [&] { return format.PrevItem(); }},
      {"NextItem", [&] { return format.NextItem(); }},
      {"NextInNavList", [&] { return format.NextInNavList(L"Pages"); }},
      {"PrevInNavList", [&] { return format.PrevInNavList(L"Pages"); }},
      {"GoToNavItem", [&] { return format.GoToNavItem(L"x"); }},
      {"GoToLast", [&] { return format.GoToLast(1); }},
      {"EscapeStructure", [&] { return format.EscapeStructure(0); }},
      {"GoToPosition", [&] { return format.GoToPosition(L"1##2##3"); }},
      {"Search", [&] { return format.Search(L"x", 0); }},
      {"AbortSearch", [&] { return format.AbortSearch(); }},
  };
  for (const auto& [name, move] : moves) EXPECT_EQ(move(), 1) << name;
  EXPECT_EQ(format.GetPosition(), L"");
  EXPECT_EQ(format.ComparePositions(L"1##1##1", L"2##2##2"), 0);
  EXPECT_EQ(format.GetTotalTime(), 0.0);
  // Two pointers are compared here: the base reads nothing from the path and hands out its own
  // list, which is still empty.
  EXPECT_EQ(format.ReadBookInfo(L"/nowhere"), format.GetBookInfo());
  EXPECT_TRUE(format.GetBookInfo()->empty());
}

TEST(FormatBaseTest, AccessorsStoreWhatTheyAreGiven) {
  CFormatBase format;
  EXPECT_EQ(format.GetSynchManager(), nullptr);
  EXPECT_EQ(format.GetOwner(), nullptr);
  EXPECT_EQ(format.GetReader(), nullptr);
  CXMLReaderBase reader;
  EXPECT_EQ(format.SetReader(&reader), 0);
  EXPECT_EQ(format.GetReader(), &reader);
  EXPECT_TRUE(format.GetNavLists().empty());
  EXPECT_TRUE(format.GetSkippableStructures().empty());
}

}  // namespace
