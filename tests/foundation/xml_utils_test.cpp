/*
 * Checks the XML helpers from loading to writing out: files and streams become documents, and
 * documents are saved, transformed, queried, pruned and copied as HTML. The loads, the transform
 * and the stream save return 0 or 1 and hand their result back through a reference argument, which
 * a failure leaves empty. Tests that need files work in a ScratchFolder of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "foundation/file_scratch_support.h"
#include "foundation/text_functions.h"
#include "foundation/xml_utils.h"

TEST(XmlUtilsLoad, SyncAsyncAndStreamLoads) {
  ScratchFolder folder;
  folder.Write("good.xml", "<a b='1'>t</a>");
  folder.Write("bad.xml", "<a><b></a>");
  std::optional<xml::DOMDocument> doc;
  // The unary plus turns both lambdas into the same function pointer type, which the braced list
  // needs to deduce its element type; they also leave the async load's bound at its default.
  for (auto load : {+[](const std::wstring&p, std::optional<xml::DOMDocument>&d) { return LoadXmlFile(p, d); },
                    +[](const std::wstring&p, std::optional<xml::DOMDocument>&d) { return LoadXmlFileAsync(p, d); }}) {
    EXPECT_EQ(load(folder.wpath("good.xml"), doc), 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->documentElement().text(), L"t");
    EXPECT_EQ(load(folder.wpath("bad.xml"), doc), 1);
    EXPECT_FALSE(doc);
    EXPECT_EQ(load(folder.wpath("missing.xml"), doc), 1);
    EXPECT_EQ(load(L"", doc), 1);
    EXPECT_FALSE(doc);
  }
  xml::MemoryStream stream;
  stream.Write("<s/>", 4);
  stream.Seek(0);
  EXPECT_EQ(LoadXmlFromSource(&stream, doc), 0);
  EXPECT_EQ(doc->documentElement().nodeName(), L"s");
  EXPECT_EQ(LoadXmlFromSource(nullptr, doc), 1);
}

TEST(XmlUtilsLoad, AsyncLoadGivesUpAfterItsBound) {
  ScratchFolder folder;
  auto fifo = folder.path() / "never.xml";
  // Opening a pipe for reading blocks while nothing has it open for writing, so this load cannot
  // finish and the bound of 20 must end it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::optional<xml::DOMDocument> doc;
  EXPECT_EQ(LoadXmlFileAsync(folder.wpath("never.xml"), doc, 20), 1);
  EXPECT_FALSE(doc);
  // Release the reader still waiting on the pipe.
  int fd = ::open(fifo.c_str(), O_WRONLY);
  // Closing the write end gives the reader end of file, so it does not go on waiting for data.
  if (fd >= 0) ::close(fd);
}

TEST(XmlUtilsStream, SaveBehindAPrefixAndLoadBack) {
  xml::DOMDocument doc;
  ASSERT_TRUE(doc.loadXML(L"<a>\u00e9</a>"));
  std::shared_ptr<xml::MemoryStream> stream;
  const unsigned char bom[] = {0xEF, 0xBB, 0xBF};
  ASSERT_EQ(SaveXmlToStream(&doc, stream, bom, 3), 0);
  ASSERT_TRUE(stream);
  // The position is back at the start, so a reader gets the prefix too.
  EXPECT_EQ(stream->Position(), 0u);
  EXPECT_EQ(stream->Remaining(), "\xEF\xBB\xBF<a>\xC3\xA9</a>\n");
  std::optional<xml::DOMDocument> back;
  ASSERT_EQ(LoadXmlFromSource(stream.get(), back), 0);
  EXPECT_EQ(back->documentElement().text(), L"\u00e9");
  EXPECT_EQ(SaveXmlToStream(nullptr, stream), 1);
  EXPECT_FALSE(stream);
}

TEST(XmlUtilsTransform, IntoANewXPathDocument) {
  xml::DOMDocument stylesheet, input;
  ASSERT_TRUE(stylesheet.loadXML(
      L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      L"<xsl:template match='/'><html xmlns='http://www.w3.org/1999/xhtml'><body><xsl:value-of select='//t'/></body>"
      L"</html></xsl:template></xsl:stylesheet>"));
  ASSERT_TRUE(input.loadXML(L"<d><t>text</t></d>"));
  std::optional<xml::DOMDocument> out;
  ASSERT_EQ(TransformXml(&stylesheet, &input, out), 0);
  EXPECT_EQ(out->getProperty(L"SelectionLanguage"), L"XPath");
  EXPECT_EQ(out->documentElement().text(), L"text");
  // A document that is not a stylesheet fails and clears the result of the transform before.
  EXPECT_EQ(TransformXml(&input, &input, out), 1);
  EXPECT_FALSE(out);
  EXPECT_EQ(TransformXml(nullptr, &input, out), 1);
}

TEST(XmlUtilsNodes, TextAndAttributes) {
  xml::DOMDocument doc;
  ASSERT_TRUE(doc.loadXML(L"<a ID='Top'><b><c Lang='EN'/></b><d Lang='fr'/></a>"));
  xml::Node a = doc.documentElement();
  EXPECT_EQ(GetNodeText(xml::Node()), L"");
  EXPECT_EQ(GetAttributeValue(xml::Node(), L"ID", false, false), L"");
  struct Case {
    std::wstring name;
    // With deep, descendants are searched too and the first match wins, so Lang gives EN from c,
    // not fr from d. With lower, the value is lower-cased. Names are case-sensitive: id does not
    // find ID. A name with query syntax in it must not act as a query, so it finds nothing.
    bool deep, lower;
    std::wstring expected;
  } cases[] = {
      {L"ID", false, false, L"Top"},        {L"ID", false, true, L"top"}, {L"Lang", false, false, L""},
      {L"Lang", true, false, L"EN"},        {L"Lang", true, true, L"en"}, {L"id", false, false, L""},
      {L"x']|//*[@Lang", true, false, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetAttributeValue(a, c.name, c.deep, c.lower), c.expected) << ToNarrow(c.name);
}

TEST(XmlUtilsNodes, DeclaredEncoding) {
  struct Case {
    std::wstring text;
    int result;
    std::wstring encoding;
  } cases[] = {
      {L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 0, L"utf-8"},
      {L"<?xml version=\"1.0\" encoding = 'ISO-8859-1'?><a/>", 0, L"iso-8859-1"},
      {L"<?xml version=\"1.0\"?><a/>", 0, L""},
      {L"<a/>", 0, L""},
  };
  for (const auto& c : cases) {
    xml::DOMDocument doc;
    ASSERT_TRUE(doc.loadXML(c.text));
    // The preset shows that the output is overwritten even when no encoding is declared, which
    // still counts as success.
    std::wstring encoding = L"stale";
    EXPECT_EQ(GetXmlDeclaredEncoding(&doc, encoding), c.result);
    EXPECT_EQ(encoding, c.encoding);
  }
  xml::DOMDocument empty;
  std::wstring encoding = L"stale";
  EXPECT_EQ(GetXmlDeclaredEncoding(&empty, encoding), 1);
  EXPECT_EQ(encoding, L"");
}

TEST(XmlUtilsNodes, RemoveEmptyElements) {
  xml::DOMDocument doc;
  ASSERT_TRUE(doc.loadXML(L"<r><p/><p>x</p><div><p></p><p/></div><q/></r>"));
  EXPECT_EQ(RemoveEmptyElements(&doc, L"p"), 0);
  // The first p and both in div go, including the one written with a closing tag; div and q stay
  // though empty, as their names do not match.
  EXPECT_EQ(doc.documentElement().xml(), L"<r><p>x</p><div/><q/></r>");
  EXPECT_EQ(RemoveEmptyElements(&doc, L"p"), 0);
  EXPECT_EQ(RemoveEmptyElements(nullptr, L"p"), 1);
}

TEST(XmlUtilsHtml, CopiesUtf8FilesIntoTheTemporaryFolder) {
  ScratchFolder folder;
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  folder.Write("book/utf8.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><p>\xC3\xA9</p></html>");
  folder.Write("book/latin.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><html><p>\xE9</p></html>");
  folder.Write("book/broken.xml", "<html>");
  std::wstring path = folder.wpath("book/utf8.xml");
  ASSERT_EQ(WriteXmlAsHtmlFile(path), 0);
  EXPECT_NE(path, folder.wpath("book/utf8.xml"));
  // Searching backwards from position 0 is a prefix test: the copy must lie under TMPDIR, set
  // above to the scratch folder.
  EXPECT_EQ(ToNarrow(path).rfind(folder.path().string(), 0), 0u);
  EXPECT_EQ(ToNarrow(path).substr(ToNarrow(path).size() - 5), ".html");
  std::string copy = folder.Read(std::filesystem::path(ToNarrow(path)).filename().string());
  EXPECT_EQ(copy.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(copy.find("<p>\xC3\xA9</p>"), std::string::npos);

  for (const char* name : {"book/latin.xml", "book/broken.xml"}) {
    std::wstring unchanged = folder.wpath(name);
    // The path is replaced only when a copy is made, so for Latin-1 or malformed input it must
    // stay as it was.
    WriteXmlAsHtmlFile(unchanged);
    EXPECT_EQ(unchanged, folder.wpath(name));
  }
  ::unsetenv("TMPDIR");
}
