/*
 * Checks stylesheets from compiling to their result in a document, a stream or a string. One route
 * is XSLTemplate, then createProcessor, with the input, parameters and reading limit set before
 * transform; the other is a single call on the input node. Tests of import, include and document()
 * write the stylesheet to disk and load it from there, because relative names are resolved against
 * its file. Others check that reads stay inside a given folder, that no file is written and that
 * bad stylesheets fail.
 */
#include <gtest/gtest.h>

#include "platform/xml/dom.h"
#include "platform/xml/memory_stream.h"
#include "platform/xml/utf8.h"
#include "platform/xml/xml_test_support.h"
#include "platform/xml/xslt.h"

using namespace xml;

namespace {

DOMDocument Load(const std::wstring& text) {
  DOMDocument doc;
  // The parser's reason goes into the message, since a mistake in a test's own markup shows up
  // here first.
  EXPECT_TRUE(doc.loadXML(text)) << Utf8FromWide(doc.parseError().reason);
  return doc;
}

// Ends with an open stylesheet tag; each user adds the content and the end tag.
const std::wstring kHeader = L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";

}  // namespace

TEST(Xslt, IntoADocumentWithParameters) {
  DOMDocument stylesheet = Load(kHeader +
                                L"<xsl:param name='who' select=\"'nobody'\"/>"
                                L"<xsl:template match='/'><html><body><p><xsl:value-of select='$who'/>"
                                L":<xsl:value-of select='/book/title'/></p></body></html></xsl:template>"
                                L"</xsl:stylesheet>");
  DOMDocument input = Load(L"<?xml version='1.0'?><book><title>T</title></book>");
  XSLTemplate compiled;
  ASSERT_TRUE(compiled.setStylesheet(stylesheet.node()));
  XSLProcessor processor = compiled.createProcessor();
  processor.setInput(input.node());
  // Holds both kinds of quote, which no single XPath 1.0 literal can. It has to arrive as plain
  // text, not be evaluated as an expression, and take the place of the default "nobody".
  processor.addParameter(L"who", L"it's \"me\"");
  DOMDocument output;
  ASSERT_TRUE(processor.transform(output));
  EXPECT_EQ(output.documentElement().nodeName(), L"html");
  EXPECT_EQ(output.selectSingleNode(L"//p").text(), L"it's \"me\":T");
  EXPECT_EQ(input.firstChild().nodeName(), L"xml") << "the input keeps its declaration";
}

TEST(Xslt, DisableOutputEscapingSurvivesADocumentAndAStream) {
  // Both texts hold escaped markup, but only the first turns escaping off: it comes out as a real
  // b tag, while the i keeps its &lt; and &gt;.
  DOMDocument stylesheet = Load(kHeader +
                                L"<xsl:output method='xml' omit-xml-declaration='yes'/>"
                                L"<xsl:template match='/'><r><xsl:text disable-output-escaping='yes'>&lt;b/&gt;"
                                L"</xsl:text><xsl:text>&lt;i/&gt;</xsl:text></r></xsl:template></xsl:stylesheet>");
  DOMDocument input = Load(L"<a/>");
  DOMDocument output;
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.node(), output));
  // A document has no output step in which escaping could be turned off, so the result tree itself
  // has to end up with the b element.
  EXPECT_EQ(output.documentElement().xml(), L"<r><b/>&lt;i/&gt;</r>");
  MemoryStream stream;
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.node(), stream));
  // Goes back to the start, so that what was just written can be read.
  stream.Seek(0);
  EXPECT_EQ(stream.Remaining(), "<r><b/>&lt;i/&gt;</r>\n");
  EXPECT_EQ(input.node().transformNode(stylesheet.node()), L"<r><b/>&lt;i/&gt;</r>\n");
}

TEST(Xslt, StylesheetsMayNotWriteFiles) {
  xmltest::ScratchFolder folder;
  auto target = folder.path() / "written.txt";
  // Cuts the closing ">" off kHeader to add the exsl namespace and its extension prefix to the
  // same start tag. Without that prefix exsl:document would be copied as an ordinary element and
  // the test would try nothing.
  DOMDocument stylesheet =
      Load(kHeader.substr(0, kHeader.size() - 1) +
           L" xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
           L"<xsl:template match='/'><exsl:document href='" +
           WideFromUtf8(target.string()) + L"' method='text'>x</exsl:document><r/></xsl:template></xsl:stylesheet>");
  DOMDocument input = Load(L"<a/>");
  DOMDocument output;
  // The result is left unchecked: the transformation may fail or go on without the element, as
  // long as no file appears. The target's folder exists, so a missing folder cannot be the reason.
  input.node().transformNodeToObject(stylesheet.node(), output);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Xslt, BadStylesheetsAndInputsFail) {
  DOMDocument notXslt = Load(L"<a/>");
  XSLTemplate compiled;
  // Well-formed XML, but its root is no stylesheet; the failure must also leave a message for the
  // caller.
  EXPECT_FALSE(compiled.setStylesheet(notXslt.node()));
  EXPECT_FALSE(compiled.error().empty());
  EXPECT_FALSE(compiled.setStylesheet(Node()));
  // The XML loads without trouble; only compiling the select expression "///" can fail.
  DOMDocument broken = Load(kHeader +
                            L"<xsl:template match='/'><xsl:value-of select='///'/></xsl:template>"
                            L"</xsl:stylesheet>");
  EXPECT_FALSE(compiled.setStylesheet(broken.node()));
  XSLProcessor empty;
  DOMDocument output;
  // This processor came from no template and has no input, so there is nothing to run.
  EXPECT_FALSE(empty.transform(output));
}

TEST(Xslt, TextOutputMethodToAStream) {
  DOMDocument stylesheet = Load(kHeader +
                                L"<xsl:output method='text'/>"
                                L"<xsl:template match='/'><xsl:value-of select='count(//i)'/></xsl:template>"
                                L"</xsl:stylesheet>");
  DOMDocument input = Load(L"<a><i/><i/></a>");
  MemoryStream stream;
  // Hands over the root element where other tests pass the document node; both must work. With the
  // text method the result is the bare count, with no declaration and no line end.
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.documentElement(), stream));
  stream.Seek(0);
  EXPECT_EQ(stream.Remaining(), "2");
}

// A loaded stylesheet pulls in its neighbours by relative names, also from a folder named
// in other letters, whether it is compiled from the document or from its root element;
// document() reads inside the folder the reads are limited to.
TEST(Xslt, ImportsAndIncludesResolveAgainstTheStylesheetsFile) {
  xmltest::ScratchFolder folder;
  // Narrow strings, because these stylesheets are written to disk as bytes. They declare no
  // encoding, so XML takes them as UTF-8.
  const std::string header =
      "<?xml version='1.0'?><xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";
  folder.Write("Книга 1/части/names.xsl", header + "<xsl:template name='who'>imported</xsl:template></xsl:stylesheet>");
  // document('data.xml') is a literal name, so it is resolved against the stylesheet that contains
  // it, here more.xsl.
  folder.Write("Книга 1/more.xsl",
               header +
                   "<xsl:template name='what'>included <xsl:value-of select=\"document('data.xml')/d\"/>"
                   "</xsl:template></xsl:stylesheet>");
  folder.Write("Книга 1/data.xml", "<d>read</d>");
  // The import stands first because XSLT 1.0 wants imports before the other children of the
  // stylesheet element.
  const auto main = folder.Write("Книга 1/book.xsl",
                                 header +
                                     "<xsl:import href='части/names.xsl'/><xsl:include href='more.xsl'/>"
                                     "<xsl:output method='text'/><xsl:template match='/'><xsl:call-template "
                                     "name='who'/>+<xsl:call-template name='what'/></xsl:template></xsl:stylesheet>");
  DOMDocument stylesheet;
  // Loaded from the file and not from text, which gives the relative names an address to start
  // from.
  ASSERT_TRUE(stylesheet.load(WideFromUtf8(main.string())));
  DOMDocument input = Load(L"<a/>");
  for (const Node& sheet : {stylesheet.node(), stylesheet.documentElement()}) {
    XSLTemplate compiled;
    ASSERT_TRUE(compiled.setStylesheet(sheet)) << Utf8FromWide(compiled.error());
    XSLProcessor processor = compiled.createProcessor();
    processor.setInput(input.node());
    processor.restrictReadingTo(WideFromUtf8((folder.path() / "Книга 1").string()));
    std::wstring text;
    ASSERT_TRUE(processor.transform(text));
    // The who template gives "imported", main adds "+", and what gives "included " followed by the
    // content of data.xml.
    EXPECT_EQ(text, L"imported+included read");
  }

  // A read outside the folder is refused, whatever the stylesheet's own address.
  folder.Write("outside.xml", "<d>outside</d>");
  // The file one level up does exist and holds the word looked for, so its absence from the result
  // comes from the refusal and not from a wrong path.
  const auto peek = folder.Write("Книга 1/peek.xsl", header +
                                                         "<xsl:output method='text'/><xsl:template match='/'>"
                                                         "<xsl:value-of select=\"document('../outside.xml')/d\"/>"
                                                         "</xsl:template></xsl:stylesheet>");
  DOMDocument peeking;
  ASSERT_TRUE(peeking.load(WideFromUtf8(peek.string())));
  XSLTemplate compiled;
  ASSERT_TRUE(compiled.setStylesheet(peeking.node()));
  XSLProcessor processor = compiled.createProcessor();
  processor.setInput(input.node());
  processor.restrictReadingTo(WideFromUtf8((folder.path() / "Книга 1").string()));
  std::wstring text;
  // Whether the transformation as a whole succeeds is left open; what counts is that nothing of
  // the file outside reaches the text.
  processor.transform(text);
  EXPECT_EQ(text.find(L"outside"), std::wstring::npos);
}

// A book's stylesheet names its data files in its own letters, as a literal or through
// the input's attributes; reads still stay inside the book's folder.
TEST(Xslt, DocumentNamesInOtherLettersStayInsideTheFolder) {
  xmltest::ScratchFolder folder;
  folder.Write("Книга/данные/表.xml", "<d>таблица</d>");
  folder.Write("Книга/данные/второй файл.xml", "<d>второй</d>");
  folder.Write("外/秘密.xml", "<d>secret</d>");
  // Stops inside an open template, so that each case adds just its own value-of and the end tags.
  const std::string header =
      "<?xml version='1.0'?><xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:template match='/'>";
  // select goes into a stylesheet file as bytes, while input and expected are wide because they
  // meet loadXML and the wide result.
  struct Case {
    const char* what;
    const char* select;
    const wchar_t* input;
    const wchar_t* expected;
  };
  // The escaped name must not be escaped again, as "%" would become "%25" and name another file.
  // In the node-set case document('') is the stylesheet itself, so the names in f start from its
  // folder; the input, loaded from text, has no folder of its own. The file outside exists, yet
  // gives the same empty text as the missing one.
  const Case cases[] = {
      {"literal", "document('данные/表.xml')/d", L"<a/>", L"таблица"},
      {"literal with a blank", "document('данные/второй файл.xml')/d", L"<a/>", L"второй"},
      {"already escaped", "document('%D0%B4%D0%B0%D0%BD%D0%BD%D1%8B%D0%B5/表.xml')/d", L"<a/>", L"таблица"},
      {"names from the input, resolved against the stylesheet", "document(string(/a/@href))/d",
       L"<a href='данные/表.xml'/>", L"таблица"},
      {"node-set with the stylesheet as base",
       "concat(document(/a/f, document(''))[1]/d, '+', "
       "document(/a/f, document(''))[2]/d)",
       L"<a><f>данные/表.xml</f><f>данные/второй файл.xml</f></a>", L"таблица+второй"},
      {"outside the folder", "document('../外/秘密.xml')/d", L"<a/>", L""},
      {"missing file", "document('данные/нет.xml')/d", L"<a/>", L""},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same sheet.xsl, so it has to be loaded and compiled anew every
    // time.
    const auto path = folder.Write(
        "Книга/sheet.xsl", header + "<xsl:value-of select=\"" + c.select + "\"/></xsl:template></xsl:stylesheet>");
    DOMDocument stylesheet;
    ASSERT_TRUE(stylesheet.load(WideFromUtf8(path.string()))) << c.what;
    XSLTemplate compiled;
    ASSERT_TRUE(compiled.setStylesheet(stylesheet.node())) << c.what << ": " << Utf8FromWide(compiled.error());
    DOMDocument input = Load(c.input);
    XSLProcessor processor = compiled.createProcessor();
    processor.setInput(input.node());
    processor.restrictReadingTo(WideFromUtf8((folder.path() / "Книга").string()));
    std::wstring text;
    // The result is not checked, because the last two cases settle only that the text stays empty,
    // not whether the call succeeds.
    processor.transform(text);
    EXPECT_EQ(text, c.expected) << c.what;
  }
}
