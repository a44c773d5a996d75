/*
 * Repairs HTML or XML files with HTML Tidy and writes the result to another file. Each public
 * clean-up call first applies a preset, which resets Tidy's options, and then Clean finds the
 * input's charset, adjusts the encodings, parses, repairs and saves. That order matters, since
 * applying a preset later would undo the encodings chosen for the file. One Tidy document serves
 * successive calls on the same object, and its reports gather in messages_, which Clean empties at
 * its start. InstallTidyCleaner offers the three clean-ups to the document reader as a callback.
 */
#include "engine/view/tidy.h"

#include "engine/synch/text_encoding.h"
#include "engine/synch/text_encoding_code_pages.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/win/utf8.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <variant>
#include <vector>

namespace {

// HTML clean-up reads at most this much of a file to guess its charset.
constexpr uint32_t kMaxDetectBytes = 307200;

// The type held by the variant picks the Tidy setter in Apply, so numbers in the presets carry the
// "ul" suffix and option names with text values are parsed by Tidy itself.
struct OptionValue {
  TidyOptionId id;
  std::variant<bool, unsigned long, const char*> value;
};

// Tidy's own decoders cover these; everything else it would misread as Latin-1.
bool TidyReadsCharset(const std::string& name) {
  // An empty name means that no charset was found; Tidy then reads with the input encoding set by
  // Apply.
  if (name.empty() || name == "utf-8" || name == "utf-16" || name == "utf-16le" || name == "utf-16be" ||
      name == "shift_jis")
    return true;
  // A name without a known code page also goes to Tidy, because the conversion in Clean needs a
  // code page. False is therefore returned only when CodePageFromCharset has a value, and Clean
  // relies on that.
  auto codePage = encoding::CodePageFromCharset(name);
  return !codePage || *codePage == encoding::kWindows1252 || *codePage == 28591 || *codePage == encoding::kUsAscii;
}

// Tidy takes unmarked UTF-16 for big-endian; text without a mark is read in the byte
// order its zero bytes show.
const char* Utf16InputEncoding(const std::wstring& path) {
  std::ifstream in(win::Utf8FromWide(path), std::ios::binary);
  unsigned char start[512];
  in.read(reinterpret_cast<char*>(start), sizeof start);
  // A file shorter than the buffer makes the read fail, yet gcount still tells how many bytes
  // arrived; only those are examined.
  const auto n = static_cast<size_t>(in.gcount());
  if (n >= 2 && ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF))) return "utf16";
  bool littleEndian = false;
  if (!IsUtf16Text(start, n, &littleEndian)) return "utf16";
  return littleEndian ? "utf16le" : "utf16be";
}

}  // namespace

struct CTidy::TidyState {
  TidyDoc doc = tidyCreate();
  TidyOutputSink sink{};
  ~TidyState() { tidyRelease(doc); }

  void Apply(std::initializer_list<OptionValue> options) {
    // Clears what the previous file left behind, such as UTF-16 output or a forced byte-order
    // mark, before the new preset is set.
    tidyOptResetAllToDefault(doc);
    for (const OptionValue& o : options) {
      if (auto* b = std::get_if<bool>(&o.value))
        SetYesNo(o.id, *b);
      else if (auto* n = std::get_if<unsigned long>(&o.value))
        tidyOptSetInt(doc, o.id, *n);
      else
        tidyOptParseValue(doc, tidyOptGetName(tidyGetOption(doc, o.id)), std::get<const char*>(o.value));
    }
    // Tidy's own defaults have moved over its versions; these are the ones the presets
    // were made for.
    tidySetInCharEncoding(doc, "latin1");
    // With ASCII output, characters beyond ASCII are written as character references. Clean
    // changes this only for some charsets and otherwise depends on it.
    tidySetOutCharEncoding(doc, "ascii");
  }

  // Some yes/no options are three-state ones underneath ("auto" being the third).
  void SetYesNo(TidyOptionId id, bool value) {
    if (tidyOptGetType(tidyGetOption(doc, id)) == TidyBoolean)
      tidyOptSetBool(doc, id, value ? yes : no);
    else
      tidyOptSetInt(doc, id, value ? TidyYesState : TidyNoState);
  }
};

CTidy::CTidy() : tidy_(std::make_unique<TidyState>()) {
  tidySetAppData(tidy_->doc, this);
  // Answering yes lets a report through to the error sink.
  tidySetReportFilter(tidy_->doc, [](TidyDoc, TidyReportLevel, uint, uint, ctmbstr) -> Bool { return yes; });
  // The sink keeps the address of messages_ and appends to it byte by byte, so this object must
  // stay at its place in memory for as long as Tidy may report.
  tidyInitSink(&tidy_->sink, &messages_,
               [](void* data, byte b) { static_cast<std::string*>(data)->push_back(static_cast<char>(b)); });
  tidySetErrorSink(tidy_->doc, &tidy_->sink);
}

// Defined here because the unique_ptr members need the complete types TidyState and
// CMLangCodePages to delete them.
CTidy::~CTidy() = default;

// The true argument keeps UTF-8 input in UTF-8; the two XML clean-ups write such input as ASCII
// with references.
int CTidy::CleanHtmlToXhtml(const std::wstring& input, const std::wstring& output) {
  SetHtmlToXhtmlOptions();
  return Clean(input, output, true);
}

int CTidy::CleanXml(const std::wstring& input, const std::wstring& output) {
  SetXmlOptions();
  return Clean(input, output, false);
}

int CTidy::CleanHtmlToXml(const std::wstring& input, const std::wstring& output) {
  SetHtmlToXmlOptions();
  return Clean(input, output, false);
}

// The huge wrap length in effect turns line wrapping off. Forced output makes Tidy write a file
// even when it found errors, and of duplicate attributes the last wins: id="a" id="b" keeps "b".
void CTidy::SetHtmlToXhtmlOptions() {
  tidy_->Apply({
      {TidyIndentContent, 1ul},
      {TidyIndentAttributes, true},
      {TidyIndentSpaces, 4ul},
      {TidyWrapLen, 2147483647ul},
      {TidyDoctype, "transitional"},
      {TidyXhtmlOut, true},
      {TidyNumEntities, true},
      {TidyDuplicateAttrs, static_cast<unsigned long>(TidyKeepLast)},
      {TidyFixBackslash, false},
      {TidyQuoteMarks, true},
      {TidyMark, false},
      {TidyFixUri, false},
      {TidyForceOutput, true},
      {TidyShowWarnings, false},
      {TidyWord2000, true},
      {TidyLiteralAttribs, true},
      {TidyAltText, "image"},
      {TidyXmlDecl, true},
      {TidyDropPropAttrs, true},
  });
}

// TidyXmlTags makes Tidy parse the input as XML, so HTML's rules about which elements may nest or
// stay open are not applied.
void CTidy::SetXmlOptions() {
  tidy_->Apply({
      {TidyIndentSpaces, 4ul},
      {TidyWrapLen, 2147483647ul},
      {TidyDoctype, "omit"},
      {TidyXmlTags, true},
      {TidyXmlOut, true},
      {TidyDuplicateAttrs, static_cast<unsigned long>(TidyKeepLast)},
      {TidyFixBackslash, false},
      {TidyMark, false},
      {TidyFixUri, false},
      {TidyForceOutput, true},
  });
}

// Without TidyXmlTags the input is parsed as HTML and only the output is XML. Numeric entities
// matter here: the doctype is omitted, and an XML parser would not know a name such as &nbsp;
// without a declaration.
void CTidy::SetHtmlToXmlOptions() {
  tidy_->Apply({
      {TidyIndentSpaces, 4ul},
      {TidyWrapLen, 2147483647ul},
      {TidyNumEntities, true},
      {TidyDuplicateAttrs, static_cast<unsigned long>(TidyKeepLast)},
      {TidyDoctype, "omit"},
      {TidyXmlOut, true},
      {TidyFixBackslash, false},
      {TidyMark, false},
      {TidyFixUri, false},
      {TidyForceOutput, true},
  });
}

std::string CTidy::GetBomCharset(const std::wstring& path) {
  std::ifstream in(win::Utf8FromWide(path), std::ios::binary);
  unsigned char b[3] = {};
  in.read(reinterpret_cast<char*>(b), 3);
  // For a missing or very short file the count stays below the lengths tested, so no mark is
  // reported.
  const auto n = in.gcount();
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return "utf-8";
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return "utf-16";
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return "utf-16be";
  return {};
}

std::string CTidy::GetCharsetParameter(const std::wstring& contentType) {
  std::wstring value = contentType;
  std::transform(value.begin(), value.end(), value.begin(), [](wchar_t c) { return std::towlower(c); });
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  const std::wstring key = L"charset";
  for (size_t at = value.find(key); at != std::wstring::npos; at = value.find(key, at + 1)) {
    // Skips the key and the one character after it. In "text/html; charset=utf-8" the key is at
    // 11, so from is 11 + 7 + 1 = 19, the "u". For "charset = utf-8" that character is the blank,
    // and the loop below passes the "=" and the next blank.
    const size_t from = at + key.size() + 1;
    // A "charset" with nothing after it is no answer; the search goes on to the next occurrence.
    if (from >= value.size() || std::all_of(value.begin() + from, value.end(), blank)) continue;
    size_t begin = from;
    while (begin < value.size() && (blank(value[begin]) || value[begin] == L'=')) ++begin;
    size_t end = begin;
    while (end < value.size() && !blank(value[end]) && value[end] != L';') ++end;
    return win::Utf8FromWide(value.substr(begin, end - begin));
  }
  return {};
}

// The last resort when a file declares nothing. The code page list is built on the first guess and
// kept for later files; any failure gives an empty name.
std::string CTidy::DetectCharset(const std::wstring& input) {
  if (!codePages_) {
    codePages_ = std::make_unique<CMLangCodePages>();
    codePages_->Create();
    codePages_->EnumCodePages();
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(win::Utf8FromWide(input), ec);
  if (ec) return {};
  // The limit also keeps the size within 32 bits before the cast.
  if (codePages_->DetectFileCodePage(input, static_cast<uint32_t>(std::min<uintmax_t>(size, kMaxDetectBytes))) <= 0)
    return {};
  DetectEncodingInfo info;
  if (codePages_->GetDetectedCodePage(0, &info) != 0) return {};
  const MIMECPINFO* page = codePages_->FindCodePageInfo(info.nCodePage);
  return page ? win::Utf8FromWide(page->wszWebCharset) : std::string();
}

// The sources are tried from strongest to weakest: byte-order mark, meta element, XML declaration,
// then a guess from the bytes. A later one is asked only when those before gave nothing.
std::string CTidy::FindCharset(const std::wstring& input) {
  std::string name = GetBomCharset(input);
  if (name.empty())
    name =
        GetCharsetParameter(GetTagAttributeFromFile(input, L"meta", L"content", L"http-equiv", L"content-type", L""));
  if (name.empty())
    name = win::Utf8FromWide(GetTagAttributeFromFile(input, L"?xml", L"encoding", L"version", L"1.0", L""));
  if (name.empty()) name = DetectCharset(input);
  // TidyReadsCharset and Clean compare with lower-case names, so a declared "UTF-8" must become
  // "utf-8".
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

int CTidy::Clean(const std::wstring& input, const std::wstring& output, bool utf8OutputForUtf8Input) {
  if (input.empty() || output.empty()) return 1;
  messages_.clear();
  const std::string charset = FindCharset(input);
  TidyDoc doc = tidy_->doc;

  int parsed;
  if (TidyReadsCharset(charset)) {
    if (charset == "utf-8") {
      tidySetInCharEncoding(doc, "utf8");
      if (utf8OutputForUtf8Input) tidySetOutCharEncoding(doc, "utf8");
    } else if (charset == "utf-16" || charset == "utf-16le" || charset == "utf-16be") {
      // The declared name settles only that the text is UTF-16; the byte order comes from the
      // file's own bytes, even when the name says "utf-16be".
      tidySetInCharEncoding(doc, Utf16InputEncoding(input));
      tidySetOutCharEncoding(doc, "utf16");
      // The mark tells later readers the byte order of the output.
      tidy_->SetYesNo(TidyOutputBOM, true);
    } else if (charset == "shift_jis") {
      // Sets input and output together, so the file stays in Shift_JIS.
      tidySetCharEncoding(doc, "shiftjis");
    }
    parsed = tidyParseFile(doc, win::Utf8FromWide(input).c_str());
  } else {
    // A charset Tidy has no decoder for is read here and handed over as UTF-8; the output
    // stays ASCII with character references, which reads the same under any declaration
    // the file keeps.
    std::vector<unsigned char> bytes;
    uint32_t size = 0;
    if (CMLangCodePages::ReadFileStart(input, &bytes, &size) != 0) return 1;
    auto utf8 =
        encoding::ConvertBytes(bytes.data(), bytes.size(), *encoding::CodePageFromCharset(charset), encoding::kUtf8);
    if (!utf8) return 1;
    tidySetInCharEncoding(doc, "utf8");
    TidyBuffer buffer{};
    tidyBufInit(&buffer);
    tidyBufAppend(&buffer, utf8->data(), static_cast<uint>(utf8->size()));
    parsed = tidyParseBuffer(doc, &buffer);
    // Tidy's tree holds its own copy of the text, so the buffer can be freed before the repair and
    // the save.
    tidyBufFree(&buffer);
  }
  // Tidy returns a negative number only for severe failures; 1 for warnings and 2 for errors let
  // the work go on, as files needing repair usually give them.
  if (parsed < 0 || tidyCleanAndRepair(doc) < 0) return 1;
  return tidySaveFile(doc, win::Utf8FromWide(output).c_str()) < 0 ? 1 : 0;
}

// Each request gets a CTidy of its own, so no options or messages carry over from one file to the
// next.
void InstallTidyCleaner() {
  SetDocumentCleaner([](CleanUpKind kind, const std::wstring& input, const std::wstring& output) {
    CTidy tidy;
    switch (kind) {
      case CleanUpKind::Xml: return tidy.CleanXml(input, output);
      case CleanUpKind::HtmlToXml: return tidy.CleanHtmlToXml(input, output);
      case CleanUpKind::HtmlToXhtml: return tidy.CleanHtmlToXhtml(input, output);
    }
    // Reached only by a kind outside the three cases, and reported as a failure.
    return 1;
  });
}
