// The EPUB the reader opens at its start is made into its page while the window is built;
// the open that follows takes that writing over, but only when it is of the same file,
// unchanged since, made with the same stylesheets. Else the book is written afresh: what
// is read is never a page of a file that is no longer there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "engine/conductor/conductor_epub_writer.h"
#include "engine/view/html_viewer.h"
#include "platform/html/document.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/ui/bookpane/engine_bridge_host.h"

namespace {

namespace fs = std::filesystem;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

void WriteBook(const fs::path& path, const std::string& text) {
  std::vector<ziptest::Entry> entries = epubtest::Epub2Entries();
  for (ziptest::Entry& entry : entries)
    if (entry.name == "OEBPS/Text/ch1.xhtml") entry = {entry.name, epubtest::Chapter("One", "<p>" + text + "</p>")};
  // Written beside it and moved over it, as an editor saves.
  const fs::path fresh = path.string() + ".new";
  ziptest::Write(fresh, entries);
  fs::rename(fresh, path);
}

std::set<std::string> BookFolders(const fs::path& temp) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp))
    if (entry.path().filename().string().rfind("tg_epub_", 0) == 0) names.insert(entry.path().filename());
  return names;
}

struct EarlyCase {
  const char* name;
  bool rewritten;
  bool ownStylesheets;
  bool takenOver;
};

void PrintTo(const EarlyCase& early, std::ostream* out) { *out << early.name; }

class EarlyBookPage : public testing::TestWithParam<EarlyCase> {};

TEST_P(EarlyBookPage, TheOpenTakesOverTheWritingOnlyOfTheSameUnchangedBook) {
  const EarlyCase& early = GetParam();
  tgtest::TempFolder folder("tg_early_page_");
  const fs::path temp = folder.Path() / "tmp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  const fs::path book = folder.Path() / "Книги" / "книга.epub";
  fs::create_directories(book.parent_path());
  WriteBook(book, "The old words.");

  EngineHost host;
  ASSERT_TRUE(host.started);
  CXmlBookTransform transform;
  if (early.ownStylesheets) transform.SetOwnStylesheets();
  StartEarlyEpubPage(win::WideFromPath(book), transform);
  ASSERT_TRUE(PumpUntil([&] { return !BookFolders(temp).empty(); }));
  const std::set<std::string> earlyFolders = BookFolders(temp);
  if (early.rewritten) WriteBook(book, "The new words.");

  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL});
  ASSERT_EQ(host.wrapper.OpenBook(win::WideFromPath(book)), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) + recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL) > 0;
  }));
  ASSERT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 0);
  const auto document = host.view.GetViewer()->GetDocument();
  ASSERT_TRUE(document && document->body());
  const std::string text = ToNarrow(document->body()->innerText());
  EXPECT_NE(text.find(early.rewritten ? "The new words." : "The old words."), std::string::npos) << text;
  std::set<std::string> made = BookFolders(temp);
  for (const std::string& name : earlyFolders) made.erase(name);
  EXPECT_EQ(made.empty(), early.takenOver);
  ::unsetenv("TMPDIR");
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyBookPage,
                         testing::Values(EarlyCase{"Unchanged", false, false, true},
                                         EarlyCase{"RewrittenMeanwhile", true, false, false},
                                         EarlyCase{"OtherStylesheets", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
