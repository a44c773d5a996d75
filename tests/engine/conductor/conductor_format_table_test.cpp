// A format added to the format table by one row opens through the real conductor: the
// row tells its books by name, makes its reader, and says how the book is shown.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/conductor/conductor_factory.h"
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
    // No format of the program's own reads such a file.
    ASSERT_EQ(BookFormatOf(path), nullptr);
    {
      CBookFormatRegistration registration(
          {.name = L"note",
           .kind = BFK_OTHER,
           .detect = [&](const CBookPathParts& p, const std::wstring&) { return p.extension == format.extension; },
           .make = format.make,
           .showing = format.showing,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr});
      ASSERT_NE(BookFormatOf(path), nullptr);
      g_openedBooks = 0;
      ConductorHost host;
      ASSERT_EQ(host.Open(path), 0);
      ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind == format.firstHighlight; }));
      EXPECT_EQ(g_openedBooks, 1);
      int kind = BFK_NONE;
      host.OnEngine([&] { kind = host.Conductor().book.GetFormat()->GetFormatKind(); });
      EXPECT_EQ(kind, BFK_OTHER);
      if (format.showing == BookShowing::kPage) {
        EXPECT_TRUE(HasCommand(host.Commands(), CC_OPEN_HTML));
      }
    }
    // The row went with its registration.
    EXPECT_EQ(BookFormatOf(path), nullptr);
  }
}

// The conductor tells a book's format by its path alone, apart from a package, which it
// looks into; the first row in table order that takes the path opens it.
TEST(ConductorFormatTable, TheProgramsOwnBooksFindTheirRowsInTableOrder) {
  struct PathCase {
    std::string file;
    const wchar_t* row;  // null: no book of a kind this program reads
    BookShowing showing;
    BookFormatKind kind;
  };
  const PathCase cases[] = {
      {"daisy/ncc.html", L"daisy202", BookShowing::kTalkingBook, BFK_DAISY},
      {"daisy/NCC.HTML", L"daisy202", BookShowing::kTalkingBook, BFK_DAISY},
      // A disc's information page opens as the page it is.
      {"discinfo/discinfo.htm", L"html", BookShowing::kPage, BFK_HTML},
      {"index.HTM", L"html", BookShowing::kPage, BFK_HTML},
      {"nowhere/part.smil", L"smil", BookShowing::kBlankPage, BFK_DAISY},
      {"nimas/package.opf", L"nimas", BookShowing::kConvertedPackage, BFK_DTBOOK},
      {"niso/book.opf", L"niso2002", BookShowing::kTalkingBook, BFK_NISO},
      {"nimas_missing/package.opf", L"niso2002", BookShowing::kTalkingBook, BFK_NISO},
      {"book.txt", L"text", BookShowing::kBlankPage, BFK_TEXT},
      {"distinfo/DistInfo.DINF", L"distinfo", BookShowing::kBlankPage, BFK_DISTINFO},
      {"dtbook.xml", L"dtbook", BookShowing::kConvertedDtbook, BFK_DTBOOK},
      // Any XML file is opened as DTBook; the library lists only those with its root.
      {"other.xml", L"dtbook", BookShowing::kConvertedDtbook, BFK_DTBOOK},
      {"book.epub", L"epub", BookShowing::kPublication, BFK_EPUB},
      {"help.chm", nullptr, BookShowing::kPage, BFK_NONE},
      {"daisy", nullptr, BookShowing::kPage, BFK_NONE},
  };
  for (const PathCase& test : cases) {
    SCOPED_TRACE(test.file);
    const std::wstring path = ToWide(std::string(TG_FIXTURES_DIR) + "/detect/" + test.file);
    const BookFormatRowPtr row = BookFormatOf(path);
    if (!test.row) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, test.row);
    EXPECT_EQ(row->showing, test.showing);
    const std::unique_ptr<CFormatBase> reader = MakeBookFormat(row);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetFormatKind(), test.kind);
    EXPECT_EQ(reader->GetShowing(), test.showing);
  }
  // The library reads a NIMAS package's information as a DAISY 3 package's.
  const std::unique_ptr<CFormatBase> nimasInfo = MakeBookInfoReader(L"nimas");
  ASSERT_NE(nimasInfo, nullptr);
  EXPECT_TRUE(nimasInfo->IsSmilBook());
  EXPECT_EQ(MakeBookInfoReader(L"chm"), nullptr);
}

}  // namespace
