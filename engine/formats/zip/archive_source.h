// The byte source minizip reads an archive from: a file descriptor or a memory block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <minizip/ioapi.h>

namespace zipdetail {

class ZipArchiveSource {
 public:
  // Takes ownership of fd. Every offset is relative to startOffset, so an archive may
  // begin inside a larger file.
  static std::unique_ptr<ZipArchiveSource> FromDescriptor(int fd, std::uint64_t startOffset);
  static std::unique_ptr<ZipArchiveSource> FromMemory(const void* data, std::size_t length);
  ~ZipArchiveSource();

  ZipArchiveSource(const ZipArchiveSource&) = delete;
  ZipArchiveSource& operator=(const ZipArchiveSource&) = delete;

  // The callback table for unzOpen2_64; pass this source as its path argument.
  zlib_filefunc64_def FileFunctions();

  std::size_t Read(void* buffer, std::size_t size);
  bool Seek(std::int64_t offset, int origin);
  std::uint64_t Tell() const { return position_; }
  bool Failed() const { return failed_; }

 private:
  ZipArchiveSource() = default;
  std::uint64_t Length() const;
  std::size_t ReadAt(unsigned char* out, std::size_t size, std::uint64_t position);

  static constexpr std::size_t kBlock = 64 * 1024;

  int fd_ = -1;
  std::uint64_t start_ = 0;
  const unsigned char* memory_ = nullptr;
  std::size_t memoryLength_ = 0;
  std::uint64_t position_ = 0;  // relative to start_
  bool failed_ = false;
  // Bytes read ahead from the descriptor. Two blocks, because the reader goes back and
  // forth between the central directory at the end and the entries before it.
  struct Block {
    std::vector<unsigned char> bytes;
    std::uint64_t start = 0;
    bool Holds(std::uint64_t position) const { return position >= start && position - start < bytes.size(); }
  };
  Block blocks_[2];
  // The block read least recently, refilled next.
  int staleBlock_ = 0;
};

}  // namespace zipdetail
