/*
 * Edits XML as plain text instead of building a tree, so whatever an edit does not touch keeps its
 * bytes. ReadFile brings the file into text_ as UTF-8 and notes in codePage_ what it was; the edit
 * methods find their place with NextTag and splice text_; Encode turns the result back for both
 * write methods. FixUpDtbookFile shows the order needed: the XML declaration comes first because
 * SetDoctype may insert after it, and the rename precedes SetDefaultNamespace, which looks for the
 * new name.
 */
#include "engine/view/dtbook_fixup.h"

#include "foundation/file_functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "foundation/text_functions.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/encoding/detect.h"
#include "platform/shell/folders.h"
#include "platform/win/file_io.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  // substr throws when the start lies past the end, hence the first test. A remainder shorter than
  // the prefix simply compares unequal.
  return at <= text.size() && text.substr(at, prefix.size()) == prefix;
}

// The number of bytes an insertion at the start has to skip so that the mark stays in front.
size_t BomLength(std::string_view text) {
  if (StartsWith(text, 0, kUtf8Bom)) return 3;
  if (StartsWith(text, 0, "\xFF\xFE") || StartsWith(text, 0, "\xFE\xFF")) return 2;
  return 0;
}

enum class TagKind { Element, EndTag, Declaration, ProcessingInstruction, Doctype };

// One piece of markup: [begin, end) runs from its "<" to just past its ">".
struct Tag {
  TagKind kind;
  size_t begin;
  size_t end;
};

// The end of a document type declaration: quoted literals and the internal subset (with
// its own quotes and brackets) may hold any ">".
size_t DoctypeEnd(std::string_view text, size_t from) {
  // Open "[" count. A ">" ends the declaration only at depth 0 and outside quotes, so in <!DOCTYPE
  // a [<!ELEMENT b ANY>]> the first ">" is passed at depth 1 and the last one ends it.
  int depth = 0;
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      return i + 1;
    } else if (depth > 0 && StartsWith(text, i, "<!--")) {
      // A comment is skipped whole because an apostrophe in it would otherwise open a quote and
      // hide the real end.
      size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return std::string_view::npos;
      // Lands on the ">" of "-->"; the loop's own increment then steps past it.
      i = close + 2;
    }
  }
  return std::string_view::npos;
}

// The next tag at or after `from`, passing over comments and CDATA sections whole.
std::optional<Tag> NextTag(std::string_view text, size_t from) {
  // The branches that skip a section leave `at` on its last character, so searching from at + 1
  // resumes right behind it. Markup that is never closed gives nullopt, which ends the callers'
  // loops as the end of the text does.
  for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (StartsWith(text, at, "<!--")) {
      size_t close = text.find("-->", at + 4);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 2;
      continue;
    }
    if (StartsWith(text, at, "<![CDATA[")) {
      size_t close = text.find("]]>", at + 9);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 2;
      continue;
    }
    if (StartsWith(text, at, "<?")) {
      size_t close = text.find("?>", at + 2);
      if (close == std::string_view::npos) return std::nullopt;
      // The blank after "<?xml" tells the declaration from instructions whose names merely begin
      // that way, such as <?xml-stylesheet ...?>.
      bool declaration = StartsWith(text, at, "<?xml") && at + 5 < text.size() && IsSpace(text[at + 5]);
      return Tag{declaration ? TagKind::Declaration : TagKind::ProcessingInstruction, at, close + 2};
    }
    if (StartsWith(text, at, "<!DOCTYPE")) {
      size_t end = DoctypeEnd(text, at + 9);
      if (end == std::string_view::npos) return std::nullopt;
      return Tag{TagKind::Doctype, at, end};
    }
    // An element tag: a ">" inside a quoted attribute value does not end it.
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
      char c = text[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        // Reading text[at + 1] is in range because i starts there and is below the size.
        return Tag{text[at + 1] == '/' ? TagKind::EndTag : TagKind::Element, at, i + 1};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The name of an element or end tag: from after "<" or "</" to a blank, "/" or ">".
std::string_view TagName(std::string_view text, const Tag& tag, size_t* nameBegin = nullptr) {
  // The view returned points into `text` and includes any prefix: </m:p > gives "m:p". nameBegin
  // is the offset that RenameElement needs for its replacement.
  size_t begin = tag.begin + (tag.kind == TagKind::EndTag ? 2 : 1);
  size_t end = begin;
  while (end < tag.end && !IsSpace(text[end]) && text[end] != '/' && text[end] != '>') ++end;
  if (nameBegin) *nameBegin = begin;
  return text.substr(begin, end - begin);
}

// The tag ends just past ">", so end - 2 is the character before it: the "/" in <br/>.
bool IsSelfClosing(std::string_view text, const Tag& tag) { return tag.end >= 2 && text[tag.end - 2] == '/'; }

// Builds a new string in one pass, so the "&" of an escape just added is not escaped again: a<b
// becomes a&lt;b.
std::string EscapeAttribute(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes above 0x7F are negative and would pass the comparison without
    // the cast.
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

}  // namespace

int CXMLTextFixup::ReadFile(const std::wstring& path) {
  // Cleared before anything can fail, so after a failed read the object holds no text; the write
  // methods and the element and doctype edits then return 1.
  path_.clear();
  text_.clear();
  codePage_ = 0;
  if (path.empty()) return 1;
  std::ifstream file(ToNarrow(path), std::ios::binary);
  if (!file) return 1;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return 1;

  // UTF-16 is told by its byte-order mark or, without one, by the "<?" of a declaration.
  size_t skip = 0;
  if (StartsWith(bytes, 0, "\xFF\xFE")) {
    codePage_ = encoding::kUtf16Le;
    skip = 2;
  } else if (StartsWith(bytes, 0, "\xFE\xFF")) {
    codePage_ = encoding::kUtf16Be;
    skip = 2;
  } else if (StartsWith(bytes, 0, std::string_view("<\0?\0", 4))) {
    // The view is built with an explicit length of 4 because the literal holds zero bytes, at
    // which a plain C string would end. There is no mark to pass over here, so skip stays 0.
    codePage_ = encoding::kUtf16Le;
  } else if (StartsWith(bytes, 0, std::string_view("\0<\0?", 4))) {
    codePage_ = encoding::kUtf16Be;
  }
  if (codePage_ != 0) {
    auto utf8 = encoding::ConvertBytes(bytes.data() + skip, bytes.size() - skip, codePage_, encoding::kUtf8);
    if (!utf8) {
      // Edited as UTF-16 the text would be corrupted: refuse it instead.
      codePage_ = 0;
      return 1;
    }
    // Encode puts a mark in front itself; one left in the text would come out twice.
    if (StartsWith(*utf8, 0, kUtf8Bom)) utf8->erase(0, 3);
    bytes = std::move(*utf8);
  }
  text_ = std::move(bytes);
  path_ = path;
  return 0;
}

bool CXMLTextFixup::Encode(std::string& bytes) const {
  // Text that was not UTF-16 goes out exactly as held, with a UTF-8 mark if it had one. UTF-16
  // text gets a mark even when the file had none. On failure `bytes` is left alone.
  if (codePage_ != encoding::kUtf16Le && codePage_ != encoding::kUtf16Be) {
    bytes = text_;
    return true;
  }
  auto converted = encoding::ConvertBytes(text_.data(), text_.size(), encoding::kUtf8, codePage_);
  if (!converted) return false;
  bytes = codePage_ == encoding::kUtf16Le ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  bytes += *converted;
  return true;
}

int CXMLTextFixup::WriteFile(const std::wstring& path) const {
  if (text_.empty() || path.empty()) return 1;
  std::string bytes;
  // Converted before the file is opened, because O_TRUNC empties an existing file and a failed
  // conversion would then have destroyed it.
  if (!Encode(bytes)) return 1;
  // The mode applies only when the file is created: readable and writable by its owner alone.
  int fd = ::open(ToNarrow(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  bool ok = win::WriteAll(fd, bytes);
  // close stands first in the expression so that it runs even when the write failed; the other way
  // round the short circuit would leak the descriptor.
  ok = ::close(fd) == 0 && ok;
  return ok ? 0 : 1;
}

int CXMLTextFixup::WriteTemporaryFile(std::wstring& path) const {
  path.clear();
  if (text_.empty()) return 1;
  std::string bytes;
  if (!Encode(bytes)) return 1;
  path = WriteNewTemporaryFile(bytes, "FIX", "");
  return path.empty() ? 1 : 0;
}

int CXMLTextFixup::NormaliseXmlDeclaration() {
  if (text_.empty()) return 0;
  const size_t start = BomLength(text_);
  // Any declaration already there is kept untouched, whatever encoding it names.
  if (StartsWith(text_, start, "<?xml") && start + 5 < text_.size() && IsSpace(text_[start + 5])) return 0;

  // What a byte-order mark or the bytes make certain is named as such; a guess is made
  // only for text that is neither UTF-8 nor UTF-16, where the parser would otherwise
  // read it as UTF-8 and fail.
  std::string name;
  std::string_view body = std::string_view(text_).substr(start);
  if (codePage_ == encoding::kUtf16Le || codePage_ == encoding::kUtf16Be) {
    name = "UTF-16";
  } else if (start == 3 || IsAscii(body) || encoding::IsStrictUtf8(body.data(), body.size())) {
    name = "UTF-8";
  } else {
    auto detected = encoding::DetectCodePages(body.data(), body.size());
    if (!detected.empty()) {
      // Only the first candidate is used. When none is found or its code page is not known, the
      // name stays empty and the declaration is written without an encoding.
      if (const auto* info = encoding::FindCodePage(detected.front().codePage)) name = ToNarrow(info->webCharset);
    }
  }
  std::string declaration =
      name.empty() ? std::string("<?xml version=\"1.0\"?>") : "<?xml version=\"1.0\" encoding=\"" + name + "\"?>";
  // Inserted behind the mark: a marked file starting with <dtbook> becomes mark, declaration,
  // <dtbook>. `body` views text_ and must not be used after this.
  text_.insert(start, declaration);
  return 0;
}

int CXMLTextFixup::RenameElement(const std::wstring& oldName, const std::wstring& newName) {
  if (text_.empty() || oldName.empty() || newName.empty()) return 1;
  const std::string from = ToNarrow(oldName);
  const std::string to = ToNarrow(newName);
  // A view of text_, which any edit may invalidate. The method therefore collects offsets while
  // scanning and returns right after its replacements.
  std::string_view text = text_;
  for (auto tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
    if (tag->kind != TagKind::Element) continue;
    size_t nameBegin = 0;
    std::string_view name = TagName(text, *tag, &nameBegin);
    // Meeting the new name first counts as done, so running the repair on an already repaired text
    // changes nothing.
    if (name == to) return 0;
    if (name != from) continue;

    // The matching end tag: elements of the same name may nest inside.
    std::optional<size_t> endName;
    if (!IsSelfClosing(text, *tag)) {
      // Counts open elements of the old name; tags of other names do not matter. For
      // <a><a></a></a> it goes 1, 2, 1, 0, so the second end tag is taken. A self-closing <a/> has
      // no end tag and is not counted.
      int depth = 1;
      for (auto inner = NextTag(text, tag->end); inner; inner = NextTag(text, inner->end)) {
        if (inner->kind != TagKind::Element && inner->kind != TagKind::EndTag) continue;
        size_t innerBegin = 0;
        if (TagName(text, *inner, &innerBegin) != from) continue;
        if (inner->kind == TagKind::EndTag) {
          if (--depth == 0) {
            endName = innerBegin;
            break;
          }
        } else if (!IsSelfClosing(text, *inner)) {
          ++depth;
        }
      }
    }
    // The later edit first, so that the earlier position stays valid.
    if (endName) text_.replace(*endName, from.size(), to);
    text_.replace(nameBegin, from.size(), to);
    return 0;
  }
  return 1;
}

int CXMLTextFixup::SetDoctype(const std::wstring& root, const std::wstring& systemId, const std::wstring& publicId) {
  if (text_.empty() || root.empty()) return 1;
  const std::string rootName = ToNarrow(root);
  std::string declaration = "<!DOCTYPE " + rootName;
  if (!publicId.empty()) declaration += " PUBLIC \"" + ToNarrow(publicId) + "\"";
  declaration += " \"" + ToNarrow(systemId) + "\"";

  std::string_view text = text_;
  std::optional<size_t> insertAt;
  std::optional<Tag> replaced;
  // Scans only the part before the root: the XML declaration offers a place behind it, an existing
  // doctype is the place itself, and the first element ends the search because a doctype must come
  // before it.
  for (auto tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
    if (tag->kind == TagKind::Declaration) {
      insertAt = tag->end;
    } else if (tag->kind == TagKind::Doctype) {
      replaced = tag;
      break;
    } else if (tag->kind == TagKind::Element || tag->kind == TagKind::EndTag) {
      break;
    }
  }
  std::string subset;
  if (replaced) {
    // The internal subset: from the first "[" outside quotes to its matching "]".
    std::string_view old = text.substr(replaced->begin, replaced->end - replaced->begin);
    char quote = 0;
    // Starts at 9, just past "<!DOCTYPE". A bracket inside a quoted identifier is not taken for
    // the subset.
    for (size_t i = 9; i < old.size(); ++i) {
      if (quote) {
        if (old[i] == quote) quote = 0;
      } else if (old[i] == '"' || old[i] == '\'') {
        quote = old[i];
      } else if (old[i] == '[') {
        size_t last = old.rfind(']');
        // Copied into a string of its own, brackets included, because `old` views text_, which is
        // erased from below.
        if (last != std::string_view::npos && last > i) subset = std::string(old.substr(i, last - i + 1));
        break;
      }
    }
    // The old declaration's position wins over the place behind the XML declaration, so comments
    // or instructions between the two stay where they were.
    insertAt = replaced->begin;
    text_.erase(replaced->begin, replaced->end - replaced->begin);
  }
  if (!insertAt) return 1;
  if (!subset.empty()) declaration += " " + subset;
  declaration += ">";
  text_.insert(*insertAt, declaration);
  return 0;
}

int CXMLTextFixup::SetDefaultNamespace(const std::wstring& root, const std::wstring& namespaceUri) {
  if (text_.empty() || root.empty()) return 1;
  const std::string rootName = ToNarrow(root);
  const std::string value = EscapeAttribute(ToNarrow(namespaceUri));
  std::string_view text = text_;
  for (auto tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
    if (tag->kind != TagKind::Element || TagName(text, *tag) != rootName) continue;
    // Attributes one by one, so that an xmlns after any blank (a line break too) is
    // found and a value that merely contains "xmlns" is not.
    size_t i = tag->begin + 1 + rootName.size();
    // Where the attributes end, and where a new one can be inserted: before the "/" of a
    // self-closing tag, otherwise before the ">".
    const size_t close = IsSelfClosing(text, *tag) ? tag->end - 2 : tag->end - 1;
    while (i < close) {
      while (i < close && IsSpace(text[i])) ++i;
      size_t nameBegin = i;
      while (i < close && !IsSpace(text[i]) && text[i] != '=') ++i;
      std::string_view name = text.substr(nameBegin, i - nameBegin);
      while (i < close && IsSpace(text[i])) ++i;
      if (i >= close || text[i] != '=') break;
      ++i;
      while (i < close && IsSpace(text[i])) ++i;
      if (i >= close || (text[i] != '"' && text[i] != '\'')) break;
      char quote = text[i];
      size_t valueBegin = i + 1;
      size_t valueEnd = text.find(quote, valueBegin);
      // A closing quote found beyond the tag belongs to later text, not to this value.
      if (valueEnd == std::string_view::npos || valueEnd > close) break;
      // The whole name has to match, so a prefixed declaration such as xmlns:m is stepped over.
      if (name == "xmlns") {
        text_.replace(valueBegin, valueEnd - valueBegin, value);
        return 0;
      }
      i = valueEnd + 1;
    }
    // The leading blank separates the new attribute from what precedes it: <dtbook version="1"/>
    // becomes <dtbook version="1" xmlns="..."/>.
    text_.insert(close, " xmlns=\"" + value + "\"");
    return 0;
  }
  return 1;
}

int FixUpDtbookFile(const std::wstring& dtbookPath, std::wstring& fixedPath) {
  fixedPath.clear();
  CXMLTextFixup fixup;
  if (fixup.ReadFile(dtbookPath) != 0) return 1;
  fixup.NormaliseXmlDeclaration();
  fixup.RenameElement(L"dtbook3", L"dtbook");
  fixup.SetDoctype(L"dtbook", L"http://www.daisy.org/z3986/2005/dtbook-2005-2.dtd", L"-//NISO//DTD dtbook 2005-2//EN");
  // The results of the rename and the doctype are not consulted; this step decides. It returns 1
  // when no element named dtbook exists, and then no file is written.
  if (fixup.SetDefaultNamespace(L"dtbook", L"http://www.daisy.org/z3986/2005/dtbook/") != 0) return 1;
  return fixup.WriteTemporaryFile(fixedPath);
}
