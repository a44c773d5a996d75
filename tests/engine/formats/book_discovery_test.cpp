/*
 * Builds small media in temporary folders and checks which books CBookFinder and CFormatDiscInfo
 * find on them. FindBooksInFolder is asked for what an index names and collects the link texts
 * beside the paths; FindBooks also falls back to loose files when no index gives a link. Results
 * are paths relative to the medium, so they can be compared without knowing where the temporary
 * folder lies. The media folders have Cyrillic names, which takes the searches through non-ASCII
 * paths as well.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "engine/formats/book_finder.h"
#include "engine/formats/media/format_disc_info.h"
#include "engine/synch/xml_reader_base.h"
#include "tests/engine/formats/niso_test_book.h"

namespace {

using nisotest::TempFolder;
using nisotest::WriteFile;
using Paths = std::list<std::wstring>;

// The title goes into the dc:title meta element, which is where the disc information test reads it
// back from. It is pasted in unescaped, so pass no quotes or angle brackets. The linked a.smil is
// not written by these tests.
std::string Ncc(const std::string& title) {
  return "<html><head><meta name=\"dc:title\" content=\"" + title +
         "\"/></head><body><h1><a href=\"a.smil#x\">x</a></h1></body></html>";
}

// Adds no trailing separator; a test that wants one appends it itself.
std::wstring Folder(const TempFolder& folder, const std::string& name) {
  return ToWide((folder.Path() / name).string());
}

// The order goes by kind of file, not by name: a.txt, b.html, c.epub and d.xml come back as html,
// txt, xml, epub. An ncc.html hides the other files beside it, as does a book.opf beside an HTML
// page.
TEST(BookDiscoveryTest, FindsBooksByTheirFilesInOrderOfPreference) {
  struct Case {
    std::vector<std::string> files;
    Paths expected;
  } cases[] = {
      {{"ncc.html", "discinfo.html", "book.opf"}, {L"ncc.html"}},
      {{"NCC.HTM", "x.txt"}, {L"NCC.HTM"}},
      {{"book.opf", "b.html"}, {L"book.opf"}},
      {{"a.txt", "b.html", "c.epub", "d.xml"}, {L"b.html", L"a.txt", L"d.xml", L"c.epub"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    // Only the exact name ncc.html gets real NCC content. NCC.HTM holds a bare "<html/>" and is
    // still found, so there the name decides. The case without files writes nothing, so it
    // searches a folder this test never made.
    for (const auto& name : c.files) WriteFile(folder, "Диск/" + name, name == "ncc.html" ? Ncc("t") : "<html/>");
    EXPECT_EQ(CBookFinder().FindBooks(Folder(folder, "Диск")), c.expected) << c.files.size();
  }
}

// None of the linked books is written to disk: the finder has to report what the index names
// without checking that the targets exist. In distinfo.xml the entry without a pkgRef drops out,
// which leaves three paths from four entries.
TEST(BookDiscoveryTest, FindsTheBooksAnIndexNames) {
  TempFolder folder;
  // Not well-formed HTML, anchors in capitals, an escaped space.
  WriteFile(folder, "Диск/discinfo.html",
            "<html><body><p>Books<br><A HREF=\"book1/ncc.html\">First</A>"
            "<a href=\"Book%202/ncc.html\">Second</a><a name=\"x\">no link</a></body></html>");
  std::list<std::wstring> texts;
  const std::wstring disc = Folder(folder, "Диск");
  // "Book%202" comes back as "Book 2": %20 is decoded to a space and the last 2 belongs to the
  // name.
  EXPECT_EQ(CBookFinder().FindBooksInFolder(disc + L"/", texts), (Paths{L"book1/ncc.html", L"Book 2/ncc.html"}));
  // The anchor that has only a name adds neither a path nor a text, so the two lists stay in step.
  EXPECT_EQ(texts, (Paths{L"First", L"Second"}));
  // Without a final separator the paths are relative all the same.
  EXPECT_EQ(CBookFinder().FindBooks(disc), (Paths{L"book1/ncc.html", L"Book 2/ncc.html"}));

  TempFolder medium;
  WriteFile(medium, "Носитель/distinfo.xml",
            "<distInfo><book uid=\"a\" pkgRef=\"one/a.opf\"/><book uid=\"b\" pkgRef=\"two/b.opf\"/>"
            "<book uid=\"c\"/><book uid=\"d\" pkgRef=\"three/c.opf\"/></distInfo>");
  EXPECT_EQ(CBookFinder().FindBooks(Folder(medium, "Носитель")), (Paths{L"one/a.opf", L"two/b.opf", L"three/c.opf"}));

  // An index without links gives nothing, and the search goes on to loose files.
  TempFolder empty;
  WriteFile(empty, "Диск/discinfo.htm", "<html><body>none</body></html>");
  WriteFile(empty, "Диск/notes.txt", "text");
  std::list<std::wstring> none;
  EXPECT_TRUE(CBookFinder().FindBooksInFolder(Folder(empty, "Диск"), none).empty());
  // The index without links is itself listed as a loose page, ahead of the text file because HTML
  // comes first.
  EXPECT_EQ(CBookFinder().FindBooks(Folder(empty, "Диск")), (Paths{L"discinfo.htm", L"notes.txt"}));

  // A damaged index is no index.
  TempFolder damaged;
  WriteFile(damaged, "Диск/distinfo.xml", "<distInfo><book pkgRef=");
  EXPECT_EQ(CBookFinder().FindBooks(Folder(damaged, "Диск")), (Paths{L"distinfo.xml"}));
}

// A medium lists only books on it: links that lead off it are dropped, whichever index
// names them.
TEST(BookDiscoveryTest, LinksLeavingTheMediumAreNoBooksOfIt) {
  // The markup function wraps a link in the syntax of its index, so the same links run against
  // both kinds: 2 indexes by 5 links make 10 folders.
  struct Case {
    const char* index;
    std::string (*markup)(const std::string& link);
  } indexes[] = {
      {"discinfo.html",
       [](const std::string& link) { return "<html><body><a href=\"" + link + "\">x</a></body></html>"; }},
      {"distinfo.xml",
       [](const std::string& link) { return "<distInfo><book uid=\"u\" pkgRef=\"" + link + "\"/></distInfo>"; }},
  };
  // A plain parent step, one that first enters an existing folder and then climbs out above the
  // medium, an absolute path, a file URL, and a parent step in percent escapes, which is
  // recognised only if the link is decoded before it is judged.
  const char* const leaving[] = {"../outside/ncc.html", "in/../../outside/ncc.html", "/etc/passwd",
                                 "file:///home/ncc.html", "%2E%2E/outside/ncc.html"};
  for (const auto& index : indexes)
    for (const char* link : leaving) {
      TempFolder folder;
      // A readable book really lies where three of the links lead, so their refusal cannot come
      // from a missing target.
      WriteFile(folder, "outside/ncc.html", Ncc("local"));
      WriteFile(folder, std::string("Диск/") + index.index, index.markup(link));
      WriteFile(folder, "Диск/in/ncc.html", Ncc("on the disc"));
      std::list<std::wstring> texts;
      EXPECT_TRUE(CBookFinder().FindBooksInFolder(Folder(folder, "Диск"), texts).empty()) << index.index << " " << link;
      // A link inside the medium stays a book of it.
      WriteFile(folder, std::string("Диск/") + index.index, index.markup("in/ncc.html"));
      EXPECT_EQ(CBookFinder().FindBooksInFolder(Folder(folder, "Диск"), texts), (Paths{L"in/ncc.html"})) << index.index;
    }
}

// Books are looked for one folder below $VRDTB and $VROtherBooks. The page lying directly in
// $VRDTB is not reported, nor is Title2, whose parent is spelled $vrdtb; that expectation needs a
// file system that tells letter case apart.
TEST(BookDiscoveryTest, FindsTheBooksOfAPlayersCard) {
  TempFolder card;
  WriteFile(card, "Карта/$VRDTB/Title1/ncc.html", Ncc("one"));
  WriteFile(card, "Карта/$VROtherBooks/Notes/a.txt", "text");
  WriteFile(card, "Карта/$vrdtb/Title2/ncc.html", Ncc("two"));
  WriteFile(card, "Карта/$VRDTB/loose.html", "<html/>");
  Paths books = CBookFinder().FindBooks(Folder(card, "Карта"));
  // Sorted so that the check does not depend on the order in which the two folders are visited.
  books.sort();
  EXPECT_EQ(books, (Paths{L"$VRDTB/Title1/ncc.html", L"$VROtherBooks/Notes/a.txt"}));
}

TEST(BookDiscoveryTest, ADiscInformationPageListsItsBooks) {
  TempFolder disc;
  WriteFile(disc, "Диск/discinfo.html",
            "<html><body><a href=\"b1/ncc.html\">1</a><A HREF=\"b%202/ncc.html\">2</A>"
            "<a href=\"missing/ncc.html\">3</a></body></html>");
  WriteFile(disc, "Диск/b1/ncc.html", Ncc("First"));
  WriteFile(disc, "Диск/b 2/ncc.html", Ncc("Second"));
  WriteFile(disc, "Другой/discinfo.html", "<html><body><a href=\"x/ncc.html\">x</a></body></html>");
  CXMLReaderBase reader;
  CFormatDiscInfo format;
  // Without a reader Open answers 1; the same call answers 0 once SetReader has been called.
  EXPECT_EQ(format.Open(Folder(disc, "Диск/discinfo.html")), 1);
  format.SetReader(&reader);
  ASSERT_EQ(format.Open(Folder(disc, "Диск/discinfo.html")), 0);
  // The link to the missing book counts too: the links are those the page names.
  EXPECT_EQ(format.GetBookLinks().size(), 3u);
  std::vector<std::wstring> titles;
  for (const auto& info : *format.GetBookInfo()) titles.push_back(info.title.text);
  // Whether the unreadable third book gets an entry is left open; the two readable ones must come
  // first. The assertion also guards the indexing below.
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[0], L"First");
  EXPECT_EQ(titles[1], L"Second");
  // Another page's information leaves the open page's alone.
  EXPECT_EQ(format.ReadBookInfo(Folder(disc, "Другой/discinfo.html"))->size(), 1u);
  EXPECT_EQ(format.GetBookInfo()->size(), titles.size());
  EXPECT_EQ(format.NextItem(), 1);
  EXPECT_EQ(format.GoToTop(1), 1);
  // A page that does not load opens with no books.
  ASSERT_EQ(format.Open(Folder(disc, "Диск/none.html")), 0);
  EXPECT_TRUE(format.GetBookInfo()->empty());
}

}  // namespace
