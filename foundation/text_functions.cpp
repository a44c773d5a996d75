/*
 * Converts between wide and UTF-8 text, trims and encodes strings, and pulls single attribute
 * values out of markup without building a document. For a file, ChunkReader settles the encoding
 * once and hands out the text up to each ">"; GetTagAttributeFromFile takes the comments out of
 * these chunks and passes what is left to GetTagAttribute. That one finds positions with
 * FindAttribute and cuts out the text with ReadValue. The first value that is not empty ends the
 * search.
 */
#include "foundation/text_functions.h"

#include <algorithm>
#include <cwctype>
#include <fstream>

#include "foundation/number_text.h"
#include "platform/win/utf8.h"

std::string ToNarrow(const std::wstring& text) { return win::Utf8FromWide(text); }

std::wstring ToWide(const std::string& text) { return win::WideFromUtf8(std::string_view(text.c_str())); }

std::wstring ToWide(const char* text) { return text ? win::WideFromUtf8(text) : std::wstring(); }

std::wstring LowerAscii(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

bool IsSentenceEnd(char c) { return c == '.' || c == '?' || c == '!' || c == ':'; }

bool IsSentenceEndOrNewline(char c) { return IsSentenceEnd(c) || c == '\r' || c == '\n'; }

namespace {

// Just these four characters count, whatever the locale, so a no-break space stays in the text.
template <typename Char>
bool IsTrimmed(Char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Text>
int TrimRightOf(Text& text) {
  size_t keep = text.size();
  while (keep > 0 && IsTrimmed(text[keep - 1])) --keep;
  int removed = static_cast<int>(text.size() - keep);
  text.resize(keep);
  return removed;
}

}  // namespace

int TrimLeft(std::wstring& text) {
  size_t skip = 0;
  while (skip < text.size() && IsTrimmed(text[skip])) ++skip;
  text.erase(0, skip);
  return static_cast<int>(skip);
}

int TrimRight(std::wstring& text) { return TrimRightOf(text); }

int TrimRightA(std::string& text) { return TrimRightOf(text); }

int RemoveSpaces(std::wstring& text) {
  size_t before = text.size();
  text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
  return static_cast<int>(before - text.size());
}

int CopyToBstr(const std::wstring& text, std::wstring& out) {
  out = text;
  return 0;
}

long StringToLong(const std::string& text) { return StringToInt(text); }

std::string Base64EncodeString(const std::string& text) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  // The cast matters where char is signed: a byte above 127 would otherwise turn negative, set the
  // high bits of v and push the index v >> 18 outside the alphabet.
  auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  for (; i + 2 < text.size(); i += 3) {
    // Three bytes make 24 bits, read back as four 6-bit indexes: "Man" is 0x4D616E, which gives
    // 19, 22, 5, 46 and so "TWFu".
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One byte left gives two characters and "==", two bytes give three and "=": "M" becomes "TQ==".
  if (size_t left = text.size() - i; left > 0) {
    unsigned v = byte(i) << 16;
    if (left == 2) v |= byte(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// Changes each character in place and never the length, so a position found in the lowered copy
// also holds in the original text. GetTagAttribute depends on this.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The first occurrence of `name` after `from` that stands as an attribute: followed,
// after spaces and tabs, by "=".
size_t FindAttribute(const std::wstring& lower, const std::wstring& name, size_t from) {
  // An empty name would be found at every position.
  if (name.empty()) return std::wstring::npos;
  // A hit that is not followed by "=" is passed over: looking for "id" in `idx="1" id="2"` rejects
  // the start of "idx" and goes on to the second attribute.
  for (size_t at = lower.find(name, from); at != std::wstring::npos; at = lower.find(name, at + 1)) {
    size_t after = at + name.size();
    while (after < lower.size() && (lower[after] == L' ' || lower[after] == L'\t')) ++after;
    if (after < lower.size() && lower[after] == L'=') return at;
  }
  return std::wstring::npos;
}

// Reads the quoted value after the attribute name at `at`; false when its closing mark
// is missing.
bool ReadValue(const std::wstring& text, size_t at, size_t nameLength, std::wstring& value) {
  size_t i = at + nameLength;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'=' || text[i] == L'"')) ++i;
  size_t close = text.find(L'"', i);
  if (close == std::wstring::npos) {
    value = text.substr(i);
    return false;
  }
  value = text.substr(i, close - i);
  return true;
}

}  // namespace

// Searches a lowered copy of the text but reads the wanted value from the original, which keeps
// its case. An empty result stands alike for a missing tag, a missing attribute, an unclosed value
// and a condition that is not met.
std::wstring GetTagAttribute(const std::wstring& text, const std::wstring& tag, const std::wstring& attribute,
                             const std::wstring& conditionAttribute, const std::wstring& conditionValue) {
  const std::wstring lower = Lower(text);
  const std::wstring tagName = Lower(tag), name = Lower(attribute);
  const std::wstring condName = Lower(conditionAttribute), condValue = Lower(conditionValue);
  size_t tagAt = lower.find(tagName);
  if (tagName.empty() || tagAt == std::wstring::npos) return {};
  // Attributes are looked for behind the tag name only.
  const size_t start = tagAt + tagName.size();

  // Without a condition attribute the condition counts as met from the outset.
  bool conditionMet = condName.empty();
  bool haveValue = false;
  std::wstring value;
  size_t valueAt = FindAttribute(lower, name, start);
  size_t condAt = condName.empty() ? std::wstring::npos : FindAttribute(lower, condName, start);
  // Whichever stands first is read first; both are read when both are there.
  for (int pass = 0; pass < 2; ++pass) {
    bool readValue = valueAt != std::wstring::npos && (condAt == std::wstring::npos || valueAt <= condAt);
    // The second pass takes whichever the first did not. If that one was not found, neither branch
    // below runs.
    if (pass == 1) readValue = !readValue;
    if (readValue && valueAt != std::wstring::npos) {
      haveValue = ReadValue(text, valueAt, name.size(), value);
    } else if (!readValue && condAt != std::wstring::npos) {
      std::wstring found;
      // Read from the lowered text because condValue is lowered too, so "Text/HTML" meets the
      // condition "text/html".
      ReadValue(lower, condAt, condName.size(), found);
      conditionMet = conditionMet || found == condValue;
    }
  }
  return haveValue && conditionMet ? value : std::wstring();
}

namespace {

// Reads the first bytes of a stream that is open already: the caller goes on reading the
// same file without opening it a second time.
int DetectUtf16Stream(std::istream& in) {
  unsigned char pair[2];
  if (!in.read(reinterpret_cast<char*>(pair), 2)) return 0;
  if (pair[0] == 0xFE && pair[1] == 0xFF) return 1;
  if (pair[0] == 0xFF && pair[1] == 0xFE) return 2;
  // Without a byte order mark the two bytes just read are text, so the guess below starts again
  // from the first of them.
  in.seekg(0);
  int vote = 0;
  // Up to three pairs vote by where their zero byte lies, and they must agree. "<?x" stored as 3C
  // 00 3F 00 78 00 votes 2 three times; a pair with no zero byte, or with two, gives 0 at once. A
  // shorter file is judged by the pairs it has.
  for (int k = 0; k < 3 && in.read(reinterpret_cast<char*>(pair), 2); ++k) {
    int thisVote = (pair[0] == 0 && pair[1] != 0) ? 1 : (pair[0] != 0 && pair[1] == 0) ? 2 : 0;
    if (thisVote == 0 || (k > 0 && thisVote != vote)) return 0;
    vote = thisVote;
  }
  return vote;
}

}  // namespace

int DetectUtf16File(const std::wstring& path) {
  std::ifstream in(ToNarrow(path), std::ios::binary);
  if (!in) return 0;
  return DetectUtf16Stream(in);
}

namespace {

// Tag-sized chunks of a file: each ends with ">" (included), or at the end of the file.
class ChunkReader {
 public:
  explicit ChunkReader(const std::wstring& path) : in_(ToNarrow(path), std::ios::binary) {
    utf16_ = in_ ? DetectUtf16Stream(in_) : 0;
    // Detection may have run into the end of a short file, and a stream in the failed state
    // refuses to seek.
    in_.clear();
    in_.seekg(0);
    if (utf16_ != 0) {
      unsigned char bom[2];
      if (in_.read(reinterpret_cast<char*>(bom), 2)) {
        bool marked =
            (utf16_ == 1 && bom[0] == 0xFE && bom[1] == 0xFF) || (utf16_ == 2 && bom[0] == 0xFF && bom[1] == 0xFE);
        // The encoding was guessed without a mark, so these two bytes are the first character and
        // must be read again.
        if (!marked) in_.seekg(0);
      }
    }
  }

  int Utf16() const { return utf16_; }

  // False when the file ended before a ">" closed the chunk.
  bool Next(std::wstring& chunk, std::string& narrow) {
    chunk.clear();
    narrow.clear();
    // For UTF-16 only the chunk is filled; narrow stays empty, which is why the caller tests its
    // stop marker on narrow files alone.
    if (utf16_ != 0) {
      unsigned char pair[2];
      while (in_.read(reinterpret_cast<char*>(pair), 2)) {
        wchar_t unit = utf16_ == 1 ? static_cast<wchar_t>((pair[0] << 8) | pair[1])
                                   : static_cast<wchar_t>((pair[1] << 8) | pair[0]);
        if (unit == 0) continue;
        chunk.push_back(unit);
        if (unit == L'>') return true;
      }
      return false;
    }
    char c;
    while (in_.get(c)) {
      narrow.push_back(c);
      // The byte of ">" never occurs inside a multi-byte UTF-8 sequence, so cutting here leaves no
      // half character for ToWide.
      if (c == '>') {
        chunk = ToWide(narrow);
        return true;
      }
    }
    return false;
  }

 private:
  std::ifstream in_;
  int utf16_ = 0;
};

}  // namespace

std::wstring GetTagAttributeFromFile(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute,
                                     const std::wstring& conditionAttribute, const std::wstring& conditionValue,
                                     const std::wstring& stopMarker) {
  ChunkReader reader(path);
  const int utf16 = reader.Utf16();
  std::string stop = ToNarrow(Lower(stopMarker));
  for (auto& c : stop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::wstring result, chunk;
  std::string narrow;
  // Kept from chunk to chunk, since a ">" inside a comment ends a chunk but not the comment: `<!--
  // <b> -->` arrives as `<!-- <b>` and ` -->`.
  bool inComment = false;
  // An empty answer does not end the search, so a tag whose condition fails is followed by the
  // next one.
  while (result.empty() && reader.Next(chunk, narrow)) {
    if (inComment) {
      size_t end = chunk.find(L"-->");
      // Goes on before the stop marker is tested: a marker in a chunk that lies wholly inside a
      // comment does not end the search.
      if (end == std::wstring::npos) continue;
      chunk.erase(0, end + 3);
      inComment = false;
    }
    for (size_t open = chunk.find(L"<!--"); open != std::wstring::npos; open = chunk.find(L"<!--", open)) {
      // Starts behind the four characters of "<!--", so that the dashes of the opening are not
      // taken for those of the closing.
      size_t close = chunk.find(L"-->", open + 4);
      if (close == std::wstring::npos) {
        chunk.erase(open);
        inComment = true;
        break;
      }
      chunk.erase(open, close + 3 - open);
    }
    if (!chunk.empty()) result = GetTagAttribute(chunk, tag, attribute, conditionAttribute, conditionValue);
    // Tested after the chunk was searched, so an attribute in the very chunk that holds the marker
    // is still found.
    if (utf16 == 0 && !stop.empty()) {
      std::string lowered = narrow;
      for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowered.find(stop) != std::string::npos) break;
    }
  }
  TrimLeft(result);
  TrimRight(result);
  return result;
}

std::wstring GetTagAttributeFromFile(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute) {
  return GetTagAttributeFromFile(path, tag, attribute, {}, {}, {});
}
