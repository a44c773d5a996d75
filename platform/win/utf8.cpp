#include "platform/win/utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/win/file_name.h"

namespace win {

namespace {

// Decodes the sequence at text[i]: its code point and length, or length 0 with the
// number of bytes that belong to the broken sequence in *skip.
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t* out, std::size_t* skip) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = p[i];
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    *skip = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= text.size() || (p[j] & 0xC0) != 0x80) {
      *skip = j - i;  // resume at the first byte that did not fit
      return 0;
    }
    cp = (cp << 6) | (p[j] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *skip = j - i;
    return 0;
  }
  *out = cp;
  return j - i;
}

// The lone surrogates that stand for the bytes 0x80..0xFF of a file name.
constexpr char32_t kByteEscapeFirst = 0xDC80;
constexpr char32_t kByteEscapeLast = 0xDCFF;

std::wstring Decode(std::string_view text, bool escapeBytes) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t skip = 0;
    if (const std::size_t length = DecodeOne(text, i, &cp, &skip)) {
      out.push_back(static_cast<wchar_t>(cp));
      i += length;
    } else if (escapeBytes) {
      // Every byte of the broken sequence is kept, not just its first.
      for (std::size_t end = i + skip; i < end; ++i)
        out.push_back(static_cast<wchar_t>(kByteEscapeFirst + (static_cast<unsigned char>(text[i]) - 0x80)));
    } else {
      out.push_back(L'\xFFFD');
      i += skip;
    }
  }
  return out;
}

bool IsByteEscape(char32_t cp) { return cp >= kByteEscapeFirst && cp <= kByteEscapeLast; }

}  // namespace

std::wstring WideFromUtf8(std::string_view text) { return Decode(text, false); }

std::wstring WideFromFileName(std::string_view bytes) { return Decode(bytes, true); }

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  AppendUtf8FromWide(out, text);
  return out;
}

void AppendUtf8FromWide(std::string& out, std::wstring_view text) {
  // Sized first and written in place: a page of millions of characters is converted in one
  // pass, without a check for room at every byte.
  std::size_t length = 0;
  for (wchar_t wc : text) {
    const auto cp = static_cast<char32_t>(wc);
    length += (cp < 0x80 || IsByteEscape(cp)) ? 1 : cp < 0x800 ? 2 : (cp < 0x10000 || cp > 0x10FFFF) ? 3 : 4;
  }
  const std::size_t at = out.size();
  out.resize(at + length);
  char* p = out.data() + at;
  for (wchar_t wc : text) {
    auto cp = static_cast<char32_t>(wc);
    if (IsByteEscape(cp)) {
      *p++ = static_cast<char>(0x80 + (cp - kByteEscapeFirst));
      continue;
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, the bulk of most pages, are passed over eight bytes at a time.
    if (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    char32_t cp = 0;
    std::size_t skip = 0;
    const std::size_t length = DecodeOne(bytes, i, &cp, &skip);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::filesystem::path PathFromWide(std::wstring_view path) {
  // Built from a narrow string, a path keeps its bytes as they are.
  return std::filesystem::path(Utf8FromWide(path));
}

std::wstring WideFromPath(const std::filesystem::path& path) { return WideFromFileName(path.native()); }

}  // namespace win
