#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A growable set of bits: the structure bits of an info item and the skip mask of the
// manager and its hosts. Bits beyond the size read as clear, so fields of different
// sizes compare by their set bits only.
class CBitField {
 public:
  CBitField() = default;
  explicit CBitField(int32_t mask);
  CBitField(const CBitField& other) = default;
  CBitField& operator=(const CBitField& other) = default;
  virtual ~CBitField() = default;

  unsigned GetSize() const { return m_size; }
  bool IsSet(unsigned index) const;
  CBitField& SetBit(unsigned index);
  CBitField& ClearBit(unsigned index);
  unsigned Grow(unsigned bitCount);
  void SetFromMask(int32_t mask);
  unsigned Copy(const CBitField& other);
  bool Differs(const CBitField& other) const;
  CBitField And(const CBitField& other) const;
  std::string ToString() const;

  // Same answer as And(other).Differs(CBitField(0)) without building two fields;
  // playback asks it for every item it walks.
  bool SharesSetBit(const CBitField& other) const;

  // The raw bytes, lowest bit first; for diagnostics and tests.
  std::vector<uint8_t> GetBytes() const { return {Bytes(), Bytes() + ByteCount()}; }

 private:
  // Every item has a field: those of up to 64 bits (all the reader makes) keep their bytes
  // in place, larger ones on the heap. Bytes past the size are zero.
  static constexpr size_t kInlineBytes = 8;

  size_t ByteCount() const { return m_size / 8; }
  const uint8_t* Bytes() const { return ByteCount() > kInlineBytes ? m_heap.data() : m_inline; }
  uint8_t* Bytes() { return ByteCount() > kInlineBytes ? m_heap.data() : m_inline; }

  uint8_t m_inline[kInlineBytes] = {};
  std::vector<uint8_t> m_heap;
  uint32_t m_size = 0;  // a whole number of bytes
};
