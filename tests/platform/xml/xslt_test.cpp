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
  EXPECT_TRUE(doc.loadXML(text)) << Utf8FromWide(doc.parseError().reason);
  return doc;
}

const std::wstring kHeader =
    L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";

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
  processor.addParameter(L"who", L"it's \"me\"");
  DOMDocument output;
  ASSERT_TRUE(processor.transform(output));
  EXPECT_EQ(output.documentElement().nodeName(), L"html");
  EXPECT_EQ(output.selectSingleNode(L"//p").text(), L"it's \"me\":T");
  EXPECT_EQ(input.firstChild().nodeName(), L"xml") << "the input keeps its declaration";
}

TEST(Xslt, DisableOutputEscapingSurvivesADocumentAndAStream) {
  DOMDocument stylesheet = Load(kHeader +
                                L"<xsl:output method='xml' omit-xml-declaration='yes'/>"
                                L"<xsl:template match='/'><r><xsl:text disable-output-escaping='yes'>&lt;b/&gt;"
                                L"</xsl:text><xsl:text>&lt;i/&gt;</xsl:text></r></xsl:template></xsl:stylesheet>");
  DOMDocument input = Load(L"<a/>");
  DOMDocument output;
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.node(), output));
  EXPECT_EQ(output.documentElement().xml(), L"<r><b/>&lt;i/&gt;</r>");
  MemoryStream stream;
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.node(), stream));
  stream.Seek(0);
  EXPECT_EQ(stream.Remaining(), "<r><b/>&lt;i/&gt;</r>\n");
  EXPECT_EQ(input.node().transformNode(stylesheet.node()), L"<r><b/>&lt;i/&gt;</r>\n");
}

TEST(Xslt, StylesheetsMayNotWriteFiles) {
  xmltest::ScratchFolder folder;
  auto target = folder.path() / "written.txt";
  DOMDocument stylesheet = Load(kHeader.substr(0, kHeader.size() - 1) +
                                L" xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
                                L"<xsl:template match='/'><exsl:document href='" + WideFromUtf8(target.string()) +
                                L"' method='text'>x</exsl:document><r/></xsl:template></xsl:stylesheet>");
  DOMDocument input = Load(L"<a/>");
  DOMDocument output;
  input.node().transformNodeToObject(stylesheet.node(), output);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Xslt, BadStylesheetsAndInputsFail) {
  DOMDocument notXslt = Load(L"<a/>");
  XSLTemplate compiled;
  EXPECT_FALSE(compiled.setStylesheet(notXslt.node()));
  EXPECT_FALSE(compiled.error().empty());
  EXPECT_FALSE(compiled.setStylesheet(Node()));
  DOMDocument broken = Load(kHeader + L"<xsl:template match='/'><xsl:value-of select='///'/></xsl:template>"
                                      L"</xsl:stylesheet>");
  EXPECT_FALSE(compiled.setStylesheet(broken.node()));
  XSLProcessor empty;
  DOMDocument output;
  EXPECT_FALSE(empty.transform(output));
}

TEST(Xslt, TextOutputMethodToAStream) {
  DOMDocument stylesheet = Load(kHeader +
                                L"<xsl:output method='text'/>"
                                L"<xsl:template match='/'><xsl:value-of select='count(//i)'/></xsl:template>"
                                L"</xsl:stylesheet>");
  DOMDocument input = Load(L"<a><i/><i/></a>");
  MemoryStream stream;
  ASSERT_TRUE(input.node().transformNodeToObject(stylesheet.documentElement(), stream));
  stream.Seek(0);
  EXPECT_EQ(stream.Remaining(), "2");
}
