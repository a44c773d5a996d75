/*
 * Moves a host between the items of a small book and checks where it lands, what it queues and
 * which structures count as left or held. A move returns 0 on success and 1 when there is nowhere
 * to go, in which case the position stays as it was. The tests place the host with StandOn, which
 * also empties the queue, so entries found later come from the calls under test. The play mode
 * decides what a step is: mode 0 goes by time, modes 2 and 3 by structure.
 */
#include <gtest/gtest.h>

#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "synch_test_book.h"

namespace {

using namespace synch_test;
using Lines = std::vector<std::string>;

// Four clips on one timeline in three groups: [c1 c2] [c3] [c4], from 0 s to 5 s.
class HostMovesTest : public ::testing::Test {
 protected:
  HostMovesTest() {
    host.SetId(2);
    c1 = book.AddClip(0, "c1", 1);
    // The false keeps c2 in the group of c1, while the other clips each begin a group. The
    // durations add up, so the clips span 0 to 1, 1 to 2, 2 to 4 and 4 to 5 seconds.
    c2 = book.AddClip(0, "c2", 1, false);
    c3 = book.AddClip(0, "c3", 2);
    c4 = book.AddClip(0, "c4", 1);
  }

  // The clips are all on the first timeline, so its current item stands for the position of the
  // host.
  CSynchItem* Current() const { return host.GetTimelines().front()->GetCurrentItem(); }

  // Positions the host on an item by its running number, moving by time so that
  // any item can be reached, then restores the play mode.
  void StandOn(CSynchItem* item) {
    const int mode = host.GetPlayMode();
    host.SetPlayMode(0);
    ASSERT_EQ(host.GoToItemNumber(&queue, item->GetNumber(), false), 0);
    host.SetPlayMode(mode);
    ASSERT_EQ(Current(), item);
    // The placing move may queue entries of its own, which would mix with those of the move under
    // test.
    queue.Clear();
  }

  // Members are built in the order of declaration, so host has to stand before book, which is
  // constructed from it.
  CSynchHost host;
  CSynchQueue queue;
  BookBuilder book{host};
  CSynchItem *c1, *c2, *c3, *c4;
};

TEST_F(HostMovesTest, PreviousByTimeAndByStructure) {
  const struct {
    int mode;
    CSynchItem* from;
    CSynchItem* to;  // null: the move fails
  } cases[] = {
      // By time as by structure, a group is one phrase: from the start of a group to
      // the start of the group before; from within a group to its start.
      {0, c3, c1},
      {0, c4, c3},
      {0, c2, c1},
      {0, c1, nullptr},
      // By structure: to the start of the group before.
      {3, c3, c1},
      {3, c4, c3},
      {3, c2, nullptr},
      {3, c1, nullptr},
  };
  for (const auto& c : cases) {
    host.SetPlayMode(c.mode);
    // StandOn puts the mode of this row back after placing the host, so Previous still runs in it.
    StandOn(c.from);
    const int result = host.Previous(&queue, false);
    if (!c.to) {
      EXPECT_EQ(result, 1) << "mode " << c.mode << " from " << c.from->GetNumber();
      EXPECT_EQ(Current(), c.from) << "a failed move leaves the host as it was";
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Current(), c.to) << "mode " << c.mode << " from " << c.from->GetNumber();
  }
}

TEST_F(HostMovesTest, MoveQueuesStopsOfTheOldAndStartsOfTheNewItems) {
  StandOn(c3);
  // Pausing first means that no playback is under way, which leaves just the stop of c3 and the
  // start of c1 to be queued.
  host.Pause(&queue);
  queue.Clear();
  ASSERT_EQ(host.Previous(&queue, false), 0);
  EXPECT_EQ(Describe(queue), (Lines{"-c3", "+c1"})) << "no play command: playback resumes later";
  EXPECT_DOUBLE_EQ(host.GetCurrentTime(), 0);
}

TEST_F(HostMovesTest, NextByTimeStepsOverPauses) {
  // Built by hand instead of with AddClip: the item has a start time and a pause entry but no
  // clip, so a step from c4 has to pass it and land on c5.
  CSynchItem* pauseItem = host.NewSynchItem(0);
  pauseItem->SetStartTime(book.Time());
  pauseItem->GetInfoItems().push_back(host.NewInfoItem(kPauseChannel, SIT_PAUSE));
  CSynchItem* c5 = book.AddClip(0, "c5", 1);

  const struct {
    CSynchItem* from;
    CSynchItem* to;
  } cases[] = {
      {c1, c3},  // a group is one phrase, however many clips it holds
      {c2, c3},
      {c3, c4},
      {c4, c5},
  };
  for (const auto& c : cases) {
    StandOn(c.from);
    EXPECT_EQ(host.Next(&queue, false), 0);
    EXPECT_EQ(Current(), c.to) << "from " << c.from->GetNumber();
  }
  StandOn(c5);
  EXPECT_EQ(host.Next(&queue, false), 1);
}

TEST_F(HostMovesTest, NextByStructureGoesToTheNextStructureStart) {
  host.SetPlayMode(2);
  // c2 lies in the middle of the first group, yet it leads to the same target as c1: the start of
  // the next group.
  for (auto [from, to] : {std::pair{c1, c3}, std::pair{c2, c3}, std::pair{c3, c4}}) {
    StandOn(from);
    EXPECT_EQ(host.Next(&queue, false), 0);
    EXPECT_EQ(Current(), to);
  }
  StandOn(c4);
  EXPECT_EQ(host.Next(&queue, false), 1);
}

TEST_F(HostMovesTest, GoToTime) {
  // The offset counts from the start of the item: 3.5 lies in c3, which starts at 2, so it is 1.5.
  // Spans exclude their end, so 1 and 2 belong to the clip that begins there, and 5, the end of
  // c4, belongs to none.
  const struct {
    double time;
    CSynchItem* to;  // null: the move fails
    double offset;
  } cases[] = {
      {0, c1, 0},     {0.25, c1, 0.25},   {1, c2, 0},      {2, c3, 0},
      {3.5, c3, 1.5}, {4.999, c4, 0.999}, {5, nullptr, 0}, {100, nullptr, 0},
  };
  for (const auto& c : cases) {
    StandOn(c1);
    const int result = host.GoToTime(&queue, c.time, false);
    if (!c.to) {
      EXPECT_EQ(result, 1) << c.time;
      EXPECT_EQ(Current(), c1) << c.time;
      continue;
    }
    EXPECT_EQ(result, 0) << c.time;
    EXPECT_EQ(Current(), c.to) << c.time;
    EXPECT_NEAR(Current()->GetStartOffset(), c.offset, 1e-9) << c.time;
  }
}

TEST_F(HostMovesTest, FirstAndLast) {
  StandOn(c3);
  EXPECT_EQ(host.GoToFirst(&queue, false), 0);
  EXPECT_EQ(Current(), c1);
  EXPECT_EQ(host.GoToLast(&queue, false), 0);
  EXPECT_EQ(Current(), c4);

  // Without items there is no position to go to, so even time 0 fails.
  CSynchHost empty;
  EXPECT_EQ(empty.GoToFirst(&queue, false), 1);
  EXPECT_EQ(empty.GoToLast(&queue, false), 1);
  EXPECT_EQ(empty.GoToTime(&queue, 0, false), 1);
}

TEST_F(HostMovesTest, GoToSrcIgnoresCaseGoToIdDoesNot) {
  CSynchInfoItem* text = host.NewInfoItem(kTextChannel, SIT_TEXT);
  text->SetSrc(L"1#P7");
  text->SetId(L"Para7");
  c3->GetInfoItems().push_back(text);
  text->SetSynchItem(c3);

  const struct {
    bool bySrc;
    const wchar_t* wanted;
    bool found;
  } cases[] = {
      {true, L"1#p7", true},   {true, L"1#P7", true},    {true, L"1#p8", false},
      {false, L"Para7", true}, {false, L"para7", false},
  };
  for (const auto& c : cases) {
    StandOn(c1);
    const int result = c.bySrc ? host.GoToSrc(&queue, c.wanted, true) : host.GoToId(&queue, c.wanted, true);
    EXPECT_EQ(result, c.found ? 0 : 1);
    EXPECT_EQ(Current(), c.found ? c3 : c1);
    // The search passes true as its last argument, and the flag must read true afterwards whether
    // or not anything was found.
    EXPECT_TRUE(host.GetMoveFlag());
  }
}

TEST_F(HostMovesTest, UnknownItemNumberChangesNothing) {
  StandOn(c2);
  EXPECT_EQ(host.GoToItemNumber(&queue, 99, false), 1);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(Current(), c2);
}

TEST_F(HostMovesTest, EscapeLeavesTheEscapableStructure) {
  // c1 and c2 belong to a structure the user may leave.
  CSynchInfoItem* escapable = host.NewInfoItem(kParChannel, SIT_CUSTOM);
  escapable->SetId(L"sidebar");
  escapable->SetUserEscape(true);
  // Both clips carry the same object, which makes them one structure. Leaving it leads to c3, the
  // first item after them that does not carry it.
  c1->GetInfoItems().push_back(escapable);
  c2->GetInfoItems().push_back(escapable);

  for (int mode : {0, 3}) {
    host.SetPlayMode(mode);
    StandOn(c3);
    EXPECT_FALSE(host.CanEscape());
    // With no structure to leave, the call still returns 0, unlike a move that has nowhere to go.
    EXPECT_EQ(host.Escape(&queue, false), 0);
    EXPECT_TRUE(queue.IsEmpty()) << "nothing to leave";
    EXPECT_EQ(Current(), c3);

    StandOn(c1);
    EXPECT_TRUE(host.CanEscape());
    EXPECT_EQ(host.Escape(&queue, false), 0) << "mode " << mode;
    EXPECT_EQ(Current(), c3) << "mode " << mode;
  }
}

TEST_F(HostMovesTest, LeftEscapeSetWithFirstOnly) {
  CSynchInfoItem* outer = host.NewInfoItem(kParChannel, SIT_CUSTOM);
  CSynchInfoItem* inner = host.NewInfoItem(kParChannel, SIT_CUSTOM);
  for (CSynchInfoItem* info : {outer, inner}) info->SetUserEscape(true);
  // c1 carries both structures, c2 only the outer one and c3 neither. With false, one missing
  // structure is enough to count as left; with true, only the first in the list decides, here the
  // outer one.
  c1->GetInfoItems().insert(c1->GetInfoItems().end(), {outer, inner});
  c2->GetInfoItems().push_back(outer);
  StandOn(c1);
  const std::vector<CSynchInfoItem*> both{outer, inner};
  EXPECT_FALSE(host.LeftEscapeSet(both, false));
  StandOn(c2);
  EXPECT_TRUE(host.LeftEscapeSet(both, false)) << "the inner structure was left";
  EXPECT_FALSE(host.LeftEscapeSet(both, true)) << "the outer one was not";
  StandOn(c3);
  EXPECT_TRUE(host.LeftEscapeSet(both, true));
}

TEST_F(HostMovesTest, HeldItemsFollowTheCurrentPosition) {
  CSynchInfoItem* note = host.NewInfoItem(kParChannel, SIT_CUSTOM);
  note->GetStructureBits().SetBit(1);
  CSynchInfoItem* linked = host.NewInfoItem(kTextChannel, SIT_TEXT);
  c3->GetInfoItems().push_back(note);
  // The linked entry is in no item's own list, so it can be reached only through the last entry of
  // c2.
  c2->GetInfoItems().back()->SetLinkedItem(linked);
  CBitField mask(0);
  mask.SetBit(1);
  host.SetSkipMask(mask);

  StandOn(c3);
  host.UpdateHeld(false);
  EXPECT_EQ(host.GetHeldItems(), (std::vector<CSynchInfoItem*>{note}));

  ASSERT_EQ(host.GoToItemNumber(&queue, c2->GetNumber(), true), 0);
  // The call with true releases and the call with false takes up. Checking between the two shows
  // that the note is dropped before the linked entry comes in.
  host.UpdateHeld(true);
  EXPECT_TRUE(host.GetHeldItems().empty()) << "released once no current item carries it";
  host.UpdateHeld(false);
  EXPECT_EQ(host.GetHeldItems(), (std::vector<CSynchInfoItem*>{linked})) << "linked items are held after a move";
}

}  // namespace
