// The highlight drawn again after a page or style change, keyboard selection and the
// reader's start at the top of the view, with an HTML page opened through the conductor
// on its engine thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using conductortest::ConductorHost;

// A page opened through the conductor from a folder with a non-Latin name.
struct OpenPage {
  daisytest::TempFolder folder;
  ConductorHost host;

  explicit OpenPage(const std::string& body) {
    const auto path = folder.Path() / "выделение" / "page.html";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
           "<head><title>T</title></head><body>" +
               body + "</body></html>";
    opened = host.Open(ToWide(path.string()));
    host.Settle();
  }

  // The page's text between two markup positions.
  std::wstring Text(const CViewHighlight& highlight) {
    std::wstring text;
    host.OnGui([&] {
      if (auto range = host.View().GetViewer()->RangeFromMarkupPositions(highlight.start, highlight.end))
        text = range->text();
    });
    return text;
  }

  int opened = -1;
};

const char* const kPage = "<p>Alpha one two.</p><p>Beta three four.</p><p>Gamma five.</p>";

// A new document loses the reader's sentence; the refresh that follows its load finds it
// again from the stored markup positions and draws the same highlight.
TEST(ConductorSelection, TheHighlightComesBackAfterThePageIsLoadedAgain) {
  OpenPage page(kPage);
  ASSERT_EQ(page.opened, 0);
  ASSERT_EQ(page.host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  page.host.Settle();
  const CViewHighlight second = page.host.View().GetHighlight();
  ASSERT_EQ(page.Text(second), L"Beta three four.");

  page.host.OnGui([&] {
    page.host.View().RemoveHighlight();
    EXPECT_EQ(page.host.Conductor().view.LoadPage(0), FORMAT_E_PENDING);
  });
  page.host.Settle();
  EXPECT_TRUE(page.host.Conductor().view.IsReaderPlaced());
  const CViewHighlight again = page.host.View().GetHighlight();
  EXPECT_EQ(again.kind, CViewHighlight::kRange);
  EXPECT_EQ(page.Text(again), L"Beta three four.");

  // A style change draws it again too.
  page.host.OnGui([&] {
    page.host.View().RemoveHighlight();
    EXPECT_EQ(page.host.Conductor().view.ApplyViewStyles(), 0);
  });
  page.host.Settle();
  EXPECT_EQ(page.Text(page.host.View().GetHighlight()), L"Beta three four.");

  // Off: both the phrase and the speech-only highlight go.
  page.host.OnGui([&] { page.host.Conductor().view.UpdateHighlight("", false); });
  EXPECT_EQ(page.host.View().GetHighlight().kind, CViewHighlight::kNone);
  EXPECT_EQ(page.host.View().GetWordHighlight().kind, CViewHighlight::kNone);
}

TEST(ConductorSelection, KeyboardSelectionGrowsAndShrinksFromTheReadersSentence) {
  OpenPage page(kPage);
  ASSERT_EQ(page.opened, 0);
  struct Step {
    const char* what;
    std::function<int(CConductorFaces)> step;
    int result;
    const wchar_t* selected;
  };
  const std::vector<Step> steps = {
      {"a character", [](CConductorFaces c) { return c.view.SelectCharacter(true); }, 0, L"A"},
      {"another", [](CConductorFaces c) { return c.view.SelectCharacter(true); }, 0, L"Al"},
      {"to the word's end", [](CConductorFaces c) { return c.view.SelectWord(true); }, 0, L"Alpha"},
      {"one back", [](CConductorFaces c) { return c.view.SelectCharacter(false); }, 0, L"Alph"},
      {"the whole page", [](CConductorFaces c) { return c.view.SelectAll(); }, 0, nullptr},
  };
  // At rest the whole sentence is selected; the steps start from nothing selected.
  page.host.OnGui([&] { page.host.Conductor().media.GetTTSHandler().SetSelectionRange(nullptr, false); });
  for (const auto& step : steps) {
    int result = -1;
    page.host.OnGui([&] { result = step.step(page.host.Conductor()); });
    EXPECT_EQ(result, step.result) << step.what;
    const CViewHighlight word = page.host.View().GetWordHighlight();
    ASSERT_EQ(word.kind, CViewHighlight::kRange) << step.what;
    const std::wstring text = page.Text(word);
    if (step.selected)
      EXPECT_EQ(text, step.selected) << step.what;
    else
      EXPECT_NE(text.find(L"Gamma five."), std::wstring::npos) << step.what;
  }
  // Without a layout a line step is one character, and it never selects past the page.
  int result = -1;
  page.host.OnGui([&] {
    page.host.Conductor().media.GetTTSHandler().SetSelectionRange(nullptr, false);
    result = page.host.Conductor().view.SelectLine(true);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(page.Text(page.host.View().GetWordHighlight()), L"A");
}

// Before playback starts without an element, the reader starts at the first word shown,
// passing sentences that are only a ".".
TEST(ConductorSelection, StartFromTheTopOfTheViewSkipsADotSentence) {
  OpenPage page("<p>.</p><p>Delta text here.</p>");
  ASSERT_EQ(page.opened, 0);
  int result = -1;
  page.host.OnGui([&] { result = page.host.Conductor().navigation.OnLinkNavigation(L""); });
  EXPECT_EQ(result, 0);
  page.host.Settle();
  EXPECT_EQ(page.Text(page.host.View().GetHighlight()), L"Delta text here.");
}

TEST(ConductorSelection, StoredPositionsAreMeasuredOnlyWhenTheyMakeARange) {
  OpenPage page(kPage);
  ASSERT_EQ(page.opened, 0);
  // No layout without a display: every measurement answers 0, and nothing breaks on
  // text that is no position.
  for (const char* part : {"12:5", "5:12", "", "x:y", "3:", "c1"}) {
    int line = -1;
    page.host.OnGui([&] { line = page.host.Conductor().view.SetScrollTarget(part); });
    EXPECT_EQ(line, 0) << part;
  }
}

}  // namespace
