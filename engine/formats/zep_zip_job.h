// Unpacks a ZIP archive (an EPUB publication) into a folder on two worker threads: an
// outer thread walks the archive and decompresses each entry into a pipe, an inner
// thread reads the pipe and writes the file, so that no entry lies whole in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/zip_archive.h"
#include "platform/win/win.h"

// The entry handed from the outer to the inner thread.
struct CZEPZIPData {
  virtual ~CZEPZIPData() = default;
  std::wstring archivePath;
  // The entry's name up to and including its last "/", or empty.
  std::wstring entryFolder;
  // Empty for a folder entry.
  std::wstring fileName;
};

class CZEPZIPJob {
 public:
  // What one run may write in all; a larger archive is refused before anything is written.
  static constexpr std::uint64_t kDefaultExtractionLimit = 4ull << 30;

  CZEPZIPJob();
  ~CZEPZIPJob();
  CZEPZIPJob(const CZEPZIPJob&) = delete;
  CZEPZIPJob& operator=(const CZEPZIPJob&) = delete;

  // 0 when every entry was extracted; 1 when the archive could not be opened or a file
  // could not be written; otherwise the reader's result code of the entry that failed.
  // An archive with an entry that would land outside the folder (an absolute name, a
  // ".." component, a symbolic link) or that declares more than the extraction limit is
  // refused with kZipErrCorrupt before anything is written. Blocks until the job has
  // ended, dispatching the calling thread's messages meanwhile.
  int Run(const std::wstring& archivePath, const std::wstring& targetFolder, bool keepSubFolders);

  void SetExtractionLimit(std::uint64_t bytes) { extractionLimit_ = bytes; }

  // The two threads' work.
  int UnzipAll();
  int CopyPipeToFile();

 private:
  int CheckEntries(const std::vector<ZipEntry>& entries) const;
  int ExtractEntries(ZipHandle zip, const std::vector<ZipEntry>& entries);
  int ExtractEntry(ZipHandle zip, const ZipEntry& entry);
  int CopyItem(const CZEPZIPData& item);

  std::wstring archivePath_;
  std::wstring targetFolder_;
  std::uint8_t keepSubFolders_ = 0;
  std::uint64_t extractionLimit_ = kDefaultExtractionLimit;
  win::HANDLE itemEvent_ = nullptr;
  win::HANDLE doneEvent_ = nullptr;
  int pipeRead_ = -1;
  int pipeWrite_ = -1;
  CZEPZIPData* currentItem_ = nullptr;
};
