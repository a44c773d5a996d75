// Markup positions and pointers: how positions are counted, their stability, and the
// conversions between ranges and positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/html/document.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/txt_range.h"
#include "search_walks.h"

namespace {

using search_walks::Load;

// Uses EXPECT because the ASSERT macros can only be used in functions that return void. An id that
// is not found is recorded as a failure and null is returned, so the markup of each test must
// contain the ids it asks for.
html::Element* ById(const std::shared_ptr<html::Document>& doc, const wchar_t* id) {
  html::Element* e = doc->getElementById(id);
  EXPECT_NE(e, nullptr) << "no element " << testing::PrintToString(std::wstring(id));
  return e;
}

TEST(HtmlMarkupPositions, CountTagsAndCharactersInDocumentOrder) {
  // html 0, head 1-2, body 3, p 4, "ab" 5-6, /p 7, img 8-9, /body 10, /html 11.
  auto doc = Load(L"<html><head></head><body><p id=\"p\">ab</p><img id=\"i\"></body></html>");
  EXPECT_EQ(doc->MarkupEnd(), 12);
  html::TxtRange body = doc->createTextRange();
  // A new text range covers the content of the body, not the whole document: it starts after the
  // body's tag at 3 and ends before its end tag at 10.
  EXPECT_EQ(body.start(), 4);
  EXPECT_EQ(body.end(), 10);
  html::Element* p = ById(doc, L"p");
  // The outer positions lie outside the element's tags and the content positions inside them, so
  // the content's length is 7 - 5 = 2, the characters of "ab".
  EXPECT_EQ(p->OuterStart(), 4);
  EXPECT_EQ(p->ContentStart(), 5);
  EXPECT_EQ(p->ContentEnd(), 7);
  EXPECT_EQ(p->OuterEnd(), 8);
  html::TxtRange picture = doc->createTextRange();
  ASSERT_TRUE(picture.moveToElementText(ById(doc, L"i")));
  // An img has no end tag in the markup but still takes two positions, and the range set to it
  // covers both.
  EXPECT_EQ(picture.start(), 8);
  EXPECT_EQ(picture.end(), 10);
}

TEST(HtmlMarkupPositions, SameContentGivesSamePositionsHoweverLoaded) {
  const std::wstring markup = L"<html><body><h1>Title</h1>\n<p>Some <b>bold</b> text. Ünïcödé ok.</p></body></html>";
  auto fromString = Load(markup);
  auto written = html::Document::Create();
  // The cut falls inside the word "bold" and inside an open element, so text joined from two
  // writes must not become two nodes or gain a position.
  written->write(L"\xFEFF<html><body><h1>Title</h1>\n<p>Some <b>bo");
  written->write(L"ld</b> text. Ünïcödé ok.</p></body></html>");
  ASSERT_EQ(written->close(), html::kOk);
  const auto path = std::filesystem::path(testing::TempDir()) / "positions_same.html";
  {
    std::ofstream out(path, std::ios::binary);
    out << "<html><body><h1>Title</h1>\n<p>Some <b>bold</b> text. \xC3\x9Cn\xC3\xAF"
           "c\xC3\xB6"
           "d\xC3\xA9 ok.</p></body></html>";
  }
  auto fromFile = html::Document::Create();
  ASSERT_TRUE(fromFile->LoadFromFile(path));
  std::filesystem::remove(path);

  for (const auto& doc : {written, fromFile}) {
    html::TxtRange a = fromString->createTextRange();
    html::TxtRange b = doc->createTextRange();
    // The search ignores case, also for letters outside ASCII, and narrows the range to the hit.
    // The comparisons below therefore concern the word's position, not the body's.
    ASSERT_TRUE(a.findText(L"ünïcödé"));
    ASSERT_TRUE(b.findText(L"ünïcödé"));
    EXPECT_EQ(a.start(), b.start());
    EXPECT_EQ(a.end(), b.end());
    EXPECT_EQ(fromString->MarkupEnd(), doc->MarkupEnd());
  }
}

TEST(HtmlMarkupPositions, RangesRoundTripThroughPositions) {
  auto doc = Load(L"<p>First <i>sentence</i> here.</p><p>Second <img alt=\"x\"> one.</p>");
  html::TxtRange range = doc->createTextRange();
  ASSERT_TRUE(range.findText(L"sentence"));
  html::TxtRange second = doc->createTextRange();
  ASSERT_TRUE(second.findText(L"second"));
  // Moves only the end of the range, to the end of the other one, so it now runs from "sentence"
  // in the first paragraph to "Second" in the next.
  range.setEndPoint(html::EndPoints::EndToEnd, second);
  html::MarkupPointer start(doc), end(doc);
  html::MovePointersToRange(range, start, end);
  EXPECT_EQ(start.GetMarkupPosition(), range.start());
  html::TxtRange rebuilt = doc->createTextRange();
  ASSERT_EQ(html::MoveRangeToPointers(start, end, rebuilt), html::kOk);
  EXPECT_TRUE(rebuilt.isEqual(range));
  EXPECT_EQ(rebuilt.text(), L"sentence here.\r\nSecond");

  // The collapsed range just after a position, as the reader returns after an element.
  html::MarkupPointer after(doc);
  ASSERT_EQ(after.MoveToMarkupPosition(range.end() + 1), html::kOk);
  html::TxtRange cursor = doc->createTextRange();
  // Passing one pointer as both start and end gives an empty range at that place.
  html::MoveRangeToPointers(after, after, cursor);
  EXPECT_TRUE(cursor.IsCollapsed());
  EXPECT_EQ(cursor.start(), range.end() + 1);
}

TEST(HtmlMarkupPositions, OutOfRangePositionsAreRefused) {
  auto doc = Load(L"<p>x</p>");
  html::MarkupPointer pointer(doc);
  EXPECT_EQ(pointer.MoveToMarkupPosition(-1), html::kInvalidArg);
  EXPECT_EQ(pointer.MoveToMarkupPosition(doc->MarkupEnd() + 1), html::kInvalidArg);
  // The end position is itself valid, since a pointer stands between things: the allowed values
  // run from 0 to MarkupEnd inclusive.
  EXPECT_EQ(pointer.MoveToMarkupPosition(doc->MarkupEnd()), html::kOk);
  // A range built from numbers behaves differently from a pointer: it pulls both ends into the
  // document instead of refusing them.
  html::TxtRange range(doc, -50, 100000);
  EXPECT_EQ(range.start(), 0);
  EXPECT_EQ(range.end(), doc->MarkupEnd());
  EXPECT_EQ(range.text(), L"x");

  auto other = Load(L"<p>y</p>");
  html::MarkupPointer foreign(other);
  html::TxtRange mine = doc->createTextRange();
  // A position means something only in its own document, so pointers into another one are refused
  // even though their numbers would fit here.
  EXPECT_EQ(html::MoveRangeToPointers(foreign, foreign, mine), html::kInvalidArg);
}

TEST(HtmlMarkupPointer, StepsOverTagsAndCharacters) {
  auto doc = Load(L"<body><p id=\"p\">a<b id=\"b\">c</b><!--n--></p></body>");
  html::Element* p = ById(doc, L"p");
  html::Element* b = ById(doc, L"b");
  html::MarkupPointer pointer(doc);
  ASSERT_EQ(pointer.MoveAdjacentToElement(p, html::Adjacency::BeforeBegin), html::kOk);

  using C = html::MarkupContext;
  struct Expected {
    C context;
    html::Element* element;
    wchar_t character;
  };
  // Seven steps lead from before p to after it, one position each. The comment counts as a single
  // step with neither element nor character.
  const Expected rightwards[] = {{C::EnterScope, p, 0},    {C::Text, nullptr, L'a'}, {C::EnterScope, b, 0},
                                 {C::Text, nullptr, L'c'}, {C::ExitScope, b, 0},     {C::NoScope, nullptr, 0},
                                 {C::ExitScope, p, 0}};
  for (const Expected& e : rightwards) {
    // With false the step is reported but not taken, so the call after it must meet the same
    // thing.
    const html::MarkupStep peek = pointer.Right(false);
    const html::MarkupStep step = pointer.Right(true);
    EXPECT_EQ(peek.context, step.context);
    EXPECT_EQ(step.context, e.context);
    EXPECT_EQ(step.element, e.element);
    EXPECT_EQ(step.character, e.character);
  }
  EXPECT_EQ(pointer.GetMarkupPosition(), p->OuterEnd());
  for (auto it = std::rbegin(rightwards); it != std::rend(rightwards); ++it) {
    const html::MarkupStep step = pointer.Left(true);
    // Going left, an end tag is met first and leads into its element, so entering and leaving
    // change places. Text and comments look the same from both sides.
    const C mirrored = it->context == C::EnterScope  ? C::ExitScope
                       : it->context == C::ExitScope ? C::EnterScope
                                                     : it->context;
    EXPECT_EQ(step.context, mirrored);
    EXPECT_EQ(step.element, it->element);
  }
  EXPECT_EQ(pointer.GetMarkupPosition(), p->OuterStart());

  ASSERT_EQ(pointer.MoveToMarkupPosition(doc->MarkupEnd()), html::kOk);
  // At either end of the document a step reports None and leaves the pointer where it is.
  EXPECT_EQ(pointer.Right(true).context, C::None);
  EXPECT_EQ(pointer.GetMarkupPosition(), doc->MarkupEnd());
  ASSERT_EQ(pointer.MoveToMarkupPosition(0), html::kOk);
  EXPECT_EQ(pointer.Left(true).context, C::None);
}

TEST(HtmlMarkupPointer, AdjacencyScopeAndComparisons) {
  auto doc = Load(L"<body><div id=\"d\"><p id=\"p\">text</p></div></body>");
  html::Element* d = ById(doc, L"d");
  html::Element* p = ById(doc, L"p");
  html::MarkupPointer a(doc), b(doc);
  struct Case {
    html::Adjacency where;
    long position;
    html::Element* scope;
  };
  // With s as the start of p, the four places are s, s+1, s+5 and s+6, as "text" has four
  // characters. The two outside the tags have the parent as their scope.
  const Case cases[] = {{html::Adjacency::BeforeBegin, p->OuterStart(), d},
                        {html::Adjacency::AfterBegin, p->OuterStart() + 1, p},
                        {html::Adjacency::BeforeEnd, p->OuterEnd() - 1, p},
                        {html::Adjacency::AfterEnd, p->OuterEnd(), d}};
  for (const Case& c : cases) {
    ASSERT_EQ(a.MoveAdjacentToElement(p, c.where), html::kOk);
    EXPECT_EQ(a.GetMarkupPosition(), c.position);
    EXPECT_EQ(a.CurrentScope(), c.scope);
  }
  EXPECT_EQ(a.MoveAdjacentToElement(nullptr, html::Adjacency::AfterEnd), html::kInvalidArg);
  a.MoveAdjacentToElement(p, html::Adjacency::AfterBegin);
  b.MoveAdjacentToElement(p, html::Adjacency::BeforeEnd);
  EXPECT_TRUE(a.IsLeftOf(b));
  EXPECT_TRUE(b.IsRightOf(a));
  EXPECT_TRUE(a.IsLeftOfOrEqualTo(a));
  EXPECT_TRUE(a.IsRightOfOrEqualTo(a));
  EXPECT_FALSE(a.IsEqualTo(b));
  b.MoveToPointer(a);
  EXPECT_TRUE(a.IsEqualTo(b));
}

TEST(HtmlMarkupPointer, WordBreaks) {
  auto doc = Load(L"<p id=\"p\">hello wo<b>rld</b>, again</p>");
  html::Element* p = ById(doc, L"p");
  html::MarkupPointer pointer(doc);
  pointer.MoveAdjacentToElement(p, html::Adjacency::AfterBegin);
  EXPECT_TRUE(pointer.IsAtWordBreak());
  // Walk right and note where the breaks are, as characters are passed.
  std::wstring marked;
  // The end of b is also an ExitScope, so the element is compared as well. Otherwise the walk
  // would stop in the middle of the paragraph.
  for (html::MarkupStep step = pointer.Right(true); step.context != html::MarkupContext::ExitScope || step.element != p;
       step = pointer.Right(true)) {
    if (step.context == html::MarkupContext::Text) {
      marked += step.character;
      // Asked after the character has been passed, so a bar stands behind the character it
      // follows. None appears between "wo" and "rld": a tag inside a word does not break it.
      if (pointer.IsAtWordBreak()) marked += L'|';
    }
  }
  EXPECT_EQ(marked, L"hello| |world|,| |again|");
}

TEST(HtmlMarkupPositions, ChangesRenumberOnlyWhatFollows) {
  auto doc = Load(L"<body><p id=\"a\">one</p><p id=\"b\">two</p></body>");
  html::Element* a = ById(doc, L"a");
  html::Element* b = ById(doc, L"b");
  const long aStart = a->OuterStart();
  const long bStart = b->OuterStart();
  // Attributes and styles take up no positions, so changing them on an earlier element moves
  // nothing.
  a->setAttribute(L"class", L"x");
  a->style().setFontWeight(L"bold");
  EXPECT_EQ(b->OuterStart(), bStart);
  ASSERT_EQ(b->insertAdjacentHTML(L"beforeBegin", L"<hr>"), html::kOk);
  EXPECT_EQ(a->OuterStart(), aStart);
  // The new hr takes two positions in front of b, which shifts b by two and leaves a, which comes
  // before it, alone.
  EXPECT_EQ(b->OuterStart(), bStart + 2);
}

}  // namespace
