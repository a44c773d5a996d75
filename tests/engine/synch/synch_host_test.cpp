/*
 * Builds small hosts by hand and checks how they file and find their contents. NewSynchItem and
 * NewInfoItem make a timeline or channel on first use of a key, and an info item counts for the
 * time and src lookups once it is pushed onto a synch item. Creation order matters throughout: a
 * later item of a timeline replaces an earlier match, and the last item of a timeline sets its
 * end.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "synch_test_book.h"

namespace {

TEST(SynchHostTest, TimelinesAreMadePerKeyInCreationOrder) {
  CSynchHost host;
  host.SetId(4);
  CSynchItem* a = host.NewSynchItem(7);
  CSynchItem* b = host.NewSynchItem(7);
  CSynchItem* c = host.NewSynchItem(8);
  // Asserted rather than expected, because front and back are dereferenced next. Keys 7, 7 and 8
  // give two timelines, numbered 0 and 1 by creation and not by key.
  ASSERT_EQ(host.GetTimelines().size(), 2u);
  const CSynchItemLists& first = *host.GetTimelines().front();
  const CSynchItemLists& second = *host.GetTimelines().back();
  EXPECT_EQ(a->GetOwner(), &first);
  EXPECT_EQ(b->GetOwner(), &first);
  EXPECT_EQ(c->GetOwner(), &second);
  EXPECT_EQ(first.GetKey(), 7);
  EXPECT_EQ(first.GetNumber(), 0);
  EXPECT_EQ(second.GetKey(), 8);
  EXPECT_EQ(second.GetNumber(), 1);
  EXPECT_EQ(first.GetHostId(), 4);
  EXPECT_EQ(second.GetHostId(), 4);
}

TEST(SynchHostTest, ChannelsAreMadePerKeyAndOnlyForKnownTypes) {
  CSynchHost host;
  // Refusing type 12 leaves no empty channel behind for key 3.
  EXPECT_EQ(host.NewInfoItem(3, 12), nullptr);
  EXPECT_TRUE(host.GetChannels().empty());

  CSynchInfoItem* first = host.NewInfoItem(3, SIT_TEXT);
  CSynchInfoItem* second = host.NewInfoItem(3, SIT_TEXT);
  ASSERT_EQ(host.GetChannels().size(), 1u);
  CSynchInfoItemLists& channel = *host.GetChannels().front();
  // A channel starts with its first item as the current one, unlike a timeline, whose current item
  // stays null until SetCurrent.
  EXPECT_EQ(channel.GetCurrent()->get(), first);
  EXPECT_EQ(second->GetOwnerLists(), &channel);

  EXPECT_EQ(host.NewInfoItem(3, 9), nullptr);
  EXPECT_EQ(channel.GetItems().size(), 2u);
  EXPECT_EQ(host.GetChannels().size(), 1u);
}

TEST(SynchHostTest, TotalTimeIsTheLatestEndOfTheLastItems) {
  CSynchHost empty;
  EXPECT_EQ(empty.GetTotalTime(), 0);

  // A timeline without a timed item gives -1, which keeps this case apart from the 0 of a host
  // with no timelines.
  CSynchHost textOnly;
  textOnly.NewSynchItem(0);
  EXPECT_EQ(textOnly.GetTotalTime(), -1);

  CSynchHost host;
  auto clip = [&](int key, double start, double duration) {
    auto* audio = dynamic_cast<CAudioInfoItem*>(host.NewInfoItem(1, SIT_AUDIO));
    audio->SetStartTime(start);
    audio->SetDuration(duration);
    host.NewSynchItem(key)->GetInfoItems().push_back(audio);
  };
  clip(0, 0, 40);  // not a last item: ignored
  clip(0, 10, 2.5);
  // Timeline 0 ends at 10 + 2.5 = 12.5 and timeline 1 at 11 + 0.5 = 11.5, so the clip that starts
  // later does not set the total.
  clip(1, 11, 0.5);
  EXPECT_EQ(host.GetTotalTime(), 12.5);
}

TEST(SynchHostTest, FindInfoItemBySrc) {
  CSynchHost host;
  auto add = [&](int key, int type, const wchar_t* src, const wchar_t* id) {
    CSynchInfoItem* info = host.NewInfoItem(type, type);
    info->SetSrc(src);
    info->SetId(id);
    host.NewSynchItem(key)->GetInfoItems().push_back(info);
    return info;
  };
  // Stored srcs match without regard to case, so all three items of timeline 0 answer to 3#p12.
  // The match in timeline 1 loses to them, because the first timeline with a match wins.
  CSynchInfoItem* tts = add(0, SIT_TTS, L"3#P12", L"speech");
  CSynchInfoItem* text = add(0, SIT_TEXT, L"3#p12", L"text");
  CSynchInfoItem* later = add(0, SIT_TEXT, L"3#P12", L"later");
  add(1, SIT_TEXT, L"3#p12", L"second timeline");

  EXPECT_EQ(host.FindInfoItemBySrc(L"3#p12", nullptr), later) << "later items of a timeline replace the result";
  EXPECT_EQ(host.FindInfoItemBySrc(L"3#p12", "CTTSInfoItem"), tts);
  EXPECT_EQ(host.FindInfoItemBySrc(L"3#p12", "CImageInfoItem"), nullptr);
  EXPECT_EQ(host.FindInfoItemBySrc(L"3#P12", nullptr), nullptr) << "the caller lower-cases";
  EXPECT_EQ(host.FindInfoItemBySrc(L"nothing", nullptr), nullptr);
  (void)text;

  // Items without a src are found by the empty src alike, among the others.
  EXPECT_EQ(host.FindInfoItemBySrc(L"", nullptr), nullptr);
  CSynchInfoItem* bare = add(1, SIT_CUSTOM, L"", L"bare");
  CSynchInfoItem* bareSpeech = add(2, SIT_TTS, L"", L"bare speech");
  add(2, SIT_CUSTOM, L"", L"later bare");
  EXPECT_EQ(host.FindInfoItemBySrc(L"", nullptr), bare);
  EXPECT_EQ(host.FindInfoItemBySrc(L"", "CTTSInfoItem"), bareSpeech);
  EXPECT_EQ(host.FindInfoItemBySrc(L"3#p12", nullptr), later);
}

TEST(SynchHostTest, FindInfoItemBySrcFollowsTheHostAsItGrows) {
  CSynchHost host;
  auto info = [&](int type, const wchar_t* src) {
    CSynchInfoItem* made = host.NewInfoItem(type, type);
    made->SetSrc(src);
    return made;
  };
  auto item = [&](int key, std::initializer_list<CSynchInfoItem*> infos) {
    CSynchItem* made = host.NewSynchItem(key);
    for (CSynchInfoItem* carried : infos) {
      carried->SetSynchItem(made);
      made->GetInfoItems().push_back(carried);
    }
  };
  CSynchInfoItem* firstOfTwo = info(SIT_TEXT, L"1#a");
  CSynchInfoItem* secondOfTwo = info(SIT_TEXT, L"1#A");
  item(0, {firstOfTwo, secondOfTwo});
  ASSERT_EQ(host.FindInfoItemBySrc(L"1#a", nullptr), firstOfTwo) << "the first match of an item";
  EXPECT_EQ(host.FindInfoItemBySrc(L"1#b", nullptr), nullptr);

  // Items made after a lookup are found by the next one.
  CSynchInfoItem* added = info(SIT_TEXT, L"1#b");
  item(1, {added});
  // This goes into a new item of timeline 0, behind the one with firstOfTwo. It therefore wins for
  // 1#a when the class is open, while a search for CTextInfoItem passes over this speech item and
  // still yields firstOfTwo.
  CSynchInfoItem* laterInFirst = info(SIT_TTS, L"1#a");
  item(0, {laterInFirst});
  struct Case {
    const wchar_t* src;
    const char* className;
    CSynchInfoItem* expected;
  };
  for (const Case& c : {Case{L"1#a", nullptr, laterInFirst}, Case{L"1#a", "CTextInfoItem", firstOfTwo},
                        Case{L"1#b", nullptr, added}, Case{L"1#b", "CTTSInfoItem", nullptr}})
    EXPECT_EQ(host.FindInfoItemBySrc(c.src, c.className), c.expected)
        << std::string(c.src, c.src + wcslen(c.src)) << " " << (c.className ? c.className : "any");

  // A src changed on a made item counts once the host is told.
  added->SetSrc(L"1#c");
  host.SrcIndexChanged();
  EXPECT_EQ(host.FindInfoItemBySrc(L"1#b", nullptr), nullptr);
  EXPECT_EQ(host.FindInfoItemBySrc(L"1#c", nullptr), added);
}

TEST(SynchHostTest, CurrentItemOfKey) {
  CSynchHost host;
  CSynchItem* item = host.NewSynchItem(5);
  // Key 6 has no timeline and key 5 has one without a current item; both answer null, so a caller
  // cannot tell them apart.
  EXPECT_EQ(host.GetCurrentItemOfKey(6), nullptr);
  EXPECT_EQ(host.GetCurrentItemOfKey(5), nullptr);
  item->GetOwner()->SetCurrent(item->GetPosition());
  EXPECT_EQ(host.GetCurrentItemOfKey(5), item);
}

TEST(SynchHostTest, CopyTakesSettingsOnly) {
  CSynchHost host;
  host.SetId(3);
  host.SetPlayMode(2);
  host.SetFlag(true);
  CBitField mask(0);
  // Bit 40 lies past the first 32 bits, so a copy that kept a single 32-bit word would fail here.
  mask.SetBit(40);
  host.SetSkipMask(mask);
  CSynchManager manager;
  host.SetManager(&manager);
  // The source is filled so that the empty timelines and channels of the copy prove something.
  synch_test::BookBuilder(host).AddPar("1", 1);

  CSynchHost copy(host);
  EXPECT_EQ(copy.GetId(), 3);
  EXPECT_EQ(copy.GetPlayMode(), 2);
  EXPECT_TRUE(copy.GetFlag());
  EXPECT_TRUE(copy.GetSkipMask().IsSet(40));
  EXPECT_EQ(copy.GetManager(), &manager);
  EXPECT_TRUE(copy.GetTimelines().empty());
  EXPECT_TRUE(copy.GetChannels().empty());
  EXPECT_EQ(copy.GetCurrentTime(), 0);
  EXPECT_FALSE(copy.GetMoveFlag());
}

}  // namespace
