#include "engine/formats/zip/archive_names.h"

#include <algorithm>

#include "platform/encoding/convert.h"
#include "platform/win/utf8.h"

namespace zipnames {
namespace {

constexpr unsigned kDosCodePage = 437;

}  // namespace

std::wstring DecodeEntryName(std::string_view raw, bool utf8) {
  // Plain ASCII reads the same in both encodings; most archives have nothing else.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::wstring(raw.begin(), raw.end());
  if (utf8) return win::WideFromUtf8(raw);
  if (auto name = encoding::BytesToWide(raw.data(), raw.size(), kDosCodePage)) return *name;
  // Without the code page the bytes are at least kept one to one (Latin-1).
  std::wstring name;
  for (unsigned char c : raw) name.push_back(static_cast<wchar_t>(c));
  return name;
}

bool IsSafeEntryName(std::wstring_view name) {
  if (name.empty() || name.front() == L'/') return false;
  if (name.find(L'\0') != std::wstring_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(L'/', start);
    if (end == std::wstring_view::npos) end = name.size();
    if (name.substr(start, end - start) == L"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace zipnames
