/*
 * Drives a host through playback and compares the exact text of the entries it queues. PlayItem
 * starts an item together with what runs beside it, and Finish then reports its end, which leads
 * on to the next item. In the entries, + marks a start, - a stop, ~ a skipped structure and = a
 * replaced picture, while play and pause commands name a timeline by listid and a channel by
 * typeid. Entries collect in the one queue until it is emptied, so a check sees everything since
 * the last Take or Clear.
 */
#include <gtest/gtest.h>

#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "numeric_locale.h"
#include "synch_test_book.h"

namespace {

using namespace synch_test;
using Lines = std::vector<std::string>;

// Hands back what the queue holds and empties it, as the conductor does.
Lines Take(CSynchQueue& queue) {
  Lines lines = Describe(queue);
  queue.Clear();
  return lines;
}

class HostPlaybackTest : public ::testing::Test {
 protected:
  HostPlaybackTest() { host.SetId(0); }

  // What the manager does when the conductor reports that a stop item finished.
  void Finish(CSynchItem* item) {
    ASSERT_EQ(host.DeactivateItem(&queue, item), 0);
    host.PlayItem(&queue, item);
  }

  CSynchHost host;
  CSynchQueue queue;
  BookBuilder book{host};
};

TEST_F(HostPlaybackTest, RecordedParStartsTheAudioBranchFromTheText) {
  host.SetPlayMode(1);
  Par par = book.AddPar("1", 2);

  // Playback is asked for at the text on list 0, but in mode 1 the recorded audio on list 1 is
  // what plays, so the text item waits for it.
  host.PlayItem(&queue, par.text);
  // The speech item is started and at once stopped again, since nothing else plays it;
  // text and par markers stay because the playing audio branch carries them.
  EXPECT_EQ(Take(queue), (Lines{"+par1", "+t1", "+a1", "play listid=1 offsettime=0 id=a1 typeid=4 hostid=0"}));
  EXPECT_EQ(par.text->GetState(), SIS_WAITING);
  EXPECT_EQ(par.audio->GetState(), SIS_PLAYING);

  // Once the audio ends, nothing carries the markers any more: its channel is paused, the par and
  // text markers stop, and the host reports that it is done.
  Finish(par.audio);
  EXPECT_EQ(Take(queue), (Lines{"-a1", "pause listid=1 typeid=4 hostid=0", "-par1", "-t1", "hostdone hostid=0"}));
  EXPECT_TRUE(host.GetTimelines().front()->GetCurrent().IsNone());
}

TEST_F(HostPlaybackTest, SpeechModeSpeaksTheTextAndPassesTheAudio) {
  host.SetPlayMode(2);
  Par par = book.AddPar("1", 2);

  // Mode 2 turns the roles round: the speech on list 0 plays and the audio branch is the one that
  // waits.
  host.PlayItem(&queue, par.text);
  EXPECT_EQ(Take(queue), (Lines{"+t1", "+par1", "+s1", "play listid=0 offsettime=0 id=s1 typeid=3 hostid=0"}));
  EXPECT_EQ(par.audio->GetState(), SIS_WAITING);
}

TEST_F(HostPlaybackTest, SpeechModePlaysVideoOfTheGroupWhenTheHostLooksForIt) {
  host.SetPlayMode(2);
  Par par = book.AddPar("1", 2);
  CSynchInfoItem* video = host.NewInfoItem(kVideoChannel, SIT_VIDEO);
  video->SetId(L"v1");
  // The video takes the place of the recorded audio in the branch, so the only media left are this
  // video and the speech of the text item.
  par.audio->GetInfoItems() = {par.textInfo, video};
  dynamic_cast<CVideoInfoItem*>(video)->SetDuration(2);

  for (bool lookForVideo : {false, true}) {
    // Both rounds use the same items, so states, positions and active channels are put back first;
    // otherwise the second round would start from what the first one left behind.
    for (CSynchItem* item : {par.text, par.audio, par.end}) item->SetState(SIS_NOT_BEGUN);
    for (auto& timeline : host.GetTimelines()) {
      timeline->SetCurrent(SynchItemPosition());
      timeline->SetActiveChannel(-1);
    }
    host.SetFlag(lookForVideo);
    host.PlayItem(&queue, par.text);
    const Lines queued = Take(queue);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back(), lookForVideo ? "play listid=1 offsettime=0 id=v1 typeid=7 hostid=0"
                                          : "play listid=0 offsettime=0 id=s1 typeid=3 hostid=0");
  }
}

TEST_F(HostPlaybackTest, PlayCommandWritesTheOffsetWithSixDigits) {
  // The clip is long enough for the largest offset, 1234.5678 seconds, to lie inside it.
  CSynchItem* item = book.AddClip(0, "c1", 5000);
  // Six significant digits are kept, not six decimals: 1234.5678 is rounded to 1234.57, and
  // 0.000012 takes the exponent form.
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {2.5, "2.5"}, {0.1, "0.1"}, {1234.5678, "1234.57"}, {0.000012, "1.2e-05"}};
  auto expectOffsets = [&] {
    for (const auto& [offset, text] : cases) {
      item->SetState(SIS_NOT_BEGUN);
      // If the channel were still active, the clip would count as a continuation and no play
      // command would be queued.
      item->GetOwner()->SetActiveChannel(-1);
      item->SetStartOffset(offset);
      host.PlayItem(&queue, item);
      EXPECT_EQ(Take(queue).back(), std::string("play listid=0 offsettime=") + text + " id=c1 typeid=4 hostid=0");
    }
  };
  // This round runs before the locale is touched, so the format is checked even where no locale
  // with a decimal comma is available.
  expectOffsets();
  // A desktop whose numbers use a decimal comma writes the same command.
  tgtest::CommaNumericLocale german;
  TG_SKIP_WITHOUT_COMMA_LOCALE(german);
  expectOffsets();
}

TEST_F(HostPlaybackTest, ConsecutiveClipsOfOneChannelNeedOnePlay) {
  CSynchItem* first = book.AddClip(0, "c1", 1);
  CSynchItem* second = book.AddClip(0, "c2", 1);

  host.PlayItem(&queue, first);
  EXPECT_EQ(Take(queue), (Lines{"+c1", "play listid=0 offsettime=0 id=c1 typeid=4 hostid=0"}));
  Finish(first);
  // The audio channel runs on from c1 into c2, so neither a pause nor a second play is queued
  // between them. The pause comes only when the last clip ends.
  EXPECT_EQ(Take(queue), (Lines{"-c1", "+c2"}));
  Finish(second);
  EXPECT_EQ(Take(queue), (Lines{"-c2", "pause listid=0 typeid=4 hostid=0", "hostdone hostid=0"}));
  EXPECT_EQ(host.GetTimelines().front()->GetCurrentItem(), nullptr);
}

TEST_F(HostPlaybackTest, EndOfALaterTimelineQueuesNothing) {
  CSynchItem* main = book.AddClip(0, "m", 5);
  CSynchItem* side = host.NewSynchItem(1);
  auto* clip = dynamic_cast<CAudioInfoItem*>(host.NewInfoItem(kAudioChannel, SIT_AUDIO));
  clip->SetId(L"b");
  clip->SetDuration(1);
  side->GetInfoItems().push_back(clip);
  LinkStarts(main, side);

  host.PlayItem(&queue, main);
  EXPECT_EQ(Take(queue), (Lines{"+m", "play listid=0 offsettime=0 id=m typeid=4 hostid=0", "+b",
                                "play listid=1 offsettime=0 id=b typeid=4 hostid=0"}));
  // The side timeline ends while the main one is still playing, so neither a pause nor a hostdone
  // is queued. Its current item also stays in place, whereas the first timeline has none left once
  // its last item has ended.
  Finish(side);
  EXPECT_EQ(Take(queue), (Lines{"-b"}));
  EXPECT_EQ(host.GetTimelines().back()->GetCurrentItem(), side);
}

TEST_F(HostPlaybackTest, EqualPicturesInOneBatch) {
  // Each item gets its own clip and a picture with its own id but a common source, so the source
  // is what makes the pictures equal.
  auto picture = [&](const char* id) {
    CSynchItem* item = book.AddClip(0, std::string("c") + id, 1);
    CSynchInfoItem* image = host.NewInfoItem(kImageChannel, SIT_IMAGE);
    image->SetId(synch_test::Wide(id));
    image->SetSrc(L"pic.png");
    item->GetInfoItems().push_back(image);
    return item;
  };
  CSynchItem* first = picture("x");
  CSynchItem* second = picture("y");

  enum Step {
    kEndFirst,
    kStartFirst,
    kStartSecond,
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    Lines queued;
  } cases[] = {
      // The stop of x and the start of the same picture as y become a replacement.
      {"stop then start", {kEndFirst, kStartSecond}, {"-cx", "-=x", "+cy", "+=y"}},
      {"pending stop cancelled", {kEndFirst, kStartFirst}, {}},
      // While x is shown, an equal picture neither starts nor stops anything.
      {"start then stop", {kStartSecond, kEndFirst}, {"+cy", "-cx"}},
  };
  // The cases share two items, so each begins with both unstarted and the timeline without a
  // position.
  for (const auto& c : cases) {
    for (CSynchItem* item : {first, second}) item->SetState(SIS_NOT_BEGUN);
    host.GetTimelines().front()->SetCurrent(SynchItemPosition());
    host.ActivateItem(&queue, first);
    // Emptying the queue here makes x a picture that an earlier batch has already shown. The steps
    // that follow then share one batch, in which a stop can still be cancelled or turned into a
    // replacement.
    queue.Clear();
    // The items are started and stopped directly, not through PlayItem, which keeps play commands
    // and following items out of the queue.
    for (Step step : c.steps) {
      if (step == kEndFirst)
        host.DeactivateItem(&queue, first);
      else
        host.ActivateItem(&queue, step == kStartFirst ? first : second);
    }
    EXPECT_EQ(Take(queue), c.queued) << c.name;
  }
}

TEST_F(HostPlaybackTest, SkippedStructuresArePassedAndMarked) {
  CSynchItem* first = book.AddClip(0, "c1", 1);
  CSynchItem* skipped = book.AddClip(0, "c2", 1);
  CSynchItem* after = book.AddClip(0, "c3", 1);
  CSynchInfoItem* note = host.NewInfoItem(kParChannel, SIT_CUSTOM);
  note->SetId(L"note");
  note->GetStructureBits().SetBit(2);
  skipped->GetInfoItems().push_back(note);
  CBitField mask(0);
  mask.SetBit(2);
  host.SetSkipMask(mask);

  host.PlayItem(&queue, first);
  queue.Clear();
  Finish(first);
  // The clip of c2 is passed without entries of its own; only the note gets a marker. Passing it
  // breaks the run of audio, so the channel is paused and c3 needs a new play command, unlike two
  // clips in direct succession.
  EXPECT_EQ(Take(queue), (Lines{"-c1", "~note", "pause listid=0 typeid=4 hostid=0", "+c3",
                                "play listid=0 offsettime=0 id=c3 typeid=4 hostid=0"}));
  EXPECT_EQ(skipped->GetState(), SIS_ENDED);
  EXPECT_EQ(after->GetState(), SIS_PLAYING);
}

TEST_F(HostPlaybackTest, PauseCollapsesToTheLatestItemAndPausesActiveChannels) {
  // This clip makes main start at 10 instead of 0, so that an offset within main differs from the
  // time in the book.
  book.AddClip(0, "early", 10);
  CSynchItem* main = book.AddClip(0, "main", 10);
  CSynchItem* branch = host.NewSynchItem(1);
  // An audio item is put on the video channel, and its commands carry typeid=7, the same as a real
  // video: the number follows the channel, not the kind of item.
  auto* clip = dynamic_cast<CAudioInfoItem*>(host.NewInfoItem(kVideoChannel, SIT_AUDIO));
  clip->SetId(L"b");
  clip->SetDuration(1);
  branch->GetInfoItems().push_back(clip);
  branch->SetStartTime(12.5);
  LinkStarts(main, branch);

  host.PlayItem(&queue, main);
  queue.Clear();
  // The latest start among the current items is the branch's 12.5. Counted from the start of main
  // at 10 this gives the offset 2.5, while the branch resumes at its own beginning with offset 0.
  host.Pause(&queue);
  EXPECT_EQ(Take(queue), (Lines{"pause listid=0 typeid=4 hostid=0", "pause listid=1 typeid=7 hostid=0"}))
      << "the playing items need no new start entries";
  EXPECT_EQ(host.GetTimelines().front()->GetCurrentItem(), main);
  EXPECT_EQ(host.GetTimelines().back()->GetCurrentItem(), branch);
  EXPECT_DOUBLE_EQ(main->GetStartOffset(), 2.5) << "the resume point is the branch's start";

  host.Resume(&queue);
  EXPECT_EQ(Take(queue), (Lines{"play listid=0 offsettime=2.5 id=main typeid=4 hostid=0",
                                "play listid=1 offsettime=0 id=b typeid=7 hostid=0"}));
}

TEST_F(HostPlaybackTest, StructurePauseRewindsToTheStructureStart) {
  host.SetPlayMode(3);
  CSynchItem* start = book.AddClip(0, "c1", 1);
  // The false means that c2 begins no structure, so a pause inside it in mode 3 goes back to c1.
  // The change of item costs a stop and a start entry before the pause.
  CSynchItem* inside = book.AddClip(0, "c2", 1, false);
  host.PlayItem(&queue, start);
  Finish(start);
  ASSERT_EQ(host.GetTimelines().front()->GetCurrentItem(), inside);
  queue.Clear();

  host.Pause(&queue);
  EXPECT_EQ(Take(queue), (Lines{"-c2", "+c1", "pause listid=0 typeid=4 hostid=0"}));
  EXPECT_EQ(host.GetTimelines().front()->GetCurrentItem(), start);
}

TEST_F(HostPlaybackTest, TimeSpansEndExclusively) {
  CSynchItem* first = book.AddClip(0, "c1", 1);
  CSynchItem* second = book.AddClip(0, "c2", 1);
  // A time 1e-11 before the end of c1 is too close to count as inside it, yet c2 has not begun, so
  // c1 stays current but ended. Exactly 1 already belongs to c2.
  const struct {
    double time;
    CSynchItem* current;
    double offset;  // negative: the time lies in a gap after the item, which counts as ended
  } cases[] = {
      {0, first, 0}, {0.5, first, 0.5}, {1 - 1e-11, first, -1}, {1, second, 0}, {1.5, second, 0.5},
  };
  for (const auto& c : cases) {
    for (CSynchItem* item : {first, second}) {
      item->SetState(SIS_NOT_BEGUN);
      item->SetStartOffset(0);
    }
    // ActivateAtTime is called with the first item, so the position is set back to it before each
    // row.
    host.GetTimelines().front()->SetCurrent(first->GetPosition());
    host.ActivateAtTime(&queue, first, c.time);
    EXPECT_EQ(host.GetTimelines().front()->GetCurrentItem(), c.current) << c.time;
    if (c.offset < 0)
      EXPECT_EQ(c.current->GetState(), SIS_ENDED) << c.time;
    else
      EXPECT_NEAR(c.current->GetStartOffset(), c.offset, 1e-9) << c.time;
  }
}

TEST_F(HostPlaybackTest, NullArgumentsAreRefused) {
  CSynchItem* item = book.AddClip(0, "c1", 1);
  // Made outside the host, this item belongs to no timeline and is refused with 1, just as null
  // is.
  CSynchItem orphan;
  EXPECT_EQ(host.ActivateItem(nullptr, item), 1);
  EXPECT_EQ(host.ActivateItem(&queue, nullptr), 1);
  EXPECT_EQ(host.ActivateItem(&queue, &orphan), 1);
  EXPECT_EQ(host.DeactivateItem(nullptr, item), 1);
  EXPECT_EQ(host.QueuePause(&queue, &orphan), 1);
  EXPECT_EQ(host.QueueHostDone(nullptr), 1);
  EXPECT_EQ(host.ActivateAtTime(&queue, nullptr, 0), 1);
  std::vector<CSynchItem*> listed;
  EXPECT_EQ(host.RewindItem(&queue, &orphan, listed), 1);
  EXPECT_EQ(host.StartParallelBranches(&queue, nullptr), 1);
  EXPECT_EQ(host.EndParallelPartners(&queue, &orphan), 1);
  // Null means nothing to play here, so the result is 0 and not the 1 of the refusals above.
  EXPECT_EQ(host.PlayItem(&queue, nullptr), 0);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(HostPlaybackTest, LongRunsOfPassedItemsDoNotRecurse) {
  // A text-only host in a media mode: every item is passed over in one walk.
  CSynchItem* first = nullptr;
  // The items hold no entries, so there is nothing to play in them and the walk goes to the end.
  // Going one call deeper per item would nest 200000 calls and could exhaust the stack.
  for (int i = 0; i < 200000; ++i) {
    CSynchItem* item = host.NewSynchItem(0);
    item->SetStartTime(i);
    if (!first) first = item;
  }
  host.PlayItem(&queue, first);
  EXPECT_EQ(Take(queue), (Lines{"hostdone hostid=0"}));
}

}  // namespace
