/*
 * Checks the growable bit field through its public calls: how size, bytes and text follow from the
 * bits that are set or cleared. Size is counted in bits and comes out as a multiple of eight,
 * because writing past the end adds whole zero bytes, while reading past the end answers false.
 * Two fields can therefore hold equal bits at different sizes, and the comparison and intersection
 * tests build such pairs with Bits.
 */
#include <gtest/gtest.h>

#include "engine/synch/bit_field.h"

namespace {

TEST(BitFieldTest, EmptyFieldReadsClearWithoutGrowing) {
  CBitField field;
  EXPECT_EQ(field.GetSize(), 0u);
  EXPECT_FALSE(field.IsSet(0));
  EXPECT_FALSE(field.IsSet(1000));
  EXPECT_EQ(field.GetSize(), 0u);
}

TEST(BitFieldTest, SetAndClearGrowByWholeBytes) {
  CBitField field;
  // Bit 9 needs ten bits, which round up to 16. It is bit 1 of the second byte, so the bytes read
  // 0 and 2.
  field.SetBit(9);
  EXPECT_EQ(field.GetSize(), 16u);
  EXPECT_EQ(field.GetBytes(), (std::vector<uint8_t>{0, 2}));

  CBitField mask(-1);
  // Clearing grows the field as well: bit 40 lies past the 32 bits of the mask, so the size
  // becomes 48, and the added bits are clear although the mask was all ones.
  mask.ClearBit(40);
  EXPECT_EQ(mask.GetSize(), 48u);
  for (unsigned i = 0; i < 48; ++i) EXPECT_EQ(mask.IsSet(i), i < 32) << i;

  CBitField big;
  big.SetBit(2048).SetBit(4100);
  EXPECT_TRUE(big.IsSet(2048));
  EXPECT_TRUE(big.IsSet(4100));
  EXPECT_FALSE(big.IsSet(2049));
  EXPECT_EQ(big.GetSize(), 4104u);
}

// The highest indices cannot be held by a 32-bit size: they leave the field as it is
// instead of writing past its bytes.
TEST(BitFieldTest, IndicesBeyondTheLargestSizeLeaveTheFieldAlone) {
  // The largest multiple of eight in 32 bits is 0xFFFFFFF8, whose last index is 0xFFFFFFF7. Index
  // 0xFFFFFFF8 would round up to a size of 2^32, and for 0xFFFFFFFF index + 1 already wraps to 0.
  for (unsigned index : {0xFFFFFFFFu, 0xFFFFFFF8u}) {
    CBitField field(5);
    field.SetBit(index).ClearBit(index);
    EXPECT_EQ(field.GetSize(), 32u) << index;
    EXPECT_EQ(field.GetBytes(), (std::vector<uint8_t>{5, 0, 0, 0})) << index;
    EXPECT_FALSE(field.IsSet(index)) << index;
  }
}

TEST(BitFieldTest, GrowReportsBitsAdded) {
  CBitField field;
  EXPECT_EQ(field.Grow(1), 8u);
  EXPECT_EQ(field.Grow(8), 0u);
  // Holding 17 bits takes 24, so growing from 8 reports 16: the difference, not the new size.
  EXPECT_EQ(field.Grow(17), 16u);
  EXPECT_EQ(field.GetSize(), 24u);
}

TEST(BitFieldTest, MaskGivesThirtyTwoBits) {
  for (int32_t mask : {0, 1, -1, 0x40000000, static_cast<int32_t>(0x80000001u)}) {
    CBitField field(mask);
    EXPECT_EQ(field.GetSize(), 32u);
    for (unsigned i = 0; i < 32; ++i)
      EXPECT_EQ(field.IsSet(i), ((static_cast<uint32_t>(mask) >> i) & 1u) != 0) << mask << " bit " << i;
  }
  CBitField field;
  field.SetBit(100);
  field.SetFromMask(4);
  EXPECT_EQ(field.GetSize(), 32u);
  EXPECT_TRUE(field.IsSet(2));
  EXPECT_FALSE(field.IsSet(100));
}

TEST(BitFieldTest, CopyTakesSizeAndBits) {
  CBitField field(7);
  EXPECT_EQ(field.Copy(CBitField()), 0u);
  EXPECT_EQ(field.GetSize(), 0u);

  CBitField source;
  source.SetBit(70);
  // Bit 70 takes nine bytes, so 72 bits are taken over, and the low bits of the old value 7 do not
  // survive.
  EXPECT_EQ(field.Copy(source), 72u);
  EXPECT_TRUE(field.IsSet(70));
  EXPECT_FALSE(field.IsSet(0));
}

// Builds a field of the given size, rounded up to whole bytes, with just the listed bits set.
// Clearing the last bit sizes the field without setting anything. Size 0 is left out because size
// - 1 would wrap to the highest index.
CBitField Bits(unsigned size, std::initializer_list<unsigned> set) {
  CBitField field;
  if (size) field.ClearBit(size - 1);
  for (unsigned bit : set) field.SetBit(bit);
  return field;
}

TEST(BitFieldTest, DiffersComparesSetBitsOnly) {
  struct Case {
    CBitField a, b;
    bool differ;
  };
  const Case cases[] = {
      {Bits(32, {}), Bits(0, {}), false},
      {Bits(32, {3}), Bits(64, {3}), false},
      {Bits(32, {}), Bits(64, {40}), true},
      {Bits(32, {0}), Bits(32, {1}), true},
      {Bits(8, {7}), Bits(32, {7}), false},
      // Fields past 64 bits hold their bytes elsewhere.
      {Bits(64, {3}), Bits(200, {3}), false},
      {Bits(64, {}), Bits(200, {150}), true},
      {Bits(200, {150}), Bits(200, {151}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Differs(c.b), c.differ) << c.a.ToString() << "| " << c.b.ToString();
    EXPECT_EQ(c.b.Differs(c.a), c.differ) << c.b.ToString() << "| " << c.a.ToString();
  }
}

TEST(BitFieldTest, AndKeepsCommonBitsAndLargerSize) {
  CBitField narrow = Bits(32, {1, 3, 5});
  CBitField wide = Bits(64, {3, 5, 40, 63});
  for (const CBitField& result : {narrow.And(wide), wide.And(narrow)}) {
    EXPECT_EQ(result.GetSize(), 64u);
    for (unsigned i = 0; i < 64; ++i) EXPECT_EQ(result.IsSet(i), i == 3 || i == 5) << i;
  }
  EXPECT_TRUE(narrow.SharesSetBit(wide));
  EXPECT_FALSE(Bits(32, {1}).SharesSetBit(Bits(64, {40})));
}

TEST(BitFieldTest, CopiesOfLargeFieldsAreIndependent) {
  CBitField large = Bits(100, {1, 99});
  CBitField copy = large;
  copy.SetBit(50).ClearBit(99);
  EXPECT_TRUE(large.IsSet(99));
  EXPECT_FALSE(large.IsSet(50));
  CBitField assigned(3);
  assigned = large;
  EXPECT_EQ(assigned.GetSize(), 104u);
  EXPECT_TRUE(assigned.IsSet(1) && assigned.IsSet(99));
  // Bit 63 is not set in the large field and bit 99 lies past the end of the smaller one, so only
  // bit 1 is common.
  CBitField both = Bits(64, {1, 63}).And(large);
  EXPECT_EQ(both.GetSize(), 104u);
  for (unsigned i = 0; i < 104; ++i) EXPECT_EQ(both.IsSet(i), i == 1) << i;
  large.SetFromMask(4);
  EXPECT_EQ(large.GetBytes(), (std::vector<uint8_t>{4, 0, 0, 0}));
  EXPECT_FALSE(large.IsSet(99));
  large.SetBit(100);
  EXPECT_EQ(large.GetSize(), 104u);
  for (unsigned i = 0; i < 104; ++i)
    EXPECT_EQ(large.IsSet(i), i == 2 || i == 100) << i << ": bits of the larger field before do not come back";
}

TEST(BitFieldTest, TextFormGroupsHighestBitFirst) {
  EXPECT_EQ(CBitField(1).ToString(), "00000000 00000000 00000000 00000001 ");
  EXPECT_EQ(CBitField(static_cast<int32_t>(0x80000100u)).ToString(), "10000000 00000000 00000001 00000000 ");
  EXPECT_EQ(CBitField().ToString(), "");
}

}  // namespace
