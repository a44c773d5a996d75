/*
 * Checks three small helpers of the book pane without an engine or a window. The history is driven
 * as a browser would: Peek names a target without moving, and Commit then moves the index. The
 * link filter gets an opener that just records, so a refused link shows as a call that never came.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bookpane/engine_argument.h"
#include "ui/bookpane/history.h"
#include "ui/bookpane/outside_link.h"

namespace {

TEST(History, KeepsVisitedPositionsLikeABrowser) {
  CHistory history;
  // The second "c" equals the current entry and adds nothing.
  for (const wchar_t* position : {L"a", L"b", L"c", L"c"}) history.Add(position);
  EXPECT_EQ(history.GetEntries(), (std::vector<std::wstring>{L"a", L"b", L"c"}));

  std::wstring target;
  ASSERT_TRUE(history.Peek(true, &target));
  EXPECT_EQ(target, L"b");
  // Only a move the engine took moves the index.
  EXPECT_EQ(history.GetCurrentIndex(), 2);
  history.Commit(true);
  // Two steps back take the index from 2 to 0, where nothing earlier is left.
  history.Commit(true);
  EXPECT_FALSE(history.Peek(true, &target));
  // Reaching the current entry again keeps the forward ones; a new one drops them.
  history.Add(L"a");
  EXPECT_EQ(history.GetLastIndex(), 2);
  history.Add(L"d");
  EXPECT_EQ(history.GetEntries(), (std::vector<std::wstring>{L"a", L"d"}));
  EXPECT_FALSE(history.Peek(false, &target));
}

TEST(History, HoldsAtMostFiftyTwoEntries) {
  CHistory history;
  for (int i = 0; i < 60; ++i) history.Add(std::to_wstring(i));
  EXPECT_EQ(history.GetEntries().size(), 52u);
  // Of 60 entries the oldest 8, "0" to "7", are dropped.
  EXPECT_EQ(history.GetEntries().front(), L"8");
  EXPECT_EQ(history.GetCurrentIndex(), 51);
}

TEST(OutsideLinks, OnlyWebAndMailLinksReachTheOpener) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"https://example.org/a?b=c", true},
      {L"HTTP://example.org", true},
      {L"mailto:someone@example.org", true},
      {L"file:///etc/passwd", false},
      {L"TG_CMD:Open", false},
      {L"javascript:alert(1)", false},
      {L"http:", false},
      {L"mailto:", false},
      {L"https://a\nb", false},
      {L"/home/user/book.html", false},
      {L"smb://host/share", false},
  };
  for (const auto& [target, openable] : cases) {
    std::vector<std::wstring> opened;
    const bool result = OpenOutsideLink(target, [&](const std::wstring& link) {
      opened.push_back(link);
      return true;
    });
    EXPECT_EQ(result, openable) << std::wstring(target).size();
    // A refused link must not reach the opener at all; returning false isn't enough.
    EXPECT_EQ(opened.size(), openable ? 1u : 0u);
  }
}

TEST(EngineArgument, FlagsAndNumbersReadAsTheStartCommandsNeedThem) {
  EXPECT_FALSE(ArgumentFlag(std::wstring(L"FaLsE"), true));
  EXPECT_TRUE(ArgumentFlag(std::wstring(L"0"), false));
  EXPECT_FALSE(ArgumentFlag(0, true));
  EXPECT_TRUE(ArgumentFlag(EngineArgument(), true));
  EXPECT_FALSE(ArgumentFlag(EngineArgument(), false));
  // A decimal comma is read like a point.
  EXPECT_DOUBLE_EQ(ArgumentNumber(std::wstring(L"12,5")), 12.5);
  EXPECT_DOUBLE_EQ(ArgumentNumber(7), 7.0);
}

}  // namespace
