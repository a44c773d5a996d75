/*
 * Drives a manager through whole playback scenarios and compares the queue it fills, line by line,
 * with the expected order. A move such as GoToFirstOfHost or Next queues stop and start entries,
 * and Resume adds the play command. ConductorDouble then empties the queue, remembers which
 * timelines play and reports clip ends through PlayItem, which makes the manager queue what
 * follows. In the expected lines + marks a start and - a stop, and commands are written with their
 * properties. Take has to run between steps, or entries of one step mix with those of the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/synch/command_info_item.h"
#include "engine/synch/synch_manager.h"
#include "synch_test_book.h"

namespace {

using namespace synch_test;
using Lines = std::vector<std::string>;

// Carries out the queue as the conductor does: takes every entry, follows "play" and
// "pause" to know which timelines play, and reports the end of a clip to the manager.
class ConductorDouble {
 public:
  explicit ConductorDouble(CSynchManager& manager) : m_manager(manager) {}

  Lines Take() {
    Lines lines = Describe(m_manager.GetQueue());
    CSynchQueue& queue = m_manager.GetQueue();
    while (!queue.IsEmpty()) {
      // Copied before the pop, because PopFront removes the entry a reference would point into.
      const SynchQueueEntry front = queue.GetItems().front();
      queue.PopFront();
      // Start and stop entries are not commands. They count for the returned lines but not for
      // which timelines play.
      auto command = dynamic_cast<CCommandInfoItem*>(front.first);
      if (!command) continue;
      EXPECT_EQ(command, queue.GetCurrentCommand()) << "a popped command stays readable";
      // Commands without a listid, such as hostdone, are read as -1 so that stoi has a number to
      // parse.
      const int list = std::stoi(command->GetProperty(L"listid").empty() ? L"-1" : command->GetProperty(L"listid"));
      if (command->GetCommand() == "play")
        m_playing[list] = true;
      else if (command->GetCommand() == "pause")
        m_playing.erase(list);
    }
    return lines;
  }

  bool IsPlaying(int list) const { return m_playing.count(list) != 0; }

  // The clip of a timeline ended; the player goes on with the timeline's current item.
  int Finish(int list) {
    // An end can come only from a timeline that a play command started and no pause has stopped,
    // so a test with its steps out of order fails here.
    EXPECT_TRUE(IsPlaying(list)) << "timeline " << list;
    CSynchHost* host = m_manager.GetCurrentHost();
    return m_manager.PlayItem(host ? host->GetCurrentItemOfKey(list) : nullptr);
  }

 private:
  CSynchManager& m_manager;
  std::map<int, bool> m_playing;
};

// The zero timeout turns the wait into a poll that reports the present state at once.
bool IsSignalled(win::HANDLE event) { return win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0; }

class SynchManagerTest : public ::testing::Test {
 protected:
  // The event is shared by name, so it is reset to start each test unsignalled, whatever state it
  // was in.
  SynchManagerTest() { win::ResetEvent(manager.GetEvent()); }

  CSynchManager manager;
  ConductorDouble conductor{manager};
};

TEST_F(SynchManagerTest, NewManagerHasNothingToDo) {
  EXPECT_EQ(manager.GetCurrentHostId(), -1);
  EXPECT_EQ(manager.GetCurrentHost(), nullptr);
  // Without a host the moves and Resume report 1, whereas Pause has nothing to stop and counts as
  // done with 0.
  EXPECT_EQ(manager.Next(false), 1);
  EXPECT_EQ(manager.Previous(false), 1);
  EXPECT_EQ(manager.Resume(), 1);
  EXPECT_EQ(manager.EscapeStructure(false), 1);
  EXPECT_EQ(manager.Pause(), 0);
  EXPECT_EQ(manager.PlayItem(nullptr), 1);
  EXPECT_TRUE(manager.GetQueue().IsEmpty());
  EXPECT_FALSE(IsSignalled(manager.GetEvent()));
}

TEST_F(SynchManagerTest, TheEventIsSharedByName) {
  // Opening the name again gives a second handle to the manager's event. Filling a host does not
  // raise it, but the move does.
  win::HANDLE same = win::CreateEventW(win::TRUE, win::FALSE, kSynchItemEventName);
  ASSERT_NE(same, nullptr);
  BookBuilder(*manager.AddHost(0)).AddClip(0, "c1", 1);
  EXPECT_FALSE(IsSignalled(same));
  EXPECT_EQ(manager.GoToFirstOfHost(0, false), 0);
  EXPECT_TRUE(IsSignalled(same));
  win::CloseHandle(same);
}

TEST_F(SynchManagerTest, FirstHostAddedBecomesCurrent) {
  manager.AddHost(5);
  manager.AddHost(6);
  EXPECT_EQ(manager.GetCurrentHostId(), 5);
  EXPECT_EQ(manager.RemoveHost(9), 1);
  EXPECT_EQ(manager.RemoveHost(5), 0);
  // Removing the current host leaves none current although host 6 remains. The next AddHost makes
  // the first host in the list current, which is 6 and not the new 7.
  EXPECT_EQ(manager.GetCurrentHostId(), -1);
  manager.AddHost(7);
  EXPECT_EQ(manager.GetCurrentHostId(), 6);
  EXPECT_EQ(manager.GetHosts().size(), 2u);
}

TEST_F(SynchManagerTest, SettingsReachEveryHost) {
  CSynchHost* early = manager.AddHost(1);
  manager.SetPlayMode(2);
  manager.SetHostFlag(true);
  CBitField mask(0);
  mask.SetBit(3);
  manager.SetSkipMask(mask);
  CSynchHost* late = manager.AddHost(2);
  for (CSynchHost* host : {early, late}) {
    EXPECT_EQ(host->GetPlayMode(), 2);
    EXPECT_TRUE(host->GetFlag());
    EXPECT_TRUE(host->GetSkipMask().IsSet(3));
    EXPECT_EQ(host->GetManager(), &manager);
  }
  manager.GetSkipMask().SetBit(4);
  EXPECT_FALSE(early->GetSkipMask().IsSet(4)) << "hosts hold copies until the mask is set again";
}

TEST_F(SynchManagerTest, PlaysThroughABookAcrossHosts) {
  manager.SetPlayMode(1);
  CSynchHost* first = manager.AddHost(0);
  BookBuilder firstBook(*first);
  firstBook.AddPar("1", 2);
  firstBook.AddPar("2", 1);
  BookBuilder secondBook(*manager.AddHost(1));
  secondBook.AddPar("3", 1);
  secondBook.AddPar("4", 1);

  EXPECT_EQ(manager.GoToFirstOfHost(0, false), 0);
  EXPECT_TRUE(IsSignalled(manager.GetEvent()));
  EXPECT_EQ(conductor.Take(), (Lines{"+t1", "+par1", "+s1", "+a1"}));

  // The move has queued starts but no play. Resume ends the speech s1 and plays a1, which lies in
  // timeline 1.
  EXPECT_EQ(manager.Resume(), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-s1", "play listid=1 offsettime=0 id=a1 typeid=4 hostid=0"}));

  // The next clip of the same channel follows on without a new play command.
  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a1", "-par1", "-t1", "+par2", "+t2", "+a2"}));

  // Leaving a playing host: its stop entries first, then its pause, then the new starts.
  EXPECT_EQ(manager.GoToFirstOfHost(1, false), 0);
  EXPECT_EQ(manager.GetCurrentHostId(), 1);
  EXPECT_EQ(conductor.Take(),
            (Lines{"-a2", "-t2", "-par2", "-s2", "pause listid=1 typeid=4 hostid=0", "+t3", "+par3", "+s3", "+a3"}));
  EXPECT_FALSE(conductor.IsPlaying(1));

  // The pause took timeline 1 off the playing set, so the new host needs its own play command
  // although the listid is 1 again.
  EXPECT_EQ(manager.Resume(), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-s3", "play listid=1 offsettime=0 id=a3 typeid=4 hostid=1"}));
  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a3", "-par3", "-t3", "+par4", "+t4", "+a4"}));
  // a4 is the last clip of the last par, so no start follows: the timeline is paused, the par
  // closed and hostdone queued.
  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a4", "pause listid=1 typeid=4 hostid=1", "-par4", "-t4", "hostdone hostid=1"}));
}

TEST_F(SynchManagerTest, PauseAfterStopsAtTheEndOfEachPar) {
  manager.SetPlayMode(1);
  manager.SetPauseAfter(true);
  BookBuilder book(*manager.AddHost(0));
  book.AddPar("1", 1);
  book.AddPar("2", 1);
  manager.GoToFirstOfHost(0, false);
  manager.Resume();
  conductor.Take();

  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a1", "+p1"})) << "the closing pause waits: no play";
  // The conductor received no pause command, yet each timeline is marked idle with -1, and the
  // Resume below queues a fresh play.
  for (auto& timeline : manager.GetCurrentHost()->GetTimelines()) EXPECT_EQ(timeline->GetActiveChannel(), -1);

  EXPECT_EQ(manager.Resume(), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-par1", "-t1", "-p1", "+par2", "+t2", "+a2",
                                     "play listid=1 offsettime=0 id=a2 typeid=4 hostid=0"}));
}

TEST_F(SynchManagerTest, SeqInsideAParEndsThePar) {
  manager.SetPlayMode(1);
  BookBuilder(*manager.AddHost(0)).AddParWithSeq("5", {1, 1});

  EXPECT_EQ(manager.GoToFirstOfHost(0, false), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"+t5", "+par5", "+s5", "+a5a"}));
  EXPECT_EQ(manager.Resume(), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-s5", "play listid=1 offsettime=0 id=a5a typeid=4 hostid=0"}));
  // Finishing a5a swaps just the clip. Finishing a5b leaves nothing in the seq, so it pauses the
  // timeline, ends marker and text, and reports the host done.
  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a5a", "+a5b"})) << "text and marker stay while the seq goes on";
  EXPECT_EQ(conductor.Finish(1), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-a5b", "pause listid=1 typeid=4 hostid=0", "-par5", "-t5", "hostdone hostid=0"}));
}

TEST_F(SynchManagerTest, FailedMoveToAnotherHostKeepsTheCurrentOne) {
  manager.SetPlayMode(1);
  BookBuilder(*manager.AddHost(0)).AddPar("1", 2);
  manager.GoToFirstOfHost(0, false);
  manager.Resume();
  conductor.Take();

  // A failed move returns 1 and keeps host 0, but it does have an effect: playback is paused, with
  // no stop or start entries.
  EXPECT_EQ(manager.GoToTime(0, 99, false), 1);
  EXPECT_EQ(manager.GetCurrentHostId(), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"pause listid=1 typeid=4 hostid=0"}));
  EXPECT_EQ(manager.GoToItemNumber(99, 0, false), 1);
  EXPECT_EQ(manager.GoToId(L"none", 0, false), 1);
}

TEST_F(SynchManagerTest, MovesInsideTheCurrentHost) {
  manager.SetPlayMode(0);
  BookBuilder book(*manager.AddHost(0));
  book.AddClip(0, "c1", 1);
  book.AddClip(0, "c2", 1);
  manager.GoToFirstOfHost(0, false);
  manager.Resume();
  EXPECT_EQ(conductor.Take(), (Lines{"+c1", "play listid=0 offsettime=0 id=c1 typeid=4 hostid=0"}));

  // Inside one host the pause comes ahead of the stop entry, whereas on leaving a playing host the
  // stops come first.
  EXPECT_EQ(manager.Next(false), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"pause listid=0 typeid=4 hostid=0", "-c1", "+c2"}));
  // At the last item Next returns 1 and queues nothing, so the following Take shows just the
  // entries of Previous. There is no second pause, as the first move already stopped playback.
  EXPECT_EQ(manager.Next(false), 1);
  EXPECT_EQ(manager.Previous(false), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-c2", "+c1"}));
  EXPECT_EQ(manager.GoToLastOfHost(0, false), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-c1", "+c2"}));
}

// Every item of a recorded book carries the marker of the heading (and page) it belongs
// to. By time as by structure, playback plays the clips and the phrase moves stay in the
// host, one par at a time.
TEST_F(SynchManagerTest, NavigationMarkersNeitherStopPlaybackNorPhraseMoves) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE("play mode " + std::to_string(mode));
    // A fresh manager and player for each mode keep the queue and position of one round out of the
    // next.
    CSynchManager markedBook;
    ConductorDouble player(markedBook);
    markedBook.SetPlayMode(mode);
    BookBuilder book(*markedBook.AddHost(0));
    const Par pars[] = {book.AddPar("1", 2), book.AddPar("2", 1), book.AddPar("3", 1)};
    std::vector<CSynchItem*> all;
    // Three pars with three items each give nine entries. All nine get the heading marker, and
    // begin() + 3 skips par 1, so the page marker goes to pars 2 and 3.
    for (const Par& par : pars) all.insert(all.end(), {par.text, par.audio, par.end});
    AttachMarker(*markedBook.GetCurrentHost(), all, "headings", "h1");
    AttachMarker(*markedBook.GetCurrentHost(), std::vector<CSynchItem*>(all.begin() + 3, all.end()), "pages", "page2");

    auto currentText = [&] {
      CSynchItem* item = markedBook.GetCurrentHost()->GetCurrentItemOfKey(0);
      return item ? item->GetNumber() : -1;
    };
    // Take empties the queue, so each step allows one check; a second call without a new move
    // would find nothing.
    auto queued = [&](const std::string& line) {
      const Lines lines = player.Take();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    ASSERT_EQ(markedBook.GoToFirstOfHost(0, false), 0);
    EXPECT_TRUE(queued("+h1"));
    EXPECT_EQ(markedBook.Resume(), 0);
    // Mode 2 plays the speech s1 in timeline 0, the other two modes the clip a1 in timeline 1.
    EXPECT_TRUE(queued(mode == 2 ? "play listid=0 offsettime=0 id=s1 typeid=3 hostid=0"
                                 : "play listid=1 offsettime=0 id=a1 typeid=4 hostid=0"));

    // From par 1 the moves visit 2, 3, 2, 1 and 2. Each row depends on where the row before it
    // landed, so rows cannot be reordered freely.
    const struct {
      int (CSynchManager::*move)(bool);
      int lands;  // the par, counted from 1
    } moves[] = {
        {&CSynchManager::Next, 2},     {&CSynchManager::Next, 3}, {&CSynchManager::Previous, 2},
        {&CSynchManager::Previous, 1}, {&CSynchManager::Next, 2},
    };
    for (const auto& m : moves) {
      ASSERT_EQ((markedBook.*m.move)(false), 0);
      EXPECT_EQ(currentText(), pars[m.lands - 1].text->GetNumber());
      EXPECT_TRUE(queued("+a" + std::to_string(m.lands)));
    }
    EXPECT_EQ(markedBook.Resume(), 0);
    if (mode != 2) {
      EXPECT_TRUE(queued("play listid=1 offsettime=0 id=a2 typeid=4 hostid=0"));
    }
  }
}

TEST_F(SynchManagerTest, GoToSrcLooksInTheOtherHosts) {
  manager.SetPlayMode(1);
  BookBuilder(*manager.AddHost(0)).AddPar("1", 1);
  BookBuilder(*manager.AddHost(1)).AddPar("2", 1);
  manager.GoToFirstOfHost(0, false);
  conductor.Take();

  // The manager takes a src in mixed case, while the host's own lookup wants it lower-cased. Host
  // 0 has no t2, so the move goes on to host 1. No pause is queued because nothing was playing.
  EXPECT_EQ(manager.GoToSrc(L"FILE.html#t2", false), 0);
  EXPECT_EQ(manager.GetCurrentHostId(), 1);
  EXPECT_EQ(conductor.Take(), (Lines{"-a1", "-t1", "-par1", "-s1", "+t2", "+par2", "+s2", "+a2"}));
  EXPECT_EQ(manager.GoToSrc(L"file.html#t9", false), 1);
  EXPECT_EQ(manager.GetCurrentHostId(), 1);

  CSynchInfoItem* found = manager.FindItemBySrc(L"file.html#t1", "CTextInfoItem");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetId(), L"t1");
  EXPECT_EQ(manager.FindItemBySrc(L"file.html#t1", "CImageInfoItem"), nullptr);

  // Hosts added, filled and removed after a lookup count at the next one; the first
  // host in the list holding the src answers.
  EXPECT_EQ(manager.FindItemBySrc(L"file.html#t3", nullptr), nullptr);
  BookBuilder(*manager.AddHost(2)).AddPar("3", 1);
  CSynchInfoItem* third = manager.FindItemBySrc(L"file.html#t3", "CTextInfoItem");
  ASSERT_NE(third, nullptr);
  BookBuilder(*manager.AddHost(3)).AddPar("3", 1);
  EXPECT_EQ(manager.FindItemBySrc(L"file.html#t3", "CTextInfoItem"), third);
  // Hosts 2 and 3 both hold t3, and host 2 answers while it is there. After its removal third is
  // compared by address alone and must not be dereferenced.
  ASSERT_EQ(manager.RemoveHost(2), 0);
  CSynchInfoItem* fourth = manager.FindItemBySrc(L"file.html#t3", "CTextInfoItem");
  ASSERT_NE(fourth, nullptr);
  EXPECT_NE(fourth, third);
  EXPECT_EQ(manager.RemoveHost(3), 0);
  EXPECT_EQ(manager.FindItemBySrc(L"file.html#t3", nullptr), nullptr);
}

TEST_F(SynchManagerTest, ResumeWalksFromPassedItemsToTheNextStopItem) {
  manager.SetPlayMode(0);
  BookBuilder book(*manager.AddHost(0));
  book.AddSpoken(0, "intro");
  book.AddClip(0, "c1", 1, false);
  manager.GoToFirstOfHost(0, false);
  EXPECT_EQ(conductor.Take(), (Lines{"+intro", "+intro"}));
  // The move has already raised the event, so it is reset to make sure the signal checked next
  // comes from Resume.
  win::ResetEvent(manager.GetEvent());

  // In mode 0 the intro is no place to stop, so Resume ends it, steps on to c1 and plays that.
  EXPECT_EQ(manager.Resume(), 0);
  EXPECT_TRUE(IsSignalled(manager.GetEvent()));
  EXPECT_EQ(conductor.Take(), (Lines{"-intro", "-intro", "+c1", "play listid=0 offsettime=0 id=c1 typeid=4 hostid=0"}));
}

TEST_F(SynchManagerTest, EscapeOnlyWhereTheUserMayLeave) {
  manager.SetPlayMode(0);
  CSynchHost* host = manager.AddHost(0);
  BookBuilder book(*host);
  CSynchItem* inside = book.AddClip(0, "c1", 1);
  book.AddClip(0, "c2", 1);
  manager.GoToFirstOfHost(0, false);
  conductor.Take();

  // c1 carries nothing yet that the user may leave. The refusal has its own code, apart from the 1
  // returned without a host, and keeps the position.
  EXPECT_EQ(manager.EscapeStructure(false), SYNCH_E_CANNOT_ESCAPE);
  EXPECT_TRUE(manager.GetQueue().IsEmpty());

  CSynchInfoItem* sidebar = host->NewInfoItem(kParChannel, SIT_CUSTOM);
  sidebar->SetId(L"sidebar");
  sidebar->SetUserEscape(true);
  // Attached after c1 had started, so the -sidebar below has no +sidebar before it. c2 does not
  // carry the sidebar, which makes it the item to land on.
  inside->GetInfoItems().push_back(sidebar);
  EXPECT_EQ(manager.EscapeStructure(true), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"-c1", "-sidebar", "+c2"}));
}

TEST_F(SynchManagerTest, RemovingAHostDropsItsQueuedEntries) {
  BookBuilder(*manager.AddHost(0)).AddClip(0, "c1", 1);
  BookBuilder(*manager.AddHost(1)).AddClip(0, "d1", 1);
  manager.GoToFirstOfHost(0, false);
  manager.GoToFirstOfHost(1, false);
  // Nothing has been taken so far, so the entries of both moves are still queued, with the later
  // -c1 ahead of the earlier +c1.
  manager.Resume();
  ASSERT_EQ(Describe(manager.GetQueue()),
            (Lines{"-c1", "+c1", "+d1", "play listid=0 offsettime=0 id=d1 typeid=4 hostid=1"}));

  // Both c1 entries refer to an info item of host 0 and have to leave the queue with it. The
  // entries of host 1 stay in their order.
  EXPECT_EQ(manager.RemoveHost(0), 0);
  EXPECT_EQ(conductor.Take(), (Lines{"+d1", "play listid=0 offsettime=0 id=d1 typeid=4 hostid=1"}));
}

}  // namespace
