// Every kind of book read end to end through the conductor from a folder nested in three
// scripts, its own files named in other letters as well, the book's file name with
// capitals (names are case-sensitive here): the book opens, shows its first phrase or
// sentence and moves on to the next.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/text_functions.h"
#include "tests/engine/conductor/conductor_test_host.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

using conductortest::ConductorHost;

// The literal is broken after "\xBC" because a hex escape takes in each hex digit that follows:
// joined to "cher" it would read the "c" as part of the escape. The two bytes C3 BC are the UTF-8
// form of "ü". The trailing slash lets names be appended directly.
const std::string kRoot =
    "B\xC3\xBC"
    "cher/平安時代/Книги/";

// Writes the bytes under the folder by a UTF-8 name and gives the wide path.
std::wstring Write(const tgtest::TempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = folder.Path() / (kRoot + name);
  // An output stream creates a file but no folders, so the nested ones must exist before it opens.
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is handed out.
  std::ofstream(path, std::ios::binary) << bytes;
  return ToWide(path.string());
}

// One id yields three: "p1" for the par, "p1_t" for its text and "p1_a" for its audio. Times get
// six decimals, so 0.1 becomes "npt=0.100000s". The two file names are fixed here and must match
// those WriteDaisy202 writes.
std::string Daisy202Par(const std::string& id, const std::string& text, double begin, double end) {
  return "<par endsync=\"last\" id=\"" + id + "\"><text src=\"текст.html#" + text + "\" id=\"" + id +
         "_t\"/><audio src=\"звук.wav\" clip-begin=\"npt=" + std::to_string(begin) +
         "s\" clip-end=\"npt=" + std::to_string(end) + "s\" id=\"" + id + "_a\"/></par>";
}

// The files refer to each other by name: the heading in NCC.html points to par p1 in глава.smil,
// which points to c1 in текст.html. Renaming one means changing its references too. The clips run
// 0 to 0.1 and 0.1 to 0.2, matching the stated 0.2s.
std::wstring WriteDaisy202(const tgtest::TempFolder& folder) {
  Write(folder, "daisy202/текст.html",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T"
        "</title></head><body><h1 id=\"c1\">Один</h1><p id=\"c2\">Первая фраза.</p></body></html>");
  Write(folder, "daisy202/глава.smil",
        daisytest::Smil(Daisy202Par("p1", "c1", 0.0, 0.1) + Daisy202Par("p2", "c2", 0.1, 0.2), " dur=\"0.2s\""));
  Write(folder, "daisy202/звук.wav", nisotest::SilentWave(0.3));
  return Write(folder, "daisy202/NCC.html",
               daisytest::Ncc("<meta name=\"dc:title\" content=\"Книга\"/>",
                              "<h1 id=\"h1\"><a href=\"глава.smil#p1\">Один</a></h1>"));
}

// Only the path of "book.opf" is returned, since that is the file to open; it stays empty if no
// entry has exactly that name.
std::wstring WriteDaisy3(const tgtest::TempFolder& folder) {
  std::wstring package;
  for (const auto& [name, bytes] : nisotest::BookFiles()) {
    const std::wstring path = Write(folder, "daisy3/" + name, bytes);
    if (name == "book.opf") package = path;
  }
  return package;
}

std::wstring WriteDtbook(const tgtest::TempFolder& folder) {
  return Write(folder, "dtbook/Trees деревья.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" version=\"2005-2\"><head>"
               "<meta name=\"dtb:uid\" content=\"DT-9\"/></head><book><bodymatter><level1><h1 id=\"c1\">Корни</h1>"
               "<p id=\"a\">Корни пьют воду. Они держат почву.</p></level1></bodymatter></book></dtbook>\n");
}

// The archive is built by its own writer from a list of entries, so this repeats the folder
// creation that Write does for plain bytes.
std::wstring WriteEpub(const tgtest::TempFolder& folder) {
  const std::filesystem::path path = folder.Path() / (kRoot + "epub/Book книга.epub");
  std::filesystem::create_directories(path.parent_path());
  ziptest::Write(path, epubtest::Epub2Entries());
  return ToWide(path.string());
}

std::wstring WriteHtml(const tgtest::TempFolder& folder) {
  return Write(folder, "html/Page страница.html",
               "<html><head><title>Страница</title></head><body><h1>Заголовок</h1><p>Первое предложение. "
               "Второе предложение.</p></body></html>");
}

// Two sentences share the first paragraph, so the first move on can stay inside it.
std::wstring WriteText(const tgtest::TempFolder& folder) {
  return Write(folder, "text/The Text текст.txt", "Первое предложение. Второе предложение.\n\nТретье.\n");
}

// The writer is kept as a function and called inside the test, so each case fills its own
// temporary folder.
struct BookCase {
  const char* name;
  std::function<std::wstring(const tgtest::TempFolder&)> write;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BookCase; without it a failing case would be printed as raw bytes.
void PrintTo(const BookCase& book, std::ostream* out) { *out << book.name; }

class ConductorNonLatinFolder : public ::testing::TestWithParam<BookCase> {};

TEST_P(ConductorNonLatinFolder, OpensShowsItsStartAndMovesOn) {
  tgtest::TempFolder folder;
  const std::wstring path = GetParam().write(folder);
  ConductorHost host;
  ASSERT_EQ(host.Open(path), 0);
  // A successful open can return before the page is shown, as with an EPUB whose page is still
  // being written, so the first highlight is awaited before settling.
  ASSERT_TRUE(host.WaitFor([&] { return host.View().GetHighlight().kind != CViewHighlight::kNone; }));
  host.Settle();
  EXPECT_NE(host.Conductor().book.GetBookPath().find(ToWide("平安時代/Книги")), std::wstring::npos);
  EXPECT_EQ(host.Conductor().book.GetBookPath(), path);
  const CViewHighlight first = host.View().GetHighlight();
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.NextItem(); }), 0);
  host.Settle();
  const CViewHighlight next = host.View().GetHighlight();
  EXPECT_NE(next.kind, CViewHighlight::kNone);
  // Either difference counts as a move: the DAISY 2.02 book goes from element c1 to c2, while
  // sentences highlighted as ranges may differ only in their start.
  EXPECT_TRUE(next.elementId != first.elementId || next.start != first.start) << first.elementId;
  ASSERT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.PrevItem(); }), 0);
  host.Settle();
  // Going back must restore both values, because one alone could match at a different place.
  EXPECT_EQ(host.View().GetHighlight().elementId, first.elementId);
  EXPECT_EQ(host.View().GetHighlight().start, first.start);
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
}

// The name becomes the test's suffix, as in ".../Daisy202", so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ConductorNonLatinFolder,
                         ::testing::Values(BookCase{"Daisy202", WriteDaisy202}, BookCase{"Daisy3", WriteDaisy3},
                                           BookCase{"Dtbook", WriteDtbook}, BookCase{"Epub", WriteEpub},
                                           BookCase{"Html", WriteHtml}, BookCase{"Text", WriteText}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
