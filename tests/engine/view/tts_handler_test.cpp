// The sentence reader over pages of many shapes: what it reports as sentences, where it
// stops, pictures and SVG objects, elements and clicks.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/view/html_viewer_event.h"
#include "tts_handler_test_page.h"

namespace {

using ttstest::Page;
using Sentences = std::vector<std::string>;

struct ReadingCase
{
    const char* name;
    std::wstring markup;
    Sentences forward;
    // Forward sentences lose their trailing blanks only; backward reading gives the same
    // sentences in reverse unless given here (backward text is not trimmed).
    std::optional<Sentences> backward;
};

class TtsHandlerReading : public testing::TestWithParam<ReadingCase>
{
};

TEST_P(TtsHandlerReading, ReportsEachSentenceForward)
{
    Page page(GetParam().markup);
    EXPECT_EQ(page.ReadForward(), GetParam().forward);
}

TEST_P(TtsHandlerReading, ReportsTheSentencesBackward)
{
    const ReadingCase& c = GetParam();
    Sentences expected = c.forward;
    std::reverse(expected.begin(), expected.end());
    Page page(c.markup);
    EXPECT_EQ(page.ReadBackward(), c.backward.value_or(expected));
}

const ReadingCase kReadingCases[] = {
    {"PointBeforeADigitEndsNothing", L"<p>It costs 3.14 dollars. Next</p>", {"It costs 3.14 dollars.", "Next"},
     Sentences{" Next", "It costs 3.14 dollars."}},
    {"PointAndSpaceEndASentence", L"<p>Dr. Smith came.</p>", {"Dr.", "Smith came."},
     Sentences{" Smith came.", "Dr."}},
    {"BlockBoundaryEndsAHeading", L"<h1>Chapter one</h1><p>It begins here.</p>",
     {"Chapter one", "It begins here."}, std::nullopt},
    {"LastSentenceWithoutPunctuation", L"<p>First. Last words</p>", {"First.", "Last words"},
     Sentences{" Last words", "First."}},
    {"PictureIsASentenceOfItsOwn", L"<p>Before it.<img src=\"c.png\" alt=\"A cat  \"> After it.</p>",
     {"Before it.", "A cat", " After it."}, std::nullopt},
    {"PictureWithoutAltText", L"<p>Text <img src=\"c.png\"> more.</p>", {"Text", "image. no text.", " more."},
     Sentences{" more.", "image. no text.", "Text "}},
    {"SvgObjectReadThroughAlt", L"<p>See.</p><object id=\"chart\" data=\"chart.SVG\" alt=\"Chart\"></object><p>Done.</p>",
     {"See.", "Chart", "Done."}, std::nullopt},
    {"NonLatinText", L"<p>Привет мир. Второе!</p>", {"Привет мир.", "Второе!"},
     Sentences{" Второе!", "Привет мир."}},
    {"EmptyBody", L"<body></body>", {}, Sentences{}},
};

INSTANTIATE_TEST_SUITE_P(Pages, TtsHandlerReading, testing::ValuesIn(kReadingCases),
                         [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(TtsHandler, ForwardAtTheEndReturnsOneSilentlyAndBackwardAtTheStartSendsStop)
{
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

TEST(TtsHandler, TheSentenceRangeCoversTheReportedText)
{
    Page page(L"<p>One. Two.</p>");
    ASSERT_EQ(page.handler.GoToFirstSentence(), 0);
    ASSERT_EQ(page.handler.GoToNextSentence(), 0);
    const ttstest::Report& last = page.window.reports.back();
    ASSERT_TRUE(last.range);
    EXPECT_EQ(last.range->text(), L"Two.");
    CTTSHandler::Range sentence;
    ASSERT_EQ(page.handler.GetSentenceRange(&sentence), 0);
    EXPECT_TRUE(sentence->isEqual(*last.range));
    // The cursor waits at the end of the sentence.
    EXPECT_TRUE(page.handler.CurrentRange()->IsCollapsed());
    EXPECT_EQ(page.handler.CurrentRange()->start(), sentence->end());
}

TEST(TtsHandler, OnlySvgObjectsAreFollowedByANavigationItem)
{
    Page page(L"<p>A <img id=\"p\" src=\"p.png\" alt=\"Photo\"> b.</p>"
              L"<object id=\"chart\" data=\"c.svg\" alt=\"Chart\"></object>"
              L"<object id=\"movie\" data=\"m.swf\"></object>");
    page.ReadForward();
    std::vector<std::pair<std::string, std::string>> items;
    for (const ttstest::Report& r : page.window.reports)
        if (r.message == ZEP_TTSHANDLER_NAVITEM)
            items.emplace_back(r.first, r.second);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"chart", "svg"}}));
    EXPECT_EQ(page.window.Sentences(), (Sentences{"A", "Photo", " b.", "Chart"}));
}

TEST(TtsHandler, ImageRecordsAreKeptInDocumentOrder)
{
    Page page(L"<object id=\"o1\" data=\"a.svg\"></object><p><img id=\"i1\" src=\"x.png\"></p>"
              L"<object id=\"o2\" data=\"b.svg\"></object><img id=\"i2\" src=\"y.png\">");
    std::vector<std::wstring> ids;
    for (const CTTSImageText& image : page.handler.GetImageTexts())
        ids.push_back(image.m_id);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"o1", L"i1", L"o2", L"i2"}));
    EXPECT_EQ(page.handler.GetImageTexts()[0].m_altText, L"image. no text.");
}

TEST(TtsHandler, ImageElementUnderARange)
{
    Page page(L"<p>Text <img id=\"pic\" src=\"x.png\"> more.</p>");
    html::TxtRange picture = page.document->createTextRange();
    ASSERT_TRUE(picture.moveToElementText(page.ById(L"pic")));
    EXPECT_EQ(page.handler.GetImageElementAtRange(picture), page.ById(L"pic"));
    html::TxtRange words = page.document->createTextRange();
    words.moveEnd(html::TextUnit::Character, -8);
    EXPECT_EQ(page.handler.GetImageElementAtRange(words), nullptr);
}

TEST(TtsHandler, APageOfBlanksAndSentenceEndsHasNoFirstSentence)
{
    Page page(L"<p> . ! </p><p>?</p>");
    EXPECT_EQ(page.handler.GoToFirstSentence(), 1);
    EXPECT_TRUE(page.window.Sentences().empty());
}

TEST(TtsHandler, ReadsAnElementById)
{
    Page page(L"<p id=\"a\">First paragraph. Still first.</p><p id=\"b\">Second.</p>");
    EXPECT_EQ(page.handler.ReadElementById("a"), 0);
    EXPECT_EQ(page.handler.ReadElementById("missing"), 1);
    EXPECT_EQ(page.window.Sentences(), (Sentences{"First paragraph. Still first."}));
    // Reading goes on after the element.
    EXPECT_EQ(page.handler.GoToNextSentence(), 0);
    EXPECT_EQ(page.window.Sentences().back(), "Second.");
}

TEST(TtsHandler, ClicksPlaceTheCursor)
{
    Page page(L"<p>Go <a id=\"l\" href=\"x.html\"><b id=\"in\">to the link</b></a> now.</p><input id=\"i\"/>");
    CHtmlViewerEvent event;
    event.srcElement = page.document->body();
    EXPECT_EQ(page.handler.PlaceCursorAtClick(&event, true), 1);
    EXPECT_EQ(page.window.Count(ZEP_TTSHANDLER_STOP), 1);

    html::TxtRange link = page.document->createTextRange();
    link.moveToElementText(page.ById(L"l"));
    event.srcElement = page.ById(L"in");
    ASSERT_EQ(page.handler.PlaceCursorAtClick(&event, true), 0);
    EXPECT_EQ(page.handler.CurrentRange()->start(), link.start());
    ASSERT_EQ(page.handler.PlaceCursorAtClick(&event, false), 0);
    EXPECT_EQ(page.handler.CurrentRange()->start(), link.end());

    const long before = page.handler.CurrentRange()->start();
    event.srcElement = page.ById(L"i");
    EXPECT_EQ(page.handler.PlaceCursorAtClick(&event, true), 1);
    EXPECT_EQ(page.handler.CurrentRange()->start(), before);
}

TEST(TtsHandler, MovingTheCursorToAnElementNeedsItInTheBody)
{
    Page page(L"<head><title id=\"t\">T</title></head><body><p id=\"p\">Para.</p></body>");
    EXPECT_EQ(page.handler.MoveCurrentRangeToElement(page.ById(L"t"), true), 1);
    ASSERT_EQ(page.handler.MoveCurrentRangeToElement(page.ById(L"p"), true), 0);
    EXPECT_EQ(page.handler.GoToNextSentence(), 0);
    EXPECT_EQ(page.window.Sentences(), (Sentences{"Para."}));
}

TEST(TtsHandler, WithoutADocumentNothingHappens)
{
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

TEST(TtsHandler, AttachingAnotherPageStartsAtItsTop)
{
    Page page(L"<p>One. <img src=\"a.png\"> Two.</p>");
    page.handler.GoToFirstSentence();
    auto other = html::Document::Create();
    other->LoadFromString(L"<p>Other page.</p>");
    CHtmlViewer viewer;
    viewer.SetDocument(other, L"/books/other.html");
    ASSERT_EQ(page.handler.AttachBrowser(&viewer), 0);
    EXPECT_TRUE(page.handler.GetImageTexts().empty());
    CTTSHandler::Range sentence;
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

TEST(TtsHandler, RangeAtAMarkupPositionIsCollapsedJustAfterIt)
{
    Page page(L"<p id=\"a\">Alpha.</p><p>Beta.</p>");
    const html::Element* a = page.ById(L"a");
    CTTSHandler::Range range;
    ASSERT_EQ(page.handler.RangeAtMarkupPosition(&range, a->OuterEnd() - 1), 0);
    EXPECT_TRUE(range->IsCollapsed());
    EXPECT_EQ(range->start(), a->OuterEnd());
    EXPECT_EQ(page.handler.RangeAtMarkupPosition(&range, page.document->MarkupEnd() + 5), 1);
}

}  // namespace
