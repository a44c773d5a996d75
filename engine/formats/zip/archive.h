// Reading ZIP archives (EPUB publications) through a small handle interface.
//
// Every operation stores its result code as the process-wide last result
// (GetLastZipResult); OpenZipHandle returns null on failure and leaves the reason there.
// A handle may be used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Result codes.
inline constexpr int kZipOk = 0;
inline constexpr int kZipErrDuplicate = 0x100;  // the file descriptor could not be duplicated
inline constexpr int kZipErrOpen = 0x200;       // the file could not be created or opened
inline constexpr int kZipErrAlloc = 0x300;      // memory could not be allocated
inline constexpr int kZipErrWrite = 0x400;      // error writing to the destination
inline constexpr int kZipErrNotFound = 0x500;   // entry not found in the archive
inline constexpr int kZipErrMore = 0x600;       // more data remains to be decompressed
inline constexpr int kZipErrCorrupt = 0x700;    // corrupt archive or not a ZIP archive
inline constexpr int kZipErrRead = 0x800;       // error reading the archive
inline constexpr int kZipErrArgs = 0x10000;     // faulty arguments
inline constexpr int kZipErrNotReader = 0x80000;
inline constexpr int kZipErrAlreadyOpen = 0x1000000;
inline constexpr int kZipErrNoSeek = 0x2000000;  // the source is not a regular file
inline constexpr int kZipErrInflate = 0x5000000;

// Source kinds of OpenZipHandle and destination kinds of UnzipItem.
inline constexpr unsigned kZipFromDescriptor = 1;  // a file descriptor (see ZipFd)
inline constexpr unsigned kZipFromFileName = 2;    // a const wchar_t* path
inline constexpr unsigned kZipFromMemory = 3;      // a memory block of the given length

// File attribute bits of an entry, in the values the rest of the program tests.
inline constexpr std::uint32_t kZipAttrReadOnly = 0x1;
inline constexpr std::uint32_t kZipAttrHidden = 0x2;
inline constexpr std::uint32_t kZipAttrSystem = 0x4;
inline constexpr std::uint32_t kZipAttrDirectory = 0x10;
inline constexpr std::uint32_t kZipAttrArchive = 0x20;
inline constexpr std::uint32_t kZipAttrNormal = 0x80;
// A symbolic link stored by a Unix archiver; never extracted.
inline constexpr std::uint32_t kZipAttrSymlink = 0x400;

// One entry of an archive. For index -1 it describes the archive: index is the number
// of entries, the sizes are sums over all entries, everything else is empty.
// Times are seconds since 1970-01-01 UTC.
struct ZipEntry {
  int index = 0;
  std::wstring name;
  std::uint32_t attributes = 0;
  std::int64_t accessTime = 0;
  std::int64_t creationTime = 0;
  std::int64_t modifyTime = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
};

struct ZipHandleRecord;
using ZipHandle = ZipHandleRecord*;

// Passes a file descriptor where a source or destination pointer is expected.
inline const void* ZipFd(int fd) { return reinterpret_cast<const void*>(static_cast<std::intptr_t>(fd)); }

// kZipFromDescriptor: source is ZipFd(fd) of a regular file, read from its current
// offset on (the caller's offset is never moved); kZipFromFileName: source is a
// const wchar_t* path; kZipFromMemory: source points to length bytes that outlive
// the handle.
ZipHandle OpenZipHandle(const void* source, std::size_t length, unsigned kind);
int GetZipItem(ZipHandle handle, int index, ZipEntry* entry);
// Sets *index to -1 and returns kZipErrNotFound when no entry has that name.
int FindZipEntry(ZipHandle handle, const wchar_t* name, bool ignoreCase, int* index, ZipEntry* entry);
// kZipFromDescriptor only: destination is ZipFd(fd); length is unused.
int UnzipItem(ZipHandle handle, int index, const void* destination, std::size_t length, unsigned kind);
int CloseZipHandle(ZipHandle handle);
bool IsZipHandle(ZipHandle handle);
int GetLastZipResult();
