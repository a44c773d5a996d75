/*
 * Reads and writes RIFF chunks over a stdio file, with the file position as the cursor that the
 * steps share. A reader descends into a parent, then into chunks within it, and ascends to move
 * past each one. A writer creates a chunk with a provisional size, writes its data and ascends to
 * settle the real size, so nested chunks must be ascended innermost first.
 */
#include "platform/audio/riff_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace audio {

namespace {

DWORD LoadLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

RiffFile::~RiffFile() { Close(); }

// A file already open is closed first and the result of that is dropped. Create empties an
// existing file and also allows reading.
bool RiffFile::Open(const std::string& path, Mode mode) {
  Close();
  file_ = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "w+b");
  writable_ = mode == Mode::Create;
  return file_ != nullptr;
}

bool RiffFile::Close() {
  if (!file_) return true;
  bool ok = std::fflush(file_) == 0;
  // fclose stands first in the expression so that it runs even after a failed flush.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

long RiffFile::Read(void* buffer, long count) {
  if (!file_ || count <= 0) return 0;
  return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

long RiffFile::Write(const void* buffer, long count) {
  if (!file_ || !writable_ || count <= 0) return 0;
  return static_cast<long>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

long RiffFile::Seek(long offset, int origin) {
  if (!file_) return -1;
  if (std::fseek(file_, offset, origin) != 0) return -1;
  return std::ftell(file_);
}

long RiffFile::Tell() const { return file_ ? std::ftell(file_) : -1; }

long RiffFile::Size() const {
  if (!file_) return -1;
  // Bytes still in the stdio buffer are missing from fstat's size, so they are flushed first.
  std::fflush(file_);
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) return -1;
  return st.st_size > LONG_MAX ? LONG_MAX : static_cast<long>(st.st_size);
}

bool RiffFile::ReadHeader(MMCKINFO* ck, long limit) {
  const long start = Tell();
  if (start < 0 || start + 8 > limit) return false;
  BYTE header[8];
  if (Read(header, 8) != 8) return false;
  ck->ckid = LoadLe32(header);
  ck->cksize = LoadLe32(header + 4);
  // The data starts just past the id and size, so for RIFF and LIST it includes the four-byte
  // type, as cksize does.
  ck->dwDataOffset = static_cast<DWORD>(start + 8);
  ck->fccType = 0;
  ck->dwFlags = 0;
  if (ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) {
    BYTE type[4];
    if (ck->cksize < 4 || start + 12 > limit || Read(type, 4) != 4) return false;
    ck->fccType = LoadLe32(type);
  }
  return true;
}

bool RiffFile::Descend(MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
  if (!file_ || !ck) return false;
  long limit = Size();
  if (parent) {
    const long parentEnd = static_cast<long>(parent->dwDataOffset) + static_cast<long>(parent->cksize);
    if (parentEnd < limit) limit = parentEnd;
  }
  const FOURCC wantId = ck->ckid;
  const FOURCC wantType = ck->fccType;
  for (;;) {
    const long start = Tell();
    MMCKINFO found;
    if (!ReadHeader(&found, limit)) {
      // Goes back to the header that failed, which is not where the search began if chunks were
      // skipped.
      Seek(start, SEEK_SET);
      return false;
    }
    // With no find flag the next chunk matches, whatever its id.
    bool match = true;
    if (flags & MMIO_FINDRIFF) {
      match = found.ckid == FOURCC_RIFF && found.fccType == wantType;
    } else if (flags & MMIO_FINDLIST) {
      match = found.ckid == FOURCC_LIST && found.fccType == wantType;
    } else if (flags & MMIO_FINDCHUNK) {
      match = found.ckid == wantId;
    }
    if (match) {
      *ck = found;
      return true;
    }
    // Chunks are word aligned; the pad byte is not counted in the size.
    const long next =
        static_cast<long>(found.dwDataOffset) + static_cast<long>(found.cksize) + static_cast<long>(found.cksize & 1);
    // Data at 20 with size 5 puts the next header at 26.
    if (next >= limit || Seek(next, SEEK_SET) != next) {
      Seek(start, SEEK_SET);
      return false;
    }
  }
}

bool RiffFile::WriteDword(DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  return Write(bytes, 4) == 4;
}

bool RiffFile::Ascend(MMCKINFO* ck) {
  if (!file_ || !ck) return false;
  if (ck->dwFlags & MMIO_DIRTY) {
    // A chunk being written ends at the current position, so the caller must be at the end of its
    // data. Data from 44 to 49 gives size 5, one pad byte and a next chunk at 50.
    const long end = Tell();
    if (end < static_cast<long>(ck->dwDataOffset)) return false;
    const DWORD size = static_cast<DWORD>(end - static_cast<long>(ck->dwDataOffset));
    if (size & 1) {
      const BYTE pad = 0;
      if (Write(&pad, 1) != 1) return false;
    }
    if (size != ck->cksize) {
      // The size field is the four bytes just before the data.
      if (Seek(static_cast<long>(ck->dwDataOffset) - 4, SEEK_SET) < 0 || !WriteDword(size)) return false;
      ck->cksize = size;
    }
    ck->dwFlags &= ~MMIO_DIRTY;
    // Patching the size moved the position, so it returns to just past the pad byte.
    const long next = end + static_cast<long>(size & 1);
    return Seek(next, SEEK_SET) == next;
  }
  const long next =
      static_cast<long>(ck->dwDataOffset) + static_cast<long>(ck->cksize) + static_cast<long>(ck->cksize & 1);
  return Seek(next, SEEK_SET) == next;
}

bool RiffFile::CreateChunk(MMCKINFO* ck, UINT flags) {
  if (!file_ || !writable_ || !ck) return false;
  const long start = Tell();
  if (start < 0) return false;
  if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
  if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
  if (!WriteDword(ck->ckid) || !WriteDword(ck->cksize)) return false;
  if ((flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) && !WriteDword(ck->fccType)) return false;
  ck->dwDataOffset = static_cast<DWORD>(start + 8);
  // The flag tells Ascend to work out the size, so the caller keeps ck until then.
  ck->dwFlags = MMIO_DIRTY;
  return true;
}

}  // namespace audio
