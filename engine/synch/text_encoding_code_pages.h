#pragma once
// Code-page enumeration, detection and conversion for book text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace encoding {
class CodePageConverter;
}

// One code page as the enumeration lists it.
struct MIMECPINFO {
  uint32_t uiCodePage = 0;
  std::wstring wszDescription;
  std::wstring wszWebCharset;  // the name callers hand on to other components
};

// One detection result.
struct DetectEncodingInfo {
  uint32_t nLangID = 0;  // all bits set for a result that a byte-order mark decided
  uint32_t nCodePage = 0;
  int32_t nDocPercent = 0;
  int32_t nConfidence = 0;
};

class CMLangCodePages {
 public:
  static constexpr int kMaxDetected = 8;

  CMLangCodePages();
  ~CMLangCodePages();
  CMLangCodePages(const CMLangCodePages&) = delete;
  CMLangCodePages& operator=(const CMLangCodePages&) = delete;

  // 0 when the code-page services are ready, -1 otherwise.
  int Create();
  // Fills the code-page list afresh; its count (0 before `Create`).
  int EnumCodePages();
  // Detects over `length` bytes (below 1: up to the first zero byte), treating them as
  // markup; the count of results, at most kMaxDetected.
  int DetectCodePage(const unsigned char* bytes, int length);
  // 0 and the result copied out for an index below the count; -1 otherwise.
  int GetDetectedCodePage(int index, DetectEncodingInfo* info) const;
  // The enumerated record of a code page; null when it is not in the list.
  const MIMECPINFO* FindCodePageInfo(uint32_t codePage) const;
  // Converts `sourceLength` bytes of `sourceCodePage` into `target`, whose capacity in bytes
  // `targetLength` gives on entry and whose written size it holds on return. 0 on success;
  // -1 for missing arguments, a code page not served, or output that does not fit (then
  // nothing is written). `flags` is accepted for callers' sake; unmappable characters
  // always become the target's substitute.
  int Convert(const unsigned char* source, uint32_t sourceLength, uint32_t sourceCodePage, unsigned char* target,
              uint32_t* targetLength, uint32_t targetCodePage, uint32_t flags);
  // Reads the first `*size` bytes of a file (0: all of it) into `*buffer`; `*size` becomes
  // the count read. 0 on success (also when an argument is missing, doing nothing);
  // -1 the file cannot be opened, -2 it is empty, -4 no memory.
  static int ReadFileStart(const std::wstring& path, std::vector<unsigned char>* buffer, uint32_t* size);
  // Detects the code page of a file's first `maxBytes` bytes (0: the whole file); a
  // byte-order mark decides alone. The count of results, or ReadFileStart's negative code.
  int DetectFileCodePage(const std::wstring& path, uint32_t maxBytes);
  void Release();

 private:
  bool created_ = false;
  std::unique_ptr<encoding::CodePageConverter> sourceToTarget_;
  std::unique_ptr<encoding::CodePageConverter> targetFromUnicode_;
  uint32_t sourceCodePage_ = 0;
  uint32_t targetCodePage_ = 0;
  std::vector<MIMECPINFO> codePages_;
  DetectEncodingInfo detected_[kMaxDetected];
  int detectedCount_ = 0;
};
