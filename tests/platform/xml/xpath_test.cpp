/*
 * Checks how XPath queries on a loaded document match names. RewriteNamesAsWritten is tested
 * alone, from expression to expression; the other tests go through selectSingleNode and
 * selectNodes. By default a name matches as it is spelled in the markup, whatever its namespace;
 * once SelectionLanguage is set to XPath, declared namespaces decide. Further tests cover quoting,
 * variables, entities, broken expressions, the context node and queries after the tree has
 * changed.
 */
#include <gtest/gtest.h>

#include "platform/xml/dom.h"
#include "platform/xml/utf8.h"
#include "platform/xml/xpath_names.h"

using namespace xml;

namespace {

// The unprefixed elements are in a default namespace, so a bare name finds them in the default
// mode only. The second id reads as it's once parsed, which gives the quoting tests a value with
// an apostrophe.
const wchar_t* kPackage =
    L"<package xmlns='http://openebook.org/namespaces/oeb-package/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
    L"<metadata><dc-metadata><dc:Format>NIMAS 1.1</dc:Format><dc:Title>T</dc:Title></dc-metadata></metadata>"
    L"<manifest><item id='a' href='x.xml'/><item id='it&apos;s' href='y.xml'/></manifest>"
    L"</package>";

DOMDocument Load(const wchar_t* text) {
  DOMDocument doc;
  EXPECT_TRUE(doc.loadXML(text));
  return doc;
}

}  // namespace

TEST(XPathNames, Rewriting) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"//body", "//*[tg-named('body')]"},
      {".//dc-metadata/dc:Format", ".//*[tg-named('dc-metadata')]/*[tg-named('dc:Format')]"},
      {"(//text/@src)", "(//*[tg-named('text')]/@src)"},
      {"//a[ @name!='' and (not(@href) or @href='')]", "//*[tg-named('a')][ @name!='' and (not(@href) or @href='')]"},
      {"//node()[name()='img']", "//node()[name()='img']"},
      {"child::p | ancestor::div", "child::*[tg-named('p')] | ancestor::*[tg-named('div')]"},
      {"//a:x/b:y", "//a:x/*[tg-named('b:y')]"},
      {"//p:*", "//*[starts-with(name(),'p:')]"},
      {"count(//p) * 2 div 3", "count(//*[tg-named('p')]) * 2 div 3"},
      {"//*[@id=$id]", "//*[@id=$id]"},
      {"@xml:lang", "@*[tg-named('xml:lang')]"},
      {"item[2]/@href", "*[tg-named('item')][2]/@href"},
  };
  // Only the prefix a is passed as known, so a:x stays a namespace test while b:y is matched by
  // its spelling. A word is rewritten by its place: div after "ancestor::" is a name, but in "2
  // div 3" it is an operator and stays.
  for (const auto& c : cases) EXPECT_EQ(RewriteNamesAsWritten(c.in, {"a"}), c.out) << c.in;
  // Documents whose unprefixed names allow plain name tests.
  EXPECT_EQ(RewriteNamesAsWritten("//body/p:x/@id", {}, {true, "d"}), "//d:body/*[tg-named('p:x')]/@id");
  // With an empty prefix the plain name stays bare, where the prefix "d" above turned body into
  // d:body.
  EXPECT_EQ(RewriteNamesAsWritten("//body[p]", {}, {true, ""}), "//body[p]");
}

TEST(XPathQuery, DefaultModeMatchesNamesAsWritten) {
  DOMDocument doc = Load(kPackage);
  EXPECT_EQ(doc.selectSingleNode(L".//dc-metadata/dc:Format").text(), L"NIMAS 1.1");
  EXPECT_EQ(doc.selectNodes(L"/package/manifest/item").length(), 2);
  EXPECT_EQ(doc.selectSingleNode(L"//item/@href").nodeValue(), L"x.xml");
  // The element is spelled dc:Format, and the spelling counts with its prefix, so the local name
  // alone finds nothing.
  EXPECT_FALSE(doc.selectSingleNode(L"//Format"));
}

TEST(XPathQuery, XPathModeUsesDeclaredNamespaces) {
  DOMDocument doc = Load(kPackage);
  ASSERT_TRUE(doc.setProperty(L"SelectionLanguage", L"XPath"));
  EXPECT_FALSE(doc.selectSingleNode(L"/package")) << "a bare name is in no namespace";
  ASSERT_TRUE(doc.setProperty(L"SelectionNamespaces",
                              L"xmlns:o='http://openebook.org/namespaces/oeb-package/1.0/' "
                              L"xmlns:d=\"http://purl.org/dc/elements/1.1/\""));
  // The prefixes o and d belong to the query, not to the document. They match through the
  // namespace they stand for, so d:Title finds the element written dc:Title.
  EXPECT_EQ(doc.selectSingleNode(L"//o:dc-metadata/d:Title").text(), L"T");
  EXPECT_EQ(doc.getProperty(L"SelectionLanguage"), L"XPath");
  // A declaration without a value, an unknown language and an unknown property are refused, and
  // the caller learns it from the result.
  EXPECT_FALSE(doc.setProperty(L"SelectionNamespaces", L"xmlns:broken"));
  EXPECT_FALSE(doc.setProperty(L"SelectionLanguage", L"Perl"));
  EXPECT_TRUE(doc.setProperty(L"NewParser", L"True"));
  EXPECT_FALSE(doc.setProperty(L"Unknown", L"1"));
}

TEST(XPathQuery, OutsideValuesGoInVariablesOrLiterals) {
  DOMDocument doc = Load(kPackage);
  // The first two values each match an item. The other two match none, and both ways must then
  // give an equally empty node.
  const std::wstring values[] = {L"a", L"it's", L"say \"x\" it's", L""};
  for (const auto& value : values) {
    Node byVariable = doc.selectSingleNode(L"//item[@id=$id]", {{L"id", value}});
    Node byLiteral = doc.selectSingleNode(L"//item[@id=" + XPathLiteral(value) + L"]");
    EXPECT_EQ(byVariable, byLiteral);
  }
  // Pins the item that is found, which the comparison of two nodes above does not show.
  EXPECT_EQ(doc.selectSingleNode(L"//item[@id=$id]", {{L"id", L"it's"}}).getAttribute(L"href"), L"y.xml");
  // XPath 1.0 has no escape inside a literal, so a value with both kinds of quote is joined from
  // pieces: a, then the apostrophe in double quotes, then b"c in single quotes.
  EXPECT_EQ(XPathLiteral(L"a'b\"c"), L"concat('a',\"'\",'b\"c')");
}

// Text reached through an internal entity is text like any other to a query.
TEST(XPathQuery, ValuesFromInternalEntitiesCompareAsText) {
  // The entity both refers to n in its turn: it expands to "names", and the attribute pre-&both;
  // to "pre-names". Each query has to hold in both modes.
  for (bool xpath : {false, true}) {
    DOMDocument doc;
    ASSERT_TRUE(
        doc.loadXML(L"<!DOCTYPE r [<!ENTITY n 'name'><!ENTITY both '&n;s'>]>"
                    L"<r><a b='&n;'>x</a><a b='pre-&both;'>y</a><t>&n;</t><t>&both;</t></r>"));
    if (xpath) doc.setProperty(L"SelectionLanguage", L"XPath");
    EXPECT_EQ(doc.selectSingleNode(L"/r/a[@b='name']").text(), L"x") << xpath;
    EXPECT_EQ(doc.selectSingleNode(L"//a[@b='pre-names']").text(), L"y") << xpath;
    EXPECT_EQ(doc.selectNodes(L"//t[.='name']").length(), 1) << xpath;
    EXPECT_EQ(doc.selectNodes(L"//t[text()='names']").length(), 1) << xpath;
  }
}

TEST(XPathQuery, BrokenExpressionsSelectNothing) {
  DOMDocument doc = Load(kPackage);
  // In order: a literal ended early by its own apostrophe, a syntax error, an empty expression, a
  // number instead of nodes, and a variable without a value.
  for (const wchar_t* expression : {L"//item[@id='it's']", L"//[", L"", L"count(//item)", L"$undefined"}) {
    EXPECT_FALSE(doc.selectSingleNode(expression)) << expression;
    EXPECT_EQ(doc.selectNodes(expression).length(), 0);
  }
}

TEST(XPathQuery, ContextNodeIsTheNodeAskedFrom) {
  DOMDocument doc = Load(L"<r><a id='1'><b/></a><a id='2'><c><b/></c></a></r>");
  // item counts from 0, so this is the a with id 2. Its only b lies inside c: ".//b" finds it,
  // "./b" does not, and the b of the first a stays out of reach.
  Node second = doc.selectNodes(L"//a").item(1);
  EXPECT_EQ(second.getAttribute(L"id"), L"2");
  EXPECT_EQ(second.selectNodes(L".//b").length(), 1);
  EXPECT_FALSE(second.selectSingleNode(L"./b"));
  EXPECT_EQ(second.selectSingleNode(L"@id").nodeValue(), L"2");
  EXPECT_EQ(second.selectSingleNode(L"..").nodeName(), L"r");
}

TEST(XPathQuery, NamesAsWrittenWhateverTheMixOfNamespaces) {
  struct Case {
    const wchar_t* document;
    const wchar_t* expression;
    long count;
  } cases[] = {
      {L"<a><b/><b/></a>", L"//b", 2},
      {L"<a xmlns='urn:d'><b/><b/></a>", L"//b", 2},
      {L"<a xmlns='urn:d'><b/><b xmlns='urn:e'/><b xmlns=''/></a>", L"//b", 3},
      {L"<a xmlns='urn:d' xmlns:p='urn:d'><b/><p:b/></a>", L"//b", 1},
      {L"<a xmlns='urn:d' xmlns:p='urn:d'><b/><p:b/></a>", L"//p:b", 1},
      {L"<a xmlns:p='urn:p'><p:b/><b/></a>", L"/a/b", 1},
  };
  // In the fourth case b and p:b share one namespace, so a namespace test would count 2; by
  // spelling //b counts 1. In the third, three namespaces still give 3.
  for (const auto& c : cases) {
    DOMDocument doc = Load(c.document);
    EXPECT_EQ(doc.selectNodes(c.expression).length(), c.count) << Utf8FromWide(c.document);
  }
}

TEST(XPathQuery, QueriesSeeChangesToTheTree) {
  DOMDocument doc = Load(L"<a><b/></a>");
  EXPECT_EQ(doc.selectNodes(L"//b").length(), 1);
  // The new b brings a second namespace into a document that had none, so anything a query
  // concluded about its names before no longer holds.
  Node added = doc.createNode(NODE_ELEMENT, L"b", L"urn:other");
  doc.documentElement().appendChild(added);
  EXPECT_EQ(doc.selectNodes(L"//b").length(), 2);
  doc.documentElement().removeChild(added);
  EXPECT_EQ(doc.selectNodes(L"//b").length(), 1);
}
