/*
 * Copies bytes in and out of one vector around a single position shared by reads and writes, so a
 * caller must Seek back before reading what it has just written.
 */
#include "platform/xml/memory_stream.h"

#include <cstring>

namespace xml {

size_t MemoryStream::Write(const void* data, size_t count) {
  if (count == 0) return 0;
  // After a Seek past the end, resize fills the gap with zeros: size 3, position 5 and two bytes
  // written give size 7.
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, data, count);
  position_ += count;
  return count;
}

size_t MemoryStream::Read(void* data, size_t count) {
  if (position_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(data, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool MemoryStream::Seek(int64_t offset, Origin origin) {
  int64_t base = 0;
  if (origin == Origin::Current) base = static_cast<int64_t>(position_);
  if (origin == Origin::End) base = static_cast<int64_t>(bytes_.size());
  int64_t target = base + offset;
  if (target < 0) return false;
  position_ = static_cast<size_t>(target);
  return true;
}

std::string MemoryStream::Remaining() const {
  if (position_ >= bytes_.size()) return {};
  return std::string(reinterpret_cast<const char*>(bytes_.data()) + position_, bytes_.size() - position_);
}

}  // namespace xml
