/*
 * Checks the DOM wrapper from loading through editing to saving. Text comes in from files, URLs,
 * strings, byte buffers and streams, and the tests compare the resulting tree by node values or by
 * its serialized form. Loading settles which blank text is kept and which entities are replaced,
 * so the preserve flag has to be set before a load. Nodes are handles that keep their tree alive
 * after the document has moved on, and edits through them show in later reads. Saving goes the
 * other way and leaves an existing file alone when the tree could not be loaded again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/xml/dom.h"
#include "platform/xml/memory_stream.h"
#include "platform/xml/utf8.h"
#include "platform/xml/xml_test_support.h"

using namespace xml;

namespace {

// Loads a string that is expected to be well formed. The flag goes in before loadXML because blank
// text is dropped while the tree is built. A failed load is reported but does not stop the caller,
// which then works on an empty document.
DOMDocument Parse(const std::wstring& text, bool preserve = false) {
  DOMDocument doc;
  doc.setPreserveWhiteSpace(preserve);
  EXPECT_TRUE(doc.loadXML(text)) << Utf8FromWide(doc.parseError().reason);
  return doc;
}

// Spells ASCII text as little-endian UTF-16 behind a byte order mark: each character is followed
// by a zero byte, so the letter a becomes 61 00. Characters beyond ASCII would come out wrong.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

}  // namespace

TEST(DomLoad, FileStringAndStreamGiveTheSameTree) {
  xmltest::ScratchFolder folder;
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><b>h\xC3\xA9</b></a>";
  auto path = folder.Write("a.xml", text);

  DOMDocument fromFile;
  ASSERT_TRUE(fromFile.load(WideFromUtf8(path.string())));
  DOMDocument fromUrl;
  ASSERT_TRUE(fromUrl.load(L"file://" + WideFromUtf8(path.string())));
  DOMDocument fromString;
  ASSERT_TRUE(fromString.loadXML(WideFromUtf8(text)));
  MemoryStream stream;
  stream.Write("junk", 4);
  stream.Write(text.data(), text.size());
  // Loading starts at the stream's position, not at its beginning; from 0 the parser would meet
  // the word junk before the declaration.
  stream.Seek(4);
  DOMDocument fromStream;
  ASSERT_TRUE(fromStream.load(stream));

  for (DOMDocument* doc : {&fromFile, &fromUrl, &fromString, &fromStream}) {
    EXPECT_EQ(doc->documentElement().nodeName(), L"a");
    EXPECT_EQ(doc->documentElement().getAttribute(L"x"), L"1");
    EXPECT_EQ(doc->documentElement().text(), L"h\u00e9");
    EXPECT_EQ(doc->parseError().errorCode, 0);
    EXPECT_EQ(doc->readyState(), DOMDocument::COMPLETED);
  }
}

TEST(DomLoad, FailuresReportAReasonAndLeaveAnEmptyDocument) {
  xmltest::ScratchFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    bool write;
  } cases[] = {
      {"unclosed", "<a><b></a>", true},
      {"empty", "", true},
      {"two roots", "<a/><b/>", true},
      {"missing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case gets a path at which nothing was written, so it fails on opening the file
    // rather than on its content.
    auto path = c.write ? folder.Write("f.xml", c.bytes) : folder.path() / "none.xml";
    DOMDocument doc;
    // Gives the document a tree first, so the empty root checked below shows that a failed load
    // also clears what was there.
    ASSERT_TRUE(doc.loadXML(L"<old/>"));
    EXPECT_FALSE(doc.load(WideFromUtf8(path.string())));
    EXPECT_NE(doc.parseError().errorCode, 0);
    EXPECT_FALSE(doc.parseError().reason.empty());
    EXPECT_FALSE(doc.documentElement());
  }
  DOMDocument network;
  // Names ending in .invalid are reserved and do not resolve, so the outcome does not depend on a
  // network.
  EXPECT_FALSE(network.load(L"http://example.invalid/a.xml"));
  EXPECT_NE(network.parseError().errorCode, 0);
}

TEST(DomLoad, ExternalEntitiesAreNeverRead) {
  xmltest::ScratchFolder folder;
  auto secret = folder.Write("secret.txt", "SECRET");
  std::string text = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]><a>&e;</a>";
  auto path = folder.Write("a.xml", text);
  DOMDocument doc;
  // The result is left unchecked, since accepting or refusing the file are both fine as long as
  // the content of the other file shows up nowhere in the tree.
  doc.load(WideFromUtf8(path.string()));
  EXPECT_EQ(doc.xml().find(L"SECRET"), std::wstring::npos);
  EXPECT_EQ(doc.documentElement().text().find(L"SECRET"), std::wstring::npos);
}

TEST(DomLoad, InternalEntitiesReadAsTheirText) {
  DOMDocument doc = Parse(L"<!DOCTYPE a [<!ENTITY who \"world\">]><a>hello &who;</a>");
  EXPECT_EQ(doc.documentElement().text(), L"hello world");
}

// Substituting internal entities must not open the door to external ones: neither a
// general entity nor a parameter entity of the internal subset is read, by path or URL.
TEST(DomLoad, ExternalEntitiesStayUnreadWhileInternalOnesAreSubstituted) {
  xmltest::ScratchFolder folder;
  auto secret = folder.Write("secret.txt", "SECRET");
  auto dtd = folder.Write("part.dtd", "<!ENTITY leak \"SECRET\">");
  // The first three reach for a file through a general entity, by URL or plain path; the last two
  // pull in a DTD, once through a parameter entity and once as the external subset. Each also
  // declares the internal entity n, which has to work all the same.
  const std::string cases[] = {
      "<!DOCTYPE a [<!ENTITY n 'name'><!ENTITY e SYSTEM 'file://" + secret.string() + "'>]><a b='&n;'>&n;&e;</a>",
      "<!DOCTYPE a [<!ENTITY n 'name'><!ENTITY e SYSTEM 'file:///etc/passwd'>]><a b='&n;'>&n;&e;</a>",
      "<!DOCTYPE a [<!ENTITY n 'name'><!ENTITY e SYSTEM '" + secret.string() + "'>]><a b='&n;'>&n;&e;</a>",
      "<!DOCTYPE a [<!ENTITY n 'name'><!ENTITY % p SYSTEM '" + dtd.string() + "'>%p;]><a b='&n;'>&n;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd.string() + "' [<!ENTITY n 'name'>]><a b='&n;'>&n;</a>",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    auto path = folder.Write("a.xml", text);
    DOMDocument doc;
    ASSERT_TRUE(doc.load(WideFromUtf8(path.string()))) << Utf8FromWide(doc.parseError().reason);
    // An exact match: n gives name and the external reference beside it adds nothing.
    EXPECT_EQ(doc.documentElement().text(), L"name");
    EXPECT_EQ(doc.documentElement().getAttribute(L"b"), L"name");
    EXPECT_EQ(doc.xml().find(L"SECRET"), std::wstring::npos);
    // Text that the account list in /etc/passwd would bring in.
    EXPECT_EQ(doc.xml().find(L"root:"), std::wstring::npos);
  }
}

TEST(DomLoad, WhitespaceOnlyTextIsDroppedUnlessKept) {
  const std::wstring text = L"<a>\n  <b> x </b>\n  <c xml:space=\"preserve\">  </c>\n</a>";
  DOMDocument dropped = Parse(text);
  Node a = dropped.documentElement();
  // Of the blank runs around b and c nothing is left, so only the two elements count.
  EXPECT_EQ(a.childNodes().length(), 2);
  // Without the preserve flag text() also trims its result: the node holds x between two spaces,
  // and only x is returned. With the flag, below, the spaces come back.
  EXPECT_EQ(a.firstChild().text(), L"x");
  EXPECT_EQ(a.lastChild().childNodes().length(), 1) << "xml:space keeps it";

  DOMDocument kept = Parse(text, true);
  // Blank, b, blank, c, blank: five children, with b at index 1.
  EXPECT_EQ(kept.documentElement().childNodes().length(), 5);
  EXPECT_EQ(kept.documentElement().childNodes().item(1).text(), L" x ");
}

// Blank text is left out while the tree is built; every way the parser can hand text
// over must give the tree that dropping whole blank text nodes afterwards would give.
TEST(DomLoad, BlankTextIsDroppedWhateverShapeItCameIn) {
  const std::wstring tabs(400, L'\t'), spaces(400, L' ');
  // Blankness is judged over a whole text node after references are replaced. Spaces around an
  // ampersand stay, while spaces followed by a character reference to a space are still blank and
  // go. CDATA and comments end a text node, so a blank run beside them is judged by itself. The
  // nearest xml:space wins over the document's flag, as the last case shows: the flag keeps
  // blanks, but not directly inside b.
  struct Case {
    std::wstring text;
    bool preserve;
    std::wstring xml;
  } cases[] = {
      {L"<a>\n  <b> x </b>\n</a>", false, L"<a><b> x </b></a>"},
      {L"<a>\r\n\t\t<b/>\r\n\t</a>", false, L"<a><b/></a>"},
      {L"<a><b>  &amp;  </b><c>  &#32;</c><d>&#32;</d></a>", false, L"<a><b>  &amp;  </b><c/><d/></a>"},
      {L"<a>  x  <b/>  y</a>", false, L"<a>  x  <b/>  y</a>"},
      {L"<a>" + tabs + L"\u00e9<b/>" + spaces + L"<c/>" + tabs + L"<d/>\u00e9</a>", false,
       L"<a>" + tabs + L"\u00e9<b/><c/><d/>\u00e9</a>"},
      {L"<a><![CDATA[x]]>  <b/>x<!--c-->  <c/><?p?> </a>", false, L"<a><![CDATA[x]]><b/>x<!--c--><c/><?p?></a>"},
      {L"<!DOCTYPE a [<!ENTITY sp ' '><!ENTITY m ' <i/> '>]><a><b>&sp;</b><c>&sp;x</c><d>&m;</d></a>", false,
       L"<a><b/><c> x</c><d><i/></d></a>"},
      {L"<a xml:space='preserve'> <b xml:space='default'> <c> </c> </b> <d> </d></a>", false,
       L"<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> <d> </d></a>"},
      {L"<a> <b xml:space='default'> <c/> </b>\n<d> </d></a>", true,
       L"<a> <b xml:space=\"default\"><c/></b>\n<d> </d></a>"},
  };
  xmltest::ScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.text));
    EXPECT_EQ(Parse(c.text, c.preserve).documentElement().xml(), c.xml);
    // From a file the parser reads in pieces, so a blank run may be split.
    std::string padded = "<?xml version='1.0'?><!--" + std::string(3990, 'x') + "-->";
    // The declaration, the comment marks and the filler take 21 + 7 + 3990 = 4018 bytes. The first
    // run of 400 tabs then covers offsets 4021 to 4420 and so lies across the 4096 mark.
    auto path = folder.Write("blank.xml", padded + Utf8FromWide(c.text));
    DOMDocument doc;
    doc.setPreserveWhiteSpace(c.preserve);
    ASSERT_TRUE(doc.load(WideFromUtf8(path.string())));
    EXPECT_EQ(doc.documentElement().xml(), c.xml);
  }
}

TEST(DomLoad, DeclarationIsAProcessingInstruction) {
  struct Case {
    std::string bytes;
    std::wstring data;  // empty: no declaration node
  } cases[] = {
      {"<?xml version=\"1.0\" encoding = 'ISO-8859-1'?><a/>", L"version=\"1.0\" encoding = 'ISO-8859-1'"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", L"version=\"1.0\""},
      {Utf16Le("<?xml version='1.0'?><a/>"), L"version='1.0'"},
      {"<a/>", L""},
  };
  for (const auto& c : cases) {
    DOMDocument doc;
    // Raw bytes have no known encoding, so it has to be found from a byte order mark or the
    // declaration. The UTF-16 case names no encoding and rests on its mark alone.
    ASSERT_TRUE(doc.loadBytes(c.bytes)) << Utf8FromWide(doc.parseError().reason);
    Node first = doc.firstChild();
    if (c.data.empty()) {
      EXPECT_EQ(first.nodeType(), NODE_ELEMENT);
    } else {
      EXPECT_EQ(first.nodeType(), NODE_PROCESSING_INSTRUCTION);
      EXPECT_EQ(first.nodeName(), L"xml");
      // The value is the declaration as it was written, with its own quotes and the spaces around
      // the equals sign.
      EXPECT_EQ(first.nodeValue(), c.data);
    }
  }
}

TEST(DomLoad, AsyncLoadCompletesThroughTheReadyStateHandler) {
  xmltest::ScratchFolder folder;
  auto good = folder.Write("good.xml", "<a>1</a>");
  auto bad = folder.Write("bad.xml", "<a>");
  for (auto [path, ok] : {std::pair{good, true}, std::pair{bad, false}}) {
    DOMDocument doc;
    doc.setAsync(true);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    doc.setOnReadyStateChange([&] {
      // The handler may run for earlier states as well; only the last one ends the wait.
      if (doc.readyState() != DOMDocument::COMPLETED) return;
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    // For an asynchronous load true means that it was started. The broken file also gets true here
    // and shows its error only once the state is COMPLETED.
    ASSERT_TRUE(doc.load(WideFromUtf8(path.string())));
    // Taken only after load has returned, because the handler needs the same mutex and may run
    // before then. If it has already finished, the predicate finds done set and the wait ends at
    // once.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    EXPECT_EQ(doc.parseError().errorCode == 0, ok);
    EXPECT_EQ(static_cast<bool>(doc.documentElement()), ok);
    // The handler refers to the mutex, the condition and the flag, which are destroyed before doc
    // because they were declared after it. It has to be taken off while they still exist.
    doc.setOnReadyStateChange(nullptr);
  }
}

TEST(DomSave, WritesUtf8WithTheDeclarationAndReplacesAtomically) {
  xmltest::ScratchFolder folder;
  DOMDocument doc;
  doc.setPreserveWhiteSpace(true);
  ASSERT_TRUE(doc.loadXML(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"&quot;&amp;&lt;\">\u00e9</r>"));
  auto path = folder.path() / "out.xml";
  xmltest::ScratchFolder().Write("x", "");
  folder.Write("out.xml", "old");
  ASSERT_TRUE(doc.save(WideFromUtf8(path.string())));
  std::string bytes = xmltest::ReadFile(path);
  EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"&quot;&amp;&lt;\">\xC3\xA9</r>\n");
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left behind";

  DOMDocument back;
  ASSERT_TRUE(back.load(WideFromUtf8(path.string())));
  EXPECT_EQ(back.documentElement().getAttribute(L"a"), L"\"&<");

  // Saving does not create folders; it fails and leaves nothing behind.
  EXPECT_FALSE(doc.save(WideFromUtf8((folder.path() / "missing" / "x.xml").string())));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

// A tree can hold what no XML file can (a control character, a "--" in a comment); its
// text would not load again, so the file that is there stays.
TEST(DomSave, ATreeThatWouldNotLoadAgainNeverReplacesTheFile) {
  xmltest::ScratchFolder folder;
  auto path = folder.Write("keep.xml", "<old/>");
  struct Case {
    const char* what;
    // Run after a good load, because such content can only enter through the tree calls; the
    // parser would refuse it. The calls themselves accept it, so it is save that has to notice.
    std::function<void(DOMDocument&)> spoil;
  } cases[] = {
      {"attribute", [](DOMDocument& d) { d.documentElement().setAttribute(L"v", std::wstring(L"a\x01b", 3)); }},
      {"text", [](DOMDocument& d) { d.documentElement().appendChild(d.createTextNode(L"form\ffeed")); }},
      {"non-character", [](DOMDocument& d) { d.documentElement().setAttribute(L"v", L"\xFFFE"); }},
      {"comment", [](DOMDocument& d) { d.documentElement().appendChild(d.createComment(L"a -- b")); }},
  };
  for (const auto& c : cases) {
    DOMDocument doc;
    ASSERT_TRUE(doc.loadXML(L"<a/>"));
    c.spoil(doc);
    EXPECT_FALSE(doc.save(WideFromUtf8(path.string()))) << c.what;
    EXPECT_EQ(folder.Read("keep.xml"), "<old/>") << c.what;
  }
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST(DomSave, StreamSaveAppendsAtThePosition) {
  DOMDocument doc = Parse(L"<a/>");
  MemoryStream stream;
  stream.Write("\xEF\xBB\xBF", 3);
  ASSERT_TRUE(doc.save(stream));
  // Saving leaves the position behind the last byte written, so nothing remains to read until the
  // stream is rewound.
  EXPECT_EQ(stream.Remaining(), "");
  stream.Seek(0);
  // The three bytes already there stay in front, and since the tree has no declaration none is
  // added.
  EXPECT_EQ(stream.Remaining(), "\xEF\xBB\xBF<a/>\n");
}

TEST(DomNodes, NamesTypesAndValues) {
  DOMDocument doc =
      Parse(L"<r xmlns='urn:d' xmlns:p='urn:p'><p:e id='1' p:k='2'>t<![CDATA[<c>]]><!--n--><?pi d?></p:e></r>");
  Node e = doc.documentElement().firstChild();
  EXPECT_EQ(e.nodeName(), L"p:e");
  EXPECT_EQ(e.baseName(), L"e");
  EXPECT_EQ(e.prefix(), L"p");
  EXPECT_EQ(e.namespaceURI(), L"urn:p");
  EXPECT_EQ(doc.documentElement().namespaceURI(), L"urn:d");
  // A namespace declaration can be read by name like an attribute.
  EXPECT_EQ(doc.documentElement().getAttribute(L"xmlns:p"), L"urn:p");

  struct Expect {
    NodeType type;
    std::wstring name;
    std::wstring value;
  } expected[] = {{NODE_TEXT, L"#text", L"t"},
                  {NODE_CDATA_SECTION, L"#cdata-section", L"<c>"},
                  {NODE_COMMENT, L"#comment", L"n"},
                  {NODE_PROCESSING_INSTRUCTION, L"pi", L"d"}};
  NodeList children = e.childNodes();
  ASSERT_EQ(children.length(), 4);
  for (long i = 0; i < children.length(); ++i) {
    EXPECT_EQ(children.item(i).nodeType(), expected[i].type);
    EXPECT_EQ(children.item(i).nodeName(), expected[i].name);
    EXPECT_EQ(children.item(i).nodeValue(), expected[i].value);
  }
  // An index past the end gives an empty node, not an error.
  EXPECT_FALSE(children.item(4));
  // Text and CDATA are joined; the comment and the processing instruction add nothing.
  EXPECT_EQ(e.text(), L"t<c>");

  NamedNodeMap attributes = e.attributes();
  ASSERT_EQ(attributes.length(), 2);
  EXPECT_EQ(attributes.item(0).nodeName(), L"id");
  EXPECT_EQ(attributes.item(1).nodeName(), L"p:k");
  EXPECT_EQ(attributes.item(1).nodeTypedValue(), L"2");
  EXPECT_EQ(doc.node().nodeType(), NODE_DOCUMENT);
}

TEST(DomNodes, BuildingADocument) {
  DOMDocument doc;
  // The declaration is built as a processing instruction named xml and has to come first, where
  // the output below shows it on a line of its own.
  doc.appendChild(doc.createProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"UTF-8\""));
  Node root = doc.appendChild(doc.createElement(L"settings"));
  ASSERT_TRUE(root);
  EXPECT_FALSE(doc.appendChild(doc.createElement(L"second"))) << "one root only";
  Node group = root.appendChild(doc.createElement(L"group"));
  group.setAttribute(L"name", L"a&b");
  group.appendChild(doc.createTextNode(L"x"));
  group.appendChild(doc.createTextNode(L"y"));
  // Goes in front of group although it is created later, which is why the CDATA section leads in
  // the output.
  Node cdata = root.insertBefore(doc.createCDATASection(L"<c>"), group);
  root.appendChild(doc.createComment(L" c "));
  EXPECT_EQ(group.childNodes().length(), 2) << "adjacent text stays two nodes";
  EXPECT_EQ(doc.xml(),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            L"<settings><![CDATA[<c>]]><group name=\"a&amp;b\">xy</group><!-- c --></settings>\n");
  EXPECT_EQ(cdata.nextSibling(), group);
  EXPECT_EQ(group.previousSibling(), cdata);
  EXPECT_EQ(group.parentNode(), root);
}

TEST(DomNodes, MovingRemovingAndReplacing) {
  DOMDocument doc = Parse(L"<r><a/><b/><c/></r>");
  Node r = doc.documentElement();
  Node a = r.firstChild();
  Node c = r.lastChild();
  // Appending a node that already has a place moves it, so a, b, c becomes b, c, a and the same
  // node is returned.
  EXPECT_EQ(r.appendChild(a), a);
  EXPECT_EQ(r.xml(), L"<r><b/><c/><a/></r>");
  EXPECT_FALSE(a.appendChild(r)) << "no node into its own subtree";
  EXPECT_FALSE(r.insertBefore(doc.createElement(L"x"), doc.createElement(L"y"))) << "reference not a child";
  Node removed = r.removeChild(c);
  EXPECT_EQ(removed, c);
  EXPECT_FALSE(c.parentNode());
  // After the first removal c is no longer a child, so a second one gives an empty node and
  // changes nothing.
  EXPECT_FALSE(r.removeChild(c));
  // The new node comes first and the one to be replaced second; the return value is the node that
  // was taken out.
  Node old = r.replaceChild(c, a);
  EXPECT_EQ(old, a);
  EXPECT_EQ(r.xml(), L"<r><b/><c/></r>");
  c.setText(L"t");
  EXPECT_EQ(c.xml(), L"<c>t</c>");
  Node copy = r.cloneNode(true);
  EXPECT_EQ(copy.xml(), r.xml());
  EXPECT_FALSE(copy.parentNode());
  // A shallow clone leaves out the children, not just their content.
  EXPECT_EQ(r.cloneNode(false).xml(), L"<r/>");
}

TEST(DomNodes, NodesOfAnotherDocumentMoveAsCopies) {
  DOMDocument master = Parse(L"<html xmlns='urn:x'><body><p>1</p></body></html>");
  DOMDocument other = Parse(L"<html xmlns='urn:x'><body><p>2</p></body></html>");
  // The query has no prefix yet finds an element of the default namespace urn:x, which plain XPath
  // 1.0 would not match.
  Node body = master.selectSingleNode(L"//body");
  Node p2 = other.selectSingleNode(L"//p");
  // Use the returned node from here on. It is the one that belongs to master; p2 still names the
  // original, now without a parent.
  Node moved = body.appendChild(p2);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.text(), L"2");
  EXPECT_EQ(moved.ownerDocument().node(), master.node());
  EXPECT_FALSE(p2.parentNode()) << "the original left its document";
  EXPECT_EQ(moved.namespaceURI(), L"urn:x");
  // Lets go of the source document to show that the moved node does not depend on it.
  other = DOMDocument();
  EXPECT_EQ(master.selectNodes(L"//p").length(), 2);
}

TEST(DomNodes, HandlesOutliveTheirDocument) {
  Node kept;
  Node removed;
  {
    DOMDocument doc = Parse(L"<a><b>x</b><c/></a>");
    kept = doc.documentElement().firstChild();
    removed = doc.documentElement().removeChild(doc.documentElement().lastChild());
    // Loading again gives the document a new tree; the old one lives on through the handles taken
    // from it.
    doc.loadXML(L"<other/>");
    EXPECT_EQ(doc.documentElement().nodeName(), L"other");
  }
  EXPECT_EQ(kept.text(), L"x");
  EXPECT_EQ(kept.parentNode().nodeName(), L"a");
  EXPECT_EQ(removed.nodeName(), L"c");
  // The owner reached from an old handle is the tree it came from, not the one loaded later.
  EXPECT_EQ(kept.ownerDocument().documentElement().nodeName(), L"a");
}

TEST(DomNodes, Attributes) {
  DOMDocument doc = Parse(L"<e b='1' a='2'/>");
  Node e = doc.documentElement();
  EXPECT_TRUE(e.setAttribute(L"b", L"3"));
  EXPECT_TRUE(e.setAttribute(L"c", L"<&>"));
  // A changed attribute keeps its place and a new one goes to the end, hence b, a, c.
  EXPECT_EQ(e.xml(), L"<e b=\"3\" a=\"2\" c=\"&lt;&amp;&gt;\"/>");
  EXPECT_TRUE(e.removeAttribute(L"a"));
  EXPECT_FALSE(e.removeAttribute(L"a"));
  EXPECT_FALSE(e.hasAttribute(L"a"));
  // A missing attribute reads as empty text, so hasAttribute is needed to tell it from one that is
  // there but empty.
  EXPECT_EQ(e.getAttribute(L"missing"), L"");

  Node attribute = doc.createNode(NODE_ATTRIBUTE, L"id", L"");
  // The text is taken literally: the ampersand is a character here, not the start of a reference.
  attribute.setText(L"v&1");
  Node set = e.attributes().setNamedItem(attribute);
  EXPECT_EQ(set.nodeValue(), L"v&1");
  EXPECT_EQ(e.getAttribute(L"id"), L"v&1");
  Node replacement = doc.createAttribute(L"id");
  replacement.setText(L"v2");
  e.attributes().setNamedItem(replacement);
  // Counts b, c and one id: a was removed, and the second id took the place of the first.
  EXPECT_EQ(e.attributes().length(), 3);
  EXPECT_EQ(e.getAttribute(L"id"), L"v2");
  EXPECT_EQ(attribute.nodeValue(), L"v&1") << "the replaced attribute stays readable";
  EXPECT_EQ(e.attributes().removeNamedItem(L"id").nodeValue(), L"v2");
}

TEST(DomNodes, AttributesAreFoundByTheirNamesAsWritten) {
  DOMDocument doc = Parse(
      L"<e xmlns:p='urn:p' xmlns:pq='urn:q' p:k='prefixed' k='plain' pq:k='longer' "
      L"p:e='&#233;t&#233;' \u00fcber='umlaut'/>");
  Node e = doc.documentElement();
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {{L"k", L"plain"},   {L"p:k", L"prefixed"}, {L"pq:k", L"longer"}, {L"p:e", L"\u00e9t\u00e9"},
               {L"p:", nullptr},   {L"p", nullptr},       {L"q:k", nullptr},    {L"p:kk", nullptr},
               {L"pk", nullptr},   {L":k", nullptr},      {L"", nullptr},       {L"\u00fcber", L"umlaut"},
               {L"uber", nullptr}, {L"\u00fcbe", nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.hasAttribute(c.name), c.value != nullptr) << c.name;
    EXPECT_EQ(e.getAttribute(c.name), c.value ? c.value : L"") << c.name;
  }
}

// Reads in place answer as getAttribute and nodeName do, or decline.
TEST(DomNodes, InPlaceReadsAgreeWithTheCopies) {
  DOMDocument doc = Parse(
      L"<!DOCTYPE e [<!ENTITY w 'word'>]>"
      L"<e xmlns:p='urn:p' p:k='prefixed' k='plain' kk='&w;s' empty='' p:e='&#233;t&#233;' \u00fcber='umlaut'>"
      L"<p:inner/>text</e>");
  Node e = doc.documentElement();
  const wchar_t* const names[] = {L"k", L"p:k", L"kk", L"empty", L"p:e", L"missing", L"p:", L"k:", L"", L"kkk"};
  for (const wchar_t* name : names) {
    std::string_view value;
    // True means that the question could be answered, not that the attribute exists: missing gives
    // true with an empty value, just as getAttribute gives empty text.
    ASSERT_TRUE(e.attributeInPlace(name, value)) << name;
    EXPECT_EQ(WideFromUtf8(value), e.getAttribute(name)) << name;
  }
  // Names the in-place read does not answer for: a declaration's, one beyond ASCII.
  for (const wchar_t* name : {L"xmlns:p", L"xmlns", L"\u00fcber"}) {
    // False means the caller has to fall back on getAttribute, so a false result must not be taken
    // for a missing attribute.
    std::string_view value = "unchanged";
    EXPECT_FALSE(e.attributeInPlace(name, value)) << name;
  }
  std::string_view name;
  ASSERT_TRUE(e.nameInPlace(name));
  EXPECT_EQ(name, "e");
  EXPECT_FALSE(e.firstChild().nameInPlace(name)) << "a prefixed element";
  EXPECT_FALSE(e.lastChild().nameInPlace(name)) << "a text node";
  ASSERT_TRUE(e.getAttributeNode(L"kk").nameInPlace(name));
  EXPECT_EQ(name, "kk");
  // Filled beforehand so that the check below shows the value being cleared: an empty node answers
  // true with empty text.
  std::string_view value = "unchanged";
  EXPECT_TRUE(Node().attributeInPlace(L"k", value));
  EXPECT_TRUE(value.empty());
}

// Short text is held inside its node: changing it, growing it, copying and merging it
// must work as for any other text.
TEST(DomNodes, ShortTextChangesLikeAnyOther) {
  DOMDocument doc = Parse(L"<e a='ab' b='cd'>xy<f>z</f></e>");
  Node e = doc.documentElement();
  EXPECT_TRUE(e.setAttribute(L"a", L"a value much longer than the room inside a node"));
  EXPECT_EQ(e.getAttribute(L"a"), L"a value much longer than the room inside a node");
  e.getAttributeNode(L"b").setText(L"");
  EXPECT_EQ(e.getAttribute(L"b"), L"");
  Node text = e.firstChild();
  text.setNodeValue(L"xyz, now longer than before and than a node holds");
  // Copied while the text is long and before it shrinks to q. If the two shared their storage, the
  // later change would show up in the copy.
  Node copy = e.cloneNode(true);
  text.setNodeValue(L"q");
  EXPECT_EQ(copy.firstChild().nodeValue(), L"xyz, now longer than before and than a node holds");
  e.appendChild(doc.createTextNode(L"r"));
  // With f gone the two text nodes q and r stand side by side and read as qr.
  e.removeChild(e.firstChild().nextSibling());
  EXPECT_EQ(e.text(), L"qr");
  EXPECT_EQ(copy.xml(),
            L"<e a=\"a value much longer than the room inside a node\" b=\"\">xyz, now longer than before and than a "
            L"node holds<f>z</f></e>");
}

// A file is read whole when small and in pieces when large; either way all of it, and a
// declaration at its start is kept.
TEST(DomLoad, FilesOfEverySizeAreReadToTheirEnd) {
  xmltest::ScratchFolder folder;
  // The size counts only the filler inside the comment. The rest adds 43 bytes, so the files run
  // from 43 bytes to 300043.
  for (size_t size : {size_t{0}, size_t{1000}, size_t{65534}, size_t{65535}, size_t{65536}, size_t{300000}}) {
    std::string text = "<?xml version=\"1.0\"?>\n<a><!--";
    text.append(size, 'x');
    text += "--><last/></a>";
    const auto path = folder.Write("f" + std::to_string(size) + ".xml", text);
    DOMDocument doc;
    ASSERT_TRUE(doc.load(WideFromUtf8(path.string()))) << size;
    // The element stands behind the filler, so finding it shows that reading went on to the end.
    EXPECT_EQ(doc.documentElement().lastChild().nodeName(), L"last") << size;
    EXPECT_EQ(doc.firstChild().nodeName(), L"xml") << size;
  }
}

TEST(DomNodes, CreateNodeInANamespace) {
  DOMDocument doc = Parse(L"<html xmlns='urn:x'><body/></html>");
  Node body = doc.selectSingleNode(L"//body");
  // The namespace has to be passed in; the new node has no parent yet from which it could be
  // taken.
  Node img = doc.createNode(NODE_ELEMENT, L"img", body.namespaceURI());
  body.appendChild(img);
  EXPECT_EQ(img.namespaceURI(), L"urn:x");
  // The new element writes its own declaration, although the root already declares the same
  // namespace.
  EXPECT_EQ(doc.documentElement().xml(), L"<html xmlns=\"urn:x\"><body><img xmlns=\"urn:x\"/></body></html>");
}

TEST(DomNodes, GetElementsByTagNameMatchesNamesAsWritten) {
  DOMDocument doc = Parse(L"<r xmlns:dc='urn:dc'><dc:Title>a</dc:Title><x><dc:Title>b</dc:Title></x><Title/></r>");
  EXPECT_EQ(doc.getElementsByTagName(L"dc:Title").length(), 2);
  // The prefix is part of the name compared, so only the last element matches.
  EXPECT_EQ(doc.getElementsByTagName(L"Title").length(), 1);
  // From the document the star counts r, x and the three titles, root included. A search from an
  // element leaves that element out, as the next check shows.
  EXPECT_EQ(doc.getElementsByTagName(L"*").length(), 5);
  EXPECT_EQ(doc.documentElement().getElementsByTagName(L"r").length(), 0) << "descendants only";
}

TEST(MemoryStreamTest, WriteReadSeek) {
  MemoryStream s;
  s.Write("abcdef", 6);
  EXPECT_TRUE(s.Seek(2));
  // Writing in the middle replaces bytes and does not insert: XY takes the place of cd and the
  // length stays 6.
  s.Write("XY", 2);
  EXPECT_TRUE(s.Seek(-1, MemoryStream::Origin::End));
  char buffer[8] = {};
  // Eight bytes are asked for but only the last one is left, so the count is 1.
  EXPECT_EQ(s.Read(buffer, 8), 1u);
  EXPECT_EQ(buffer[0], 'f');
  // The read ended at 6, so ten back would lie before the start and is refused.
  EXPECT_FALSE(s.Seek(-10, MemoryStream::Origin::Current));
  s.Seek(0);
  EXPECT_EQ(s.Remaining(), "abXYef");
}

TEST(DomLoad, AnUnreadExternalDtdLeavesItsEntitiesAsReferences) {
  DOMDocument doc;
  ASSERT_TRUE(
      doc.loadXML(L"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                  L"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html><p>a&nbsp;b</p></html>"))
      << Utf8FromWide(doc.parseError().reason);
  EXPECT_EQ(doc.firstChild().nodeType(), NODE_DOCUMENT_TYPE);
  Node p = doc.selectSingleNode(L"//p");
  // The DTD is not fetched, so nbsp has no known text. The paragraph holds a, a reference node and
  // b; reading its text skips the reference, while writing it out puts the reference back.
  EXPECT_EQ(p.text(), L"ab");
  EXPECT_EQ(p.xml(), L"<p>a&nbsp;b</p>");
  EXPECT_EQ(p.childNodes().item(1).nodeType(), NODE_ENTITY_REFERENCE);
}

TEST(DomLoad, NestedEntitiesCannotBlowUpTheText) {
  std::wstring text = L"<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
  // Every level names the one below ten times. With 10 characters in e0, e9 would stand for 10 to
  // the power of 10 characters if fully expanded.
  for (int i = 1; i < 10; ++i) {
    text += L"<!ENTITY e" + std::to_wstring(i) + L" \"";
    for (int k = 0; k < 10; ++k) text += L"&e" + std::to_wstring(i - 1) + L";";
    text += L"\">";
  }
  text += L"]><a>&e9;</a>";
  DOMDocument doc;
  doc.loadXML(text);  // the parser may refuse it; either way nothing explodes
  // The limit is 64 times 1048576, about 67 million characters, far below the full expansion. A
  // refused document has no root and reads as empty, which passes too.
  EXPECT_LE(doc.documentElement().text().size(), size_t{64} << 20);
}
