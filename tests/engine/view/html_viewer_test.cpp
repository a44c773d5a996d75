// The view's document access: ranges from elements and markup positions and back, ids
// and element kinds, and the answers of a view that shows nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/view/html_viewer.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/win/utf8.h"

namespace {

// Pairs a view with a document built from markup and no page widget, so these tests reach what the
// view answers from the document alone. The document is declared first because the constructor
// body loads it before handing it to the view.
struct Shown {
  explicit Shown(const std::wstring& markup) : document(html::Document::Create()) {
    document->LoadFromString(markup);
    viewer.SetDocument(document, L"/books/page.html");
  }
  std::shared_ptr<html::Document> document;
  CHtmlViewer viewer;
};

TEST(HtmlViewer, MarkupPositionsOfARangeLeadBackToTheSameRange) {
  Shown shown(L"<p id=\"a\">Alpha <b>beta</b>.</p><p>Gamma.</p>");
  std::optional<html::TxtRange> element = shown.viewer.RangeFromElement(shown.document->getElementById(L"a"));
  ASSERT_TRUE(element);
  long end = 0;
  const long start = shown.viewer.GetRangeMarkupPositions(&*element, &end);
  std::optional<html::TxtRange> back = shown.viewer.RangeFromMarkupPositions(start, end);
  ASSERT_TRUE(back);
  // The text runs across the bold element and stops at the end of the first paragraph, so both
  // positions survived the round trip.
  EXPECT_EQ(back->text(), L"Alpha beta.");
  // Positions outside the markup, past its end or negative, give no range at all rather than one
  // cut down to fit.
  EXPECT_FALSE(shown.viewer.RangeFromMarkupPositions(start, shown.document->MarkupEnd() + 10));
  EXPECT_FALSE(shown.viewer.RangeFromMarkupPositions(-3, end));
}

TEST(HtmlViewer, ElementIdsAndTexts) {
  Shown shown(L"<div id=\"outer\"><p>No id <b>here</b></p></div>");
  html::TxtRange range = shown.document->createTextRange();
  ASSERT_TRUE(range.findText(L"here"));
  // Neither the bold element nor its paragraph has an id, so the answer comes from climbing to the
  // nearest ancestor that has one.
  EXPECT_EQ(shown.viewer.GetRangeElementId(range), L"outer");
  // The old content shows that a successful call replaces the string instead of adding to it.
  std::wstring text = L"old";
  EXPECT_EQ(shown.viewer.GetElementTextById("outer", &text), 0);
  EXPECT_EQ(text, L"No id here");
  EXPECT_EQ(shown.viewer.GetElementTextById("missing", &text), 1);
}

TEST(HtmlViewer, ImageKinds) {
  Shown shown(
      L"<img id=\"i\" src=\"x.png\"><object id=\"s\" data=\"pic.SVG#v\"></object>"
      L"<object id=\"f\" data=\"film.swf\"></object><p id=\"p\">t</p>");
  struct Case {
    const wchar_t* id;
    bool svg;
    bool image;
    const char* lowerTag;
  };
  // An object counts as a picture only through its data: "pic.SVG#v" passes although its extension
  // is in capitals and a fragment follows, while "film.swf" is neither kind. An img is an image
  // but not an SVG object.
  const Case cases[] = {{L"i", false, true, "img"},
                        {L"s", true, true, "object"},
                        {L"f", false, false, "object"},
                        {L"p", false, false, "p"}};
  for (const Case& c : cases) {
    const html::Element* element = shown.document->getElementById(c.id);
    EXPECT_EQ(CHtmlViewer::IsSvgObject(element), c.svg) << c.lowerTag;
    EXPECT_EQ(CHtmlViewer::IsImageElement(element), c.image) << c.lowerTag;
    EXPECT_EQ(CHtmlViewer::GetTagName(element, true), c.lowerTag);
  }
  EXPECT_EQ(CHtmlViewer::GetTagName(shown.document->getElementById(L"i"), false), "IMG");
  EXPECT_EQ(CHtmlViewer::GetTagName(nullptr, true), "");
}

TEST(HtmlViewer, AViewThatShowsNothingAnswersEmpty) {
  CHtmlViewer viewer;
  EXPECT_FALSE(viewer.HasBrowser());
  EXPECT_EQ(viewer.GetBodyElement(), nullptr);
  EXPECT_FALSE(viewer.RangeFromMarkupPositions(0, 1));
  // Starting from 7 shows that a null range leaves the end position untouched.
  long end = 7;
  EXPECT_EQ(viewer.GetRangeMarkupPositions(nullptr, &end), 0);
  EXPECT_EQ(end, 7);
  std::wstring text;
  EXPECT_EQ(viewer.GetElementTextById("x", &text), 1);
  EXPECT_EQ(viewer.NotifyOwner(0x400, 0, 0, true), 0);
}

// A page built in memory is taken once, and only while its file is the one it was built
// with; the file is read otherwise.
TEST(HtmlViewer, ABuiltPageIsTakenInsteadOfItsFileWhileTheFileIsUnchanged) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "built \xE9\xA0\x81";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "page.html";
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // the next load looks at it.
  const auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
  const std::wstring path = win::WideFromPath(file);
  const auto built = [] {
    auto document = html::Document::Create();
    document->LoadFromString(L"<p>built</p>");
    return document;
  };
  // A null document gets a text of its own, so a failed load can't be mistaken for an empty page.
  const auto text = [](const std::shared_ptr<html::Document>& document) {
    return document ? document->createTextRange().text() : L"(none)";
  };

  write("<p>file</p>");
  auto offered = built();
  CHtmlViewer::OfferBuiltPage(path, offered);
  // Comparing pointers proves that the offered object itself comes back. The second load finds the
  // offer used up and reads the file.
  EXPECT_EQ(CHtmlViewer::LoadPage(path), offered);
  EXPECT_EQ(text(CHtmlViewer::LoadPage(path)), L"file");

  CHtmlViewer::OfferBuiltPage(path, built());
  // An offer counts only for its own path; this other file doesn't exist, so there is no document.
  EXPECT_EQ(text(CHtmlViewer::LoadPage(win::WideFromPath(folder / "other.html"))), L"(none)");
  write("<p>file written again</p>");
  EXPECT_EQ(text(CHtmlViewer::LoadPage(path)), L"file written again");

  write("<p>file</p>");
  CHtmlViewer::OfferBuiltPage(path, built());
  // This sibling's name is merely the beginning of the page's folder name. The next call names the
  // folder that holds the page, and after it the file is read.
  CHtmlViewer::ForgetBuiltPages(win::WideFromPath(folder.parent_path() / "built"));
  CHtmlViewer::ForgetBuiltPages(win::WideFromPath(folder));
  EXPECT_EQ(text(CHtmlViewer::LoadPage(path)), L"file");
  std::filesystem::remove_all(folder);
}

}  // namespace
