/*
 * Converts text between code pages by way of UTF-16, using ICU converters. Open finds the code
 * page's record and its converter; ToUnicode and FromUnicode then run one complete conversion each
 * through ConvertAll, which grows the output as needed. The one-shot functions open what they
 * need, convert, and let the converters close on return. Wide text goes through the two surrogate
 * helpers at the end.
 */
#include "platform/encoding/convert.h"

#include "platform/encoding/code_pages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <type_traits>

namespace encoding {

struct CodePageConverter::Impl {
  UConverter* conv = nullptr;
  ~Impl() {
    if (conv) ucnv_close(conv);
  }
};

CodePageConverter::CodePageConverter(uint32_t codePage, std::unique_ptr<Impl> impl)
    : codePage_(codePage), impl_(std::move(impl)) {}

// Defined here because the header only declares Impl, and unique_ptr needs the full type to delete
// it.
CodePageConverter::~CodePageConverter() = default;

std::unique_ptr<CodePageConverter> CodePageConverter::Open(uint32_t codePage) {
  const CodePageInfo* info = FindCodePage(codePage);
  if (!info) return nullptr;
  auto impl = std::make_unique<Impl>();
  UErrorCode status = U_ZERO_ERROR;
  impl->conv = ucnv_open(info->converterName.c_str(), &status);
  if (U_FAILURE(status) || !impl->conv) return nullptr;
  // Unmappable characters read as "?", the way narrow text on the book's side shows them.
  const bool ebcdic = codePage == 20420 || codePage == 20424;
  // Only converters whose shortest character is one byte are given the single "?" byte. The EBCDIC
  // pages are left out because the byte 0x3F is not a question mark there.
  if (ucnv_getMinCharSize(impl->conv) == 1 && !ebcdic) {
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(impl->conv, "?", 1, &status);
  }
  // The constructor is private, so make_unique cannot call it. Storing the record's number turns 0
  // or 3 into 65001, which the byte-order-mark test in ToUnicode relies on.
  return std::unique_ptr<CodePageConverter>(new CodePageConverter(info->codePage, std::move(impl)));
}

namespace {

// Runs one ICU conversion to its end into `out`, growing it whenever ICU runs out of room.
// `step` is ucnv_toUnicode or ucnv_fromUnicode with everything but the target bound.
template <typename Out, typename Step>
bool ConvertAll(Out& out, Step step) {
  using Unit = std::remove_reference_t<decltype(*out.data())>;
  size_t produced = 0;
  for (;;) {
    // Worked out anew on each pass, since resize may have moved the buffer.
    Unit* target = out.data() + produced;
    UErrorCode status = U_ZERO_ERROR;
    step(&target, out.data() + out.size(), &status);
    produced = static_cast<size_t>(target - out.data());
    if (status != U_BUFFER_OVERFLOW_ERROR) {
      out.resize(produced);
      return U_SUCCESS(status);
    }
    // On overflow ICU has advanced the source and keeps its state, so the next pass goes on from
    // there. The buffer must not start empty, as doubling zero would loop forever; both callers
    // add 16.
    out.resize(out.size() * 2);
  }
}

}  // namespace

std::optional<std::u16string> CodePageConverter::ToUnicode(const void* bytes, size_t length) {
  ucnv_reset(impl_->conv);
  if (!bytes || length == 0) return std::u16string();
  const char* src = static_cast<const char*>(bytes);
  const char* srcEnd = src + length;
  std::u16string out(length + 16, u'\0');
  const bool ok = ConvertAll(out, [&](char16_t** target, char16_t* targetEnd, UErrorCode* status) {
    // The flush flag marks the end of the input, so a sequence cut short there is dealt with now
    // instead of being held for a next call.
    ucnv_toUnicode(impl_->conv, target, targetEnd, &src, srcEnd, nullptr, true, status);
  });
  if (!ok) return std::nullopt;
  if (!out.empty() && out.front() == u'\xFEFF' &&
      (codePage_ == kUtf8 || codePage_ == kUtf16Le || codePage_ == kUtf16Be || codePage_ == kUtf32Le ||
       codePage_ == kUtf32Be))
    out.erase(0, 1);
  return out;
}

std::optional<std::string> CodePageConverter::FromUnicode(std::u16string_view text) {
  ucnv_reset(impl_->conv);
  if (text.empty()) return std::string();
  const char16_t* src = text.data();
  const char16_t* srcEnd = src + text.size();
  // A first guess, not a limit: 100 Chinese characters need 300 bytes in UTF-8, so the 216 bytes
  // here double once to 432.
  std::string out(text.size() * 2 + 16, '\0');
  const bool ok = ConvertAll(out, [&](char** target, char* targetEnd, UErrorCode* status) {
    ucnv_fromUnicode(impl_->conv, target, targetEnd, &src, srcEnd, nullptr, true, status);
  });
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> ConvertBytes(const void* bytes, size_t length, uint32_t fromCodePage, uint32_t toCodePage) {
  auto from = CodePageConverter::Open(fromCodePage);
  auto to = CodePageConverter::Open(toCodePage);
  if (!from || !to) return std::nullopt;
  auto unicode = from->ToUnicode(bytes, length);
  if (!unicode) return std::nullopt;
  return to->FromUnicode(*unicode);
}

std::optional<std::wstring> BytesToWide(const void* bytes, size_t length, uint32_t codePage) {
  auto conv = CodePageConverter::Open(codePage);
  if (!conv) return std::nullopt;
  auto unicode = conv->ToUnicode(bytes, length);
  if (!unicode) return std::nullopt;
  return Utf16ToWide(*unicode);
}

std::optional<std::string> WideToBytes(std::wstring_view text, uint32_t codePage) {
  auto conv = CodePageConverter::Open(codePage);
  if (!conv) return std::nullopt;
  return conv->FromUnicode(WideToUtf16(text));
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, which ends as
    // U+FFFD.
    auto c = static_cast<uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'\xFFFD');
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace encoding
