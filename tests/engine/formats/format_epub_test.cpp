// EPUB publications as books: book information from the package document and the
// navigation control file, and whole books prepared, read, searched and positioned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/epub/temp_folder.h"
#include "epub_test_book.h"
#include "format_html_test_book.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/xhtml_page.h"
#include "platform/win/utf8.h"

namespace {

using epubtest::Item;
using epubtest::Opf;

// Fixture for the tests that read through CFormatEpub. The format is handed a pointer to the
// reader, and members are destroyed in reverse order of declaration, so the format goes first,
// then the reader, then the folder with the archives. Keep that order when adding members.
class FormatEpub : public testing::Test {
 protected:
  std::wstring Archive(const std::vector<ziptest::Entry>& entries, const std::string& name = "book.epub") {
    return epubtest::WriteArchive(books, entries, name);
  }
  // Reads one archive as a closed book and hands back the single record of the list the format
  // returns. The reference points into that list, which belongs to the format, so tests that read
  // several books in a row copy the record instead of holding the reference.
  const CBookInfo& ReadInfo(const std::wstring& path) {
    format.SetReader(&reader);
    CFormatBase::BookInfoList* list = format.ReadBookInfo(path);
    EXPECT_EQ(list->size(), 1u);
    return list->front();
  }

  ziptest::TempFolder books;
  CXMLReaderBase reader;
  CFormatEpub format;
};

// The archive is written before the private temp folder is set up, so whatever that folder lists
// at the end came from reading the book. Title, author and date come from the package document,
// and the identifier also serves as the key.
TEST_F(FormatEpub, BookInformationOfAClosedPublicationLeavesNoFolderBehind) {
  const std::wstring path = Archive(epubtest::Epub2Entries());
  epubtest::PrivateTemp temp;
  const CBookInfo& info = ReadInfo(path);
  EXPECT_EQ(info.path, path);
  EXPECT_EQ(info.title.text, L"Two Chapters");
  EXPECT_EQ(info.author.text, L"Ann Author");
  EXPECT_EQ(info.date, L"2019-05-01");
  EXPECT_EQ(info.key, L"urn:isbn:123");
  EXPECT_EQ(info.identifier, L"urn:isbn:123");
  EXPECT_EQ(info.formatName, L"epub");
  EXPECT_EQ(info.totalTime, L"0");
  EXPECT_TRUE(temp.Contents().empty());
}

// Shows the order in which the key is chosen. The identifier that the package names as its own
// comes first, then the title in lower case, then the file name in lower case without its
// extension. So "My Book" with an identifier of another id gives "my book", and a book with no
// metadata in book.epub gives "book".
TEST_F(FormatEpub, MetadataOfManyShapes) {
  struct Case {
    const char* name;
    std::string metadata;
    std::string ncx;
    const wchar_t* title;
    const wchar_t* author;
    const wchar_t* key;
  };
  // Both names in the navigation file differ from those in the packages, so an expected value
  // tells which file it came from. "Ncx Author" is expected where the package has no creator,
  // while the title beside it is still the package's own.
  const std::string ncx = epubtest::Ncx("Ncx Title", "Ncx Author");
  const Case cases[] = {
      {"capitalised names",
       "<dc:Title>Caps</dc:Title><dc:Creator>Cap Author</dc:Creator>"
       "<dc:Identifier id=\"bookid\">ID-9</dc:Identifier>",
       ncx, L"Caps", L"Cap Author", L"ID-9"},
      {"author from the navigation file", "<dc:title>Own Title</dc:title>", ncx, L"Own Title", L"Ncx Author",
       L"own title"},
      {"navigation file not read when the package has both", "<dc:title>T</dc:title><dc:creator>A</dc:creator>",
       "<broken", L"T", L"A", L"t"},
      {"identifier of another id",
       "<dc:title>My Book</dc:title><dc:creator>A</dc:creator>"
       "<dc:identifier id=\"other\">X</dc:identifier>",
       ncx, L"My Book", L"A", L"my book"},
      {"nothing at all", "", "<ncx/>", L"", L"", L"book"},
  };
  for (const Case& c : cases) {
    // Every case is written under the same file name, so the last one can expect the key "book".
    // The record is copied, as the next turn of the loop reads again with the same format.
    const CBookInfo info = ReadInfo(Archive(epubtest::Epub2Entries(c.metadata, c.ncx)));
    EXPECT_EQ(info.title.text, c.title) << c.name;
    EXPECT_EQ(info.author.text, c.author) << c.name;
    EXPECT_EQ(info.key, c.key) << c.name;
    EXPECT_EQ(info.identifier, c.key) << c.name;
  }
}

// Two ways to fail: a file that is no zip archive, and a proper archive whose container names a
// package document it does not hold. Both still yield one record with path, format name and a key
// from the file name. "Broken Book.epub" and "Broken Book.epub2" both give "broken book", so the
// extension is cut whatever its length.
TEST_F(FormatEpub, APublicationThatCannotBeReadGivesTheFallbackRecord) {
  ziptest::WriteFile(books.path() / "Broken Book.epub", "no zip here");
  std::vector<ziptest::Entry> noOpf{{"META-INF/container.xml", epubtest::kContainer}};
  const std::wstring paths[] = {(books.path() / "Broken Book.epub").wstring(), Archive(noOpf, "Broken Book.epub2")};
  for (const std::wstring& path : paths) {
    epubtest::PrivateTemp temp;
    const CBookInfo info = ReadInfo(path);
    EXPECT_EQ(info.path, path);
    EXPECT_EQ(info.formatName, L"epub");
    EXPECT_EQ(info.key, L"broken book");
    EXPECT_EQ(info.title.text, L"");
    EXPECT_TRUE(temp.Contents().empty()) << "the folder of a failed read is removed too";
  }
}

// The container is present but the package it points to is not, so preparation fails after the
// archive has proved to be a readable zip. The caller gets 1 and an empty folder name, which
// leaves it nothing to remove.
TEST_F(FormatEpub, PreparationFailuresLeaveNothingBehind) {
  const std::wstring path = Archive({{"META-INF/container.xml", epubtest::kContainer}, {"x.txt", "x"}});
  epubtest::PrivateTemp temp;
  EpubPreparedBook prepared;
  EXPECT_EQ(PrepareEpubPublication(path, &prepared), 1);
  EXPECT_TRUE(prepared.folder.empty());
  EXPECT_TRUE(temp.Contents().empty());
}

// The ampersands that escaping itself produces must not be escaped again: "<" has to come out as
// "&lt;" and not as "&amp;lt;".
TEST(EpubBookPage, TextBecomesHtmlWithItsMarkupCharactersEscaped) {
  EXPECT_EQ(EscapeHtmlText(L"Tom & Jerry <b>"), L"Tom &amp; Jerry &lt;b&gt;");
}

// The page is written into the folder of the first document joined, here Text, so relative
// addresses from documents elsewhere have to be rewritten. "pic.png" used in Other/b.xhtml becomes
// "../Other/pic.png", while an absolute address is kept as it is.
TEST(EpubBookPage, PicturesOfDocumentsInOtherFoldersStillResolve) {
  ziptest::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "Text");
  std::filesystem::create_directories(folder.path() / "Other");
  ziptest::WriteFile(folder.path() / "Text/a.xhtml", epubtest::Chapter("A", "<p>First.</p>"));
  ziptest::WriteFile(folder.path() / "Other/b.xhtml",
                     epubtest::Chapter("B", "<p><img src=\"pic.png\"/><img src=\"http://example.org/x.png\"/></p>"));
  ziptest::WriteFile(folder.path() / "Other/c.xml", "<dtbook/>");
  // The number before each path is the kind of document. In these tests 1 is an HTML or XHTML
  // chapter, 2 a DTBook document, 3 an SVG page and 4 a bare picture.
  const std::vector<CSpineFile> spine{{1, (folder.path() / "Text/a.xhtml").wstring()},
                                      {2, (folder.path() / "Other/c.xml").wstring()},
                                      {1, (folder.path() / "Other/b.xhtml").wstring()}};
  std::wstring page;
  ASSERT_EQ(WriteEpubBookPage(spine, L"A & B", &page), 0);
  EXPECT_EQ(page, (folder.path() / "Text" / "tg_epub_book.html").wstring());
  auto document = html::Document::Create();
  ASSERT_TRUE(document->LoadFromFile(folder.path() / "Text" / "tg_epub_book.html"));
  EXPECT_EQ(document->title(), L"A & B");
  std::vector<std::wstring> sources;
  for (html::Element* picture : document->getElementsByTagName(L"img")) sources.push_back(picture->src());
  EXPECT_EQ(sources, (std::vector<std::wstring>{L"../Other/pic.png", L"http://example.org/x.png"}));
  // One division for each XHTML document. The DTBook document between them adds none, because no
  // converter was passed.
  EXPECT_EQ(document->getElementsByTagName(L"div").length(), 2u);

  // A spine from which nothing can be joined is a failure: the result is 1 and the path is left
  // empty.
  std::wstring none;
  EXPECT_EQ(WriteEpubBookPage({{2, (folder.path() / "Other/c.xml").wstring()}}, L"", &none), 1);
  EXPECT_TRUE(none.empty());
}

// Each chapter is loaded by itself and its body compared with the division it was given in the
// joined page. The page is read back from its file first, so both the joining and the writing out
// must preserve the content.
TEST(EpubBookPage, EachChapterReadsInThePageAsItDoesOnItsOwn) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;
  };
  // Each case holds something that is easily lost between XHTML and HTML: attributes with a
  // namespace prefix, text outside ASCII, escaped characters in text and in attributes, a carriage
  // return written as a reference, foreign elements, and an HTML chapter with unclosed tags that
  // an XML parser would refuse.
  const Case cases[] = {
      {"prefixed attributes", "a.xhtml",
       epubtest::Chapter("A",
                         "<p epub:type=\"chapter\" xml:lang=\"fr\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                         "L\xC3\xA0 o\xC3\xB9 \xE6\x97\xA5\xE6\x9C\xAC.</p>")},
      {"markup characters", "b.xhtml",
       epubtest::Chapter("B",
                         "<p title=\"a &amp; &quot;b&quot; &lt;c&gt;\">Tom &amp; Jerry &lt;b&gt;&#13;\n\tend</p>"
                         "<!-- a comment -->")},
      {"pictures and formulas", "c.xhtml",
       epubtest::Chapter("C",
                         "<div><svg xmlns=\"http://www.w3.org/2000/svg\" "
                         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"p.png\"/></svg>"
                         "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math></div>")},
      {"an HTML chapter", "d.html", "<html><body><p>One<p>Two<br>three<table><tr><td>cell</table></body></html>"},
  };
  ziptest::TempFolder folder;
  std::vector<CSpineFile> spine;
  for (const Case& c : cases) {
    ziptest::WriteFile(folder.path() / c.file, c.content);
    spine.push_back({1, (folder.path() / c.file).wstring()});
  }
  // The title holds quotation marks because it ends up in the alt attribute of the picture that
  // stands for the SVG page, where an unescaped quote would end the value early.
  ziptest::WriteFile(folder.path() / "e.svg",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>The \"last\" page</title>"
                     "<text>Words &amp; more</text></svg>");
  spine.push_back({3, (folder.path() / "e.svg").wstring()});
  // A chapter's style sheets (linked again by the next one) and a picture page whose
  // file name holds characters a URL gives a meaning of its own.
  for (const char* name : {"f.xhtml", "g.xhtml"}) {
    // Both chapters link the same two sheets. The page is expected to hold the plain one once,
    // with its "%20" unchanged, and to leave the alternate sheet out, since linking it as an
    // ordinary sheet would apply a style the reader has to choose.
    ziptest::WriteFile(
        folder.path() / name,
        "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>F</title>"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/a%20b.css\"/>"
        "<link rel=\"alternate stylesheet\" href=\"css/night.css\"/></head><body><p>F</p></body></html>");
    spine.push_back({1, (folder.path() / name).wstring()});
  }
  // A "#" in an address starts the fragment, so the file name cannot go into src as it stands.
  // "scans/#1 page.png" must become "scans/%231%20page.png".
  ziptest::WriteFile(folder.path() / "scans/#1 page.png", "picture bytes");
  spine.push_back({4, (folder.path() / "scans/#1 page.png").wstring()});
  std::wstring path;
  std::shared_ptr<html::Document> built;
  html::ViewPage view;
  ASSERT_EQ(WriteEpubBookPage(spine, L"Title", &path, &built, {}, nullptr, &view), 0);
  auto page = html::Document::Create();
  ASSERT_TRUE(page->LoadFromFile(win::PathFromWide(path)));
  // The page the view is given is the one its file reads back as, and its text for the
  // view, written beside the file, is that tree's.
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->Serialize(), page->Serialize());
  EXPECT_EQ(built->MarkupEnd(), page->MarkupEnd());
  EXPECT_EQ(view.bytes, html::WriteViewPage(*built).bytes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto alone = html::Document::Create();
    ASSERT_TRUE(alone->LoadFromFile(folder.path() / cases[i].file));
    // A division's id ends in the document's position in the spine, counted from 0. The four cases
    // are 0 to 3, the SVG page is 4, the two chapters with style sheets are 5 and 6, and the bare
    // picture is 7.
    const html::Element* division = page->getElementById(L"tg_spine_" + std::to_wstring(i));
    ASSERT_NE(division, nullptr) << cases[i].name;
    EXPECT_EQ(division->innerHTML(), alone->body()->innerHTML()) << cases[i].name;
  }
  const html::Element* picture = page->getElementById(L"tg_spine_4");
  ASSERT_NE(picture, nullptr);
  ASSERT_FALSE(picture->getElementsByTagName(L"img").empty());
  EXPECT_EQ(picture->getElementsByTagName(L"img").front()->alt(), L"The \"last\" page");
  // The words of the SVG's text elements stand in the division next to the picture, so a page that
  // is shown as an image can still be read aloud and searched.
  EXPECT_EQ(html::Trim(picture->innerText()), L"Words & more");
  std::vector<std::wstring> sheets;
  for (html::Element* link : page->head()->getElementsByTagName(L"link"))
    sheets.push_back(link->getAttribute(L"href").value_or(L""));
  EXPECT_EQ(sheets, std::vector<std::wstring>{L"css/a%20b.css"});
  const html::Element* scan = page->getElementById(L"tg_spine_7");
  ASSERT_NE(scan, nullptr);
  ASSERT_FALSE(scan->getElementsByTagName(L"img").empty());
  EXPECT_EQ(scan->getElementsByTagName(L"img").front()->src(), L"scans/%231%20page.png");
}

// More chapters than are read ahead at a time, each linking to a spot of the next one:
// the page keeps the spine's order and every link finds the id its chapter was given.
TEST(EpubBookPage, ManyChaptersJoinInSpineOrderWithTheirLinksToLaterChapters) {
  // The target is taken modulo the chapter count, so chapter 69 links back to chapter 0 and there
  // is one backward link among the forward ones.
  constexpr int kChapters = 70;
  ziptest::TempFolder folder;
  std::vector<CSpineFile> spine;
  for (int c = 0; c < kChapters; ++c) {
    const std::string name = "c" + std::to_string(c) + ".xhtml";
    // Every heading has the same id, "title". The links can be right only if each repeated id is
    // renamed and the links to it, most of them met before their target chapter, follow the new
    // name.
    ziptest::WriteFile(folder.path() / name,
                       epubtest::Chapter("C", "<h1 id=\"title\">Chapter " + std::to_string(c) + "</h1><p><a href=\"c" +
                                                  std::to_string((c + 1) % kChapters) + ".xhtml#title\">next</a></p>"));
    spine.push_back({1, (folder.path() / name).wstring()});
  }
  std::wstring path;
  std::shared_ptr<html::Document> page;
  ASSERT_EQ(WriteEpubBookPage(spine, L"Many", &path, &page), 0);
  ASSERT_NE(page, nullptr);
  const std::vector<html::Element*> headings = page->getElementsByTagName(L"h1").items();
  const std::vector<html::Element*> links = page->getElementsByTagName(L"a").items();
  ASSERT_EQ(headings.size(), static_cast<size_t>(kChapters));
  ASSERT_EQ(links.size(), static_cast<size_t>(kChapters));
  for (int c = 0; c < kChapters; ++c) {
    EXPECT_EQ(html::Trim(headings[c]->innerText()), L"Chapter " + std::to_wstring(c));
    // The expected address is built from the id the target heading has in the finished page, so
    // the test does not depend on how repeated ids are named.
    const std::wstring target = headings[(c + 1) % kChapters]->id();
    EXPECT_EQ(links[c]->href(), std::wstring(kEpubPageName) + L"#" + target) << c;
  }
  auto file = html::Document::Create();
  ASSERT_TRUE(file->LoadFromFile(win::PathFromWide(path)));
  EXPECT_EQ(page->Serialize(), file->Serialize());
}

// Thousands of ids, most repeated in every chapter: each gets a name of its own, and each
// link, backward or forward, lands on the paragraph its chapter meant.
TEST(EpubBookPage, ThousandsOfRepeatedIdsStayApartAndLinksFindTheirParagraph) {
  constexpr int kChapters = 60;
  constexpr int kParagraphs = 40;
  ziptest::TempFolder folder;
  std::vector<CSpineFile> spine;
  for (int c = 0; c < kChapters; ++c) {
    std::string body;
    for (int p = 0; p < kParagraphs; ++p)
      body += "<p id=\"p" + std::to_string(p) + "\">Chapter " + std::to_string(c) + " paragraph " + std::to_string(p) +
              "</p>";
    // One link to a paragraph of the chapter before, one to the chapter after.
    const int back = (c + kChapters - 1) % kChapters;
    const int ahead = (c + 1) % kChapters;
    body += "<p><a href=\"c" + std::to_string(back) + ".xhtml#p" + std::to_string(c % kParagraphs) +
            "\">back</a> <a href=\"c" + std::to_string(ahead) + ".xhtml#p" + std::to_string((c * 7) % kParagraphs) +
            "\">ahead</a></p>";
    const std::string name = "c" + std::to_string(c) + ".xhtml";
    ziptest::WriteFile(folder.path() / name, epubtest::Chapter("C", body));
    spine.push_back({1, (folder.path() / name).wstring()});
  }
  std::wstring path;
  std::shared_ptr<html::Document> page;
  ASSERT_EQ(WriteEpubBookPage(spine, L"Ids", &path, &page), 0);
  // The set reveals duplicates: insert() reports false for an id that is already there, and the
  // message names that id.
  std::set<std::wstring> ids;
  for (html::Element* element : page->body()->getElementsByTagName(L"*"))
    if (const auto id = element->getAttribute(L"id")) EXPECT_TRUE(ids.insert(*id).second) << win::Utf8FromWide(*id);
  // The 40 paragraphs of each chapter plus the id of its division make 60 * 41 = 2460 different
  // ids.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kChapters * (kParagraphs + 1)));
  const std::vector<html::Element*> links = page->getElementsByTagName(L"a").items();
  ASSERT_EQ(links.size(), static_cast<size_t>(2 * kChapters));
  for (int c = 0; c < kChapters; ++c) {
    // These repeat the arithmetic used when the chapters were written and must change together
    // with it. Each chapter has two links in document order, so link 2 * c leads back and link 2 *
    // c + 1 leads ahead.
    const std::pair<int, int> targets[] = {{(c + kChapters - 1) % kChapters, c % kParagraphs},
                                           {(c + 1) % kChapters, (c * 7) % kParagraphs}};
    for (int which = 0; which < 2; ++which) {
      const std::wstring href = links[2 * c + which]->href();
      const std::wstring prefix = std::wstring(kEpubPageName) + L"#";
      // This must stop the test on a mismatch: the id is cut out of the address at the length of
      // the prefix, which makes sense only if the prefix is there.
      ASSERT_EQ(href.compare(0, prefix.size(), prefix), 0) << win::Utf8FromWide(href);
      html::Element* target = page->getElementById(href.substr(prefix.size()));
      ASSERT_NE(target, nullptr) << win::Utf8FromWide(href);
      // The paragraph's text names its chapter and number, so landing on another paragraph that
      // had the same id in its own file would show.
      EXPECT_EQ(html::Trim(target->innerText()), L"Chapter " + std::to_wstring(targets[which].first) + L" paragraph " +
                                                     std::to_wstring(targets[which].second))
          << c << " " << which;
    }
  }
}

// Closed books are read without unpacking the archive, which the empty temp folder proves for each
// case. The package therefore has to be found, and its references resolved, among the names of the
// archive's entries.
TEST_F(FormatEpub, ClosedBookInformationIsReadStraightFromTheArchive) {
  struct Case {
    const char* name;
    std::vector<ziptest::Entry> entries;
    const wchar_t* title;
    const wchar_t* key;
  };
  // An archive that cannot be unpacked whole still has its package read.
  std::vector<ziptest::Entry> hostile = epubtest::Epub2Entries();
  hostile.push_back({"../escaped.txt", "outside"});
  // Every package element carries a namespace prefix, and the metadata uses "d" in place of the
  // usual "dc", so names must be matched without relying on a fixed prefix. The manifest writes
  // "nav%20file.ncx" while the entry is called "nav file.ncx", so the address has to be decoded
  // before the entry is looked up.
  std::vector<ziptest::Entry> prefixed{
      {"META-INF/container.xml", epubtest::kContainer},
      {"OEBPS/content.opf",
       "<?xml version=\"1.0\"?><opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\" unique-identifier=\"u\">"
       "<opf:metadata xmlns:d=\"http://purl.org/dc/elements/1.1/\"><d:title>Prefixed</d:title>"
       "<d:identifier id=\"u\">urn:prefixed</d:identifier></opf:metadata><opf:manifest>"
       "<opf:item id=\"ncx\" href=\"nav%20file.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
       "<opf:item id=\"c\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/></opf:manifest>"
       "<opf:spine><opf:itemref idref=\"c\"/></opf:spine></opf:package>"},
      {"OEBPS/nav file.ncx", epubtest::Ncx("Ncx Title", "Escaped Ncx Author")},
      {"OEBPS/Text/ch1.xhtml", epubtest::Chapter("One", "<p>x</p>")}};
  std::vector<ziptest::Entry> renditions = epubtest::Epub2Entries();
  // Comes first in the archive, but the container names the other one.
  renditions.insert(renditions.begin() + 1,
                    {"A/first.opf", Opf("<dc:title>Wrong rendition</dc:title>", Item("c", "../OEBPS/Text/ch1.xhtml"),
                                        "<itemref idref=\"c\"/>")});
  const Case cases[] = {
      {"entry that cannot be unpacked", hostile, L"Two Chapters", L"urn:isbn:123"},
      {"prefixed package", prefixed, L"Prefixed", L"urn:prefixed"},
      {"several package documents", renditions, L"Two Chapters", L"urn:isbn:123"},
  };
  for (const Case& c : cases) {
    epubtest::PrivateTemp temp;
    const CBookInfo info = ReadInfo(Archive(c.entries, "closed.epub"));
    EXPECT_EQ(info.title.text, c.title) << c.name;
    EXPECT_EQ(info.key, c.key) << c.name;
    EXPECT_TRUE(temp.Contents().empty()) << c.name << ": nothing is unpacked";
  }
  // The prefixed package has no creator, so this author can come only from the navigation file,
  // which shows that its escaped address was resolved.
  const CBookInfo info = ReadInfo(Archive(prefixed, "closed.epub"));
  EXPECT_EQ(info.author.text, L"Escaped Ncx Author");
}

// A publication prepared and shown as the conductor does, with its book open on the page.
struct PreparedEpub {
  // The package and publication paths are set before Open(), and the book on the page is created
  // only once preparation has supplied the page's path. If preparation fails, open stays empty and
  // opened stays false, so tests assert opened before they touch the book.
  explicit PreparedEpub(const std::wstring& epubPath) {
    prepared = PrepareEpubPublication(epubPath, &book) == 0;
    if (!prepared) return;
    open.emplace(book.pagePath);
    open->format.SetOpfPath(book.opfPath);
    open->format.SetPublicationPath(epubPath);
    opened = open->format.Open(book.pagePath) == 0;
  }
  // The book is closed before its folder is removed, as it was opened from a page inside that
  // folder. Leaving the reset to the member's own destructor would be too late, since members are
  // destroyed after this body has run.
  ~PreparedEpub() {
    open.reset();
    RemoveEpubFolder(book.folder);
  }
  // The page shown was built in memory: it must be the page its file reads back as.
  void ExpectShownAsItsFileReadsBack() const {
    auto file = html::Document::Create();
    ASSERT_TRUE(file->LoadFromFile(win::PathFromWide(book.pagePath)));
    EXPECT_EQ(open->document->Serialize(), file->Serialize());
    EXPECT_EQ(open->document->MarkupEnd(), file->MarkupEnd());
  }
  // Goes back to the top first, so the list is the same wherever reading stood. The current
  // sentence is taken before each move, because going to the top already stands on the first one.
  // A nonzero result from NextItem() ends the walk.
  std::vector<std::wstring> Sentences() {
    std::vector<std::wstring> sentences;
    open->format.GoToTop(1);
    do sentences.push_back(std::wstring(html::Trim(open->Sentence())));
    while (open->format.NextItem() == 0);
    return sentences;
  }

  EpubPreparedBook book;
  // Optional because OpenBook takes the page's path when it is constructed, and because the
  // destructor has to be able to close it early.
  std::optional<htmltest::OpenBook<CFormatEpub>> open;
  bool prepared = false;
  bool opened = false;
};

// With no title and no identifier the key falls back to the file name. The page that is opened has
// the same name for every book, so a key taken from it would be shared by all such books. Two
// archives with different names show that the key comes from the publication's path.
TEST_F(FormatEpub, AnOpenBookHasTheKeyOfTheClosedOne) {
  std::vector<std::wstring> keys;
  for (const char* name : {"First Book.epub", "Second Book.epub"}) {
    const std::wstring path = Archive(epubtest::Epub2Entries("", "<ncx/>"), name);
    const std::wstring closed = ReadInfo(path).key;
    PreparedEpub epub(path);
    ASSERT_TRUE(epub.opened) << name;
    const CFormatBase::BookInfoList* info = epub.open->format.GetBookInfo();
    ASSERT_EQ(info->size(), 1u);
    EXPECT_EQ(info->front().key, closed) << name;
    EXPECT_EQ(info->front().identifier, closed) << name;
    keys.push_back(closed);
  }
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"first book", L"second book"}));
}

// Builds a publication from pairs of a chapter's address and its body. Chapters get the ids c0, c1
// and so on and stand in the spine in the order given; extraSpine follows them, so added pages
// come after the chapters. The metadata is left empty.
std::vector<ziptest::Entry> BookOf(const std::vector<std::pair<std::string, std::string>>& chapters,
                                   std::vector<ziptest::Entry> extra = {}, const std::string& extraItems = "",
                                   const std::string& extraSpine = "") {
  std::vector<ziptest::Entry> entries{{"META-INF/container.xml", epubtest::kContainer}};
  std::string manifest;
  std::string spine;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string id = "c" + std::to_string(i);
    manifest += Item(id, chapters[i].first);
    spine += "<itemref idref=\"" + id + "\"/>";
    std::string file = chapters[i].first;
    // The manifest keeps the address escaped while the archive entry gets the real name:
    // "Text/chapter%20two.xhtml" is stored as "Text/chapter two.xhtml". The search can restart
    // from the beginning each time, because the space put in cannot form a new "%20".
    for (size_t at = file.find("%20"); at != std::string::npos; at = file.find("%20")) file.replace(at, 3, " ");
    entries.push_back({"OEBPS/" + file, epubtest::Chapter(id, chapters[i].second)});
  }
  entries.push_back({"OEBPS/content.opf", Opf("", manifest + extraItems, spine + extraSpine)});
  for (ziptest::Entry& e : extra) entries.push_back(std::move(e));
  return entries;
}

// Both chapters use the ids "title" and "note". A link must reach the note of the file it named,
// whether it was written with a file name or as a bare fragment, and the entries of the heading
// list must stay distinct as well.
TEST_F(FormatEpub, IdsRepeatedAcrossChaptersLeadToTheirOwnChapter) {
  const std::wstring path = Archive(BookOf({
      {"Text/ch1.xhtml",
       "<h1 id=\"title\">First title</h1><p id=\"note\">First note.</p>"
       "<p><a href=\"chapter%20two.xhtml#note\">To the second</a></p>"},
      {"Text/chapter%20two.xhtml",
       "<h1 id=\"title\">Second title</h1><p id=\"note\">Second note.</p>"
       "<p><a href=\"#note\">Own note</a> <a href=\"ch1.xhtml#note\">Back</a> "
       "<a href=\"ch1.xhtml\">Start</a></p>"},
  }));
  PreparedEpub epub(path);
  ASSERT_TRUE(epub.opened);
  epub.ExpectShownAsItsFileReadsBack();
  EXPECT_EQ(epub.Sentences(), (std::vector<std::wstring>{L"First title", L"First note.", L"To the second",
                                                         L"Second title", L"Second note.", L"Own note Back Start"}));

  CFormatEpub& format = epub.open->format;
  const std::vector<CNavListItem> headings(epub.open->Headings().entries.begin(), epub.open->Headings().entries.end());
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_NE(headings[0].id, headings[1].id);
  for (const auto& [heading, sentence] : {std::pair<size_t, const wchar_t*>{0, L"First title"}, {1, L"Second title"}}) {
    ASSERT_EQ(format.GoToNavItem(headings[heading].id), 0);
    EXPECT_EQ(html::Trim(epub.open->Sentence()), sentence);
  }

  // One entry for each link in document order: to the second chapter's note, the second chapter's
  // link to its own note, back to the first note, and a link to the file alone, which leads to the
  // start of that chapter.
  const wchar_t* expected[] = {L"Second note.", L"Second note.", L"First note.", L"First title"};
  const std::vector<html::Element*> links = epub.open->document->getElementsByTagName(L"a").items();
  ASSERT_EQ(links.size(), std::size(expected));
  for (size_t i = 0; i < links.size(); ++i) {
    std::wstring href = links[i]->href();
    // A link inside one chapter stays a bare fragment in the page, while FollowLink() is given the
    // page's name with the fragment, so the name is put in front.
    if (href[0] == L'#') href = kEpubPageName + href;
    ASSERT_EQ(format.FollowLink(href, L"x"), 0) << win::Utf8FromWide(href);
    EXPECT_EQ(html::Trim(epub.open->Sentence()), expected[i]) << win::Utf8FromWide(href);
  }
}

// The names repeated ids are given: a name a chapter already holds is passed over, an id
// repeated inside one chapter keeps leading to the same spot, anchor names count as ids.
TEST_F(FormatEpub, RepeatedIdsGetNamesNoChapterHolds) {
  const std::wstring path = Archive(BookOf({
      {"Text/a.xhtml", "<p id=\"n\">A.</p><p id=\"n-2\">B.</p><p id=\"tg_spine_1\">C.</p>"},
      {"Text/b.xhtml", "<p id=\"n\">D.</p><p><a name=\"n\" href=\"#n\">E.</a></p><p id=\"\u00E9\">F.</p>"},
      {"Text/c.xhtml", "<p id=\"n\">G.</p><p id=\"\u00E9\">H.</p><p><a href=\"b.xhtml#n\">I.</a></p>"},
  }));
  PreparedEpub epub(path);
  ASSERT_TRUE(epub.opened);
  epub.ExpectShownAsItsFileReadsBack();
  std::vector<std::wstring> ids;
  for (html::Element* element : epub.open->document->body()->getElementsByTagName(L"*"))
    for (const wchar_t* attribute : {L"id", L"name"})
      if (const auto value = element->getAttribute(attribute)) ids.push_back(std::wstring(attribute) + L"=" + *value);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"id=tg_spine_0", L"id=n", L"id=n-2", L"id=tg_spine_1-1", L"id=tg_spine_1",
                                            L"id=n-2-2", L"name=n-2-2", L"id=\u00E9", L"id=tg_spine_2", L"id=n-3",
                                            L"id=\u00E9-3"}));
  const std::vector<html::Element*> links = epub.open->document->getElementsByTagName(L"a").items();
  ASSERT_EQ(links.size(), 2u);
  // The second chapter's link and the third chapter's link to b.xhtml both follow the new name,
  // the first as a bare fragment and the other with the page's name in front.
  EXPECT_EQ(links[0]->href(), L"#n-2-2");
  EXPECT_EQ(links[1]->href(), std::wstring(kEpubPageName) + L"#n-2-2");
}

// Covers content that is not ordinary text of a chapter: the words inside an object element, and
// the text of SVG pictures, both drawn inside a chapter and standing as a spine page of their own.
TEST_F(FormatEpub, ObjectFallbacksAndPicturesTextAreInThePage) {
  const std::string svgPage =
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
      "height=\"10\"><title>Map of the sea</title><text x=\"1\" y=\"2\">North coast.</text>"
      "<g><text>South <tspan>coast.</tspan></text></g></svg>";
  const std::wstring path = Archive(BookOf(
      {{"Text/ch1.xhtml",
        "<p>Before.</p><object data=\"film.mp4\" type=\"video/mp4\"><param name=\"a\" value=\"b\"/>"
        "<p>Fallback words.</p></object><object data=\"empty.mp4\" type=\"video/mp4\"></object>"
        "<div><svg xmlns=\"http://www.w3.org/2000/svg\"><title>Inline title</title><text>Inline "
        "words</text></svg></div>"
        "<p>After.</p>"}},
      {{"OEBPS/Images/page.svg", svgPage}}, Item("s", "Images/page.svg", "image/svg+xml"), "<itemref idref=\"s\"/>"));
  PreparedEpub epub(path);
  ASSERT_TRUE(epub.opened);
  epub.ExpectShownAsItsFileReadsBack();
  const std::vector<std::wstring> sentences = epub.Sentences();
  // "South coast." is split over a text element and a tspan in the file and must still arrive as
  // one sentence. The sentences are looked up one by one, so others may stand between them.
  for (const wchar_t* text : {L"Before.", L"Fallback words.", L"After.", L"North coast.", L"South coast."})
    EXPECT_NE(std::find(sentences.begin(), sentences.end(), text), sentences.end()) << win::Utf8FromWide(text);

  html::Document& page = *epub.open->document;
  // An object without fallback content stays; the one with it gives way to it.
  EXPECT_EQ(page.getElementsByTagName(L"object").length(), 1u);
  // Inline pictures keep their text for the sentence reader.
  std::vector<std::wstring> svgTexts;
  // The search starts at the body, which keeps the page's own title in the head out of the list.
  // Titles are collected before texts, because the outer loop runs over the tag names.
  for (const wchar_t* tag : {L"title", L"text"})
    for (html::Element* element : page.body()->getElementsByTagName(tag))
      svgTexts.push_back(element->firstChild() ? element->firstChild()->nodeValue() : L"");
  EXPECT_EQ(svgTexts, (std::vector<std::wstring>{L"Inline title", L"Inline words"}));
  // The SVG page is shown as its picture, named by its title.
  std::vector<std::pair<std::wstring, std::wstring>> pictures;
  for (html::Element* picture : page.getElementsByTagName(L"img"))
    pictures.emplace_back(picture->src(), picture->alt());
  EXPECT_EQ(pictures, (std::vector<std::pair<std::wstring, std::wstring>>{{L"../Images/page.svg", L"Map of the sea"}}));
}

struct PublicationCase {
  const char* name;
  std::vector<ziptest::Entry> (*entries)();
  bool pictureBetween;  // a picture page stands between the chapters
};

// The entries member needs a function without parameters, while Epub2Entries is also called with
// metadata and navigation text. This wrapper gives the plain call the required signature.
std::vector<ziptest::Entry> Epub2() { return epubtest::Epub2Entries(); }

class EpubPublication : public testing::TestWithParam<PublicationCase> {};

// Follows one book through its whole life: prepare, read to the end while noting a position,
// search, close, open again at that position, follow links, and remove the folder. The inner
// blocks close each book before the next step, and the stored position is declared outside them so
// that it outlives the first.
TEST_P(EpubPublication, IsPreparedReadSearchedAndPositioned) {
  ziptest::TempFolder books;
  const auto path = books.path() / "book.epub";
  ziptest::Write(path, GetParam().entries());

  EpubPreparedBook prepared;
  ASSERT_EQ(PrepareEpubPublication(path.wstring(), &prepared), 0);
  EXPECT_EQ(GetFileName(prepared.pagePath), kEpubPageName);

  std::wstring stored;
  {
    htmltest::OpenBook<CFormatEpub> book(prepared.pagePath);
    book.format.SetOpfPath(prepared.opfPath);
    ASSERT_EQ(book.format.Open(prepared.pagePath), 0);

    // What is spoken: the sentence's words, or the name of the picture it is.
    const auto spoken = [&] {
      CTTSHandler::Range range;
      const CTTSImageText* picture = nullptr;
      if (book.handler.GetSentenceRange(&range) == 0 && book.handler.FindImageTextAtRange(*range, &picture) != 0 &&
          picture)
        return picture->m_altText;
      return std::wstring(html::Trim(book.Sentence()));
    };
    std::vector<std::wstring> sentences{spoken()};
    while (book.format.NextItem() == 0) {
      sentences.push_back(spoken());
      // The position is taken in the middle of the walk, while this sentence is current. After the
      // loop it would describe the end of the book, and the second opening could not show that a
      // place inside a chapter is found again.
      if (sentences.back() == L"It has a fox.") {
        book.ReachSentence();
        stored = book.format.GetPosition();
      }
    }
    // A picture between the chapters is a page of its own, spoken by its file's name.
    std::vector<std::wstring> expected{L"Chapter one", L"The first chapter starts.",    L"It has a fox.", L"Next Also",
                                       L"Chapter two", L"The second chapter & its end."};
    // Index 4 is the place right after "Next Also", the last sentence of the first chapter. The
    // picture is spoken as "pic", its file name without the extension.
    if (GetParam().pictureBetween) expected.insert(expected.begin() + 4, L"pic");
    EXPECT_EQ(sentences, expected);
    std::vector<std::wstring> headings;
    for (const CNavListItem& item : book.Headings().entries) headings.push_back(item.label);
    EXPECT_EQ(headings, (std::vector<std::wstring>{L"Chapter one", L"Chapter two"}));

    ASSERT_EQ(book.format.Search(L"fox", 0), 0);
    ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
    EXPECT_EQ(book.format.GetSearchResults().front().contextLabel, L"Chapter one");

    const CFormatBase::BookInfoList* info = book.format.GetBookInfo();
    ASSERT_EQ(info->size(), 1u);
    // No publication path was set on this format, and the record's path is that of the page that
    // was opened.
    EXPECT_EQ(info->front().path, prepared.pagePath);
    EXPECT_EQ(info->front().title.text, L"Two Chapters");
    EXPECT_EQ(info->front().formatName, L"epub");
  }
  {
    htmltest::OpenBook<CFormatEpub> again(prepared.pagePath);
    again.format.SetOpfPath(prepared.opfPath);
    ASSERT_EQ(again.format.OpenAt(prepared.pagePath, stored), 0);
    EXPECT_EQ(html::Trim(again.Sentence()), L"It has a fox.");

    // Links between the content documents lead inside the page.
    const std::wstring second = GetParam().pictureBetween ? L"#tg_spine_2" : L"#tg_spine_1";
    const std::pair<std::wstring, const wchar_t*> links[] = {{L"#c2", L"Chapter two"}, {second, L"Chapter two"}};
    for (const auto& [fragment, sentence] : links) {
      ASSERT_EQ(again.format.FollowLink(kEpubPageName + fragment, L"x"), 0);
      EXPECT_EQ(html::Trim(again.Sentence()), sentence);
    }
    std::vector<std::wstring> hrefs;
    for (html::Element* link : again.document->getElementsByTagName(L"a")) hrefs.push_back(link->href());
    // The link to a heading keeps its id, since no other chapter uses "c2". The link to the whole
    // file has no id to keep and is pointed at the chapter's division.
    EXPECT_EQ(hrefs,
              (std::vector<std::wstring>{std::wstring(kEpubPageName) + L"#c2", std::wstring(kEpubPageName) + second}));
  }
  RemoveEpubFolder(prepared.folder);
  EXPECT_FALSE(std::filesystem::exists(prepared.folder));
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must differ from the others.
INSTANTIATE_TEST_SUITE_P(
    Books, EpubPublication,
    testing::Values(PublicationCase{"Epub2WithNcx", &Epub2, true},
                    PublicationCase{"Epub3WithNavigationDocument", &epubtest::Epub3Entries, false}),
    [](const testing::TestParamInfo<PublicationCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Reads a file's bytes as they are, with no translation of line ends. A file that cannot be opened
// gives an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The chapters' style elements and linked sheets style the page; once the page joins
// several chapters, their rules for body and html (which would style every chapter) are
// left out, of the style elements and of the sheets alike. A book of one chapter keeps
// them: its body is its own.
TEST(EpubBookPage, ChaptersStylesAreKeptWithoutTheirRulesForTheWholePage) {
  // The same files are built for both cases and only the number of chapters differs, so that
  // number alone decides whether the rules for the whole page are kept.
  struct Case {
    const char* name;
    int chapters;
    bool pageRulesKept;
  } cases[] = {{"one chapter", 1, true}, {"two chapters", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ziptest::Entry> entries{{"META-INF/container.xml", epubtest::kContainer}};
    std::string manifest;
    std::string spine;
    // The number goes into every selector and value, so each rule can be traced to its chapter:
    // chapter 2 has "margin: 2em" and ".own2" in its style element, and "h2" in its sheet.
    for (int i = 1; i <= c.chapters; ++i) {
      const std::string n = std::to_string(i);
      manifest += Item("c" + n, "Text/c" + n + ".xhtml") + Item("s" + n, "Styles/s" + n + ".css", "text/css");
      spine += "<itemref idref=\"c" + n + "\"/>";
      entries.push_back(
          {"OEBPS/Text/c" + n + ".xhtml",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>C</title><link rel=\"stylesheet\" type=\"text/css\" href=\"../Styles/s" +
               n + ".css\"/><style type=\"text/css\">body { margin: " + n + "em; }\np.own" + n +
               " > em { color: red; }\nhtml { color: blue; }</style></head><body><p class=\"own" + n + "\">Chapter " +
               n + ".</p></body></html>\n"});
      entries.push_back({"OEBPS/Styles/s" + n + ".css", "html { font-size: " + n + "0px; }\nh" + n +
                                                            " { font-weight: bold; }\nbody { padding: 0; }\n"});
    }
    entries.push_back({"OEBPS/content.opf", Opf("", manifest, spine)});
    ziptest::TempFolder books;
    const std::wstring path = epubtest::WriteArchive(books, entries);
    EpubPreparedBook prepared;
    ASSERT_EQ(PrepareEpubPublication(path, &prepared), 0);
    auto page = html::Document::Create();
    ASSERT_TRUE(page->LoadFromFile(win::PathFromWide(prepared.pagePath)));
    // The text of all style elements is joined into one string, so the checks hold however the
    // chapters' rules are divided among the elements of the page.
    std::wstring styles;
    for (html::Element* style : page->head()->getElementsByTagName(L"style"))
      for (const auto& child : style->childNodes()) styles += child->nodeValue();
    std::vector<std::wstring> sheets;
    for (html::Element* link : page->head()->getElementsByTagName(L"link"))
      sheets.push_back(link->getAttribute(L"href").value_or(L""));
    // The page stands in the Text folder, where the chapters are, so the unpacked sheets are
    // reached through "..", just as the links in the page reach them.
    const std::filesystem::path folder = win::PathFromWide(GetFolderPath(prepared.pagePath));
    for (int i = 1; i <= c.chapters; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_NE(styles.find(L"p.own" + ToWide(n)), std::wstring::npos) << ToNarrow(styles);
      EXPECT_EQ(styles.find(L"margin: " + ToWide(n) + L"em") != std::wstring::npos, c.pageRulesKept)
          << ToNarrow(styles);
      EXPECT_NE(std::find(sheets.begin(), sheets.end(), L"../Styles/s" + ToWide(n) + L".css"), sheets.end());
      const std::string sheet = Read(folder / ".." / "Styles" / ("s" + n + ".css"));
      // This also proves that the sheet was read: an empty string would satisfy the next two
      // checks when the page rules are expected to be gone.
      EXPECT_NE(sheet.find("h" + n), std::string::npos) << sheet;
      EXPECT_EQ(sheet.find("body") != std::string::npos, c.pageRulesKept) << sheet;
      EXPECT_EQ(sheet.find("html") != std::string::npos, c.pageRulesKept) << sheet;
    }
    // The rule for html reads the same in every chapter, so one check over the joined text covers
    // them all.
    EXPECT_EQ(styles.find(L"color: blue") != std::wstring::npos, c.pageRulesKept) << ToNarrow(styles);
    // The child selector's ">" is CSS, not markup, when the page is read back.
    EXPECT_NE(styles.find(L"> em"), std::wstring::npos) << ToNarrow(styles);
    RemoveEpubFolder(prepared.folder);
  }
}

}  // namespace

namespace {

// A DTBook document of the spine is read as the XHTML its converter makes of it, in its
// place in the spine, with its pictures found from its own folder; the converted file is
// gone once the page is written, and without a converter the document is left out.
TEST(EpubBookPage, DtbookDocumentsJoinThroughTheirConversion) {
  ziptest::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "Text");
  std::filesystem::create_directories(folder.path() / "Other");
  ziptest::WriteFile(folder.path() / "Text/a.xhtml", epubtest::Chapter("A", "<p>First.</p>"));
  ziptest::WriteFile(folder.path() / "Other/b.xml", "<dtbook/>");
  ziptest::WriteFile(folder.path() / "Text/c.xhtml", epubtest::Chapter("C", "<p>Third.</p>"));
  const std::vector<CSpineFile> spine{{1, (folder.path() / "Text/a.xhtml").wstring()},
                                      {2, (folder.path() / "Other/b.xml").wstring()},
                                      {1, (folder.path() / "Text/c.xhtml").wstring()}};
  std::vector<std::filesystem::path> converted;
  // Stands in for the real converter and notes each file it makes. The file goes to the top folder
  // and not next to the DTBook document, so a picture address resolved from the converted file
  // would come out wrong. The name uses the count before the new entry is added, so the first file
  // is converted0.htm.
  const EpubDtbookConverter convert = [&](const std::wstring& dtbook) {
    EXPECT_EQ(dtbook, spine[1].path);
    converted.push_back(folder.path() / ("converted" + std::to_string(converted.size()) + ".htm"));
    ziptest::WriteFile(converted.back(), epubtest::Chapter("B", "<p>Second.<img src=\"pic.png\"/></p>"));
    return converted.back().wstring();
  };
  struct Case {
    const char* name;
    EpubDtbookConverter converter;
    std::vector<std::wstring> paragraphs;
    // In the first case the picture's address is rewritten from the DTBook document's own folder
    // to the page's folder, so "pic.png" becomes "../Other/pic.png".
    std::vector<std::wstring> pictures;
  } cases[] = {{"converted", convert, {L"First.", L"Second.", L"Third."}, {L"../Other/pic.png"}},
               {"no converter", {}, {L"First.", L"Third."}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path;
    std::shared_ptr<html::Document> page;
    // A missing converter is no failure: the result is still 0 and the two chapters around the
    // DTBook document are joined without it.
    ASSERT_EQ(WriteEpubBookPage(spine, L"T", &path, &page, c.converter), 0);
    std::vector<std::wstring> paragraphs;
    for (html::Element* paragraph : page->getElementsByTagName(L"p")) paragraphs.push_back(paragraph->innerText());
    EXPECT_EQ(paragraphs, c.paragraphs);
    std::vector<std::wstring> pictures;
    for (html::Element* picture : page->getElementsByTagName(L"img")) pictures.push_back(picture->src());
    EXPECT_EQ(pictures, c.pictures);
    for (const std::filesystem::path& file : converted) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
  // One conversion over both cases: the document was converted once in the first and not at all in
  // the second. It also means that the check for leftover files had a file to look for.
  EXPECT_EQ(converted.size(), 1u);
}

}  // namespace
