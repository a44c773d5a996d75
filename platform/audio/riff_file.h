#pragma once
// Reading and writing RIFF files chunk by chunk: descend into a chunk (optionally
// searching for an id or a RIFF/LIST form type inside a parent), ascend out of it, and
// create chunks whose sizes are written back when they are left.
//
// A chunk record (MMCKINFO) holds the id, the size, the form type of a RIFF or LIST
// chunk, the file offset of the chunk's data (for RIFF and LIST that is where the form
// type is stored) and flags; MMIO_DIRTY marks a chunk created by this file whose size
// is fixed up when it is ascended.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/wave_format.h"

namespace audio {

using FOURCC = DWORD;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

constexpr FOURCC FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');

struct MMCKINFO {
  FOURCC ckid = 0;
  DWORD cksize = 0;
  FOURCC fccType = 0;
  DWORD dwDataOffset = 0;
  DWORD dwFlags = 0;
};

constexpr DWORD MMIO_DIRTY = 0x10000000;
// Descend flags.
constexpr UINT MMIO_FINDCHUNK = 0x10;
constexpr UINT MMIO_FINDRIFF = 0x20;
constexpr UINT MMIO_FINDLIST = 0x40;
// CreateChunk flags.
constexpr UINT MMIO_CREATERIFF = 0x20;
constexpr UINT MMIO_CREATELIST = 0x40;

class RiffFile {
 public:
  enum class Mode { Read, Create };

  RiffFile() = default;
  ~RiffFile();
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;

  // Create truncates or makes the file and opens it for reading and writing.
  bool Open(const std::string& path, Mode mode);
  // False when flushing or closing failed (data may not have reached the disk).
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Enters a chunk. Without a find flag the chunk at the current position is entered;
  // with one, chunks are skipped until the id (MMIO_FINDCHUNK) or the form type
  // (MMIO_FINDRIFF, MMIO_FINDLIST) matches, never past the parent's end (or the file's
  // end without a parent). On success the position is the chunk's first data byte
  // (after the form type of RIFF and LIST).
  bool Descend(MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
  // Moves past the chunk's end (and its pad byte). A dirty chunk first gets its size
  // rewritten from the bytes that now follow its header, and a pad byte when odd.
  bool Ascend(MMCKINFO* ck);
  // Writes a chunk header at the current position (ck->ckid, ck->cksize as a
  // placeholder, and ck->fccType for RIFF or LIST) and marks the chunk dirty.
  bool CreateChunk(MMCKINFO* ck, UINT flags);

  // Bytes read or written; fewer only at the end of the file or on an error.
  long Read(void* buffer, long count);
  long Write(const void* buffer, long count);
  // SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
  long Seek(long offset, int origin);
  long Tell() const;
  long Size() const;

 private:
  bool ReadHeader(MMCKINFO* ck, long limit);
  bool WriteDword(DWORD value);

  std::FILE* file_ = nullptr;
  bool writable_ = false;
};

}  // namespace audio
