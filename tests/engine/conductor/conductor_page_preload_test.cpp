#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/conductor/conductor_page_preload.h"
#include "platform/html/document.h"
#include "platform/html/xhtml_page.h"
#include "temp_folder.h"

namespace {

using tgtest::TempFolder;

const char kPage[] = "<html><body><p id=\"first\">Erste Seite</p></body></html>";

// The page read ahead is handed over only to the switch to that very page, as its file
// still is; any other switch finds nothing and the reading is done with.
TEST(PagePreloadTest, HandsTheReadPageOnlyToItsOwnSwitch) {
  TempFolder folder;
  const std::wstring page = folder.Write("Bücher/seite.html", kPage);
  const std::wstring other = folder.Write("Bücher/andere.html", kPage);
  const struct {
    const char* name;
    std::wstring found;
    std::wstring taken;
    bool handed;
  } cases[] = {
      {"the page read", page, page, true},
      {"another page", page, other, false},
      {"no page found", L"", page, false},
      {"a page that is not there", folder.File("Bücher/fehlt.html"), folder.File("Bücher/fehlt.html"), false},
  };
  for (const auto& test : cases) {
    CPagePreload preload;
    preload.Start([found = test.found] { return found; });
    const auto document = preload.Take(test.taken);
    EXPECT_EQ(document != nullptr, test.handed) << test.name;
    if (document) {
      ASSERT_NE(document->getElementById(L"first"), nullptr);
    }
    // Taken once.
    EXPECT_EQ(preload.Take(test.taken), nullptr) << test.name;
  }
}

// The page comes with its text for the view, written on the reading thread as the view
// itself would write it, so the view's thread has nothing left to write.
TEST(PagePreloadTest, HandsThePageWithItsTextForTheView) {
  TempFolder folder;
  const std::wstring page = folder.Write("Bücher/seite.html", kPage);
  CPagePreload preload;
  preload.Start([&] { return page; });
  std::optional<html::ViewPage> written;
  const auto document = preload.Take(page, &written);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->bytes, html::WriteViewPage(*document).bytes);
  EXPECT_NE(written->bytes.find("Erste Seite"), std::string::npos);
}

TEST(PagePreloadTest, APageWrittenSinceItWasReadIsReadAgain) {
  TempFolder folder;
  const std::wstring page = folder.Write("Bücher/seite.html", kPage);
  CPagePreload preload;
  preload.Start([&] { return page; });
  // The reading of so small a page is long over before the file changes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  folder.Write("Bücher/seite.html", std::string(kPage) + "<!-- longer -->");
  EXPECT_EQ(preload.Take(page), nullptr);
}

TEST(PagePreloadTest, DroppedOrRestartedReadingsAreNotHandedOver) {
  TempFolder folder;
  const std::wstring first = folder.Write("erste.html", kPage);
  const std::wstring second = folder.Write("zweite.html", kPage);
  CPagePreload preload;
  preload.Start([&] { return first; });
  preload.Drop();
  EXPECT_EQ(preload.Take(first), nullptr);
  preload.Start([&] { return first; });
  preload.Start([&] { return second; });
  EXPECT_EQ(preload.Take(first), nullptr);
  preload.Start([&] { return second; });
  EXPECT_NE(preload.Take(second), nullptr);
}

}  // namespace
