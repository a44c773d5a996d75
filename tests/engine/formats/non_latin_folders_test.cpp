// Every kind of book opened from a folder whose name is not in Latin letters, with file
// names and links in other scripts inside the books.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/epub/temp_folder.h"
#include "engine/formats/text/book_text.h"
#include "engine/formats/text/format_text.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "tests/engine/formats/daisy_test_book.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/engine/formats/format_html_test_book.h"
#include "tests/engine/formats/text_book_fakes.h"

namespace {

namespace fs = std::filesystem;

// A books folder nested in three scripts, under a private temporary folder.
class NonLatinFolder : public testing::Test {
 protected:
  // The root becomes Bücher/平安時代/Книги, so accented Latin, Han and Cyrillic names all stand in one
  // path. The conversion to UTF-8 is needed because the path is built from narrow bytes.
  NonLatinFolder()
      : m_root(m_temp.Path() /
               win::Utf8FromWide(L"B\u00fccher/\u5e73\u5b89\u6642\u4ee3/\u041a\u043d\u0438\u0433\u0438")) {
    fs::create_directories(m_root);
  }

  // Writes the bytes to the relative path (its folders are made) and gives the wide path.
  std::wstring Write(const std::wstring& relative, const std::string& bytes) const {
    // The name goes in through PathFromWide and comes back through WideFromPath, so a test can
    // compare the result directly with the wide paths the engine reports. The parent folder is
    // made here because a relative name such as inhalt/über.xml brings a folder of its own.
    const fs::path file = m_root / win::PathFromWide(relative);
    fs::create_directories(file.parent_path());
    ziptest::WriteFile(file, bytes);
    return win::WideFromPath(file);
  }
  std::wstring Root() const { return win::WideFromPath(m_root); }
  const fs::path& RootPath() const { return m_root; }

 private:
  // Must stay declared before m_root: members are initialised in the order of their declaration,
  // and m_root is built from m_temp.Path().
  tgtest::TempFolder m_temp;
  fs::path m_root;
};

TEST_F(NonLatinFolder, Daisy202BookOpensAndFindsItsFilesWhateverTheirCase) {
  // The NCC names the SMIL file and the content in another letter case than the disk.
  Write(L"ncc.html", daisytest::Ncc("<title>\u5e73\u5bb6</title>",
                                    "<h1 id=\"h1\"><a href=\"KAPITEL_\xE5\xB9\xB3.smil#p1\">\xE5\xB9\xB3</a></h1>"));
  // The SMIL file differs from the disk as well: it asks for Inhalt_ü.html and Klang_ü.MP3, while
  // the files below begin with small letters and the sound ends in .mp3. Three links therefore
  // have to be matched without regard to case before the book can play.
  Write(L"Kapitel_\u5e73.smil",
        daisytest::Smil("<par endsync=\"last\" id=\"p1\"><text src=\"Inhalt_\xC3\xBC.html#t1\" id=\"p1_t\"/>"
                        "<audio src=\"Klang_\xC3\xBC.MP3\" clip-begin=\"npt=0s\" clip-end=\"npt=1.5s\" id=\"p1_a\"/>"
                        "</par>"));
  Write(L"inhalt_\u00fc.html", "<html><body><p id=\"t1\">x</p></body></html>");
  Write(L"klang_\u00fc.mp3", "not really audio");

  daisytest::Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.Open(Root() + L"/ncc.html"), 0);
  ASSERT_EQ(book.format.GetSmilFiles().size(), 1u);
  // The current id is that of the text element, p1_t, and not that of the par around it, p1, which
  // the NCC link names.
  EXPECT_EQ(book.CurrentTextId(), L"p1_t");
  ASSERT_EQ(book.owner.audio.size(), 1u);
  // The owner has to receive the name as the disk spells it, klang_ü.mp3, because a file system
  // that tells case apart would not open the spelling from the SMIL file.
  EXPECT_EQ(book.owner.audio.front().path, Root() + L"/klang_\u00fc.mp3");
  EXPECT_EQ(DaisyExistingPath(Root() + L"/KAPITEL_\u5e73.SMIL"), Root() + L"/Kapitel_\u5e73.smil");
  // A name that matches nothing comes back unchanged, so a caller can't take the returned path as
  // proof that the file exists.
  EXPECT_EQ(DaisyExistingPath(Root() + L"/missing_\u5e73.smil"), Root() + L"/missing_\u5e73.smil");
}

TEST_F(NonLatinFolder, TextBookOpensAndReadsItsInformation) {
  const std::wstring path = Write(L"\u5e73\u5bb6\u7269\u8a9e.txt",
                                  "\xE7\xA5\x87\xE5\x9C\x92\xE7\xB2\xBE\xE8\x88\x8E\n\nThe bell. Its sound.");
  TextBookRig rig;
  ASSERT_EQ(rig.book.Open(path), 0);
  EXPECT_EQ(rig.book.GetTitle(), L"\u7947\u5712\u7cbe\u820e");
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(ReadTextFileBytes(path, bytes));
  // Four characters of three bytes each, two line breaks and twenty ASCII characters: 12 + 2 + 20
  // = 34. The count is in bytes as they lie on disk, before any decoding.
  EXPECT_EQ(bytes.size(), 34u);
  // This second object is never opened. ReadBookInfo has to work from the path alone and still
  // arrive at the title and the key that the opened book gives; the key comparison below would
  // fail if the two ways read different bytes or titles.
  CFormatText closed;
  const auto* info = closed.ReadBookInfo(path);
  ASSERT_EQ(info->size(), 1u);
  EXPECT_EQ(info->front().title.text, L"\u7947\u5712\u7cbe\u820e");
  EXPECT_EQ(info->front().key, rig.book.GetBookInfo()->front().key);
}

TEST_F(NonLatinFolder, HtmlBookOpensAndReadsItsInformation) {
  const std::wstring path = Write(L"\u0413\u043b\u0430\u0432\u0430.html",
                                  htmltest::Page("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0",
                                                 "<h1>\xD0\x9E\xD0\xB4\xD0\xB8\xD0\xBD</h1><p>Two.</p>"));
  htmltest::OpenBook<> book(path);
  ASSERT_EQ(book.format.Open(path), 0);
  EXPECT_EQ(book.format.GetTitle(), L"\u041a\u043d\u0438\u0433\u0430");
  // The reading position after opening is the heading, Один. The page title, Книга, is given by
  // GetTitle and isn't read as a sentence.
  EXPECT_EQ(book.Sentence(), L"\u041e\u0434\u0438\u043d");
  CFormatHTML closed;
  // The reader is borrowed from the open book, so closed must not be used after book is gone. It's
  // set before ReadBookInfo is called.
  closed.SetReader(&book.reader);
  const auto* info = closed.ReadBookInfo(path);
  ASSERT_EQ(info->size(), 1u);
  EXPECT_EQ(info->front().title.text, L"\u041a\u043d\u0438\u0433\u0430");
}

// The temporary folder points into the non-Latin folder while the object lives, so that the
// unpacked publication lies there too and what is left behind can be seen.
class TempInside {
 public:
  // Changes TMPDIR for the whole process, so the object has to exist before the code under test
  // asks for a temporary folder, and two of them may only be nested.
  explicit TempInside(const fs::path& folder) : m_folder(folder) {
    fs::create_directories(m_folder);
    const char* old = std::getenv("TMPDIR");
    m_hadOld = old != nullptr;
    // Copied before setenv runs, since the pointer from getenv may no longer be valid once the
    // variable is changed.
    if (old) m_old = old;
    setenv("TMPDIR", m_folder.c_str(), 1);
  }
  // A variable that was not set is removed again instead of being set to an empty string, which
  // programs can tell apart. That is why m_hadOld is kept beside m_old.
  ~TempInside() {
    if (m_hadOld)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // Counts the direct children only: an unpacked book left behind counts as one entry, however
  // many files it holds.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
  }

 private:
  fs::path m_folder;
  std::string m_old;
  bool m_hadOld = false;
};

// The order matters to FailedEpubPreparationLeavesNoFolderBehind, which keeps the first two
// entries and drops the rest. Entries with non-ASCII names carry the UTF-8 flag, without which a
// zip reader takes the name bytes to be in an older code page.
std::vector<ziptest::Entry> NonLatinEpub() {
  using epubtest::Chapter;
  using epubtest::Item;
  // 表紙 (cover), 第二 (second), 絵 (picture), 平安時代 (Heian period).
  const std::string cover = "\xE8\xA1\xA8\xE7\xB4\x99";
  const std::string second = "\xE7\xAC\xAC\xE4\xBA\x8C";
  const std::string picture = "\xE7\xB5\xB5";
  const std::string heian = "\xE5\xB9\xB3\xE5\xAE\x89\xE6\x99\x82\xE4\xBB\xA3";
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      {"META-INF/container.xml", epubtest::kContainer}};
  entries.push_back(
      {"OEBPS/content.opf",
       epubtest::Opf("<dc:title>" + heian + "</dc:title><dc:identifier id=\"bookid\">urn:x</dc:identifier>",
                     Item("c1", "Text/" + cover + ".xhtml") + Item("c2", "Other/" + second + ".xhtml"),
                     "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>")});
  // The cover has one link that no manifest item answers, wiki/平安時代, and one to the second
  // chapter, which lies in a sibling folder and so needs the ../Other/ prefix. The test checks
  // that the two are treated differently.
  entries.push_back(
      ziptest::Entry("OEBPS/Text/" + cover + ".xhtml", Chapter(cover, "<h1>Cover page</h1><p><a href=\"wiki/" + heian +
                                                                          "\">Heian</a> "
                                                                          "<a href=\"../Other/" +
                                                                          second + ".xhtml\">On</a></p>"))
          .Utf8());
  entries.push_back(ziptest::Entry("OEBPS/Other/" + second + ".xhtml",
                                   Chapter(second, "<h1 id=\"s\">Second page</h1><p><img src=\"" + picture +
                                                       ".png\" alt=\"\"/>Last words.</p>"))
                        .Utf8());
  entries.push_back(ziptest::Entry("OEBPS/Other/" + picture + ".png", "not really a picture").Utf8());
  return entries;
}

TEST_F(NonLatinFolder, EpubWithNonLatinChaptersAndLinksOpens) {
  const fs::path archive = RootPath() / win::Utf8FromWide(L"\u5e73\u5b89.epub");
  ziptest::Write(archive, NonLatinEpub());
  TempInside temp(RootPath() / "tmp");

  EpubPreparedBook prepared;
  ASSERT_EQ(PrepareEpubPublication(win::WideFromPath(archive), &prepared), 0);
  {
    // The inner block ends the book's life before RemoveEpubFolder takes away the folder it was
    // opened from.
    htmltest::OpenBook<CFormatEpub> book(prepared.pagePath);
    book.format.SetOpfPath(prepared.opfPath);
    ASSERT_EQ(book.format.Open(prepared.pagePath), 0);
    // Open already stands on the first sentence, so it is collected before the loop; NextItem
    // returns 0 as long as it moved on. Items holding nothing but white space are passed over.
    std::vector<std::wstring> sentences{std::wstring(html::Trim(book.Sentence()))};
    while (book.format.NextItem() == 0)
      if (const std::wstring sentence(html::Trim(book.Sentence())); !sentence.empty()) sentences.push_back(sentence);
    // The two links form a single sentence, "Heian On", and reading goes from the first chapter
    // into the second without another Open.
    EXPECT_EQ(sentences, (std::vector<std::wstring>{L"Cover page", L"Heian On", L"Second page", L"Last words."}));

    std::vector<std::wstring> links;
    for (html::Element* link : book.document->getElementsByTagName(L"a"))
      links.push_back(link->getAttribute(L"href").value_or(L""));
    // The link to the other chapter now points into the page; the outside one is kept.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], L"wiki/\u5e73\u5b89\u6642\u4ee3");
    // The extra character compared is the # after the page name. What follows it is left open, so
    // the test doesn't depend on how the anchors are named.
    EXPECT_EQ(links[1].substr(0, std::wstring(kEpubPageName).size() + 1), std::wstring(kEpubPageName) + L"#");
    std::vector<std::wstring> pictures;
    for (html::Element* picture : book.document->getElementsByTagName(L"img")) pictures.push_back(picture->src());
    // The chapter itself says just 絵.png. The page lies in another folder than that chapter, so
    // the address has to be rewritten to be found from there.
    EXPECT_EQ(pictures, std::vector<std::wstring>{L"../Other/\u7d75.png"});

    const auto* info = book.format.GetBookInfo();
    ASSERT_EQ(info->size(), 1u);
    EXPECT_EQ(info->front().title.text, L"\u5e73\u5b89\u6642\u4ee3");
  }
  RemoveEpubFolder(prepared.folder);
  EXPECT_EQ(temp.Entries(), 0u);

  CFormatEpub closed;
  CXMLReaderBase reader;
  closed.SetReader(&reader);
  // Given the archive itself and not a prepared page, so whatever has to be unpacked for the title
  // must be removed again before the call returns.
  const auto* info = closed.ReadBookInfo(win::WideFromPath(archive));
  ASSERT_EQ(info->size(), 1u);
  EXPECT_EQ(info->front().title.text, L"\u5e73\u5b89\u6642\u4ee3");
  EXPECT_EQ(temp.Entries(), 0u) << "reading the information of a closed book leaves nothing behind";
}

TEST_F(NonLatinFolder, FailedEpubPreparationLeavesNoFolderBehind) {
  TempInside temp(RootPath() / "tmp");
  std::vector<ziptest::Entry> noSpine = NonLatinEpub();
  // Leaves mimetype and container.xml, a readable archive that has no package document and no
  // chapters.
  noSpine.erase(noSpine.begin() + 2, noSpine.end());
  // These two fail as archives: one holds plain text, the other is a file of zero bytes. The third
  // case, written below, is a real zip and fails only at a later stage.
  const std::wstring cases[] = {
      Write(L"\u58ca\u308c.epub", "not a zip archive"),
      Write(L"missing/\u7121\u3044.epub", ""),
  };
  const fs::path empty = RootPath() / win::Utf8FromWide(L"\u7a7a.epub");
  ziptest::Write(empty, noSpine);
  for (const std::wstring& path : {cases[0], cases[1], win::WideFromPath(empty)}) {
    EpubPreparedBook prepared;
    EXPECT_EQ(PrepareEpubPublication(path, &prepared), 1) << win::Utf8FromWide(path);
    // An empty folder name tells the caller that there is nothing to hand to RemoveEpubFolder. The
    // fresh object in each round keeps a name from an earlier case out of this check.
    EXPECT_TRUE(prepared.folder.empty());
    EXPECT_EQ(temp.Entries(), 0u) << win::Utf8FromWide(path);
  }
}

TEST_F(NonLatinFolder, BookDetectionFindsPackagesAndTheirContent) {
  // The literal for ÜBER.XML is broken after \x9C because B and E are hexadecimal digits and would
  // otherwise be read as part of the escape.
  const std::wstring package =
      Write(L"\u30d1\u30c3\u30b1\u30fc\u30b8.opf",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\" unique-identifier=\"uid\"><metadata>"
            "<dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Format>NIMAS 1.1</dc:Format></dc-metadata>"
            "</metadata><manifest><item id=\"xml\" href=\"Inhalt/\xC3\x9C"
            "BER.XML\" media-type=\"application/x-dtbook+xml\"/>"
            "</manifest></package>\n");
  // The manifest names the content in capitals; the disk has it in small letters.
  const std::wstring content =
      Write(L"inhalt/\u00fcber.xml", "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"/>");
  Write(L"ncc.html", "<html/>");
  Write(L"\u672c.txt", "x");

  CBookFinder finder;
  EXPECT_EQ(finder.DetectBookFormat(package), L"nimas");
  std::wstring found;
  EXPECT_TRUE(finder.IsNimasPackage(package, found));
  // Both the folder and the file differ in case, Inhalt/ÜBER.XML against inhalt/über.xml, so the
  // match has to fold Ü to ü and not just ASCII letters.
  EXPECT_EQ(found, content);
  EXPECT_EQ(finder.DetectBookFormat(content), L"dtbook");
  // The file holds nothing but an empty html element, so its name is enough to make it a DAISY
  // 2.02 book.
  EXPECT_EQ(finder.DetectBookFormat(Root() + L"/ncc.html"), L"daisy202");
  EXPECT_EQ(finder.DetectBookFormat(Root() + L"/\u672c.txt"), L"text");
  // No such file was written. An .opf path that can't be read still gets an answer, the general
  // niso2002.
  EXPECT_EQ(finder.DetectBookFormat(Root() + L"/\u7121\u3044.opf"), L"niso2002");
}

TEST(WidePathConversion, PathsWhoseBytesAreNotUtf8OpenTheirBooks) {
  tgtest::TempFolder folder;
  // The byte E9 followed by a t is not valid UTF-8, though Linux accepts it in a file name. The
  // files are written through the byte path, so the wide conversion plays no part in creating
  // them.
  const fs::path odd = folder.Path() / "Latin1_\xE9t\xE9";
  fs::create_directories(odd);
  ziptest::WriteFile(odd / "ncc.html", daisytest::Ncc("", "<h1 id=\"h\"><a href=\"a.smil#p\">x</a></h1>"));
  ziptest::WriteFile(odd / "a.smil",
                     daisytest::Smil("<par endsync=\"last\" id=\"p\"><text src=\"t.html#t\" id=\"p_t\"/></par>"));
  ziptest::WriteFile(odd / "t.html", "<html><body><p id=\"t\">x</p></body></html>");
  const std::wstring wide = win::WideFromPath(odd);
  // The wide name keeps the bytes that are not UTF-8, so it names the same folder.
  EXPECT_EQ(win::PathFromWide(wide), odd);
  EXPECT_EQ(DaisyExistingPath(wide + L"/a.smil"), wide + L"/a.smil");
  CBookFinder finder;
  EXPECT_EQ(finder.DetectBookFormat(wide + L"/package.opf"), L"niso2002");
  EXPECT_EQ(finder.DetectBookFormat(wide + L"/ncc.html"), L"daisy202");
  daisytest::Wired<CFormatDAISY> book;
  // Opening and reaching p_t takes two steps through the odd folder: the NCC by the given path,
  // then a.smil by a path built from it.
  ASSERT_EQ(book.format.Open(wide + L"/ncc.html"), 0);
  EXPECT_EQ(book.CurrentTextId(), L"p_t");
}

}  // namespace
