/*
 * Gives minizip read-only, seekable access to a descriptor or a borrowed memory block. minizip
 * passes the source back as its stream pointer, and the callbacks cast it and forward to the
 * member functions. Reads start at position_ and advance it; for a descriptor they go through two
 * read-ahead blocks or straight to pread. A negative fd_ selects memory. A read error sets failed_
 * for the rest of the source's life.
 */
#include "engine/formats/zip/archive_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace zipdetail {
namespace {

ZipArchiveSource* Self(voidpf stream) { return static_cast<ZipArchiveSource*>(stream); }

// The source is opened before minizip sees it: "opening" hands it over.
voidpf OpenCallback(voidpf, const void* source, int mode) {
  // Refuses any mode but plain reading.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return const_cast<void*>(source);
}

uLong ReadCallback(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(Self(stream)->Read(buffer, size));
}

uLong WriteCallback(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellCallback(voidpf, voidpf stream) { return Self(stream)->Tell(); }

long SeekCallback(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  // A larger value would turn negative in the signed conversion below.
  if (offset > static_cast<ZPOS64_T>(std::numeric_limits<std::int64_t>::max())) return -1;
  return Self(stream)->Seek(static_cast<std::int64_t>(offset), origin) ? 0 : -1;
}

// The source belongs to the reader, which outlives minizip's handle.
int CloseCallback(voidpf, voidpf) { return 0; }

int ErrorCallback(voidpf, voidpf stream) { return Self(stream)->Failed() ? 1 : 0; }

}  // namespace

std::unique_ptr<ZipArchiveSource> ZipArchiveSource::FromDescriptor(int fd, std::uint64_t startOffset) {
  std::unique_ptr<ZipArchiveSource> source(new ZipArchiveSource());
  source->fd_ = fd;
  source->start_ = startOffset;
  return source;
}

std::unique_ptr<ZipArchiveSource> ZipArchiveSource::FromMemory(const void* data, std::size_t length) {
  std::unique_ptr<ZipArchiveSource> source(new ZipArchiveSource());
  source->memory_ = static_cast<const unsigned char*>(data);
  source->memoryLength_ = length;
  return source;
}

ZipArchiveSource::~ZipArchiveSource() {
  if (fd_ >= 0) ::close(fd_);
}

zlib_filefunc64_def ZipArchiveSource::FileFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenCallback;
  functions.zread_file = ReadCallback;
  functions.zwrite_file = WriteCallback;
  functions.ztell64_file = TellCallback;
  functions.zseek64_file = SeekCallback;
  functions.zclose_file = CloseCallback;
  functions.zerror_file = ErrorCallback;
  // The table points at this object, so the source must stay at its address while minizip uses it.
  functions.opaque = this;
  return functions;
}

std::uint64_t ZipArchiveSource::Length() const {
  if (fd_ < 0) return memoryLength_;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  auto size = static_cast<std::uint64_t>(info.st_size);
  // A start at or past the end of the file gives an empty archive range instead of wrapping
  // around.
  return size > start_ ? size - start_ : 0;
}

std::size_t ZipArchiveSource::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) {
    // Seek may place the position past the end; this test keeps the subtraction below from
    // wrapping.
    if (position_ >= memoryLength_) return 0;
    std::size_t count = std::min<std::uint64_t>(size, memoryLength_ - position_);
    std::memcpy(buffer, memory_ + position_, count);
    position_ += count;
    return count;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // The reader asks for a few bytes at a time while it walks the central directory: one
  // system call per block instead of one per field.
  for (int i = 0; i < 2 && done < size; ++i) {
    // Serving bytes moves position_, so a read that runs off block 0 can continue in block 1 on
    // the next pass.
    const Block& block = blocks_[i];
    if (!block.Holds(position_)) continue;
    const std::size_t offset = static_cast<std::size_t>(position_ - block.start);
    const std::size_t count = std::min(size - done, block.bytes.size() - offset);
    std::memcpy(out + done, block.bytes.data() + offset, count);
    done += count;
    position_ += count;
    // The other block is now the older one, so the next refill keeps the block just used.
    staleBlock_ = 1 - i;
  }
  // Small remainders refill a whole block. A 100-byte read at 65500 with bytes 0 to 65535 held
  // copies 36 bytes, then refills at 65536 and copies the other 64.
  if (done < size && size - done < kBlock) {
    Block& block = blocks_[staleBlock_];
    block.bytes.resize(kBlock);
    const std::size_t got = ReadAt(block.bytes.data(), kBlock, position_);
    // Cut to what was really read, so Holds does not claim bytes past the end. At the end of the
    // file the block becomes empty and holds nothing.
    block.bytes.resize(got);
    block.start = position_;
    staleBlock_ = 1 - staleBlock_;
    const std::size_t count = std::min(size - done, got);
    std::memcpy(out + done, block.bytes.data(), count);
    done += count;
    position_ += count;
    return done;
  }
  // Remainders of a full block or more go straight into the caller's buffer and leave both blocks
  // as they are.
  if (done < size) {
    const std::size_t got = ReadAt(out + done, size - done, position_);
    done += got;
    position_ += got;
  }
  return done;
}

std::size_t ZipArchiveSource::ReadAt(unsigned char* out, std::size_t size, std::uint64_t position) {
  // pread keeps a duplicated descriptor's shared offset where the caller left it.
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(start_ + position + done));
    if (got < 0 && errno == EINTR) continue;
    // Bytes read before the error still count; minizip learns of the error through ErrorCallback.
    if (got < 0) {
      failed_ = true;
      break;
    }
    // The end of the file is a short read, not a failure.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ZipArchiveSource::Seek(std::int64_t offset, int origin) {
  std::int64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<std::int64_t>(position_); break;
    case ZLIB_FILEFUNC_SEEK_END: base = static_cast<std::int64_t>(Length()); break;
    default: return false;
  }
  // Offsets only go forward from the chosen origin, and the sum must not overflow. A position past
  // the end is accepted, and reads there return 0 bytes.
  if (offset < 0 || offset > std::numeric_limits<std::int64_t>::max() - base) return false;
  position_ = static_cast<std::uint64_t>(base + offset);
  return true;
}

}  // namespace zipdetail
