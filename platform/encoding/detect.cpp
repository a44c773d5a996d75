#include "platform/encoding/detect.h"

#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/declared_charset.h"
#include "platform/win/utf8.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace encoding {
namespace {

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

Detection Certain(uint32_t codePage) { return {codePage, 0, 100, 100}; }

std::optional<uint32_t> ByteOrderMark(const unsigned char* b, size_t n) {
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return kUtf32Le;
  if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return kUtf32Be;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kUtf8;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kUtf16Le;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kUtf16Be;
  return std::nullopt;
}

// UTF-16 without a mark: text in Latin, Greek or Cyrillic script has a zero (or a small)
// high byte in most units, all on one side.
std::optional<uint32_t> ZeroByteParity(const unsigned char* b, size_t n) {
  size_t even = 0, odd = 0;
  for (size_t i = 0; i < n; ++i)
    if (b[i] == 0) ++(i % 2 ? odd : even);
  const size_t units = n / 2;
  if (units == 0) return std::nullopt;
  if (odd * 4 >= units && even * 8 <= odd) return kUtf16Le;
  if (even * 4 >= units && odd * 8 <= even) return kUtf16Be;
  return std::nullopt;
}

bool IsUnicodeForm(uint32_t codePage) {
  return codePage == kUtf8 || codePage == kUtf16Le || codePage == kUtf16Be || codePage == kUtf32Le ||
         codePage == kUtf32Be;
}

bool HasC1Bytes(const unsigned char* b, size_t n) {
  return std::any_of(b, b + n, [](unsigned char c) { return c >= 0x80 && c <= 0x9F; });
}

bool HasEscapeSequences(const unsigned char* b, size_t n) {
  // ISO-2022 and HZ are seven-bit encodings that only escape sequences give away.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (b[i] == 0x1B && (b[i + 1] == '$' || b[i + 1] == '(')) return true;
    if (b[i] == '~' && b[i + 1] == '{') return true;
  }
  return false;
}

// The length of the well-formed UTF-8 sequence that starts with the non-ASCII byte b[i], 0
// when it is not one; *cut is set instead when the bytes end inside a sequence that was
// well-formed so far.
size_t Utf8SequenceAt(const unsigned char* b, size_t i, size_t length, bool* cut) {
  const unsigned char c = b[i];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= length) {
      *cut = true;
      return 0;
    }
    const unsigned char t = b[i + k];
    if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return 0;
  }
  return need + 1;
}

}  // namespace

bool IsStrictUtf8(const void* bytes, size_t length) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b) return false;
  bool nonAscii = false;
  size_t i = 0;
  while (i < length) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    bool cut = false;
    const size_t n = Utf8SequenceAt(b, i, length, &cut);
    if (cut) return true;  // cut short by the end of what was read
    if (n == 0) return false;
    nonAscii = true;
    i += n;
  }
  return nonAscii;
}

bool ReadsAsUtf8(const void* bytes, size_t length) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b) return false;
  bool nonAscii = false;
  size_t i = 0;
  while (i < length) {
    // Book text is mostly ASCII: eight bytes at a time while no byte has its high bit set.
    while (i + 8 <= length) {
      uint64_t word;
      std::memcpy(&word, b + i, 8);
      if (word & 0x8080808080808080ull) break;
      // A zero byte would make the bytes a candidate for UTF-16.
      if ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) return false;
      i += 8;
    }
    if (i >= length) break;
    const unsigned char c = b[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    bool cut = false;
    const size_t n = Utf8SequenceAt(b, i, length, &cut);
    // Unlike IsStrictUtf8, a sequence cut short is a fault: these bytes are all there is.
    if (n == 0 || cut) return false;
    nonAscii = true;
    i += n;
  }
  return nonAscii || !HasEscapeSequences(b, length);
}

std::vector<Detection> DetectCodePages(const void* bytes, size_t length, DetectOptions options) {
  std::vector<Detection> results;
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b || length == 0 || options.maxResults == 0) return results;

  if (auto bom = ByteOrderMark(b, length); bom && FindCodePage(*bom)) return {Certain(*bom)};
  const bool hasZero = std::memchr(b, 0, length) != nullptr;
  if (hasZero) {
    if (auto utf16 = ZeroByteParity(b, length)) return {Certain(*utf16)};
  }
  if (IsStrictUtf8(b, length)) return {Certain(kUtf8)};
  const bool sevenBit = std::all_of(b, b + length, [](unsigned char c) { return c < 0x80; });
  if (sevenBit && !hasZero && !HasEscapeSequences(b, length)) return {Certain(kUsAscii)};

  // A page's own declaration beats statistics, which go wrong on short texts. A declared
  // Unicode form is not believed here: the certain rules above have already ruled it out.
  if (auto declared = CodePageFromCharset(FindDeclaredCharset(b, length));
      declared && !IsUnicodeForm(*declared) && FindCodePage(*declared)) {
    // Pages labelled Latin-1 or ASCII that use the C1 range mean windows-1252, as browsers read them.
    if ((*declared == kIso8859_1 || *declared == kUsAscii) && HasC1Bytes(b, length)) declared = kWindows1252;
    results.push_back(Certain(*declared));
  }

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return results;
  // The detector reads a 32-bit length; a larger buffer is judged by its first 2 GiB.
  const auto textLength = static_cast<int32_t>(std::min<size_t>(length, 0x7FFFFFFF));
  ucsdet_setText(detector.get(), reinterpret_cast<const char*>(b), textLength, &status);
  ucsdet_enableInputFilter(detector.get(), options.html);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return results;

  for (int32_t i = 0; i < count && results.size() < options.maxResults; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &s);
    const int32_t confidence = ucsdet_getConfidence(matches[i], &s);
    if (U_FAILURE(s) || !name || confidence <= 0) continue;
    auto codePage = CodePageFromDetectorName(name);
    if (!codePage) continue;
    // Unicode forms were decided (or ruled out) by the certain rules above. EBCDIC guesses
    // come from statistics alone and no book is written in it.
    if (IsUnicodeForm(*codePage) || *codePage == 20420 || *codePage == 20424) continue;
    const bool seen =
        std::any_of(results.begin(), results.end(), [&](const Detection& d) { return d.codePage == *codePage; });
    if (seen) continue;
    results.push_back({*codePage, 0, 100, confidence});
  }
  if (results.empty() && !hasZero) results.push_back({kWindows1252, 0, 100, 0});
  return results;
}

std::wstring DecodeDetected(const void* bytes, size_t length, DetectOptions options) {
  if (!bytes || length == 0) return {};
  options.maxResults = 1;
  const std::vector<Detection> found = DetectCodePages(bytes, length, options);
  if (!found.empty()) {
    if (auto text = BytesToWide(bytes, length, found.front().codePage)) return *std::move(text);
  }
  std::string_view utf8(static_cast<const char*>(bytes), length);
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return win::WideFromUtf8(utf8);
}

}  // namespace encoding
