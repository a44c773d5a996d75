/*
 * Exercises info items made by a channel: which class a type number gives, how items compare,
 * print and copy, and how the HTML item holds a range. CreateItem keeps the item in the channel
 * and sets its owner and position, while the link to a carrying synch item is set separately.
 * Items built on the stack start with none of these, which the copy test relies on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"

namespace {

TEST(SynchInfoItemTest, FactoryMakesEachTypeAndNothingElse) {
  const struct {
    int type;
    const char* className;
    bool timed;
    bool visual;
  } cases[] = {
      {SIT_TEXT, "CTextInfoItem", false, false},        {SIT_AUDIO, "CAudioInfoItem", true, false},
      {SIT_IMAGE, "CImageInfoItem", false, true},       {SIT_ANCHOR, "CAnchorInfoItem", false, false},
      {SIT_TTS, "CTTSInfoItem", true, false},           {SIT_CUSTOM, "CCustomSynchInfoItem", false, false},
      {SIT_HTML, "CHtmlInfoItem", false, false},        {SIT_VIDEO, "CVideoInfoItem", true, true},
      {SIT_PAUSE, "CPauseSynchInfoItem", false, false},
  };
  CSynchInfoItemLists channel;
  for (const auto& c : cases) {
    CSynchInfoItem* item = channel.CreateItem(c.type);
    ASSERT_NE(item, nullptr) << c.type;
    EXPECT_STREQ(item->GetClassName(), c.className);
    EXPECT_EQ(dynamic_cast<CTimeDependenceInfoItem*>(item) != nullptr, c.timed) << c.className;
    EXPECT_EQ(item->IsVisualMedia(), c.visual) << c.className;
    EXPECT_EQ(item->GetOwnerLists(), &channel);
    EXPECT_EQ(item->GetPosition()->get(), item);
    EXPECT_EQ(item->GetStructureBits().GetSize(), 32u);
  }
  // The pause row is last in the table, so the back of the channel is the pause item. A row added
  // after it would break this check.
  EXPECT_NE(dynamic_cast<CCustomSynchInfoItem*>(channel.GetItems().back().get()), nullptr)
      << "a pause item is a custom item";

  const size_t made = channel.GetItems().size();
  // An unknown type gives null and adds no entry to the channel.
  for (int type : {9, 12, -1}) EXPECT_EQ(channel.CreateItem(type), nullptr) << type;
  EXPECT_EQ(channel.GetItems().size(), made);
}

TEST(SynchInfoItemTest, EqualsIsIdentityExceptForPicturesAndVideo) {
  CSynchInfoItemLists channel;
  auto make = [&](int type, const wchar_t* src, const wchar_t* id) {
    CSynchInfoItem* item = channel.CreateItem(type);
    item->SetSrc(src);
    item->SetId(id);
    return item;
  };
  CSynchInfoItem* text1 = make(SIT_TEXT, L"a.html#1", L"x");
  CSynchInfoItem* text2 = make(SIT_TEXT, L"a.html#1", L"x");
  EXPECT_TRUE(text1->Equals(text1));
  EXPECT_FALSE(text1->Equals(text2));
  EXPECT_FALSE(text1->Equals(nullptr));

  for (int type : {SIT_IMAGE, SIT_VIDEO}) {
    // For these two types the src alone decides: a and b match despite different ids, while other
    // shares the id of a and fails on PIC against pic.
    CSynchInfoItem* a = make(type, L"pic.png", L"one");
    CSynchInfoItem* b = make(type, L"pic.png", L"two");
    CSynchInfoItem* other = make(type, L"PIC.png", L"one");
    EXPECT_TRUE(a->Equals(b)) << type;
    EXPECT_FALSE(a->Equals(other)) << "src compared case-sensitively, type " << type;
    EXPECT_FALSE(a->Equals(nullptr)) << type;
  }
}

TEST(SynchInfoItemTest, DiagnosticTexts) {
  CSynchInfoItemLists channel;
  CSynchItemLists timeline;
  CSynchItem* carrier = timeline.NewItem();

  auto* text = channel.CreateItem(SIT_TEXT);
  text->SetId(L"t1");
  text->SetSrc(L"a.html#t1");
  // The last column reports the carrier: NULL while there is none, and empty here once a new item
  // carries the text.
  EXPECT_EQ(text->ToString(), "CTextInfoItem(t1)\t\t\ta.html#t1\t\t\tNULL");
  text->SetSynchItem(carrier);
  EXPECT_EQ(text->ToString(), "CTextInfoItem(t1)\t\t\ta.html#t1\t\t\t");

  auto* speech = dynamic_cast<CTTSInfoItem*>(channel.CreateItem(SIT_TTS));
  speech->SetId(L"s");
  EXPECT_EQ(speech->ToString(), "0\tCTTSInfoItem(s)\t\t\t\t\t\tNULL");

  auto* audio = dynamic_cast<CAudioInfoItem*>(channel.CreateItem(SIT_AUDIO));
  audio->SetId(L"a");
  audio->SetSrc(L"a.mp3");
  audio->SetStartTime(1.5);
  audio->SetClipBegin(0.25);
  audio->SetDuration(2);
  // Times print as start, clip begin and duration with three decimals, so 1.5 becomes 1.500.
  EXPECT_EQ(audio->ToString(), "CAudioInfoItem(a)\t\t1.500\t\t0.250\t\t2.000\t\ta.mp3\t\tNULL");

  auto* pause = dynamic_cast<CPauseSynchInfoItem*>(channel.CreateItem(SIT_PAUSE));
  pause->SetName(L"n");
  // Bits print highest first in groups of eight, so bit 0 is the final digit of the 32, and a
  // space follows each group.
  pause->GetStructureBits().SetBit(0);
  EXPECT_EQ(pause->ToString(), "CPauseSynchInfoItem()\t\t\t\tn\t\t\tNULL\t\t00000000 00000000 00000000 00000001 ");

  auto* anchor = dynamic_cast<CAnchorInfoItem*>(channel.CreateItem(SIT_ANCHOR));
  anchor->SetAnchorText(L"go");
  EXPECT_EQ(anchor->ToString(), "CAnchorInfoItem()\t\tgo\t\tfalse");

  auto* wide = channel.CreateItem(SIT_IMAGE);
  // The text comes out as UTF-8: the single character U+00E4 becomes the two bytes C3 A4.
  wide->SetSrc(L"bild\u00e4.png");
  EXPECT_EQ(wide->ToString(), "CImageInfoItem()\t\t\tbild\xc3\xa4.png\t\t\tNULL");
}

TEST(SynchInfoItemTest, CopyFromTakesContentButNotPlace) {
  CSynchInfoItemLists channel;
  CSynchItemLists timeline;
  CSynchInfoItem* source = channel.CreateItem(SIT_CUSTOM);
  CSynchInfoItem* linked = channel.CreateItem(SIT_TEXT);
  source->SetId(L"id");
  source->SetSrc(L"src");
  // Bit 40 lies beyond the 32 bits a new item starts with, so the copy has to take over the grown
  // field too.
  source->GetStructureBits().SetBit(40);
  source->SetUserEscape(true);
  source->SetSynchItem(timeline.NewItem());
  source->SetLinkedItem(linked);

  // This copy sits in no channel. Owner and position describe a place in the source's list, so
  // taking them over would make the copy claim an entry it does not have.
  CCustomSynchInfoItem copy;
  copy.CopyFrom(*source);
  EXPECT_EQ(copy.GetId(), L"id");
  EXPECT_EQ(copy.GetSrc(), L"src");
  EXPECT_TRUE(copy.GetStructureBits().IsSet(40));
  EXPECT_TRUE(copy.IsUserEscape());
  EXPECT_EQ(copy.GetOwnerLists(), nullptr);
  EXPECT_TRUE(copy.GetPosition().IsNone());
  EXPECT_EQ(copy.GetSynchItem(), nullptr);
  EXPECT_EQ(copy.GetLinkedItem(), nullptr);
}

// Stands in for the document model's text range.
struct FakeRange {
  int start;
};

TEST(SynchInfoItemTest, HtmlItemHoldsOneRangeReference) {
  CHtmlInfoItem item;
  std::shared_ptr<FakeRange> out;
  EXPECT_EQ(item.GetRange(&out), 1);
  // A null pointer gives no type to deduce, so the template argument is spelled out.
  EXPECT_EQ(item.GetRange<std::shared_ptr<FakeRange>>(nullptr), 1);

  auto range = std::make_shared<FakeRange>(FakeRange{7});
  EXPECT_EQ(item.SetRange(range), 0);
  EXPECT_EQ(range.use_count(), 2);
  EXPECT_EQ(item.SetRange(std::any()), 1);
  EXPECT_EQ(range.use_count(), 2) << "an empty range keeps the one held";

  // This puts a third reference into out, beside the local one and the item's. It is why out is
  // reset below before the count is checked: otherwise the replaced range would still count 2.
  ASSERT_EQ(item.GetRange(&out), 0);
  EXPECT_EQ(out->start, 7);
  int wrongType = 0;
  // Asking for a type other than the stored one returns 1 instead of converting.
  EXPECT_EQ(item.GetRange(&wrongType), 1);

  auto replacement = std::make_shared<FakeRange>(FakeRange{9});
  item.SetRange(replacement);
  out.reset();
  EXPECT_EQ(range.use_count(), 1) << "the old range is released when replaced";
}

}  // namespace
