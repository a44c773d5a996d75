// The document tree: look-ups, attributes, styles, changes and their notifications.
#include <gtest/gtest.h>

#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "search_walks.h"

namespace {

using search_walks::Load;

// Keeps a copy of each change in order of arrival. A recorder is declared after its document and
// so is destroyed first, which is why the tests set the listener back to null before they end: the
// document must not be left with a pointer to a dead recorder.
class Recorder : public html::ChangeListener {
 public:
  void OnDocumentChanged(const html::Document&, const html::Change& change) override { changes.push_back(change); }
  std::vector<html::Change> changes;
};

TEST(HtmlDocument, LooksUpElements) {
  auto doc = Load(
      L"<html><head><title> The   Title </title></head><body bgcolor=\"#ffeedd\">"
      L"<p id=\"a\" name=\"n1\">one</p><div id=\"d\"><p name=\"n2\" id=\"b\">two</p><a name=\"n2\">x</a></div>"
      L"<iframe src=\"x.html\"></iframe><p id=\"a\">duplicate id</p></body></html>");
  // White space around the title is trimmed and the run inside it shrinks to one space.
  EXPECT_EQ(doc->title(), L"The Title");
  EXPECT_EQ(doc->bgColor(), L"#ffeedd");
  EXPECT_EQ(doc->framesLength(), 1u);
  ASSERT_NE(doc->body(), nullptr);
  EXPECT_EQ(doc->body()->tagName(), L"BODY");
  // Two elements carry the id "a", and the first in document order is returned. Ids are
  // case-sensitive, so "A" finds nothing.
  EXPECT_EQ(doc->getElementById(L"a")->innerText(), L"one");
  EXPECT_EQ(doc->getElementById(L"A"), nullptr);
  EXPECT_EQ(doc->getElementById(L"missing"), nullptr);
  EXPECT_EQ(doc->getElementsByName(L"n2").length(), 2u);
  // Tag names match in either case. The whole document has three paragraphs, but a search from an
  // element covers its descendants alone, so the div yields one.
  EXPECT_EQ(doc->getElementsByTagName(L"P").length(), 3u);
  EXPECT_EQ(doc->getElementById(L"d")->getElementsByTagName(L"p").size(), 1u);
  // The collection looks a string up as a name as well as an id: "n1" is the name of the element
  // whose id is "a", while "b" is an id.
  EXPECT_EQ(doc->all().item(L"n1"), doc->getElementById(L"a"));
  EXPECT_EQ(doc->all().item(L"b"), doc->getElementById(L"b"));
  EXPECT_EQ(doc->all().item(L"nothing"), nullptr);
  // The cast selects the look-up by position, where an index past the end gives null.
  EXPECT_EQ(doc->all().item(std::size_t{10000}), nullptr);
}

TEST(HtmlDocument, NodesAndAttributes) {
  auto doc = Load(
      L"<body><div id=\"e\"></div>\n<h2 id=\"h\" CLASS=\"Big\">Head<!-- note --></h2>"
      L"<img id=\"i\" alt=\"Alt\" width=\"120\" height=\"40px\"><input id=\"in\" value=\"typed\"></body>");
  html::Element* empty = doc->getElementById(L"e");
  EXPECT_EQ(empty->firstChild(), nullptr);
  // White space between elements stays a text node.
  ASSERT_NE(empty->nextSibling(), nullptr);
  EXPECT_EQ(empty->nextSibling()->nodeType(), html::NodeType::Text);
  EXPECT_EQ(empty->nextSibling()->nodeName(), L"#text");
  html::Element* h = doc->getElementById(L"h");
  EXPECT_EQ(h->nodeName(), L"H2");
  // Only text and comments carry data.
  const html::Node* root = doc->body()->parentNode()->parentNode();
  for (const html::Node* node : std::initializer_list<const html::Node*>{h, h->parentNode(), root}) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeValue(), L"");
    EXPECT_TRUE(node->Data().empty());
  }
  // The attribute was written as CLASS and is found as "class": names ignore case, while the value
  // keeps its own.
  EXPECT_EQ(h->className(), L"Big");
  EXPECT_EQ(h->getAttribute(L"class"), L"Big");
  EXPECT_EQ(h->parentElement(), doc->body());
  ASSERT_NE(h->lastChild(), nullptr);
  EXPECT_EQ(h->lastChild()->nodeType(), html::NodeType::Comment);
  EXPECT_EQ(h->lastChild()->nodeValue(), L" note ");
  EXPECT_EQ(h->firstChild()->nodeValue(), L"Head");
  // The comment is a child of the heading but adds nothing to its text.
  EXPECT_EQ(h->innerText(), L"Head");
  html::Element* img = doc->getElementById(L"i");
  EXPECT_EQ(img->alt(), L"Alt");
  EXPECT_EQ(img->width(), 120);
  // The height was written as "40px", and the number in front of the unit is what counts.
  EXPECT_EQ(img->height(), 40);
  EXPECT_EQ(doc->getElementById(L"in")->value(), L"typed");
  EXPECT_FALSE(img->getAttribute(L"title").has_value());
  // The result tells whether there was an attribute to remove, so the second call returns false.
  EXPECT_TRUE(img->removeAttribute(L"ALT"));
  EXPECT_FALSE(img->removeAttribute(L"alt"));
}

TEST(HtmlDocument, IdsWrittenAreFoundAndReported) {
  auto doc = Load(L"<body><div class=\"sidebar\">x</div><div id=\"old\">y</div></body>");
  Recorder recorder;
  doc->SetChangeListener(&recorder);
  // The first div starts without an id and the second has one, so adding and replacing are both
  // covered. After a replacement the old id must no longer find the element.
  html::Element* div = doc->getElementsByTagName(L"div").item(std::size_t{0});
  div->setId(L"sb_0");
  EXPECT_EQ(doc->getElementById(L"sb_0"), div);
  html::Element* second = doc->getElementById(L"old");
  second->setId(L"new");
  EXPECT_EQ(doc->getElementById(L"old"), nullptr);
  EXPECT_EQ(doc->getElementById(L"new"), second);
  // Each setId reports exactly one change, and the look-ups between them report none.
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].kind, html::ChangeKind::AttributeChanged);
  EXPECT_EQ(recorder.changes[0].node, div);
  EXPECT_EQ(recorder.changes[0].name, L"id");
  EXPECT_EQ(recorder.changes[0].value, L"sb_0");
  doc->SetChangeListener(nullptr);
}

TEST(HtmlDocument, InlineStyles) {
  auto doc = Load(L"<body><p id=\"p\" style=\"color: red\">x</p></body>");
  Recorder recorder;
  doc->SetChangeListener(&recorder);
  html::Element* p = doc->getElementById(L"p");
  // The style object is a live view of the element: it is fetched once, and the writes below show
  // up when it is read again.
  html::Style style = p->style();
  EXPECT_EQ(style.color(), L"red");
  style.setBackgroundColor(L"#0028d2");
  style.setFontWeight(L"bold");
  style.setFontStyle(L"italic");
  style.setFontVariant(L"small-caps");
  style.setLetterSpacing(L"+1ex");
  style.setTextDecoration(L"underline");
  // An empty value removes the declaration, so color is missing from the text below and the others
  // follow in the order they were set.
  style.setColor(L"");
  EXPECT_EQ(style.backgroundColor(), L"#0028d2");
  EXPECT_EQ(style.fontWeight(), L"bold");
  EXPECT_EQ(style.color(), L"");
  EXPECT_EQ(style.cssText(),
            L"background-color: #0028d2; font-weight: bold; font-style: italic; font-variant: small-caps; "
            L"letter-spacing: +1ex; text-decoration: underline;");
  ASSERT_FALSE(recorder.changes.empty());
  // Writing one property is reported as a change of the whole style attribute, with its complete
  // new text as the value.
  EXPECT_EQ(recorder.changes.back().name, L"style");
  EXPECT_EQ(recorder.changes.back().value, style.cssText());
  for (const wchar_t* name :
       {L"background-color", L"font-weight", L"font-style", L"font-variant", L"letter-spacing", L"text-decoration"})
    style.setProperty(name, L"");
  // Once the last declaration is gone the attribute itself disappears, instead of staying behind
  // empty.
  EXPECT_FALSE(p->getAttribute(L"style").has_value());
  p->setTabIndex(1);
  p->focus();
  EXPECT_EQ(p->getAttribute(L"tabindex"), L"1");
  // Asking for focus reaches the listener as a change of its own kind, after the one for the tab
  // index.
  EXPECT_EQ(recorder.changes.back().kind, html::ChangeKind::FocusRequested);
  doc->SetChangeListener(nullptr);
}

TEST(HtmlDocument, InsertAdjacentHtmlInEveryPlace) {
  auto doc = Load(L"<body><div id=\"t\"><p>mid</p></div></body>");
  Recorder recorder;
  doc->SetChangeListener(&recorder);
  html::Element* t = doc->getElementById(L"t");
  // Position names are accepted in mixed case, while an unknown one such as "inside" returns an
  // error and inserts nothing, as the text below confirms.
  ASSERT_EQ(t->insertAdjacentHTML(L"beforeBegin", L"<p>1</p>"), html::kOk);
  ASSERT_EQ(t->insertAdjacentHTML(L"afterBegin", L"<p>2</p>"), html::kOk);
  ASSERT_EQ(t->insertAdjacentHTML(L"BeforeEnd", L"<p>4</p>"), html::kOk);
  ASSERT_EQ(t->insertAdjacentHTML(L"afterEnd", L"<p>5 <b>five</b></p> tail"), html::kOk);
  EXPECT_EQ(t->insertAdjacentHTML(L"inside", L"<p>x</p>"), html::kInvalidArg);
  // Paragraphs 1 and 5 land outside the div, 2 and 4 inside it around "mid". Each paragraph ends
  // its line, and the space before "tail" is dropped because it would begin one.
  EXPECT_EQ(doc->createTextRange().text(), L"1\r\n2\r\nmid\r\n4\r\n5 five\r\ntail");
  const html::Change* markup = nullptr;
  for (const auto& c : recorder.changes)
    if (c.kind == html::ChangeKind::MarkupInserted && c.where == L"afterEnd") markup = &c;
  ASSERT_NE(markup, nullptr);
  EXPECT_EQ(markup->node, t);
  // Only top-level nodes are listed: the paragraph and the text after it. The b element counts as
  // part of its paragraph.
  EXPECT_EQ(markup->inserted.size(), 2u);
  EXPECT_EQ(markup->markup, L"<p>5 <b>five</b></p> tail");
  // The html element has no place before or after it.
  EXPECT_EQ(doc->documentElement()->insertAdjacentHTML(L"afterEnd", L"<p>x</p>"), html::kInvalidArg);
  doc->SetChangeListener(nullptr);
}

TEST(HtmlDocument, CreateAppendAndRemove) {
  auto doc = Load(L"<body><pre id=\"pre\"><span id=\"content\">text</span></pre></body>");
  Recorder recorder;
  doc->SetChangeListener(&recorder);
  // Unwrapping and rewrapping a page's content, as the text book does when wrapping changes.
  html::Element* content = doc->getElementById(L"content");
  html::Element* pre = doc->getElementById(L"pre");
  // Appending an element that already has a parent moves it. The span therefore leaves the pre
  // before the pre is removed, and stays in the document.
  ASSERT_NE(doc->body()->appendChild(content), nullptr);
  pre->removeNode();
  EXPECT_EQ(doc->getElementById(L"pre"), nullptr);
  EXPECT_EQ(content->parentElement(), doc->body());
  // A removed element can still be used through its pointer. It is merely disconnected and no
  // longer found by id.
  EXPECT_FALSE(pre->IsConnected());
  EXPECT_EQ(pre->tagName(), L"PRE");
  html::Element* fresh = doc->createElement(L"PRE");
  EXPECT_FALSE(fresh->IsConnected());
  doc->body()->appendChild(fresh);
  fresh->appendChild(content);
  EXPECT_EQ(content->parentElement(), fresh);
  EXPECT_EQ(doc->createTextRange().text(), L"text");

  // A node cannot be put inside itself.
  EXPECT_EQ(content->appendChild(fresh), nullptr);
  EXPECT_EQ(content->appendChild(content), nullptr);
  EXPECT_TRUE(fresh->IsConnected());
  auto other = Load(L"<p>x</p>");
  // A node that belongs to another document is refused as well.
  EXPECT_EQ(doc->body()->appendChild(other->body()), nullptr);

  html::Node* text = doc->createTextNode(L" more");
  content->appendChild(text);
  EXPECT_EQ(content->innerText(), L"text more");
  EXPECT_EQ(content->removeChild(text), text);
  // The text is no longer a child, so a second removal returns null. Its uid still finds it, since
  // the document keeps detached nodes on record.
  EXPECT_EQ(content->removeChild(text), nullptr);
  EXPECT_EQ(doc->FindByUid(text->uid()), text);

  // The content was moved twice, first to the body and then into fresh, so the parent is compared
  // to pick out the second move.
  bool sawInsert = false, sawRemove = false;
  for (const auto& c : recorder.changes) {
    sawInsert |= c.kind == html::ChangeKind::NodeInserted && c.node == content && c.parent == fresh;
    sawRemove |= c.kind == html::ChangeKind::NodeRemoved && c.node == pre;
  }
  EXPECT_TRUE(sawInsert);
  EXPECT_TRUE(sawRemove);
  doc->SetChangeListener(nullptr);
}

TEST(HtmlDocument, SetTitleAndSerialise) {
  // The markup holds what is easily damaged when written out: quotes and an ampersand in an
  // attribute, a "<" in text, and "</b" inside a script, which must not be taken for a closing
  // tag. It has no title element either, so setTitle has to supply one.
  auto doc =
      Load(L"<body><p id=\"p\" title='a \"quoted\" &amp; title'>x &lt; y</p><script>if (a</b) {}</script></body>");
  doc->setTitle(L"New");
  EXPECT_EQ(doc->title(), L"New");
  const std::wstring markup = doc->Serialize();
  // Parsing the output again and comparing titles and text avoids depending on the exact form of
  // the markup.
  auto again = Load(markup);
  EXPECT_EQ(again->title(), L"New");
  EXPECT_EQ(again->getElementById(L"p")->title(), L"a \"quoted\" & title");
  EXPECT_EQ(again->createTextRange().text(), doc->createTextRange().text());
  // The markup for the view carries the uid of a node in an attribute, and FindByUid leads from
  // that number back to the node.
  EXPECT_NE(doc->SerializeForView().find(L"data-tg-node=\"" + std::to_wstring(doc->body()->uid()) + L"\""),
            std::wstring::npos);
  EXPECT_EQ(doc->FindByUid(doc->body()->uid()), doc->body());
}

}  // namespace

// An index built on another thread while the tree is read must be the one built in
// place, and no change may land while it is being built: each change made right after
// the build starts shows in the answers as it would without it.
TEST(HtmlDocument, IndexBuiltAsideAgreesWithChangesMadeMeanwhile) {
  std::wstring markup = L"<body>";
  for (int k = 0; k < 400; ++k)
    markup += L"<p id=\"p" + std::to_wstring(k) + L"\">Sentence " + std::to_wstring(k) + L". Another one.</p>";
  markup += L"</body>";
  using Change = void (*)(html::Document&);
  // These lambdas capture nothing, so they convert to plain function pointers, and the same change
  // can be applied to both documents.
  const std::pair<const char*, Change> kChanges[] = {
      {"nothing", [](html::Document&) {}},
      {"hidden", [](html::Document& d) { d.getElementById(L"p3")->setAttribute(L"hidden", L""); }},
      {"id", [](html::Document& d) { d.getElementById(L"p5")->setId(L"moved"); }},
      {"removed", [](html::Document& d) { d.getElementById(L"p7")->removeNode(); }},
      {"inserted",
       [](html::Document& d) {
         d.getElementById(L"p9")->insertAdjacentHTML(L"afterend", L"<p id=\"new\">New text.</p>");
       }},
  };
  for (const auto& [name, change] : kChanges) {
    SCOPED_TRACE(name);
    // Both documents are loaded anew for each case, so changes do not add up. Only the first
    // prepares its index aside, and its change follows at once without waiting for the build.
    auto aside = Load(markup);
    auto inPlace = Load(markup);
    aside->PrepareIndexAside();
    change(*aside);
    change(*inPlace);
    EXPECT_EQ(aside->createTextRange().text(), inPlace->createTextRange().text());
    EXPECT_EQ(aside->MarkupEnd(), inPlace->MarkupEnd());
    // The list holds the ids the changes touch, and p399, which comes after all of them: its
    // offset shifts when earlier markup grows or shrinks.
    for (const wchar_t* id : {L"p3", L"p5", L"moved", L"p7", L"new", L"p399"}) {
      html::Element* a = aside->getElementById(id);
      html::Element* b = inPlace->getElementById(id);
      // An id may be absent from both documents, such as "moved" in every case but one. Absence in
      // just one of them ends the test before a null pointer is used.
      ASSERT_EQ(a == nullptr, b == nullptr) << id;
      if (a) EXPECT_EQ(a->OuterStart(), b->OuterStart()) << id;
    }
  }
  // A document dropped while its index is built waits for the build.
  auto dropped = Load(markup);
  dropped->PrepareIndexAside();
  dropped.reset();
}
