/*
 * Checks timelines and the questions a synch item answers about itself: its neighbours, whether
 * playback stops at it, how long it lasts and whether a skip mask passes over it. The answers come
 * from the info items pushed onto it, together with its state, its pause-after setting and the
 * mode or mask passed in. Channels own the info items, so a synch item holds bare pointers that
 * must not outlive the channel.
 */
#include <gtest/gtest.h>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_queue.h"
#include "synch_test_book.h"

namespace {

using synch_test::Describe;
using Lines = std::vector<std::string>;

// An item with info items made in a channel that the test owns.
struct ItemFixture {
  CSynchItemLists timeline;
  CSynchInfoItemLists channel;
  // Initialised from timeline, so timeline has to be declared above it.
  CSynchItem* item = timeline.NewItem();

  // Makes the info item in the fixture's channel and attaches it in call order, which decides the
  // duration. T has to be the class the channel makes for type, because the cast result is used
  // directly.
  template <class T>
  T* Add(int type, const wchar_t* id = L"") {
    auto* info = dynamic_cast<T*>(channel.CreateItem(type));
    info->SetId(id);
    item->GetInfoItems().push_back(info);
    return info;
  }
};

TEST(SynchItemTest, TimelineFactoryLinksItems) {
  CSynchItemLists timeline;
  CSynchItem* first = timeline.NewItem();
  CSynchItem* second = timeline.NewItem();
  EXPECT_EQ(first->GetOwner(), &timeline);
  EXPECT_EQ(second->GetPosition()->get(), second);
  EXPECT_EQ(first->NextItem(), second);
  EXPECT_EQ(second->PreviousItem(), first);
  EXPECT_EQ(first->PreviousItem(), nullptr);
  EXPECT_EQ(second->NextItem(), nullptr);
  EXPECT_EQ(timeline.GetCurrentItem(), nullptr);
  timeline.SetCurrent(second->GetPosition());
  EXPECT_EQ(timeline.GetCurrentItem(), second);
}

TEST(SynchItemTest, DeletingATimelineKeepsTheInfoItems) {
  auto channel = std::make_unique<CSynchInfoItemLists>();
  CSynchInfoItem* info = channel->CreateItem(SIT_TEXT);
  {
    // The inner scope destroys the timeline and its item while the channel lives on. Writing to
    // info afterwards relies on the item not having deleted it.
    CSynchItemLists timeline;
    timeline.NewItem()->GetInfoItems().push_back(info);
  }
  info->SetId(L"still here");
  EXPECT_EQ(channel->GetItems().size(), 1u);
}

TEST(SynchItemTest, StopItemByPlayMode) {
  enum Content {
    kSilentSpeechIndex1,  // duration-0 speech item with index 1
    kSilentSpeechIndex0,
    kClip2s,
    kTextOnly,
    kPauseWithPauseAfter,
    kPauseWithoutPauseAfter,
    kNamedCustom,
    kCustomWithoutId,
    kNavigationMarker,         // a named custom pointing at its list entry, text only
    kNavigationMarkerAndClip,  // the marker ahead of the clip, as the readers attach it
    kCustomWithHashFirst,      // "#h1" points at no entry: an ordinary named custom
  };
  // Without video, mode 0 stops at the clip but not at silent speech or text. Mode 1 adds silent
  // speech with index 1, not 0. Mode 2 stops at silent speech of either index but not at the clip,
  // and mode 3 stops at plain text too. With video, mode 2 is reversed for the clip and for speech
  // with index 1. Modes 4 and -1 let the clip pass.
  const struct {
    Content content;
    int mode;
    bool video;
    bool stop;
  } cases[] = {
      {kSilentSpeechIndex1, 0, false, false},
      {kSilentSpeechIndex1, 1, false, true},
      {kSilentSpeechIndex1, 2, false, true},
      {kSilentSpeechIndex1, 2, true, false},
      {kSilentSpeechIndex1, 3, false, true},
      {kSilentSpeechIndex0, 1, false, false},
      {kSilentSpeechIndex0, 2, false, true},
      {kClip2s, 0, false, true},
      {kClip2s, 1, false, true},
      {kClip2s, 2, false, false},
      {kClip2s, 2, true, true},
      {kClip2s, 3, false, true},
      {kClip2s, 4, false, false},
      {kClip2s, -1, false, false},
      {kTextOnly, 0, false, false},
      {kTextOnly, 3, false, true},
      {kPauseWithPauseAfter, 0, false, true},
      {kPauseWithoutPauseAfter, 0, false, false},
      {kNamedCustom, 0, false, true},
      {kNamedCustom, 2, false, true},
      {kCustomWithoutId, 0, false, false},
      {kNavigationMarker, 0, false, false},
      {kNavigationMarker, 1, false, false},
      {kNavigationMarker, 2, false, false},
      {kNavigationMarkerAndClip, 0, false, true},
      {kNavigationMarkerAndClip, 1, false, true},
      {kNavigationMarkerAndClip, 2, false, false},
      {kCustomWithHashFirst, 0, false, true},
  };
  for (const auto& c : cases) {
    ItemFixture f;
    f.Add<CTextInfoItem>(SIT_TEXT, L"t");
    switch (c.content) {
      case kSilentSpeechIndex1:
      case kSilentSpeechIndex0:
        f.Add<CAudioInfoItem>(SIT_AUDIO)->SetDuration(0);
        f.Add<CTTSInfoItem>(SIT_TTS)->SetIndex(c.content == kSilentSpeechIndex1 ? 1 : 0);
        break;
      case kClip2s: f.Add<CAudioInfoItem>(SIT_AUDIO)->SetDuration(2); break;
      case kTextOnly: break;
      case kPauseWithPauseAfter:
      case kPauseWithoutPauseAfter:
        f.Add<CPauseSynchInfoItem>(SIT_PAUSE);
        // The setting belongs to the synch item, so the same pause content stops playback or not
        // depending on it.
        f.item->SetPauseAfter(c.content == kPauseWithPauseAfter);
        break;
      case kNamedCustom: f.Add<CCustomSynchInfoItem>(SIT_CUSTOM, L"c")->SetName(L"pages"); break;
      case kCustomWithoutId: f.Add<CCustomSynchInfoItem>(SIT_CUSTOM)->SetName(L"pages"); break;
      case kNavigationMarker:
      case kNavigationMarkerAndClip:
      case kCustomWithHashFirst: {
        auto* marker = f.Add<CCustomSynchInfoItem>(SIT_CUSTOM, L"h1");
        marker->SetName(L"headings");
        // The part before the # makes the difference: ncc.html#h1 points at a list entry and does
        // not wait, while #h1 has nothing before the # and waits like kNamedCustom.
        marker->SetSrc(c.content == kCustomWithHashFirst ? L"#h1" : L"ncc.html#h1");
        if (c.content == kNavigationMarkerAndClip) f.Add<CAudioInfoItem>(SIT_AUDIO)->SetDuration(2);
        EXPECT_EQ(f.item->HasWaitingCustom(), c.content == kCustomWithHashFirst);
        break;
      }
    }
    EXPECT_EQ(f.item->IsStopItem(c.mode, c.video), c.stop)
        << "content " << c.content << " mode " << c.mode << " video " << c.video;
  }
}

TEST(SynchItemTest, PlayingItemNoLongerWaits) {
  ItemFixture f;
  f.Add<CCustomSynchInfoItem>(SIT_CUSTOM, L"c")->SetName(L"pages");
  f.Add<CPauseSynchInfoItem>(SIT_PAUSE);
  f.item->SetPauseAfter(true);
  EXPECT_TRUE(f.item->IsStopItem(0, false));
  EXPECT_TRUE(f.item->HasWaitingCustom());
  EXPECT_TRUE(f.item->HasPause());
  // The named custom and the pause are both still attached; the playing state overrides them.
  f.item->SetState(SIS_PLAYING);
  EXPECT_FALSE(f.item->IsStopItem(0, false));
}

TEST(SynchItemTest, DurationIsTheFirstTimedItems) {
  ItemFixture f;
  EXPECT_EQ(f.item->GetDuration(), 0);
  f.Add<CTextInfoItem>(SIT_TEXT);
  f.Add<CAudioInfoItem>(SIT_AUDIO)->SetDuration(1.5);
  // The first timed item decides, not the longest or the sum, so the result is 1.5 and not 4 or
  // 5.5.
  f.Add<CAudioInfoItem>(SIT_AUDIO)->SetDuration(4);
  EXPECT_EQ(f.item->GetDuration(), 1.5);
  EXPECT_FALSE(f.item->HasPause());
  EXPECT_FALSE(f.item->HasWaitingCustom());
}

TEST(SynchItemTest, SkippedItemsAreMarkedOncePerQueue) {
  ItemFixture f;
  auto* note = f.Add<CCustomSynchInfoItem>(SIT_CUSTOM, L"note");
  note->GetStructureBits().SetBit(2);
  auto* page = f.Add<CCustomSynchInfoItem>(SIT_CUSTOM, L"page");
  page->GetStructureBits().SetBit(3);
  f.Add<CTextInfoItem>(SIT_TEXT, L"t");

  CSynchQueue queue;
  const std::vector<CSynchInfoItem*> none;
  EXPECT_FALSE(f.item->IsSkipped(&queue, CBitField(0), none));
  EXPECT_TRUE(queue.IsEmpty());

  CBitField mask(0);
  mask.SetBit(2).SetBit(3);
  EXPECT_TRUE(f.item->IsSkipped(&queue, mask, none));
  // The repeated call still answers true but adds no second entry. The text has no structure bit
  // set and gets no skip line.
  EXPECT_TRUE(f.item->IsSkipped(&queue, mask, none));
  EXPECT_EQ(Describe(queue), (Lines{"~note", "~page"}));

  const std::vector<CSynchInfoItem*> held{note, page};
  // Held infos no longer cause a skip. With both held nothing is left, while with note alone held,
  // page still matches through bit 3. The null queue shows that the answer needs no place to
  // record it.
  EXPECT_FALSE(f.item->IsSkipped(&queue, mask, held));
  EXPECT_TRUE(f.item->IsSkipped(nullptr, mask, {note}));

  std::vector<CSynchInfoItem*> selected{note};
  // The value 8 has bit 3 set, which page carries and note does not. The note already in the
  // vector is gone afterwards, so earlier contents do not survive.
  f.item->SelectBySkipMask(CBitField(8), selected);
  EXPECT_EQ(selected, (std::vector<CSynchInfoItem*>{page}));
}

}  // namespace
