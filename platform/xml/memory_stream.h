#pragma once
// A growable in-memory byte stream with a read/write position, the stand-in for the
// memory streams that documents are saved into and loaded from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xml {

class MemoryStream {
 public:
  enum class Origin { Begin, Current, End };

  // Writes at the position, overwriting or growing the stream; returns the count written.
  size_t Write(const void* data, size_t count);
  // Reads from the position; returns the count read (fewer at the end of the stream).
  size_t Read(void* data, size_t count);
  // False (and no move) when the new position would be negative.
  bool Seek(int64_t offset, Origin origin = Origin::Begin);

  size_t Position() const { return position_; }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The bytes from the position to the end, without moving.
  std::string Remaining() const;

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace xml
