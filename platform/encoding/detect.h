#pragma once
// Guessing the code page of a run of bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace encoding {

struct Detection {
  uint32_t codePage = 0;
  int32_t languageId = 0;  // 0 when no language was recognised
  int32_t percent = 0;     // share of the text in this code page
  int32_t confidence = 0;  // 0 to 100
};

struct DetectOptions {
  bool html = false;  // markup is left out of the statistics
  size_t maxResults = 8;
};

// The likely code pages, best first; empty for no bytes. Byte-order marks, strict UTF-8,
// plain ASCII and zero-byte parity decide before the statistical detector is asked, since
// they are certain where statistics are only likely.
std::vector<Detection> DetectCodePages(const void* bytes, size_t length, DetectOptions options = {});

// True when the bytes are well-formed UTF-8 that holds at least one non-ASCII character; a
// sequence cut short by the end of the bytes is allowed, since callers often read a prefix.
bool IsStrictUtf8(const void* bytes, size_t length);

// True when the bytes are complete, well-formed UTF-8 that DetectCodePages reads as UTF-8
// or as plain ASCII, so that any reader decodes them as UTF-8 (a byte-order mark dropped):
// no zero byte, and non-ASCII characters or none of the seven-bit encodings' escapes.
// Such a page can be parsed as it stands, without a guess or a conversion.
bool ReadsAsUtf8(const void* bytes, size_t length);

// The bytes as text, read in the code page DetectCodePages puts first (UTF-8 when it finds
// none or the code page cannot be served); a byte-order mark is dropped. Every reader of a
// book's page decodes through this, so a page reads the same wherever it is opened.
std::wstring DecodeDetected(const void* bytes, size_t length, DetectOptions options = {});

}  // namespace encoding
