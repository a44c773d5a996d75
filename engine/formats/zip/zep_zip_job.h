// Unpacks a ZIP archive (an EPUB publication) into a folder on a worker thread, which
// decompresses each entry straight into its file block by block, so that no entry lies
// whole in memory; a large archive's entries are shared with a few helper threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/zip/archive.h"
#include "platform/win/win.h"

class CZEPZIPJob {
 public:
  // What one run may write in all, and for one entry; a larger archive is refused before
  // anything is written. Each entry inflates to no more than it declares, so the bounds
  // hold whatever its compressed stream holds. A book's text runs to a few megabytes;
  // one that unpacks to gigabytes is made to exhaust the machine.
  static constexpr std::uint64_t kDefaultExtractionLimit = 1ull << 30;
  static constexpr std::uint64_t kDefaultEntryLimit = 256ull << 20;

  CZEPZIPJob() = default;
  CZEPZIPJob(const CZEPZIPJob&) = delete;
  CZEPZIPJob& operator=(const CZEPZIPJob&) = delete;

  // 0 when every entry was extracted; 1 when the archive could not be opened or a file
  // could not be created; otherwise the reader's result code of the entry that failed
  // (kZipErrWrite when its file could not be written). Entries before a failure stay,
  // the files of later ones are not left behind.
  // An archive with an entry that would land outside the folder (an absolute name, a
  // ".." component, a symbolic link) or that declares more than the extraction limit is
  // refused with kZipErrCorrupt before anything is written. Blocks until the job has
  // ended, dispatching the calling thread's messages meanwhile.
  int Run(const std::wstring& archivePath, const std::wstring& targetFolder, bool keepSubFolders);

  void SetExtractionLimit(std::uint64_t bytes) { extractionLimit_ = bytes; }
  void SetEntryLimit(std::uint64_t bytes) { entryLimit_ = bytes; }
  // Whether the last run was refused because the archive unpacks to more than a bound.
  bool RefusedForSize() const { return refusedForSize_; }
  // Whether a run with the default bounds would refuse the archive for its size; false
  // for an archive that cannot be read.
  static bool IsTooLargeToUnpack(const std::wstring& archivePath);

  // The worker thread's work.
  int UnzipAll();

 private:
  int CheckEntries(const std::vector<ZipEntry>& entries);
  int ExtractEntries(ZipHandle zip, const std::vector<ZipEntry>& entries);
  // madeFolder is the folder the worker's previous entry went into, known to exist;
  // wrote tells whether the entry's file was created (or an existing one emptied).
  int ExtractEntry(ZipHandle zip, const ZipEntry& entry, std::wstring& madeFolder, bool* wrote) const;

  // Helper threads for the entries of a large archive: at most so many, and one for
  // every so many entries.
  static constexpr std::size_t kMostHelpers = 2;
  static constexpr std::size_t kEntriesPerHelper = 64;

  std::wstring archivePath_;
  std::wstring targetFolder_;
  std::uint8_t keepSubFolders_ = 0;
  std::uint64_t extractionLimit_ = kDefaultExtractionLimit;
  std::uint64_t entryLimit_ = kDefaultEntryLimit;
  bool refusedForSize_ = false;
};
