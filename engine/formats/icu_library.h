#pragma once
// The text-encoding library, bound at run time from the system's ICU by name so that the
// program builds and runs without it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The record the library's encoding question fills; its layout is fixed (UTF-16 fields).
struct TextEncodingResult {
  char16_t language[260];      // the language the text seems to be in, when known
  char16_t encodingName[260];  // "UTF-8" for UTF-8
  char16_t reserved[260];
  int32_t confidence;  // 0 to 100
};
static_assert(sizeof(TextEncodingResult) == 1564, "the record crosses a library boundary");

class CEncodingDll {
 public:
  // The library's entry points, in table order.
  enum Export {
    kGetTextEncoding,
    kGetAllEncodings,
    kGetUnicodeTextA,
    kGetUnicodeTextW,
    kGetDefaultEncoding,
    kWriteToFile,
    kConvert,
    kGetMaxCharLength,
    kExportCount
  };

  // Binds the system's ICU: the newest versioned "libicui18n.so.N" on the library path.
  // Null when none can be loaded.
  static std::unique_ptr<CEncodingDll> Load();
  // Binds the first of these library files (names or paths) that loads.
  static std::unique_ptr<CEncodingDll> Load(const std::vector<std::string>& candidates);

  ~CEncodingDll();
  CEncodingDll(const CEncodingDll&) = delete;
  CEncodingDll& operator=(const CEncodingDll&) = delete;

  // Whether the library offers an entry point; a missing one does not fail the load.
  bool HasExport(Export entry) const;
  // A zeroed record filled by the library's detector; left zeroed without that entry.
  TextEncodingResult GetTextEncoding(const void* bytes, uint32_t count) const;

 private:
  struct Symbols;
  explicit CEncodingDll(std::unique_ptr<Symbols> symbols);
  static std::unique_ptr<CEncodingDll> ResolveExports(void* module, const std::string& versionSuffix);

  std::unique_ptr<Symbols> symbols_;
};

// The library files to try, newest ICU first, from the library path and the system's
// library folders.
std::vector<std::string> FindEncodingLibraryCandidates();

// The one process-wide binding, shared by every XML reader. Each caller holds its own
// reference while it uses the binding, so dropping it never pulls it from under another
// thread.
std::shared_ptr<CEncodingDll> SharedEncodingLibrary();
void ReleaseSharedEncodingLibrary();
// Which files the shared binding tries; empty restores the system search.
void SetEncodingLibraryCandidates(std::vector<std::string> candidates);

// True, with 65001 stored in the code page, when the library names the bytes "UTF-8"
// exactly; false (code page untouched) otherwise, also when there is no library.
bool IsUtf8ByEncodingLibrary(const void* bytes, uint32_t count, uint32_t* codePage);

// Makes the XML reader ask this library (see engine/synch/text_encoding_library.h).
void InstallEncodingLibrary();
