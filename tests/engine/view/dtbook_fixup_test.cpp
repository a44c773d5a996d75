/*
 * Repairs book files into DTBook documents that an XML parser accepts, and checks the result both
 * as bytes and as a loaded document. FixUpDtbookFile takes a source path and hands back the path
 * of a new temporary file, which each test removes itself. Byte checks catch doubled or lost
 * declarations; loading catches text that was damaged or given the wrong encoding. The last two
 * tests drive CXMLTextFixup directly, to see what its steps do before a file has been read and how
 * its temporary files are named.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/view/dtbook_fixup.h"
#include "foundation/text_functions.h"
#include "platform/encoding/code_pages.h"
#include "platform/encoding/convert.h"
#include "platform/xml/dom.h"
#include "temp_folder.h"

namespace {

const wchar_t kDtbookNamespace[] = L"http://www.daisy.org/z3986/2005/dtbook/";

// A file that cannot be opened gives an empty string, so the comparison that follows fails instead
// of the read.
std::string ReadBytes(const std::wstring& path) {
  std::ifstream file(ToNarrow(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Searches again one character further on, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The repaired file must load as a DTBook 2005 document whose text is the book's own.
void ExpectLoadsAsDtbook(const std::wstring& fixedPath, const std::wstring& text) {
  xml::DOMDocument document;
  // ASSERT leaves only this helper, so the caller still goes on to remove its file. The bytes are
  // printed because a parse failure alone would not show what was written.
  ASSERT_TRUE(document.load(fixedPath)) << ReadBytes(fixedPath);
  xml::Node root = document.documentElement();
  EXPECT_EQ(root.baseName(), L"dtbook");
  EXPECT_EQ(root.namespaceURI(), kDtbookNamespace);
  EXPECT_EQ(root.selectSingleNode(L"book").text(), text);
}

// The text is compared after parsing, so entities and CDATA are already resolved in it, while the
// pieces in present are matched against the raw bytes.
struct FixupCase {
  const char* name;
  std::string input;
  std::wstring text;                 // the book's text after loading
  std::vector<std::string> present;  // byte strings the repaired text holds once each
};

}  // namespace

TEST(CXMLTextFixup, EdgeCasesRoundTripToWellFormedDtbook) {
  // Several inputs place a > or a root-like tag where a plain search would stop too early: in an
  // entity value, a comment or an attribute. In the dtbook3 case </dtbook> may occur once only,
  // which shows that the inner dtbook3 element keeps its name. The case with xmlns text inside
  // note does not count xmlns=, as it would rightly occur twice.
  const std::vector<FixupCase> cases = {
      {"declaration and namespace kept once",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dtbook xmlns=\"urn:old\" version=\"2005-2\"><book>a</book></dtbook>",
       L"a",
       {"<?xml ", "<!DOCTYPE dtbook PUBLIC \"-//NISO//DTD dtbook 2005-2//EN\"", "xmlns="}},
      {"declaration after a line break in the tag",
       "<?xml\nversion=\"1.0\"?><dtbook><book>a</book></dtbook>",
       L"a",
       {"<?xml", "xmlns="}},
      {"no declaration, ASCII",
       "<dtbook><book>plain</book></dtbook>",
       L"plain",
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"}},
      {"no declaration, UTF-8 text is not guessed at",
       "<dtbook><book>\xC3\xA9t\xC3\xA9 \xE6\x9C\xAC</book></dtbook>",
       L"\u00e9t\u00e9 \u672c",
       {"encoding=\"UTF-8\""}},
      {"no declaration after a byte-order mark",
       "\xEF\xBB\xBF<dtbook><book>\xC3\xA9</book></dtbook>",
       L"\u00e9",
       {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"}},
      {"internal subset carried",
       "<?xml version=\"1.0\"?><!DOCTYPE dtbook SYSTEM \"old.dtd\" [<!ENTITY who \"Ann > "
       "Bo\">]><dtbook><book>&who;</book></dtbook>",
       L"Ann > Bo",
       {"dtbook-2005-2.dtd\" [<!ENTITY who \"Ann > Bo\">]>"}},
      {"dtbook3 renamed with its end tag",
       "<?xml version=\"1.0\"?><dtbook3 version=\"1.1.0\" xml:lang=\"en\"><book><dtbook3>x</dtbook3></book></dtbook3>",
       L"x",
       {"<dtbook version=\"1.1.0\"", "</dtbook>"}},
      {"root written inside a comment with a > before it",
       "<?xml version=\"1.0\"?><!-- a > b <dtbook xmlns=\"urn:wrong\"> --><dtbook><book>c</book></dtbook>",
       L"c",
       {"<!-- a > b <dtbook xmlns=\"urn:wrong\"> -->"}},
      {"xmlns after a line break replaced, not doubled",
       "<?xml version=\"1.0\"?><dtbook\n  xmlns=\"urn:old\"\n  version=\"2005-1\"><book>d</book></dtbook>",
       L"d",
       {"xmlns="}},
      {"quoted > and xmlns text in other attributes",
       "<?xml version=\"1.0\"?><dtbook title=\"a > b\" note=\" xmlns=\"><book>e</book></dtbook>",
       L"e",
       {"title=\"a > b\""}},
      {"processing instruction and CDATA before content",
       "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\" "
       "type=\"text/css\"?><dtbook><book><![CDATA[<dtbook>]]></book></dtbook>",
       L"<dtbook>",
       {"<?xml-stylesheet"}},
  };
  tgtest::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring fixed;
    ASSERT_EQ(FixUpDtbookFile(folder.Write("book.xml", c.input), fixed), 0);
    const std::string bytes = ReadBytes(fixed);
    // Exactly one XML declaration, whether the book had one or not.
    EXPECT_EQ(Count(bytes, "<?xml") - Count(bytes, "<?xml-"), 1u) << bytes;
    // Exactly once matters in both directions: zero means the piece was lost, two means it was
    // added beside the old one.
    for (const auto& piece : c.present) EXPECT_EQ(Count(bytes, piece), 1u) << piece << "\n" << bytes;
    ExpectLoadsAsDtbook(fixed, c.text);
    std::remove(ToNarrow(fixed).c_str());
  }
}

TEST(CXMLTextFixup, TextThatIsNotUtf8GetsAGuessThatReadsIt) {
  tgtest::TempFolder folder;
  // Latin-1 bytes: the parser would refuse them as UTF-8.
  std::wstring fixed;
  // The byte E9 opens a three-byte sequence in UTF-8, but a space follows it here, so the text
  // cannot be UTF-8. The literal is split before the last e because a hex escape would otherwise
  // take that letter as another digit.
  ASSERT_EQ(FixUpDtbookFile(folder.Write("latin.xml",
                                         "<dtbook><book>caf\xE9 cr\xE8me br\xFBl\xE9"
                                         "e</book></dtbook>"),
                            fixed),
            0);
  ExpectLoadsAsDtbook(fixed, L"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e");
  std::remove(ToNarrow(fixed).c_str());
}

TEST(CXMLTextFixup, Utf16BooksInCjkScriptsOpen) {
  // Far more text than any fixed room for growth, in characters of three UTF-8 bytes.
  std::wstring text;
  // 400 rounds of 7 characters make 2800 characters: 5600 bytes in UTF-16 but 8400 in UTF-8.
  for (int i = 0; i < 400; ++i) text += L"\u65e5\u672c\u8a9e\u306e\u672c\uac00\ub098";
  // The declaration says UTF-16 without a byte order, and the root still needs renaming, so the
  // repair has to work on decoded text.
  const std::wstring book =
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><dtbook3 xml:lang=\"ja\"><book>" + text + L"</book></dtbook3>";
  tgtest::TempFolder folder;
  for (uint32_t codePage : {encoding::kUtf16Le, encoding::kUtf16Be}) {
    SCOPED_TRACE(codePage);
    auto encoded = encoding::WideToBytes(book, codePage);
    ASSERT_TRUE(encoded);
    const std::string bom = codePage == encoding::kUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
    // Without the mark, the byte order can be told only from the bytes themselves.
    for (bool withBom : {true, false}) {
      std::wstring fixed;
      ASSERT_EQ(FixUpDtbookFile(folder.Write("cjk.xml", (withBom ? bom : "") + *encoded), fixed), 0);
      // Written back in the file's own encoding, with a mark that says which.
      EXPECT_EQ(ReadBytes(fixed).substr(0, 2), bom);
      ExpectLoadsAsDtbook(fixed, text);
      std::remove(ToNarrow(fixed).c_str());
    }
  }
}

TEST(CXMLTextFixup, OperationsWithoutTextAndFailingReads) {
  CXMLTextFixup fixup;
  EXPECT_EQ(fixup.ReadFile(L""), 1);
  EXPECT_EQ(fixup.ReadFile(L"/nonexistent/\u00e5.xml"), 1);
  // The reads above failed, so there is no text here. Normalising the declaration then counts as
  // done, while the steps that need a root element or something to write report 1.
  EXPECT_EQ(fixup.NormaliseXmlDeclaration(), 0);
  EXPECT_EQ(fixup.RenameElement(L"dtbook3", L"dtbook"), 1);
  EXPECT_EQ(fixup.SetDoctype(L"dtbook", L"s", L"p"), 1);
  EXPECT_EQ(fixup.SetDefaultNamespace(L"dtbook", L"urn:x"), 1);
  std::wstring path;
  EXPECT_EQ(fixup.WriteTemporaryFile(path), 1);
  EXPECT_TRUE(path.empty());

  tgtest::TempFolder folder;
  // A file without bytes counts as a failed read.
  EXPECT_EQ(fixup.ReadFile(folder.Write("empty.xml", "")), 1);
  // A document without a root named dtbook is not a DTBook: the opener fails.
  std::wstring fixed;
  EXPECT_EQ(FixUpDtbookFile(folder.Write("other.xml", "<?xml version=\"1.0\"?><html/>"), fixed), 1);
  EXPECT_TRUE(fixed.empty());
}

TEST(CXMLTextFixup, TemporaryFilesAreNewAndOurOwn) {
  tgtest::TempFolder folder;
  CXMLTextFixup fixup;
  ASSERT_EQ(fixup.ReadFile(folder.Write("\u00f8k.xml", "<dtbook/>")), 0);
  std::wstring first, second;
  ASSERT_EQ(fixup.WriteTemporaryFile(first), 0);
  // Writing does not use up the text, so the same fixup can write again, and the second file must
  // not replace the first.
  ASSERT_EQ(fixup.WriteTemporaryFile(second), 0);
  EXPECT_NE(first, second);
  EXPECT_NE(first.find(L"/FIX"), std::wstring::npos);
  // No repair step was called, so the text comes out as it was read, without an added declaration
  // or mark.
  EXPECT_EQ(ReadBytes(first), "<dtbook/>");
  std::remove(ToNarrow(first).c_str());
  std::remove(ToNarrow(second).c_str());
}
