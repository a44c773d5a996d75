/*
 * Turns marked-up text into the characters to be spoken and remembers which stretch of input each
 * one came from. One forward pass drops tags and comments, decodes references and emits the rest,
 * picking up the pitch from a tag on the way. ToSource later reads the recorded positions to carry
 * a word range back to the input. The helpers keep no state between calls.
 */
#include "platform/speech/speech_markup.h"

#include <algorithm>
#include <cwctype>

namespace speech {

namespace {

bool IsNameStart(wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) || c == L'_' || c == L':'; }

std::wstring Lower(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

// Reads leading digits and ignores what follows them, so " -12px" gives -12 and "px" gives
// nothing.
std::optional<int> ParseInt(std::wstring_view s) {
  size_t i = 0;
  while (i < s.size() && std::iswspace(static_cast<wint_t>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
  long value = 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i, ++digits) {
    // Capping at every digit keeps the next multiplication small, so a long run of digits cannot
    // overflow.
    value = std::min(value * 10 + (s[i] - L'0'), 1000000L);
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

// The value of `name` among the attributes of a start tag's inner text.
std::optional<std::wstring> Attribute(std::wstring_view tag, std::wstring_view name) {
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && !IsNameStart(tag[i])) ++i;
    size_t nameStart = i;
    while (i < tag.size() && (IsNameStart(tag[i]) || std::iswdigit(static_cast<wint_t>(tag[i])) || tag[i] == L'-')) ++i;
    std::wstring attr = Lower(tag.substr(nameStart, i - nameStart));
    while (i < tag.size() && std::iswspace(static_cast<wint_t>(tag[i]))) ++i;
    // An attribute without a value is passed over; the scan goes on from here with the next name.
    if (i >= tag.size() || tag[i] != L'=') continue;
    ++i;
    while (i < tag.size() && std::iswspace(static_cast<wint_t>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != L'"' && tag[i] != L'\'')) continue;
    wchar_t quote = tag[i++];
    size_t close = tag.find(quote, i);
    if (close == std::wstring_view::npos) return std::nullopt;
    if (attr == name) return std::wstring(tag.substr(i, close - i));
    i = close + 1;
  }
  return std::nullopt;
}

// Decodes the reference starting at `amp`; 0 when it is not one.
wchar_t DecodeReference(std::wstring_view text, size_t amp, size_t& length) {
  size_t semi = text.find(L';', amp);
  if (semi == std::wstring_view::npos || semi - amp > 10) return 0;
  std::wstring_view body = text.substr(amp + 1, semi - amp - 1);
  length = semi - amp + 1;
  if (body == L"lt") return L'<';
  if (body == L"gt") return L'>';
  if (body == L"amp") return L'&';
  if (body == L"quot") return L'"';
  if (body == L"apos") return L'\'';
  if (body.size() >= 2 && body[0] == L'#') {
    bool hex = body[1] == L'x' || body[1] == L'X';
    unsigned long value = 0;
    size_t digits = 0;
    for (size_t i = hex ? 2 : 1; i < body.size(); ++i, ++digits) {
      wchar_t c = body[i];
      int v = (c >= L'0' && c <= L'9')        ? c - L'0'
              : hex && c >= L'a' && c <= L'f' ? c - L'a' + 10
              : hex && c >= L'A' && c <= L'F' ? c - L'A' + 10
                                              : -1;
      if (v < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(v);
      if (value > 0x10FFFF) return 0;
    }
    // 0 already means "not a reference", so "&#0;" stays ordinary text, as does "&#x;" with no
    // digits.
    if (digits == 0 || value == 0) return 0;
    return static_cast<wchar_t>(value);
  }
  return 0;
}

}  // namespace

std::pair<int, int> MarkedText::ToSource(int pos, int length) const {
  const int n = static_cast<int>(plain.size());
  if (n == 0) return {0, 0};
  // The empty text had to be handled first: n - 1 would put the upper bound below the lower one.
  pos = std::clamp(pos, 0, n - 1);
  length = std::clamp(length, 0, n - pos);
  const int start = static_cast<int>(begin[pos]);
  if (length == 0) return {start, 0};
  // Measured to the end of the last character, so markup after it is left out. For "a&amp;b",
  // ToSource(1, 1) gives {1, 5}.
  return {start, static_cast<int>(end[pos + length - 1]) - start};
}

MarkedText ParseSpeechMarkup(std::wstring_view input, bool isXml) {
  MarkedText out;
  out.plain.reserve(input.size());
  // The one place that appends, which keeps `plain`, `begin` and `end` equally long.
  auto emit = [&](wchar_t c, size_t from, size_t to) {
    out.plain += c == L'\0' ? L' ' : c;
    out.begin.push_back(from);
    out.end.push_back(to);
  };
  size_t i = 0;
  while (i < input.size()) {
    const wchar_t c = input[i];
    if (isXml && c == L'<' && i + 1 < input.size()) {
      if (input.compare(i, 4, L"<!--") == 0) {
        size_t close = input.find(L"-->", i + 4);
        // A comment that is never closed falls through, and its "<" is emitted as text.
        if (close != std::wstring_view::npos) {
          i = close + 3;
          continue;
        }
      } else if (IsNameStart(input[i + 1]) || input[i + 1] == L'/' || input[i + 1] == L'?') {
        size_t close = input.find(L'>', i + 1);
        if (close != std::wstring_view::npos) {
          std::wstring_view inner = input.substr(i + 1, close - i - 1);
          size_t nameEnd = 0;
          while (nameEnd < inner.size() && !std::iswspace(static_cast<wint_t>(inner[nameEnd])) &&
                 inner[nameEnd] != L'/')
            ++nameEnd;
          // The first pitch that parses wins. A closing tag has an empty name here, because the
          // scan stops at its slash.
          if (!out.pitch && Lower(inner.substr(0, nameEnd)) == L"pitch") {
            if (auto value = Attribute(inner.substr(nameEnd), L"absmiddle")) out.pitch = ParseInt(*value);
          }
          i = close + 1;
          continue;
        }
      }
    }
    if (isXml && c == L'&') {
      size_t length = 0;
      if (wchar_t decoded = DecodeReference(input, i, length)) {
        // Decoded characters bypass the tag check, so "&lt;b&gt;" is spoken as text and not
        // removed.
        emit(decoded, i, i + length);
        i += length;
        continue;
      }
    }
    emit(c, i, i + 1);
    ++i;
  }
  return out;
}

}  // namespace speech
