#include "engine/synch/bit_field.h"

#include <algorithm>
#include <iterator>

namespace {

// The size is a 32-bit count of whole bytes' bits: 0xFFFFFFF8 bits is the most a field
// can hold, and index 0xFFFFFFFF would even wrap "index + 1" to 0.
constexpr uint32_t kMaxBits = 0xFFFFFFF8u;

}  // namespace

CBitField::CBitField(int32_t mask) { SetFromMask(mask); }

bool CBitField::IsSet(unsigned index) const {
  if (index >= m_size) return false;
  return (Bytes()[index / 8] >> (index % 8)) & 1u;
}

CBitField& CBitField::SetBit(unsigned index) {
  if (index >= kMaxBits) return *this;
  Grow(index + 1);
  Bytes()[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
  return *this;
}

CBitField& CBitField::ClearBit(unsigned index) {
  // A bit beyond what a field can hold reads as clear already.
  if (index >= kMaxBits) return *this;
  Grow(index + 1);
  Bytes()[index / 8] &= static_cast<uint8_t>(~(1u << (index % 8)));
  return *this;
}

unsigned CBitField::Grow(unsigned bitCount) {
  bitCount = std::min<unsigned>(bitCount, kMaxBits);
  if (m_size >= bitCount) return 0;
  const size_t bytesNeeded = (static_cast<size_t>(bitCount) + 7) / 8;
  const uint32_t before = m_size;
  if (bytesNeeded > kInlineBytes) {
    // Built aside: a failed allocation throws leaving the field as it was.
    std::vector<uint8_t> grown(Bytes(), Bytes() + ByteCount());
    grown.resize(bytesNeeded, 0);
    m_heap.swap(grown);
  }
  m_size = static_cast<uint32_t>(bytesNeeded * 8);
  return m_size - before;
}

void CBitField::SetFromMask(int32_t mask) {
  // Every info item starts from a mask: its four bytes at once, not bit by bit.
  const uint32_t bits = static_cast<uint32_t>(mask);
  m_heap.clear();
  std::fill(std::begin(m_inline), std::end(m_inline), 0);
  m_inline[0] = static_cast<uint8_t>(bits);
  m_inline[1] = static_cast<uint8_t>(bits >> 8);
  m_inline[2] = static_cast<uint8_t>(bits >> 16);
  m_inline[3] = static_cast<uint8_t>(bits >> 24);
  m_size = 32;
}

unsigned CBitField::Copy(const CBitField& other) {
  if (&other == this) return m_size;
  *this = other;
  return m_size;
}

bool CBitField::Differs(const CBitField& other) const {
  const size_t common = std::min(ByteCount(), other.ByteCount());
  const uint8_t* mine = Bytes();
  const uint8_t* theirs = other.Bytes();
  for (size_t i = 0; i < common; ++i)
    if (mine[i] != theirs[i]) return true;
  const CBitField& longer = ByteCount() > other.ByteCount() ? *this : other;
  return std::any_of(longer.Bytes() + common, longer.Bytes() + longer.ByteCount(), [](uint8_t b) { return b != 0; });
}

CBitField CBitField::And(const CBitField& other) const {
  CBitField result(*this);
  result.Grow(other.m_size);
  uint8_t* bytes = result.Bytes();
  for (size_t i = 0; i < result.ByteCount(); ++i) bytes[i] &= i < other.ByteCount() ? other.Bytes()[i] : 0;
  return result;
}

bool CBitField::SharesSetBit(const CBitField& other) const {
  const size_t common = std::min(ByteCount(), other.ByteCount());
  for (size_t i = 0; i < common; ++i)
    if (Bytes()[i] & other.Bytes()[i]) return true;
  return false;
}

std::string CBitField::ToString() const {
  std::string text;
  text.reserve(m_size + m_size / 8);
  for (uint32_t i = m_size; i-- > 0;) {
    text += IsSet(i) ? '1' : '0';
    if (i % 8 == 0) text += ' ';
  }
  return text;
}
