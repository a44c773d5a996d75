// A format added to the format table by one row opens through the real conductor: the
// row tells its books by name, makes its reader, and says how the book is shown.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/conductor/conductor.h"
#include "engine/formats/format_table.h"
#include "engine/formats/html/format_html.h"
#include "engine/formats/text/format_text.h"
#include "foundation/text_functions.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/temp_folder.h"
#include "tests/test_wait.h"

namespace {

using conductortest::ConductorHost;
using conductortest::HasCommand;

std::atomic<int> g_openedBooks{0};

// Notes: plain text under a name of its own.
class NotesFormat : public CFormatText {
 public:
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override {
    ++g_openedBooks;
    return CFormatText::OpenForReading(path, position, start);
  }
};

// A web note: an HTML page under a name of its own.
class WebNoteFormat : public CFormatHTML {
 public:
  int OpenForReading(const std::wstring& path, const std::wstring& position, bool start) override {
    ++g_openedBooks;
    return CFormatHTML::OpenForReading(path, position, start);
  }
};

struct FormatCase {
  const char* name;
  std::wstring extension;
  std::function<std::unique_ptr<CFormatBase>()> make;
  BookShowing showing;
  std::string content;
  // The highlight the book's first sentence gets.
  CViewHighlight::Kind firstHighlight;
};

TEST(ConductorFormatTable, AFormatRegisteredByOneRowOpensThroughTheConductor) {
  const FormatCase cases[] = {
      {"read behind a blank page", L".notes", [] { return std::make_unique<NotesFormat>(); }, BookShowing::kBlankPage,
       "A first note here. A second note.\n\nA third note.\n", CViewHighlight::kElement},
      {"shown as its page and read by the view", L".webnote", [] { return std::make_unique<WebNoteFormat>(); },
       BookShowing::kPage,
       "<html><head><title>Note</title></head><body><h1>Note</h1><p>Alpha sentence here. Beta sentence.</p>"
       "</body></html>",
       CViewHighlight::kRange},
  };
  for (const FormatCase& format : cases) {
    SCOPED_TRACE(format.name);
    tgtest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / ("book" + ToNarrow(format.extension));
    std::ofstream(file, std::ios::binary) << format.content;
    const std::wstring path = ToWide(file.string());
    const CBookPathParts parts = CConductor::SplitBookPath(path);
    // No format of the program's own reads such a file.
    ASSERT_EQ(CConductor::DecideBookFormat(parts, path), nullptr);
    {
      CBookFormatRegistration registration(
          {L"note", BFK_OTHER,
           [&](const CBookPathParts& p, const std::wstring&) { return p.extension == format.extension; }, format.make,
           format.showing});
      ASSERT_NE(CConductor::DecideBookFormat(parts, path), nullptr);
      g_openedBooks = 0;
      ConductorHost host;
      ASSERT_EQ(host.Open(path), 0);
      ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == format.firstHighlight; }));
      EXPECT_EQ(g_openedBooks, 1);
      int kind = BFK_NONE;
      host.OnEngine([&] { kind = host.Conductor().book.GetFormat()->GetFormatKind(); });
      EXPECT_EQ(kind, BFK_OTHER);
      if (format.showing == BookShowing::kPage) EXPECT_TRUE(HasCommand(host.Commands(), CC_OPEN_HTML));
    }
    // The row went with its registration.
    EXPECT_EQ(CConductor::DecideBookFormat(parts, path), nullptr);
  }
}

}  // namespace
