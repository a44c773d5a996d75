/*
 * Runs the XML and HTML reader against real files in a temporary directory. The XML tests follow
 * one path: load the file, on failure have a cleaner write a repaired temporary file, load that,
 * and delete it. The HTML tests check how the encoding is found and how a stylesheet's output
 * becomes a document. The cleaner and the encoding library are process-wide hooks, which the
 * fixture sets or clears around each test. The final test puts CFormatXMLDocument on top of the
 * same reader and looks up nodes by id.
 */
#include "engine/synch/format_xml_document.h"
#include "engine/synch/text_encoding_library.h"
#include "engine/synch/xml_reader_base.h"

#include "platform/encoding/convert.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/win/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the fake clean-up was asked to do, and what it writes.
struct CleanUpCall {
  CleanUpKind kind;
  std::wstring input;
  std::wstring output;
  bool outputExisted;
};
// The cleaner is installed as a plain function, so its record and its settings live at file scope;
// SetUp resets them before each test.
std::vector<CleanUpCall> g_calls;
std::string g_cleanedContent = "<root>clean</root>";
int g_cleanUpResult = 0;

// Records the call before writing, because opening the stream would create the output and
// outputExisted would then be true in any case. With a nonzero result it writes nothing, like a
// cleaner that failed.
int FakeCleaner(CleanUpKind kind, const std::wstring& input, const std::wstring& output) {
  g_calls.push_back({kind, input, output, fs::exists(output)});
  if (g_cleanUpResult == 0) std::ofstream(fs::path(output), std::ios::binary) << g_cleanedContent;
  return g_cleanUpResult;
}

// Gives each test its own directory and reader. Files under test go into dir_, while TMPDIR points
// to a tmp directory inside it, so leftovers of the reader can be counted apart from them.
class XmlReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real path.
    std::string pattern = (fs::temp_directory_path() / "tg_xmlreader_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "tmp");
    // Temporary files go where the test can count them.
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may make the pointer from getenv invalid. hadTmp_ tells a
    // variable that was unset from one that was empty, so TearDown can restore either state.
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    g_calls.clear();
    g_cleanedContent = "<root>clean</root>";
    g_cleanUpResult = 0;
    SetDocumentCleaner(&FakeCleaner);
  }
  void TearDown() override {
    // The cleaner and the hooks outlive the fixture and would otherwise act on later tests.
    SetDocumentCleaner(nullptr);
    SetTextEncodingLibraryHooks({});
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }

  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the path is returned. Binary mode keeps line ends and encoded bytes unchanged.
  std::wstring Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).wstring();
  }
  size_t TemporaryFiles() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "tmp"), fs::directory_iterator()));
  }

  fs::path dir_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  CXMLReaderBase reader_;
};

using LoadSlot = std::function<int(CXMLReaderBase&, xml::DOMDocument&, const std::wstring&)>;

// One way to load a document, with the kind of clean-up it must ask for when the file is refused.
struct SlotCase {
  const char* name;
  LoadSlot load;
  CleanUpKind kind;
};

// The four entry points share one contract and differ in the clean-up kind, so the tests run the
// same checks over all of them. Load asks for the same kind as LoadDocument.
const SlotCase kSlots[] = {
    {"LoadDocument", [](CXMLReaderBase& r, xml::DOMDocument& d, const std::wstring& p) { return r.LoadDocument(d, p); },
     CleanUpKind::Xml},
    {"LoadHtmlDocument",
     [](CXMLReaderBase& r, xml::DOMDocument& d, const std::wstring& p) { return r.LoadHtmlDocument(d, p); },
     CleanUpKind::HtmlToXml},
    {"Load", [](CXMLReaderBase& r, xml::DOMDocument& d, const std::wstring& p) { return r.Load(d, p); },
     CleanUpKind::Xml},
    {"LoadXhtmlDocument",
     [](CXMLReaderBase& r, xml::DOMDocument& d, const std::wstring& p) { return r.LoadXhtmlDocument(d, p); },
     CleanUpKind::HtmlToXhtml},
};

// The calls are counted after the loop, so a clean-up asked for by any of the four entry points
// would show.
TEST_F(XmlReader, WellFormedFileLoadsWithoutCleanUp) {
  const std::wstring path = Write("good.xml", "<root><a>text</a></root>");
  for (const SlotCase& slot : kSlots) {
    xml::DOMDocument document;
    EXPECT_EQ(slot.load(reader_, document, path), 0) << slot.name;
    EXPECT_EQ(document.documentElement().nodeName(), L"root");
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(TemporaryFiles(), 0u);
}

// The unclosed p and br make the file malformed as XML. The text "clean" can come only from the
// fake cleaner's output, which proves that the second load used the temporary file.
TEST_F(XmlReader, RefusedFileLoadsFromTheCleanedTemporaryFile) {
  const std::wstring path = Write("bad.html", "<html><body><p>one<br></body></html>");
  for (const SlotCase& slot : kSlots) {
    g_calls.clear();
    // A new document for each slot, so the result of the previous one cannot satisfy the checks.
    xml::DOMDocument document;
    EXPECT_EQ(slot.load(reader_, document, path), 0) << slot.name;
    EXPECT_EQ(document.documentElement().text(), L"clean");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, slot.kind) << slot.name;
    EXPECT_EQ(g_calls[0].input, path);
    EXPECT_EQ(fs::path(g_calls[0].output).parent_path(), dir_ / "tmp");
    // rfind with position 0 finds only a match at the start, so this tests the prefix of the name.
    EXPECT_EQ(fs::path(g_calls[0].output).filename().string().rfind("TDY", 0), 0u);
    EXPECT_TRUE(g_calls[0].outputExisted) << "the name must be created, not guessed";
    EXPECT_EQ(TemporaryFiles(), 0u) << slot.name;
  }
}

// Three ways to fail: the cleaner reports an error, its output is still malformed, or no cleaner
// is set. In the first two the temporary file must be gone afterwards, and the book's own file
// must keep its bytes in all of them.
TEST_F(XmlReader, FailedCleanUpsLeaveNothingBehind) {
  const std::wstring path = Write("bad.xml", "<root><a></root>");
  xml::DOMDocument document;

  g_cleanUpResult = 7;
  // The cleaner's own code reaches the caller unchanged, so 7 and not a general 1.
  EXPECT_EQ(reader_.LoadDocument(document, path), 7);
  EXPECT_EQ(TemporaryFiles(), 0u);

  g_cleanUpResult = 0;
  // The cleaner succeeds here but leaves broken XML. The reader gives up with 1 after that second
  // load.
  g_cleanedContent = "<still><broken>";
  EXPECT_EQ(reader_.LoadDocument(document, path), 1);
  EXPECT_EQ(TemporaryFiles(), 0u);

  SetDocumentCleaner(nullptr);
  EXPECT_EQ(reader_.LoadDocument(document, path), 1);

  const std::string book = "<root><a></root>";
  std::ifstream in(dir_ / "bad.xml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), book) << "the book's file was touched";
}

// An empty path is refused with 1 before any clean-up is asked for, and the attribute lookups
// answer with an empty string. A null output pointer is refused with 1 too, even though the file
// is good.
TEST_F(XmlReader, EmptyPathLoadsNothing) {
  xml::DOMDocument document;
  for (const SlotCase& slot : kSlots) EXPECT_EQ(slot.load(reader_, document, L""), 1) << slot.name;
  std::shared_ptr<html::Document> html;
  EXPECT_EQ(reader_.LoadHtmlIntoDocument(L"", &html), 1);
  EXPECT_EQ(reader_.TransformIntoHtmlDocument(L"", &html), 1);
  EXPECT_EQ(reader_.LoadHtmlIntoDocument(Write("a.html", "<p>a</p>"), nullptr), 1);
  EXPECT_EQ(html, nullptr);
  EXPECT_EQ(reader_.GetTagAttribute(L"", L"meta", L"content"), L"");
  EXPECT_EQ(reader_.GetTagAttribute(L"", L"meta", L"content", L"name", L"dc:title"), L"");
  EXPECT_TRUE(g_calls.empty());
}

// Load must call the virtual LoadDocument, so that a subclass overriding only that one also
// changes Load. The 5 shows that its result is passed on.
TEST_F(XmlReader, LoadGoesThroughASubclassLoadDocument) {
  struct Counting : CXMLReaderBase {
    int calls = 0;
    int LoadDocument(xml::DOMDocument&, const std::wstring&) override {
      ++calls;
      return 5;
    }
  } reader;
  xml::DOMDocument document;
  EXPECT_EQ(reader.Load(document, Write("a.xml", "<a/>")), 5);
  EXPECT_EQ(reader.calls, 1);
}

TEST_F(XmlReader, GetTagAttributeReadsTheFile) {
  const std::wstring path =
      Write("page.html",
            "<html><head><meta name=\"dc:title\" content=\"A Title\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head></html>");
  // Without a filter the first meta answers. With one, the attribute value is compared without
  // case: content-type finds Content-Type.
  EXPECT_EQ(reader_.GetTagAttribute(path, L"meta", L"content"), L"A Title");
  EXPECT_EQ(reader_.GetTagAttribute(path, L"meta", L"content", L"http-equiv", L"content-type"),
            L"text/html; charset=UTF-8");
  EXPECT_EQ(reader_.ReadElementValue(path, L"meta", L"content", L"name", L"dc:creator"), L"");
}

// A missing fixture gives an empty string, and the reader refuses an empty file, so the test using
// it fails at its load.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TG_FIXTURES_DIR) + "/encoding/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture file and a phrase from it that appears only if the bytes were decoded with the right
// encoding.
struct EncodedPage {
  const char* file;
  const wchar_t* phrase;
};
const EncodedPage kEncodedPages[] = {
    {"utf8_bom.html", L"библиотекарь"},    {"utf8.html", L"библиотекарь"},        {"utf16le_bom.html", L"d\u2019air"},
    {"utf16be_bom.html", L"d\u2019air"},   {"utf16le.html", L"Größere"},          {"utf16be.html", L"Größere"},
    {"windows1252.html", L"\u201cLes"},    {"iso8859_1.html", L"Größere"},        {"iso8859_2.html", L"świeżego"},
    {"iso8859_7.html", L"βιβλιοθηκάριος"}, {"windows1251.html", L"библиотекарь"}, {"koi8r.html", L"библиотекарь"},
    {"shift_jis.html", L"図書館の司書"},   {"gb18030.html", L"图书管理员"},
};

TEST_F(XmlReader, HtmlInEveryEncodingLoadsWithTheRightText) {
  for (const EncodedPage& c : kEncodedPages) {
    std::shared_ptr<html::Document> document;
    ASSERT_EQ(reader_.LoadHtmlIntoDocument(Write(c.file, ReadFixture(c.file)), &document), 0) << c.file;
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->body(), nullptr);
    const std::wstring text = document->body()->innerText();
    // On failure the decoded text is printed as UTF-8, which shows what the wrong encoding made of
    // it.
    EXPECT_NE(text.find(c.phrase), std::wstring::npos) << c.file << ": " << win::Utf8FromWide(text);
    EXPECT_EQ(document->title(), L"Sample") << c.file;
  }
}

// The page a book shows is loaded from its file by the document itself; it must read as
// the book information (and search) read it, even with no charset declared.
TEST_F(XmlReader, TheShownPageReadsLikeTheBookInformation) {
  for (const EncodedPage& c : kEncodedPages) {
    const std::wstring path = Write(c.file, ReadFixture(c.file));
    std::shared_ptr<html::Document> read;
    ASSERT_EQ(reader_.LoadHtmlIntoDocument(path, &read), 0) << c.file;
    auto shown = html::Document::Create();
    ASSERT_TRUE(shown->LoadFromFile(win::PathFromWide(path))) << c.file;
    ASSERT_NE(shown->body(), nullptr) << c.file;
    const std::wstring text = shown->body()->innerText();
    EXPECT_NE(text.find(c.phrase), std::wstring::npos) << c.file << ": " << win::Utf8FromWide(text);
    // Compares the whole text, since the phrase alone could match while other characters differ.
    EXPECT_EQ(text, read->body()->innerText()) << c.file;
    EXPECT_EQ(shown->title(), L"Sample") << c.file;
  }
}

TEST_F(XmlReader, EncodingLibraryIsAskedFirst) {
  // Latin-1 bytes that the library (here a stand-in) calls UTF-8 are read as UTF-8.
  static int asked = 0;
  // The counter is static so the lambda can reach it without a capture. It keeps its value between
  // runs of the test and is therefore reset here.
  asked = 0;
  TextEncodingLibraryHooks hooks;
  hooks.isUtf8 = [](const void*, uint32_t count, uint32_t* codePage) {
    ++asked;
    *codePage = 65001;
    return true;
  };
  SetTextEncodingLibraryHooks(hooks);
  std::shared_ptr<html::Document> document;
  ASSERT_EQ(reader_.LoadHtmlIntoDocument(Write("latin.html", "<p>caf\xE9 au lait</p>"), &document), 0);
  EXPECT_EQ(asked, 1);
  // A lone E9 byte is not valid UTF-8, so it turns into U+FFFD. That shows the library's answer
  // was followed although the bytes do not fit it.
  EXPECT_NE(document->body()->innerText().find(L"caf\uFFFD"), std::wstring::npos);
}

// Well-formed UTF-8 reads as UTF-8 whichever way the encoding is found, so the library's
// guess (here a stand-in that would read it as windows-1252) is not wanted for it.
TEST_F(XmlReader, WellFormedUtf8IsReadAsUtf8WithoutTheLibrary) {
  static int asked = 0;
  asked = 0;
  TextEncodingLibraryHooks hooks;
  hooks.isUtf8 = [](const void*, uint32_t, uint32_t* codePage) {
    ++asked;
    *codePage = 1252;
    return true;
  };
  SetTextEncodingLibraryHooks(hooks);
  // Once without and once with a byte-order mark, which must not show up in the text.
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    std::shared_ptr<html::Document> document;
    // The literal is split after 9F, because the following "e" would otherwise be read as part of
    // the hex escape.
    ASSERT_EQ(reader_.LoadHtmlIntoDocument(Write("utf8.html", mark + "<p>Stra\xC3\x9F"
                                                                     "e</p>"),
                                           &document),
              0);
    EXPECT_EQ(document->body()->innerText(), L"Stra\u00DFe");
  }
  EXPECT_EQ(asked, 0);
}

// The document starts out non-null, so the null check proves that a failed load clears it. The
// cases are a missing file, an empty one, a directory, and a file holding a byte-order mark and
// nothing else.
TEST_F(XmlReader, HtmlLoadFailures) {
  std::shared_ptr<html::Document> document = html::Document::Create();
  EXPECT_NE(reader_.LoadHtmlIntoDocument((dir_ / "missing.html").wstring(), &document), 0);
  EXPECT_EQ(document, nullptr);
  EXPECT_NE(reader_.LoadHtmlIntoDocument(Write("empty.html", ""), &document), 0);
  EXPECT_EQ(document, nullptr);
  EXPECT_NE(reader_.LoadHtmlIntoDocument(dir_.wstring(), &document), 0);
  EXPECT_NE(reader_.LoadHtmlIntoDocument(Write("mark.html", "\xEF\xBB\xBF"), &document), 0);
  EXPECT_EQ(document, nullptr);
}

// Two stylesheet instructions and one other. The XML declaration is not a processing instruction,
// so three could be counted before the transform.
const char* kTwoInstructions =
    "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>\n"
    "<?xml-stylesheet type=\"text/css\" href=\"b.css\"?>\n<?other data?>\n<book><title>T\u00e9</title></book>";

// Makes a stylesheet whose output page reports what the transform saw: the number of stylesheet
// instructions, the number of all instructions, and accented text from both the stylesheet and the
// book. EXPECT is used because ASSERT works only in functions returning void.
xml::DOMDocument Stylesheet(const std::string& encoding) {
  xml::DOMDocument xsl;
  EXPECT_TRUE(xsl.loadXML(win::WideFromUtf8(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"html\" encoding=\"" +
      encoding +
      "\"/>"
      "<xsl:template match=\"/\"><html><head><title><xsl:value-of select=\"/book/title\"/></title></head>"
      "<body><p id=\"count\"><xsl:value-of select=\"count(/processing-instruction('xml-stylesheet'))\"/></p>"
      "<p id=\"others\"><xsl:value-of select=\"count(/processing-instruction())\"/></p>"
      "<p id=\"title\">\xC3\xA9t\xC3\xA9 <xsl:value-of select=\"/book/title\"/></p></body></html>"
      "</xsl:template></xsl:stylesheet>")));
  return xsl;
}

// Of the three instructions only the unrelated one may be left, hence the counts 0 and 1. The
// accented title must survive each output encoding, so the result has to be read back in the
// encoding the stylesheet wrote.
TEST_F(XmlReader, TransformDropsStylesheetInstructionsAndReadsTheOutput) {
  const std::wstring path = Write("book.xml", win::Utf8FromWide(win::WideFromUtf8(kTwoInstructions)));
  for (const char* outputEncoding : {"UTF-8", "UTF-16", "ISO-8859-1"}) {
    const xml::DOMDocument xsl = Stylesheet(outputEncoding);
    ASSERT_EQ(reader_.SetStylesheet(&xsl), 0);
    std::shared_ptr<html::Document> document;
    ASSERT_EQ(reader_.TransformIntoHtmlDocument(path, &document), 0) << outputEncoding;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getElementById(L"count")->innerText(), L"0") << outputEncoding;
    EXPECT_EQ(document->getElementById(L"others")->innerText(), L"1") << outputEncoding;
    EXPECT_EQ(document->getElementById(L"title")->innerText(), L"\u00e9t\u00e9 T\u00e9") << outputEncoding;
  }
}

// Setting a null stylesheet reports 1, yet the transform still succeeds and gives a document with
// an empty body.
TEST_F(XmlReader, TransformWithoutStylesheetGivesAnEmptyDocument) {
  const std::wstring path = Write("book.xml", "<book><title>T</title></book>");
  EXPECT_EQ(reader_.SetStylesheet(nullptr), 1);
  std::shared_ptr<html::Document> document;
  ASSERT_EQ(reader_.TransformIntoHtmlDocument(path, &document), 0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->body()->innerText(), L"");

  // The fake cleaner would succeed here, so the failure shows that the transform does not fall
  // back on a cleaned copy. The document from the earlier call is cleared.
  EXPECT_NE(reader_.TransformIntoHtmlDocument(Write("broken.xml", "<book>"), &document), 0);
  EXPECT_EQ(document, nullptr);
}

// Adds nothing; it runs the tests below under a suite name of their own with the same fixture.
class FormatXmlDocument : public XmlReader {};

TEST_F(FormatXmlDocument, LoadsKeepsThePathAndFindsIds) {
  CFormatXMLDocument holder;
  xml::DOMDocument document;
  // Before a load there is no document to hand out, and without a reader a load fails with 1 even
  // for a good file.
  EXPECT_EQ(holder.GetDocument(&document), 1);
  EXPECT_EQ(holder.Load(Write("a.xml", "<a/>")), 1) << "no reader";
  EXPECT_EQ(holder.GetElementTextById(L"x", true), L"");

  holder.SetReader(&reader_);
  const std::wstring path = Write("ids.xml",
                                  "<doc><p id=\"Note-One\">first</p><p id=\"it's\">quoted</p>"
                                  "<p id=\"other\">second</p></doc>");
  ASSERT_EQ(holder.Load(path), 0);
  EXPECT_EQ(holder.GetPath(), path);
  EXPECT_EQ(holder.GetDocument(nullptr), 1);
  ASSERT_EQ(holder.GetDocument(&document), 0);
  EXPECT_EQ(document.documentElement().nodeName(), L"doc");

  // exact asks for a match with case; otherwise case is ignored. Quotes in an id must be taken
  // literally, both as part of a real id and in the string that would match every node if it were
  // pasted into a query.
  struct Case {
    const wchar_t* id;
    bool exact;
    const wchar_t* text;
  } cases[] = {
      {L"Note-One", true, L"first"}, {L"note-one", true, L""},    {L"NOTE-one", false, L"first"},
      {L"it's", true, L"quoted"},    {L"IT'S", false, L"quoted"}, {L"' or '1'='1", true, L""},
      {L"missing", false, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(holder.GetElementTextById(c.id, c.exact), c.text) << c.id;

  // Another document in the same holder answers with its own nodes; of two nodes with one
  // id the first in document order wins, a nested one included.
  const std::wstring second = Write("ids2.xml",
                                    "<doc><level id=\"Note-one\"><h1 id=\"NOTE-ONE\">nested</h1></level>"
                                    "<p id=\"note-one\">later</p><p id=\"other\">replaced</p></doc>");
  ASSERT_EQ(holder.Load(second), 0);
  // it's existed only in the first file, so finding it now would mean that nodes of the old
  // document were still in use.
  const Case reloaded[] = {
      {L"other", true, L"replaced"}, {L"Note-One", true, L""},        {L"NOTE-ONE", true, L"nested"},
      {L"note-one", true, L"later"}, {L"note-ONE", false, L"nested"}, {L"it's", false, L""},
  };
  for (const Case& c : reloaded) EXPECT_EQ(holder.GetElementTextById(c.id, c.exact), c.text) << c.id;
  // The level and the h1 inside it both have the text "nested", so only the node name shows that
  // the outer one, first in document order, was found.
  EXPECT_EQ(holder.FindNodeById(L"NOTE-ONE", false).baseName(), L"level");

  // The cleaner's code 3 passes through the reader and the holder.
  g_cleanUpResult = 3;
  EXPECT_EQ(holder.Load(Write("bad.xml", "<doc>")), 3);
  EXPECT_EQ(holder.GetPath(), second) << "a failed load keeps the last good path";
}

}  // namespace
