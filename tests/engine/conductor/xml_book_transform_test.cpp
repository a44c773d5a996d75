/*
 * Feeds small DTBook documents through CXmlBookTransform and checks the resulting page. The usual
 * path is a book written to a temp folder, a call to ConvertDtbookToXhtml that returns a page file
 * path and fills a memory stream, then ParsePage on that stream and XPath or text checks. Two
 * tests share one list of checks, because the namespaced and the older book must give largely the
 * same page through different stylesheets. The rest cover the folder name in the page's base
 * address, stylesheets named by the book itself, resource addresses and package files. The
 * converting tests delete the returned page file themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conductor/xml_book_transform.h"
#include "engine/synch/format_xml_document.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"
#include "platform/xml/dom.h"
#include "temp_folder.h"

namespace {

// The ids are what the XPath checks look for, so changing one means changing the checks too.
// Several pieces are deliberate edge cases: a head title that must lose to doctitle, an unknown
// foo element, a page number between list items, and an empty span. OldDtbook also searches this
// text for three exact substrings.
const char kDtbook2005[] = R"(<?xml version="1.0" encoding="utf-8"?>
<dtbook xmlns="http://www.daisy.org/z3986/2005/dtbook/" version="2005-2" xml:lang="en">
<head><meta name="dc:Title" content="Tide Tables"/><title>ignored</title></head>
<book>
<frontmatter><doctitle id="dt">Tide Tables</doctitle><docauthor id="da">Ann</docauthor></frontmatter>
<bodymatter id="bm">
<level1 id="l1"><h1 id="h1">Chapter</h1>
<p id="p1"><sent id="s1">First <em>words</em>.</sent> See<noteref id="nr1" idref="#n1">1</noteref>.</p>
<pagenum id="page2" page="normal">2</pagenum>
<level2 id="l2"><levelhd id="lh">Inner heading</levelhd><p id="p2">Inner <title>Named</title> text <foo id="f1">kept</foo>.</p>
<level3 id="l3"><p id="p3">Deep</p></level3></level2>
<note id="n1"><p>The note.</p></note>
<sidebar id="sb1" render="optional"><p id="p4">Aside</p></sidebar>
<table id="t1"><tr><td id="c1" colspan="2">Cell</td></tr></table>
<list id="ol1" type="ol"><li id="i1">One</li><pagenum id="page3">3</pagenum><li id="i2">Two</li></list>
<list id="ul1" type="ul" enum="X"><li id="i3">Item</li></list>
<imggroup id="ig"><img id="im1" src="pic.png" alt="A picture"/><caption id="cap">Caption</caption></imggroup>
<p id="p5"><math xmlns="http://www.w3.org/1998/Math/MathML" id="m1" display="block"><mi>x</mi><mo>=</mo><mn>2</mn></math></p>
<blockquote id="bq"><pagenum id="page4">4</pagenum><p>Quoted</p></blockquote>
<p id="p6"><span id="empty"/>End</p>
</level1>
</bodymatter>
</book>
</dtbook>
)";

// The same book in no namespace with an older version: the local-name stylesheet's case.
std::string OldDtbook() {
  std::string text = kDtbook2005;
  // The search text starts with a space and holds the full DTBook address, so the attribute goes
  // completely while the MathML xmlns further down stays. If the sample no longer held this text,
  // find would return npos and replace would throw std::out_of_range.
  text.replace(text.find(" xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\""),
               std::string(" xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"").size(), "");
  // The first match is the version attribute: the namespace address has "2005/", not "2005-2", and
  // is already gone by now.
  text.replace(text.find("2005-2"), 6, "1.1.0");
  text.replace(text.find("dc:Title"), 8, "dc:title");
  return text;
}

// Returns a transform with all four resource addresses set. The folder-name test uses a
// default-constructed object instead, so both setups get exercised.
CXmlBookTransform Addressed() {
  CXmlBookTransform transform;
  transform.SetDtbookXslUrl(L"res:///opt/tg/bin/tomeglider/XSLT/131");
  transform.SetXhtmlXslUrl(L"res:///opt/tg/bin/tomeglider/XSLT/409");
  transform.SetCssConversionUrl(L"res:///opt/tg/bin/tomeglider/XML/132");
  transform.SetDefaultCssUrl(L"res:///opt/tg/bin/tomeglider/XML/133");
  return transform;
}

// Parses a page from the start of the stream, wherever writing left the position. Failures here
// are non-fatal, so a null stream records a failure and hands back an empty document.
xml::DOMDocument ParsePage(const std::shared_ptr<xml::MemoryStream>& stream) {
  xml::DOMDocument page;
  EXPECT_TRUE(stream);
  if (!stream) return page;
  stream->Seek(0);
  EXPECT_TRUE(page.load(*stream));
  page.setProperty(L"SelectionLanguage", L"XPath");
  // XPath 1.0 matches an unprefixed name only against elements in no namespace, so XHTML and
  // MathML elements need the prefixes h and m bound here before any query with them.
  page.setProperty(L"SelectionNamespaces",
                   L"xmlns:h='http://www.w3.org/1999/xhtml' xmlns:m='http://www.w3.org/1998/Math/MathML'");
  return page;
}

struct PageCheck {
  std::wstring expression;  // XPath over the page
  std::wstring text;        // the text of the first hit; "*" for any hit
};

// A missing node ends this list at once, since ASSERT_TRUE returns from this helper, but the
// calling test carries on with its next statement. A wrong text is non-fatal and the remaining
// checks still run.
void ExpectPage(const xml::DOMDocument& page, const std::vector<PageCheck>& checks) {
  for (const auto& check : checks) {
    xml::Node hit = page.selectSingleNode(check.expression);
    ASSERT_TRUE(hit) << ToNarrow(check.expression) << "\n" << ToNarrow(page.xml());
    if (check.text != L"*") {
      EXPECT_EQ(hit.text(), check.text) << ToNarrow(check.expression);
    }
  }
}

// Shared by both stylesheets: ids kept, text kept, XHTML elements, MathML untouched.
const std::vector<PageCheck> kCommonChecks = {
    {L"/h:html/h:body", L"*"},
    {L"//h:div[@class='doctitle'][@id='dt']", L"Tide Tables"},
    {L"//h:div[@class='level1'][@id='l1']/h:h1[@id='h1']", L"Chapter"},
    {L"//h:div[@class='level2'][@id='l2']/h:div[@class='level3'][@id='l3']/h:p[@id='p3']", L"Deep"},
    {L"//h:p[@id='p1']/h:span[@class='sentence'][@id='s1']/h:em", L"words"},
    {L"//h:span[@class='pagenum'][@id='page2']", L"2"},
    {L"//*[@id='lh']", L"Inner heading"},
    {L"//h:p[@id='p2']/h:span[@class='title']", L"Named"},
    {L"//h:p[@id='p2']/h:span[@id='f1']", L"kept"},
    {L"//h:div[@class='note'][@id='n1']/h:p", L"The note."},
    {L"//h:div[@class='sidebar'][@id='sb1']/h:p[@id='p4']", L"Aside"},
    {L"//h:table[@id='t1']/h:tr/h:td[@id='c1'][@colspan='2']", L"Cell"},
    {L"//h:div[@class='imggroup'][@id='ig']/h:img[@id='im1'][@src='pic.png'][@alt='A picture']", L"*"},
    {L"//h:p[@class='caption'][@id='cap']", L"Caption"},
    {L"//h:p[@id='p5']/m:math[@id='m1'][@display='block']/m:mi", L"x"},
    {L"//h:blockquote[@id='bq']/h:div[@class='dummy']/h:span[@class='pagenum'][@id='page4']", L"4"},
    {L"//h:p[@id='p6']", L"End"},
};

}  // namespace

TEST(CXmlBookTransform, DtbookThroughTheDtbook2005Stylesheet) {
  // The bytes after "bok_" are UTF-8 for a non-ASCII letter, so the path conversions and the base
  // address are tested beyond ASCII.
  tgtest::TempFolder folder("tg_bok_\xc3\xb8_");
  const std::wstring book = folder.Write("book.xml", kDtbook2005);
  std::shared_ptr<xml::MemoryStream> stream;
  const std::wstring pagePath = Addressed().ConvertDtbookToXhtml(&stream, book);
  ASSERT_FALSE(pagePath.empty());
  xml::DOMDocument page = ParsePage(stream);
  ExpectPage(page, kCommonChecks);
  // What this stylesheet does differently from the older one. The title comes from doctitle, not
  // from the head's "ignored", and the creator comes from docauthor, as the sample has no such
  // meta. The page number splits the ordered list in two, and enum="X" on the unordered list comes
  // out as type "I".
  ExpectPage(page, {
                       {L"/h:html[@xml:lang='en']/h:head/h:title", L"Tide Tables"},
                       {L"//h:head/h:meta[@name='dc:Creator'][@content='Ann']", L"*"},
                       {L"//h:head/h:base[@href='" + ToWide(folder.Path().string()) + L"/']", L"*"},
                       {L"//h:head/h:style", L"*"},
                       // The reference's id names the note; its own id stays on the inner span.
                       {L"//h:span[@class='noteref'][@id='_BRIOref_#n1']/h:span[@id='nr1']", L"1"},
                       // A page number between items stands between two lists.
                       {L"//h:ol[@id='ol1']/h:li[@id='i1']", L"One"},
                       {L"//h:ol[@id='ol1']/following-sibling::*[1][@class='pagenum'][@id='page3']", L"3"},
                       {L"//h:span[@id='page3']/following-sibling::*[1][self::h:ol]/h:li[@id='i2']", L"Two"},
                       {L"//h:ul[@id='ul1'][@class='unordered'][@type='I']/h:li", L"Item"},
                   });
  // The empty span must be dropped, while the text "End" beside it is kept by the common checks.
  EXPECT_FALSE(page.selectSingleNode(L"//h:span[@id='empty']"));
  // No element may remain in the DTBook namespace, which would mean it was copied through
  // unconverted.
  EXPECT_FALSE(page.selectSingleNode(L"//*[namespace-uri()='http://www.daisy.org/z3986/2005/dtbook/']"));
  // The page file holds the stream's bytes, marked as UTF-8 when it says so.
  xml::DOMDocument written;
  EXPECT_TRUE(written.load(pagePath));
  std::remove(ToNarrow(pagePath).c_str());
  // A null stream pointer must give an empty path rather than a page.
  EXPECT_TRUE(Addressed().ConvertDtbookToXhtml(nullptr, book).empty());
}

// Takes the other entry point: the book is loaded into a CFormatXMLDocument through a reader, and
// TransformXmlBook gets the folder as a plain argument. Zero means success for both calls.
TEST(CXmlBookTransform, OlderDtbookThroughTheLocalNameStylesheet) {
  tgtest::TempFolder folder;
  CFormatXMLDocument holder;
  CXMLReaderBase reader;
  holder.SetReader(&reader);
  ASSERT_EQ(holder.Load(folder.Write("old.xml", OldDtbook())), 0);
  std::shared_ptr<xml::MemoryStream> stream;
  ASSERT_EQ(Addressed().TransformXmlBook(holder, stream, L"/books/a"), 0);
  xml::DOMDocument page = ParsePage(stream);
  ExpectPage(page, kCommonChecks);
  // "/books/a" must gain a trailing slash in the base address, otherwise relative picture names
  // would resolve against "/books/". Unlike the 2005 stylesheet, this one keeps the reference's
  // own id on the outer span and leaves the page number inside a list item.
  ExpectPage(page, {
                       {L"//h:head/h:title", L"Tide Tables"},
                       {L"//h:head/h:base[@href='/books/a/']", L"*"},
                       {L"//h:span[@class='noteref'][@id='nr1']/h:a[@href='#n1']", L"1"},
                       {L"//h:ol[@id='ol1']/h:li/h:span[@class='pagenum'][@id='page3']", L"3"},
                   });
}

TEST(CXmlBookTransform, CopyThroughStylesheetTakesTheFolderAsAValue) {
  // A folder name that would break or rewrite a stylesheet it was pasted into.
  tgtest::TempFolder parent;
  // Holds both kinds of quote, so neither quoting style of an XPath 1.0 literal could contain it,
  // plus an ampersand and angle brackets that are markup in XML.
  const std::string name = "b\xc3\xb8k & \"\xce\xa9\" '\xe6\x9b\xb8' <x>";
  const std::wstring book = parent.Write(name + "/book.xml", "<dtbook><book><p id=\"a\">Text</p></book></dtbook>");
  // No resource addresses are set here, yet a page is still expected.
  CXmlBookTransform plain;
  std::shared_ptr<xml::MemoryStream> stream;
  const std::wstring pagePath = plain.ConvertDtbookToXhtml(&stream, book);
  ASSERT_FALSE(pagePath.empty());
  xml::DOMDocument page = ParsePage(stream);
  // Matching on local-name() finds the element whichever namespace the page puts it in.
  xml::Node base = page.selectSingleNode(L"//*[local-name()='base']");
  ASSERT_TRUE(base);
  EXPECT_EQ(base.getAttribute(L"href"), ToWide((parent.Path() / name).string()) + L"/");
  EXPECT_EQ(page.selectSingleNode(L"//*[local-name()='p'][@id='a']").text(), L"Text");
  std::remove(ToNarrow(pagePath).c_str());

  // Characters a URL gives a meaning of its own are escaped: the pictures still resolve
  // inside the folder.
  const std::wstring hashed = parent.Write("C# 100% ?/book.xml", "<dtbook><book><p id=\"a\">Text</p></book></dtbook>");
  const std::wstring hashedPage = plain.ConvertDtbookToXhtml(&stream, hashed);
  ASSERT_FALSE(hashedPage.empty());
  // "C# 100% ?" must become "C%23 100%25 %3F", with the spaces left alone. Escaping the percent
  // sign after the hash would turn %23 into %2523 and fail here.
  EXPECT_EQ(ParsePage(stream).selectSingleNode(L"//*[local-name()='base']").getAttribute(L"href"),
            ToWide(parent.Path().string()) + L"/C%23 100%25 %3F/");
  std::remove(ToNarrow(hashedPage).c_str());
}

// Each case points the book at a different stylesheet and looks for one text that must appear and
// one that must not. When a sheet is refused, the page is still made and shows the book's own
// "Body text". The own.xsl case proves the opposite side: a sheet and a document() read inside the
// book folder do work.
TEST(CXmlBookTransform, BookStylesheetReadsOnlyInsideTheBookFolder) {
  tgtest::TempFolder parent;
  parent.Write("secret.xml", "<s>SECRET</s>");
  parent.Write("outside.xsl",
               "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:template match='/'><html><body>OUTSIDE SHEET</body></html></xsl:template></xsl:stylesheet>");
  // The non-ASCII folder is the book folder; secret.xml and outside.xsl sit one level above it.
  parent.Write("\xe6\x9c\xac/inside.xml", "<s>INSIDE</s>");
  parent.Write("\xe6\x9c\xac/own.xsl",
               "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:template match='/'><html><body><p>OWN <xsl:value-of select=\"document('inside.xml')/s\"/>"
               "</p></body></html></xsl:template></xsl:stylesheet>");
  // A refused read leaves the book's sheet unused or reading nothing; never the file.
  parent.Write("\xe6\x9c\xac/peek.xsl",
               "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:template match='/'><html><body><p><xsl:value-of select=\"document('../secret.xml')/s\"/>"
               "<xsl:value-of select=\"document('/etc/hostname')\"/></p></body></html></xsl:template>"
               "</xsl:stylesheet>");
  // Sheets that pull in sheets from outside the folder, directly or through one inside.
  const char* const kImports[][2] = {
      {"imports-outside.xsl", "<xsl:import href='../outside.xsl'/>"},
      {"includes-outside.xsl", "<xsl:include href='file:///etc/tg-none.xsl'/>"},
      {"includes-nested.xsl", "<xsl:include href='imports-outside.xsl'/>"},
  };
  for (const auto& [name, pull] : kImports)
    parent.Write(std::string("\xe6\x9c\xac/") + name,
                 std::string("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>") + pull +
                     "</xsl:stylesheet>");
  struct Case {
    const char* stylesheetPi;
    const wchar_t* present;
    const wchar_t* absent;
  };
  // The nested case goes from the book to includes-nested.xsl, then imports-outside.xsl, then
  // ../outside.xsl, so checking just the first sheet's references would miss it. The own.xsl case
  // also puts spaces around the equals signs. An empty "present" text is found in every string, so
  // the peek case rests on "SECRET" being absent.
  const Case cases[] = {
      {"<?xml-stylesheet type=\"text/xsl\" href=\"imports-outside.xsl\"?>", L"Body text", L"OUTSIDE SHEET"},
      {"<?xml-stylesheet type=\"text/xsl\" href=\"includes-outside.xsl\"?>", L"Body text", L"OUTSIDE SHEET"},
      {"<?xml-stylesheet type=\"text/xsl\" href=\"includes-nested.xsl\"?>", L"Body text", L"OUTSIDE SHEET"},
      {"<?xml-stylesheet type = \"text/xsl\" href = \"own.xsl\"?>", L"OWN INSIDE", L"SECRET"},
      {"<?xml-stylesheet type=\"text/xsl\" href=\"peek.xsl\"?>", L"", L"SECRET"},
      {"<?xml-stylesheet type=\"text/xsl\" href=\"../outside.xsl\"?>", L"Body text", L"OUTSIDE SHEET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stylesheetPi);
    // The same book.xml is overwritten on each pass, so the cases differ just in their processing
    // instruction.
    const std::wstring book =
        parent.Write("\xe6\x9c\xac/book.xml", std::string("<?xml version=\"1.0\"?>") + c.stylesheetPi +
                                                  "<dtbook><book><p>Body text</p></book></dtbook>");
    std::shared_ptr<xml::MemoryStream> stream;
    const std::wstring pagePath = Addressed().ConvertDtbookToXhtml(&stream, book);
    ASSERT_FALSE(pagePath.empty());
    const std::wstring text = ParsePage(stream).documentElement().text();
    EXPECT_NE(text.find(c.present), std::wstring::npos) << ToNarrow(text);
    EXPECT_EQ(text.find(c.absent), std::wstring::npos) << ToNarrow(text);
    std::remove(ToNarrow(pagePath).c_str());
  }
}

TEST(CXmlBookTransform, BookStylesheetOutputMethods) {
  tgtest::TempFolder folder;
  struct Case {
    const char* output;
    bool applied;
  };
  // A sheet without xsl:output still counts as HTML, since XSLT 1.0 defaults to that method when
  // the result root is html in no namespace. With the text method the sheet must be passed over,
  // and a page is still produced without "MINE".
  const Case cases[] = {{"", true}, {"<xsl:output method='html'/>", true}, {"<xsl:output method='text'/>", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    folder.Write("own.xsl",
                 std::string("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>") +
                     c.output +
                     "<xsl:template match='/'><html><body>MINE</body></html></xsl:template></xsl:stylesheet>");
    // Here the instruction has href before type and single quotes, the reverse of the other test's
    // order and quoting.
    const std::wstring book = folder.Write(
        "book.xml", "<?xml-stylesheet href='own.xsl' type='text/xsl'?><dtbook><book><p>Book</p></book></dtbook>");
    std::shared_ptr<xml::MemoryStream> stream;
    const std::wstring pagePath = Addressed().ConvertDtbookToXhtml(&stream, book);
    ASSERT_FALSE(pagePath.empty());
    const std::wstring text = ParsePage(stream).documentElement().text();
    EXPECT_EQ(text.find(L"MINE") != std::wstring::npos, c.applied) << ToNarrow(text);
    std::remove(ToNarrow(pagePath).c_str());
  }
}

TEST(CXmlBookTransform, ResourceAddresses) {
  struct Case {
    std::wstring address;
    std::wstring suffix;  // of the resolved path; empty: resolves to nothing
  };
  // The XSLT addresses map to files named by their number, the XML ones to files with names of
  // their own. An unknown number and a path climbing out with ".." must both resolve to nothing.
  const Case cases[] = {
      {L"res:///usr/bin/tomeglider/XSLT/131", L"/XSLT/131.xsl"},
      {L"res:///usr/bin/tomeglider/XSLT/409", L"/XSLT/409.xsl"},
      {L"res:///usr/bin/tomeglider/XML/132", L"/css_conversion.xml"},
      {L"res:///usr/bin/tomeglider/XML/133", L"/css_default.xml"},
      {L"res:///usr/bin/tomeglider/XSLT/999", L""},
      {L"res:///usr/bin/tomeglider/XSLT/../../../etc/passwd", L""},
  };
  for (const auto& c : cases) {
    std::wstring path = CXmlBookTransform::ResolveResourceAddress(c.address);
    if (c.suffix.empty()) {
      EXPECT_TRUE(path.empty()) << ToNarrow(c.address);
      continue;
    }
    {
      // Guards the next line: with a path shorter than the suffix the unsigned subtraction would
      // wrap and substr would throw.
      ASSERT_GE(path.size(), c.suffix.size());
      EXPECT_EQ(path.substr(path.size() - c.suffix.size()), c.suffix);
      xml::DOMDocument document;
      // Loading the file proves that the resolved path exists and holds well-formed XML, not
      // merely that its ending looks right.
      EXPECT_TRUE(document.load(path)) << ToNarrow(path);
    }
  }
  // An address without the res scheme comes back unchanged.
  EXPECT_EQ(CXmlBookTransform::ResolveResourceAddress(L"/plain/path.xsl"), L"/plain/path.xsl");
}

TEST(CXmlBookTransform, NimasPackages) {
  tgtest::TempFolder folder;
  folder.Write("Book.xml", "<dtbook/>");
  // Rewrites the same package.opf with the given format text and returns its path. The stylesheet
  // item comes first in the manifest, so taking the first item would give the wrong file.
  auto package = [&](const std::string& format) {
    return folder.Write(
        "package.opf",
        "<package xmlns='http://openebook.org/namespaces/oeb-package/1.0/'><metadata><dc-metadata "
        "xmlns:dc='http://purl.org/dc/elements/1.0/'><dc:Format>" +
            format +
            "</dc:Format></dc-metadata></metadata><manifest><item id='a' href='x.css' "
            "media-type='text/css'/><item id='b' href='Book.xml' media-type='text/xml'/></manifest></package>");
  };
  std::wstring dtbook;
  EXPECT_TRUE(CXmlBookTransform::IsNimasPackage(package("NIMAS 1.1"), dtbook));
  // The relative href "Book.xml" must come back joined to the package's folder.
  EXPECT_EQ(dtbook, folder.File("Book.xml"));
  // The format without a version number is refused. The variable still holds the path from the
  // accepted package, so the empty check after this shows that a refusal clears it.
  EXPECT_FALSE(CXmlBookTransform::IsNimasPackage(package("NIMAS"), dtbook));
  EXPECT_TRUE(dtbook.empty());
}
