// The sentence reader over pages of many shapes: what it reports as sentences, where it
// stops, pictures and SVG objects, elements and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/view/html_viewer_event.h"
#include "tts_handler_test_page.h"

namespace {

using ttstest::Page;
using Sentences = std::vector<std::string>;

// One page with the sentences expected from it. The same case is read in both directions, by two
// separate tests.
struct ReadingCase {
  const char* name;
  std::wstring markup;
  Sentences forward;
  // Forward sentences lose their trailing blanks only; backward reading gives the same
  // sentences in reverse unless given here (backward text is not trimmed).
  std::optional<Sentences> backward;
};

class TtsHandlerReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(TtsHandlerReading, ReportsEachSentenceForward) {
  Page page(GetParam().markup);
  EXPECT_EQ(page.ReadForward(), GetParam().forward);
}

// Starts from the forward list turned round, and uses it only when the case gives no list of its
// own. An empty list in the case is not the same as none: it demands that nothing be reported.
TEST_P(TtsHandlerReading, ReportsTheSentencesBackward) {
  const ReadingCase& c = GetParam();
  Sentences expected = c.forward;
  std::reverse(expected.begin(), expected.end());
  Page page(c.markup);
  EXPECT_EQ(page.ReadBackward(), c.backward.value_or(expected));
}

// A point ends a sentence only when no digit follows directly: "3.14" stays whole, while "Dr." is
// cut off. The blank behind a sentence end belongs to the next sentence, so backward reading gives
// " Next"; forward reading drops it, except after a picture, where " After it." keeps it. Block
// boundaries and line breaks end a sentence without punctuation. Pictures, fields, players and
// equations are sentences of their own and split the text around them, with a stock phrase such as
// "image. no text." when they have no words.
const ReadingCase kReadingCases[] = {
    {"PointBeforeADigitEndsNothing",
     L"<p>It costs 3.14 dollars. Next</p>",
     {"It costs 3.14 dollars.", "Next"},
     Sentences{" Next", "It costs 3.14 dollars."}},
    {"PointAndSpaceEndASentence", L"<p>Dr. Smith came.</p>", {"Dr.", "Smith came."}, Sentences{" Smith came.", "Dr."}},
    {"BlockBoundaryEndsAHeading",
     L"<h1>Chapter one</h1><p>It begins here.</p>",
     {"Chapter one", "It begins here."},
     std::nullopt},
    {"LastSentenceWithoutPunctuation",
     L"<p>First. Last words</p>",
     {"First.", "Last words"},
     Sentences{" Last words", "First."}},
    {"PictureIsASentenceOfItsOwn",
     L"<p>Before it.<img src=\"c.png\" alt=\"A cat  \"> After it.</p>",
     {"Before it.", "A cat", " After it."},
     std::nullopt},
    {"PictureWithoutAltText",
     L"<p>Text <img src=\"c.png\"> more.</p>",
     {"Text", "image. no text.", " more."},
     Sentences{" more.", "image. no text.", "Text "}},
    {"SvgObjectReadThroughAlt",
     L"<p>See.</p><object id=\"chart\" data=\"chart.SVG\" alt=\"Chart\"></object><p>Done.</p>",
     {"See.", "Chart", "Done."},
     std::nullopt},
    {"NonLatinText", L"<p>Привет мир. Второе!</p>", {"Привет мир.", "Второе!"}, Sentences{" Второе!", "Привет мир."}},
    {"EmptyBody", L"<body></body>", {}, Sentences{}},
    {"NestedInlineElements",
     L"<p>Some <b>bold <i>and italic</i></b> text. More <span>here</span>.</p>",
     {"Some bold and italic text.", "More here."},
     Sentences{" More here.", "Some bold and italic text."}},
    {"NonLatinParagraphs",
     L"<p>Привет мир. Второе предложение!</p><p>Ελληνικά εδώ.</p>",
     {"Привет мир.", "Второе предложение!", "Ελληνικά εδώ."},
     Sentences{"Ελληνικά εδώ.", " Второе предложение!", "Привет мир."}},
    {"EmptyElementsAreSkipped",
     L"<p></p><div><span></span></div><p>Only this.</p><p> </p>",
     {"Only this."},
     std::nullopt},
    {"MalformedMarkup", L"<p>Unclosed <b>bold<p>Next para.</i></div>", {"Unclosed bold", "Next para."}, std::nullopt},
    {"LineBreakEndsSentence",
     L"<p>Line one<br>Line two</p>",
     {"Line one", "Line two"},
     Sentences{"Line two", "Line one\r\n"}},
    {"ListItems", L"<ul><li>Apples</li><li>Pears</li></ul>", {"Apples", "Pears"}, std::nullopt},
    {"WhiteSpaceCollapsed", L"<p>  Spaced \n   out\t text.  </p>", {"Spaced out text."}, std::nullopt},
    {"ScriptAndStyleAreNotText",
     L"<head><title>T</title><style>p{}</style></head><body><script>x=1;</script><p>Shown.</p></body>",
     {"Shown."},
     std::nullopt},
    {"OnlyBlanksAndSentenceEnds", L"<p> . ! </p><p>?</p>", {}, Sentences{". !"}},
    // Embedded elements other than pictures are read as pictures are.
    {"InlineSvgSpeaksItsTitle",
     L"<p>See <svg id=\"s\"><title>A red circle</title><circle r=\"4\"/></svg> here.</p>",
     {"See", "A red circle", " here."},
     Sentences{" here.", "A red circle", "See "}},
    {"InlineSvgWithoutTitleSpeaksItsText",
     L"<p>Chart.</p><svg><text>North</text><text>South</text></svg><p>After.</p>",
     {"Chart.", "North South", "After."},
     std::nullopt},
    {"InlineSvgAfterAnObjectWithoutFallback",
     L"<p>Before.</p><object data=\"empty.mp4\" type=\"video/mp4\"></object>"
     L"<div><svg><title>Inline title</title><text>Inline words</text></svg></div><p>After.</p>",
     {"Before.", "Inline title", "After."},
     Sentences{"After.", "Inline title", "Before."}},
    {"InlineSvgWithoutWords",
     L"<p>One.</p><svg><rect/></svg><p>Two.</p>",
     {"One.", "image. no text.", "Two."},
     std::nullopt},
    {"InputFieldIsReadThroughItsLabel",
     L"<p>Type <input type=\"text\" aria-label=\"Your name\"> here.</p>",
     {"Type", "Your name", " here."},
     Sentences{" here.", "Your name", "Type "}},
    {"HiddenInputIsNothing", L"<p>Type <input type=\"hidden\" value=\"x\"> here.</p>", {"Type here."}, std::nullopt},
    {"PlayersAndCanvas",
     L"<p>Hear <audio src=\"a.ogg\" title=\"The bell\"></audio> and see <video src=\"v.webm\"></video>"
     L" or <canvas></canvas>.</p>",
     {"Hear", "The bell", " and see", "video. no text.", " or", "image. no text.", "."},
     // Backwards a sentence end right after a picture goes with the picture, as for img.
     Sentences{"image. no text.", " or ", "video. no text.", " and see ", "The bell", "Hear "}},
    {"SelectAndTextArea",
     L"<p>Pick <select><option>red</option><option selected>blue</option></select> or write "
     L"<textarea>some words</textarea>.</p>",
     {"Pick", "blue", " or write", "some words", "."},
     Sentences{"some words", " or write ", "blue", "Pick "}},
    // An equation inside a sentence, its text deep in the markup and beside its TeX,
    // splits the sentence around it; the reading goes on after it.
    {"EquationInsideASentence",
     L"<p>We know that <span><math><semantics><mrow><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mn>1</mn>"
     L"</mrow><annotation encoding=\"application/x-tex\">x^2+1</annotation></semantics></math></span> is never "
     L"zero.</p><p>The end.</p>",
     {"We know that", "x to the power 2 + 1", " is never zero.", "The end."},
     Sentences{"The end.", " is never zero.", "x to the power 2 + 1", "We know that "}},
    {"EquationOpensThePage",
     L"<p><math><mfrac><mi>a</mi><mi>b</mi></mfrac></math> is a fraction.</p>",
     {"a over b", " is a fraction."},
     std::nullopt},
};

// Runs both reading tests over the whole table. The case name becomes part of the test name, so it
// must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Pages, TtsHandlerReading, testing::ValuesIn(kReadingCases),
                         [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

// The two ends behave differently. Running off the end only returns 1, with no report, so the
// caller must look at the return value; running off the start also sends one stop message to the
// window.
TEST(TtsHandler, ForwardAtTheEndReturnsOneSilentlyAndBackwardAtTheStartSendsStop) {
  Page page(L"<p>One. Two.</p>");
  ASSERT_EQ(page.handler.GoToLastSentence(), 0);
  page.window.reports.clear();
  EXPECT_EQ(page.handler.GoToNextSentence(), 1);
  EXPECT_TRUE(page.window.reports.empty());

  ASSERT_EQ(page.handler.GoToFirstSentence(), 0);
  page.window.reports.clear();
  EXPECT_EQ(page.handler.GoToPreviousSentence(), 1);
  EXPECT_EQ(page.window.Count(ZEP_TTSHANDLER_STOP), 1);
}

// The reported range has to lead back to the img element and not only to its place in the
// paragraph. The text on both sides has no blanks, so the picture must be separated from "A." and
// "B." by itself.
TEST(TtsHandler, APictureSentenceRangeIsThePicture) {
  Page page(L"<p>A.<img id=\"pic\" alt=\"Pic\">B.</p>");
  ASSERT_EQ(page.handler.GoToFirstSentence(), 0);
  ASSERT_EQ(page.handler.GoToNextSentence(), 0);
  const ttstest::Report& last = page.window.reports.back();
  ASSERT_EQ(last.first, "Pic");
  ASSERT_TRUE(last.range);
  EXPECT_EQ(last.range->parentElement(), page.ById(L"pic"));
}

// The records are there as soon as the page is attached, before any sentence is read. For the
// button-like input the spoken text comes from its value attribute. The range in each record must
// lead back to the element it was made from.
TEST(TtsHandler, AnEmbeddedElementIsFoundUnderItsSentence) {
  Page page(L"<p>Look <svg id=\"s\"><title>Map</title></svg> and <input id=\"i\" value=\"Send\">.</p>");
  const std::vector<CTTSImageText>& records = page.handler.GetImageTexts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].m_tagName, L"svg");
  EXPECT_EQ(records[1].m_altText, L"Send");
  EXPECT_EQ(page.handler.GetImageElementAtRange(*records[0].m_range), page.ById(L"s"));
  EXPECT_EQ(page.handler.GetImageElementAtRange(*records[1].m_range), page.ById(L"i"));
}

TEST(TtsHandler, TheSentenceRangeCoversTheReportedText) {
  Page page(L"<p>One. Two.</p>");
  ASSERT_EQ(page.handler.GoToFirstSentence(), 0);
  ASSERT_EQ(page.handler.GoToNextSentence(), 0);
  const ttstest::Report& last = page.window.reports.back();
  ASSERT_TRUE(last.range);
  // The blank between the sentences is not part of the range, so range and reported text agree.
  EXPECT_EQ(last.range->text(), L"Two.");
  CTTSHandler::Range sentence;
  ASSERT_EQ(page.handler.GetSentenceRange(&sentence), 0);
  EXPECT_TRUE(sentence->isEqual(*last.range));
  // The cursor waits at the end of the sentence.
  EXPECT_TRUE(page.handler.CurrentRange()->IsCollapsed());
  // Waiting at the end is what makes the next forward move start behind this sentence and not
  // repeat it.
  EXPECT_EQ(page.handler.CurrentRange()->start(), sentence->end());
}

// Three embedded things are compared: the photo is spoken but sends no navigation item, the SVG
// object is spoken and followed by an item with its id and "svg", and the other object gives
// neither.
TEST(TtsHandler, OnlySvgObjectsAreFollowedByANavigationItem) {
  Page page(
      L"<p>A <img id=\"p\" src=\"p.png\" alt=\"Photo\"> b.</p>"
      L"<object id=\"chart\" data=\"c.svg\" alt=\"Chart\"></object>"
      L"<object id=\"movie\" data=\"m.swf\"></object>");
  page.ReadForward();
  std::vector<std::pair<std::string, std::string>> items;
  for (const ttstest::Report& r : page.window.reports)
    if (r.message == ZEP_TTSHANDLER_NAVITEM) items.emplace_back(r.first, r.second);
  // The whole list is compared, so an additional item for the photo or the movie would fail the
  // test too.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"chart", "svg"}}));
  EXPECT_EQ(page.window.Sentences(), (Sentences{"A", "Photo", " b.", "Chart"}));
}

// Objects and pictures alternate in the markup, so collecting them kind by kind would give o1, o2,
// i1, i2 and fail. None of them has an alt text, which is why the first record holds the stock
// phrase.
TEST(TtsHandler, ImageRecordsAreKeptInDocumentOrder) {
  Page page(
      L"<object id=\"o1\" data=\"a.svg\"></object><p><img id=\"i1\" src=\"x.png\"></p>"
      L"<object id=\"o2\" data=\"b.svg\"></object><img id=\"i2\" src=\"y.png\">");
  std::vector<std::wstring> ids;
  for (const CTTSImageText& image : page.handler.GetImageTexts()) ids.push_back(image.m_id);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"o1", L"i1", L"o2", L"i2"}));
  EXPECT_EQ(page.handler.GetImageTexts()[0].m_altText, L"image. no text.");
}

// A long page (a book's chapters) is searched for its pictures in runs of its chapters:
// the records are still those of the whole page, in its order.
TEST(TtsHandler, ImageRecordsOfAPageOfManyChaptersAreInDocumentOrder) {
  std::wstring markup;
  std::vector<std::wstring> expected;
  for (int k = 0; k < 50; ++k) {
    const std::wstring n = std::to_wstring(k);
    // Each chapter has a picture, a fraction and an equation that is a lone letter. The last one
    // has no entry in the expected list: it is read as plain text and gets no record.
    markup += L"<div><p>Text <img id=\"i" + n + L"\" alt=\"Picture " + n + L"\"> and <math id=\"m" + n +
              L"\"><mfrac><mi>a</mi><mi>" + n + L"</mi></mfrac></math>, <math><mi>x</mi></math>.</p></div>";
    expected.insert(expected.end(), {L"i" + n, L"m" + n});
    // In chapters 0, 10, 20, 30 and 40 a picture follows directly in the body, between the chapter
    // elements. It must keep its place among the records found inside the chapters.
    if (k % 10 == 0) {
      markup += L"<img id=\"t" + n + L"\" alt=\"Top " + n + L"\">";
      expected.push_back(L"t" + n);
    }
  }
  Page page(markup);
  std::vector<std::wstring> ids;
  long last = -1;
  for (const CTTSImageText& image : page.handler.GetImageTexts()) {
    ids.push_back(image.m_id);
    // Starts must grow strictly, which rules out both a wrong order and a record taken twice where
    // two runs meet.
    EXPECT_GT(image.m_start, last) << image.m_id;
    last = image.m_start;
  }
  EXPECT_EQ(ids, expected);
  const std::vector<CTTSImageText>& records = page.handler.GetImageTexts();
  ASSERT_EQ(records.size(), expected.size());
  // Chapter 0 gives the records i0, m0 and t0 at indexes 0 to 2. Chapter 49 has no picture behind
  // it, so the last record is its equation and the one before that its picture i49.
  EXPECT_EQ(records[1].m_altText, L"a over 0");
  EXPECT_EQ(records.back().m_altText, L"a over 49");
  EXPECT_EQ(records[2].m_altText, L"Top 0");
  EXPECT_EQ(page.handler.GetImageElementAtRange(*records[records.size() - 2].m_range), page.ById(L"i49"));
}

// The records of a book's page may be read ahead on the thread that built it: the reader
// attached to the page then has the very records it would read itself, and a page changed
// since the offer has its records read again.
std::wstring PageOfPicturesAndEquations() {
  std::wstring markup;
  // Each of the 40 blocks gives three records, for a picture, an equation with a power and an
  // input field, so a page has 120. The ids carry the block number, which lets a test name a
  // single record.
  for (int k = 0; k < 40; ++k) {
    const std::wstring n = std::to_wstring(k);
    markup += L"<div><p>Text <img id=\"i" + n + L"\" alt=\"Picture " + n + L"\"> and <math id=\"m" + n +
              L"\"><msup><mi>x</mi><mn>" + n + L"</mn></msup></math>, <input id=\"f" + n +
              L"\" value=\"Go\">.</p></div>";
  }
  return markup;
}

TEST(TtsHandler, PictureRecordsReadAheadAreThoseTheReaderReads) {
  auto document = html::Document::Create();
  document->LoadFromString(PageOfPicturesAndEquations());
  // The thread is joined at once, so the document is never used by two threads at the same time
  // and the offer is complete before a reader is attached.
  std::thread([&document] { CTTSHandler::OfferImageTexts(*document); }).join();
  CHtmlViewer viewer;
  viewer.SetDocument(document, L"/books/page.html");
  CTTSHandler offered;
  offered.AttachBrowser(&viewer);
  // A second handler reads the records of the same document directly, with no viewer attached, and
  // supplies the values to compare with.
  CTTSHandler read;
  read.CollectImageTexts(document.get(), document->body());
  const std::vector<CTTSImageText>& taken = offered.GetImageTexts();
  const std::vector<CTTSImageText>& expected = read.GetImageTexts();
  // 40 blocks with three records each. The fixed number matters because two empty lists would also
  // be equal to each other.
  ASSERT_EQ(taken.size(), 120u);
  ASSERT_EQ(taken.size(), expected.size());
  for (size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(taken[i].m_id, expected[i].m_id);
    EXPECT_EQ(taken[i].m_altText, expected[i].m_altText);
    EXPECT_EQ(taken[i].m_tagName, expected[i].m_tagName);
    EXPECT_EQ(taken[i].m_start, expected[i].m_start);
    EXPECT_EQ(taken[i].m_end, expected[i].m_end);
    ASSERT_TRUE(taken[i].m_range);
    EXPECT_TRUE(taken[i].m_range->isEqual(*expected[i].m_range));
    // The ranges must belong to this very document object, since they were made on another thread
    // and are used here for lookups.
    EXPECT_EQ(&taken[i].m_range->document(), document.get());
  }
  // Index 1 is the equation of block 0, x with the exponent 0; the last record is the input field
  // of block 39.
  EXPECT_EQ(taken[1].m_altText, L"x to the power 0");
  EXPECT_EQ(offered.GetImageElementAtRange(*taken.back().m_range), document->getElementById(L"f39"));
}

TEST(TtsHandler, PictureRecordsOfferedBeforeThePageChangedAreReadAgain) {
  auto document = html::Document::Create();
  document->LoadFromString(PageOfPicturesAndEquations());
  // The offer is made while the page has 120 records. The picture added below makes it out of date
  // before a reader is attached.
  CTTSHandler::OfferImageTexts(*document);
  html::Element* late = document->createElement(L"img");
  late->setAttribute(L"id", L"late");
  late->setAttribute(L"alt", L"Added");
  // Added as the last child of the body, so its record must come last, as number 121. Taking over
  // the old offer would give 120 records without it.
  document->body()->appendChild(late);
  CHtmlViewer viewer;
  viewer.SetDocument(document, L"/books/page.html");
  CTTSHandler handler;
  handler.AttachBrowser(&viewer);
  const std::vector<CTTSImageText>& records = handler.GetImageTexts();
  ASSERT_EQ(records.size(), 121u);
  EXPECT_EQ(records.back().m_id, L"late");
  // Being listed is not enough: the new record's range must also lead to the element that was
  // added.
  EXPECT_EQ(handler.GetImageElementAtRange(*records.back().m_range), late);
}

TEST(TtsHandler, ImageElementUnderARange) {
  Page page(L"<p>Text <img id=\"pic\" src=\"x.png\"> more.</p>");
  html::TxtRange picture = page.document->createTextRange();
  // The range is built from the element and not taken from a record, so the lookup has to work for
  // ranges made by a caller as well.
  ASSERT_TRUE(picture.moveToElementText(page.ById(L"pic")));
  EXPECT_EQ(page.handler.GetImageElementAtRange(picture), page.ById(L"pic"));
  html::TxtRange words = page.document->createTextRange();
  // A new text range covers the page; pulling its end back by eight characters leaves words in
  // front of the picture, for which the answer is null.
  words.moveEnd(html::TextUnit::Character, -8);
  EXPECT_EQ(page.handler.GetImageElementAtRange(words), nullptr);
}

// Text made up only of blanks, points and question or exclamation marks is nothing to speak. The
// call fails and the window gets no empty sentence.
TEST(TtsHandler, APageOfBlanksAndSentenceEndsHasNoFirstSentence) {
  Page page(L"<p> . ! </p><p>?</p>");
  EXPECT_EQ(page.handler.GoToFirstSentence(), 1);
  EXPECT_TRUE(page.window.Sentences().empty());
}

// The element is reported as one piece even though it holds two sentences. An unknown id fails
// without adding a report, which is why the list has a single entry.
TEST(TtsHandler, ReadsAnElementById) {
  Page page(L"<p id=\"a\">First paragraph. Still first.</p><p id=\"b\">Second.</p>");
  EXPECT_EQ(page.handler.ReadElementById("a"), 0);
  EXPECT_EQ(page.handler.ReadElementById("missing"), 1);
  EXPECT_EQ(page.window.Sentences(), (Sentences{"First paragraph. Still first."}));
  // Reading goes on after the element.
  EXPECT_EQ(page.handler.GoToNextSentence(), 0);
  EXPECT_EQ(page.window.Sentences().back(), "Second.");
}

TEST(TtsHandler, ClicksPlaceTheCursor) {
  Page page(L"<p>Go <a id=\"l\" href=\"x.html\"><b id=\"in\">to the link</b></a> now.</p><input id=\"i\"/>");
  CHtmlViewerEvent event;
  event.srcElement = page.document->body();
  // A click on the body itself hits nothing that can be read from; it fails and the window is told
  // to stop.
  EXPECT_EQ(page.handler.PlaceCursorAtClick(&event, true), 1);
  EXPECT_EQ(page.window.Count(ZEP_TTSHANDLER_STOP), 1);

  html::TxtRange link = page.document->createTextRange();
  link.moveToElementText(page.ById(L"l"));
  // The click lands on the bold element inside the link, but the cursor goes to the edges of the
  // link around it: to its start with true and to its end with false.
  event.srcElement = page.ById(L"in");
  ASSERT_EQ(page.handler.PlaceCursorAtClick(&event, true), 0);
  EXPECT_EQ(page.handler.CurrentRange()->start(), link.start());
  ASSERT_EQ(page.handler.PlaceCursorAtClick(&event, false), 0);
  EXPECT_EQ(page.handler.CurrentRange()->start(), link.end());

  const long before = page.handler.CurrentRange()->start();
  // An input field offers no place for the cursor. The call fails, and the cursor must stay where
  // the last successful click put it.
  event.srcElement = page.ById(L"i");
  EXPECT_EQ(page.handler.PlaceCursorAtClick(&event, true), 1);
  EXPECT_EQ(page.handler.CurrentRange()->start(), before);
}

// The title has text but stands in the head, outside the part that is read, so the move is
// refused. After a move to the start of the paragraph, the next sentence is the paragraph's own.
TEST(TtsHandler, MovingTheCursorToAnElementNeedsItInTheBody) {
  Page page(L"<head><title id=\"t\">T</title></head><body><p id=\"p\">Para.</p></body>");
  EXPECT_EQ(page.handler.MoveCurrentRangeToElement(page.ById(L"t"), true), 1);
  ASSERT_EQ(page.handler.MoveCurrentRangeToElement(page.ById(L"p"), true), 0);
  EXPECT_EQ(page.handler.GoToNextSentence(), 0);
  EXPECT_EQ(page.window.Sentences(), (Sentences{"Para."}));
}

// The viewer exists but shows no document, so attaching fails. The calls after it must return 1 as
// well and not touch a page that is not there.
TEST(TtsHandler, WithoutADocumentNothingHappens) {
  CHtmlViewer empty;
  CTTSHandler handler;
  EXPECT_EQ(handler.AttachBrowser(&empty), 1);
  EXPECT_EQ(handler.GoToNextSentence(), 1);
  EXPECT_EQ(handler.GoToPreviousSentence(), 1);
  EXPECT_EQ(handler.GoToFirstSentence(), 1);
  EXPECT_EQ(handler.GoToLastSentence(), 1);
  EXPECT_EQ(handler.ReadElementById("x"), 1);
  EXPECT_EQ(handler.SelectWholeBody(false), 1);
  CTTSHandler::Range out;
  EXPECT_EQ(handler.GetSentenceRange(&out), 1);
  EXPECT_EQ(handler.CreateBodyRange(&out), 1);
}

TEST(TtsHandler, AttachingAnotherPageStartsAtItsTop) {
  Page page(L"<p>One. <img src=\"a.png\"> Two.</p>");
  page.handler.GoToFirstSentence();
  auto other = html::Document::Create();
  other->LoadFromString(L"<p>Other page.</p>");
  CHtmlViewer viewer;
  viewer.SetDocument(other, L"/books/other.html");
  ASSERT_EQ(page.handler.AttachBrowser(&viewer), 0);
  // The first page had a picture and this one has none, so an empty list shows that the old
  // records were dropped.
  EXPECT_TRUE(page.handler.GetImageTexts().empty());
  CTTSHandler::Range sentence;
  // The sentence read on the old page is forgotten too; a range into the former document would be
  // of no use here.
  EXPECT_EQ(page.handler.GetSentenceRange(&sentence), 1);
  page.window.reports.clear();
  EXPECT_EQ(page.handler.GoToNextSentence(), 0);
  EXPECT_EQ(page.window.Sentences(), (Sentences{"Other page."}));

  // A view that shows nothing leaves the reader without a cursor.
  CHtmlViewer empty;
  EXPECT_EQ(page.handler.AttachBrowser(&empty), 1);
  EXPECT_FALSE(page.handler.CurrentRange());
  EXPECT_EQ(page.handler.GoToNextSentence(), 1);
}

// The reader is attached to a page when it is shown and again when its book opens: the
// records of its pictures are kept only while the page is the one they were taken from.
TEST(TtsHandler, AttachingAgainRetakesThePicturesOfAChangedPage) {
  Page page(L"<p>One. <img id=\"a\" src=\"a.png\"> Two.</p><p id=\"end\">End.</p>");
  ASSERT_EQ(page.handler.GetImageTexts().size(), 1u);
  // The page is the same and unchanged, so attaching again must neither lose the record nor double
  // it, and its range must still lead to the picture.
  ASSERT_EQ(page.handler.AttachBrowser(&page.viewer), 0);
  ASSERT_EQ(page.handler.GetImageTexts().size(), 1u);
  EXPECT_EQ(page.handler.GetImageElementAtRange(*page.handler.GetImageTexts()[0].m_range), page.ById(L"a"));
  // A picture put in front of the first one moves it.
  ASSERT_EQ(page.ById(L"a")->insertAdjacentHTML(L"beforebegin", L"<img id=\"b\" alt=\"Added\">"), html::kOk);
  ASSERT_EQ(page.handler.AttachBrowser(&page.viewer), 0);
  // The new picture takes index 0 and the old one moves to index 1. A record kept from before the
  // change would hold the position of the old markup.
  ASSERT_EQ(page.handler.GetImageTexts().size(), 2u);
  EXPECT_EQ(page.handler.GetImageTexts()[0].m_altText, L"Added");
  EXPECT_EQ(page.handler.GetImageElementAtRange(*page.handler.GetImageTexts()[1].m_range), page.ById(L"a"));
  // And one taken out is gone from them.
  page.ById(L"end")->removeNode();
  page.ById(L"b")->removeNode();
  ASSERT_EQ(page.handler.AttachBrowser(&page.viewer), 0);
  // One picture is left, and its position has changed once more, so the lookup below also checks
  // that its range is up to date.
  ASSERT_EQ(page.handler.GetImageTexts().size(), 1u);
  EXPECT_EQ(page.handler.GetImageElementAtRange(*page.handler.GetImageTexts()[0].m_range), page.ById(L"a"));
}

TEST(TtsHandler, RangeAtAMarkupPositionIsCollapsedJustAfterIt) {
  Page page(L"<p id=\"a\">Alpha.</p><p>Beta.</p>");
  const html::Element* a = page.ById(L"a");
  CTTSHandler::Range range;
  // The position passed in is one before the end of the first paragraph, and the range comes out
  // at that end, one further on. A position beyond the end of the markup is refused with 1.
  ASSERT_EQ(page.handler.RangeAtMarkupPosition(&range, a->OuterEnd() - 1), 0);
  EXPECT_TRUE(range->IsCollapsed());
  EXPECT_EQ(range->start(), a->OuterEnd());
  EXPECT_EQ(page.handler.RangeAtMarkupPosition(&range, page.document->MarkupEnd() + 5), 1);
}

}  // namespace
