// The EPUB package: the container test, unpacking, finding the package document and
// reading its spine, and the namespace-stripped copy of the package document.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/package.h"
#include "engine/formats/epub/temp_folder.h"
#include "epub_test_book.h"
#include "foundation/path_functions.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"

namespace {

using epubtest::Item;
using epubtest::Opf;

// The archives go into `books` and the unpacked trees into `unpacked`, so a check on unpacked
// files never meets the archive itself. GoogleTest builds a new fixture for each test, so a test
// cannot depend on files that another one left in these folders.
class EpubPackage : public testing::Test {
 protected:
  // The name alone decides the path inside `books`, so two calls with one name in the same test
  // address the same file. The table-driven tests use this and write their archive again on each
  // pass.
  std::wstring Archive(const std::vector<ziptest::Entry>& entries, const std::string& name = "book.epub") {
    return epubtest::WriteArchive(books, entries, name);
  }
  // The container goes in first and names OEBPS/content.opf whatever `opfName` says. A caller that
  // passes another name has to replace the container's data, which it can reach as the front
  // entry, or else the reader has to find the package document without its help.
  std::vector<ziptest::Entry> WithOpf(const std::string& opf, const std::string& opfName = "OEBPS/content.opf") {
    std::vector<ziptest::Entry> entries{{"META-INF/container.xml", epubtest::kContainer}, {opfName, opf}};
    for (ziptest::Entry& e : epubtest::SampleChapters()) entries.push_back(std::move(e));
    return entries;
  }
  std::wstring Unpacked(const std::string& relative) const { return (unpacked.path() / relative).wstring(); }

  ziptest::TempFolder books;
  ziptest::TempFolder unpacked;
};

// CheckContainer has three answers here: 0 when the container entry is there, -2 when the archive
// opens but lacks it, and -1 when there is no readable archive at all. A missing file and a file
// that is no zip archive share the -1.
TEST_F(EpubPackage, ContainerCheck) {
  ziptest::WriteFile(books.path() / "plain.epub", "this is not a zip archive");
  struct Case {
    const char* name;
    std::wstring path;
    int expected;
  };
  const Case cases[] = {
      {"epub", Archive(epubtest::Epub2Entries()), 0},
      {"container name in another case", Archive({{"meta-inf/CONTAINER.XML", epubtest::kContainer}}, "case.epub"), 0},
      {"no container", Archive({{"OEBPS/content.opf", "<package/>"}}, "bare.epub"), -2},
      {"not a zip archive", (books.path() / "plain.epub").wstring(), -1},
      {"missing file", (books.path() / "none.epub").wstring(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CEpubPackage(c.path).CheckContainer(), c.expected) << c.name;

  // HasEntry has to answer on a package for which neither CheckContainer nor LoadPackage was
  // called. "A.TXT" finds "a.txt", so the lookup ignores case, as the container case in the table
  // above also needs.
  CEpubPackage package(Archive({{"a.txt", "x"}}, "other.epub"));
  EXPECT_FALSE(package.HasEntry(CEpubPackage::kContainerEntry, nullptr));
  EXPECT_TRUE(package.HasEntry(L"A.TXT", nullptr));
}

// The sample manifest lists ch1, ch2, pic while its spine runs ch1, pic, ch2. The expected paths
// therefore match only when the spine's order is followed, and the navigation file, which is in
// the manifest but not in the spine, must not show up.
TEST_F(EpubPackage, LoadsTheSpineInOrderWithPicturesAsPicturePages) {
  CEpubPackage package(Archive(epubtest::Epub2Entries()));
  ASSERT_EQ(package.CheckContainer(), 0);
  ASSERT_EQ(package.LoadPackage(unpacked.path().wstring()), 0);
  EXPECT_EQ(package.GetOpfPath(), Unpacked("OEBPS/content.opf"));
  const std::vector<CSpineFile> spine = package.GetSpineFiles();
  // The size is asserted, not just expected, because the lines below index the vector and would
  // read past its end if it were shorter.
  ASSERT_EQ(spine.size(), 3u);
  EXPECT_EQ(spine[0].path, Unpacked("OEBPS/Text/ch1.xhtml"));
  EXPECT_EQ(spine[1].path, Unpacked("OEBPS/Images/pic.png"));
  EXPECT_EQ(spine[2].path, Unpacked("OEBPS/Text/ch2.xhtml"));
  // Kind 1 is what KindFromMediaType gives for XHTML. Kind 4 marks a picture page and is not among
  // the values that KindsOfMediaTypes expects from that function.
  EXPECT_EQ(spine[0].kind, 1);
  EXPECT_EQ(spine[1].kind, 4);
  EXPECT_TRUE(std::filesystem::exists(Unpacked("OEBPS/Text/ch2.xhtml")));
  // The package is read as it is: no copy of it is written among the book's files.
  EXPECT_FALSE(std::filesystem::exists(Unpacked("OEBPS/brennixFolioforgeTempOpf.opf")));
}

// A picture page is spoken by its name: the manifest's title, else its file name as words.
TEST_F(EpubPackage, PicturePagesAreNamedByTheirTitleOrTheirFileName) {
  struct Case {
    const char* item;
    const wchar_t* title;
  };
  // A title is trimmed and wins when anything is left of it. Otherwise the last part of the href
  // is used: escapes are decoded, underscores become spaces and the extension goes, so
  // "page_twelve_left.jpg" gives "page twelve left". In "map%2520two.png" decoding once leaves
  // "map%20two.png", and the expected "map two" needs the name decoded a second time. ".png" stays
  // whole, since cutting the extension would leave no name to speak.
  const Case cases[] = {
      {R"(href="scans/p1.png" title=" The harbour at dawn ")", L"The harbour at dawn"},
      {R"(href="scans/page_twelve_left.jpg" title="")", L"page twelve left"},
      {R"(href="scans/map%20of%20the_coast.png")", L"map of the coast"},
      {R"(href="scans/map%2520two.png")", L"map two"},
      {R"(href="scans/cover")", L"cover"},
      {R"(href="scans/.png")", L".png"},
  };
  for (const Case& c : cases) {
    ziptest::TempFolder folder;
    // The media type is the same for each case, even where the href ends in ".png" or has no
    // extension, so kind 4 cannot depend on a ".jpg" ending. The pictures themselves are not in
    // the archive: a spine entry is listed without its file having to exist.
    const std::string item = std::string("<item id=\"p\" media-type=\"image/jpeg\" ") + c.item + "/>";
    CEpubPackage package(Archive(WithOpf(Opf("", item, "<itemref idref=\"p\"/>")), "named.epub"));
    ASSERT_EQ(package.LoadPackage(folder.path().wstring()), 0) << c.item;
    const std::vector<CSpineFile> spine = package.GetSpineFiles();
    ASSERT_EQ(spine.size(), 1u) << c.item;
    EXPECT_EQ(spine[0].kind, 4) << c.item;
    EXPECT_EQ(spine[0].title, c.title) << c.item;
  }
}

// The result is 0 when at least one spine entry can be shown and 1 when none is left. Entries that
// cannot be used are dropped one by one and do not spoil the rest of the spine.
TEST_F(EpubPackage, SpinesOfManyShapes) {
  struct Case {
    const char* name;
    std::string opf;
    int result;
    std::vector<std::string> paths;  // relative to the unpacked folder
  };
  // A fallback is followed until something can be shown: x (a.odd) leads to y (a.pdf), y leads to
  // c, and the page listed is c's Text/ch1.xhtml. A picture that names a content document as its
  // fallback gives way to that document, although it could be a page by itself. In the loop x, y,
  // x the walk has to stop, drop the entry and go on with the next itemref. A repeated idref keeps
  // its first place only, so c, d, c, c gives c, d.
  const Case cases[] = {
      {"only a picture and a PDF: the picture is a page",
       Opf("", Item("p", "a.png", "image/png") + Item("d", "b.pdf", "application/pdf"),
           "<itemref idref=\"p\"/><itemref idref=\"d\"/>"),
       0,
       {"OEBPS/a.png"}},
      {"only a PDF", Opf("", Item("d", "b.pdf", "application/pdf"), "<itemref idref=\"d\"/>"), 1, {}},
      {"fallback chain to a content document",
       Opf("",
           Item("x", "a.odd", "application/x-odd", " fallback=\"y\"") +
               Item("y", "a.pdf", "application/pdf", " fallback=\"c\"") + Item("c", "Text/ch1.xhtml"),
           "<itemref idref=\"x\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"a picture with a content document as its fallback",
       Opf("", Item("p", "scan.jpg", "image/jpeg", " fallback=\"c\"") + Item("c", "Text/ch1.xhtml"),
           "<itemref idref=\"p\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"fallback chain in a loop, ending in nothing shown",
       Opf("",
           Item("x", "a.odd", "application/x-odd", " fallback=\"y\"") +
               Item("y", "b.odd", "application/x-odd", " fallback=\"x\"") + Item("c", "Text/ch1.xhtml"),
           "<itemref idref=\"x\"/><itemref idref=\"c\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"fallback chain from a type nothing shows to a picture",
       Opf("", Item("x", "a.odd", "application/x-odd", " fallback=\"p\"") + Item("p", "scan.gif", "image/gif"),
           "<itemref idref=\"x\"/>"),
       0,
       {"OEBPS/scan.gif"}},
      {"escaped href",
       Opf("", Item("c", "text/chapter%201.xhtml"), "<itemref idref=\"c\"/>"),
       0,
       {"OEBPS/text/chapter 1.xhtml"}},
      {"SVG page", Opf("", Item("s", "page.svg", "image/svg+xml"), "<itemref idref=\"s\"/>"), 0, {"OEBPS/page.svg"}},
      {"media type in another case and DTBook",
       Opf("", Item("c", "Text/ch1.xhtml", "Application/XHTML+XML") + Item("d", "book.xml", "application/x-dtbook+xml"),
           "<itemref idref=\"c\"/><itemref idref=\"d\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml", "OEBPS/book.xml"}},
      {"itemref without a manifest entry",
       Opf("", Item("c", "Text/ch1.xhtml"), "<itemref idref=\"gone\"/><itemref idref=\"c\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"idref with quotes is a value, not a query",
       Opf("", Item("c", "Text/ch1.xhtml"), "<itemref idref=\"x' or '1'='1\"/>"),
       1,
       {}},
      {"href climbing out of the publication",
       Opf("", Item("c", "../../outside.xhtml") + Item("d", "Text/ch2.xhtml"),
           "<itemref idref=\"c\"/><itemref idref=\"d\"/>"),
       0,
       {"OEBPS/Text/ch2.xhtml"}},
      {"one item listed again and again is read once",
       Opf("", Item("c", "Text/ch1.xhtml") + Item("d", "Text/ch2.xhtml"),
           "<itemref idref=\"c\"/><itemref idref=\"d\"/><itemref idref=\"c\"/><itemref idref=\"c\"/>"),
       0,
       {"OEBPS/Text/ch1.xhtml", "OEBPS/Text/ch2.xhtml"}},
      {"absolute path and file address",
       Opf("", Item("a", "/etc/hostname") + Item("f", "file:///etc/hostname") + Item("d", "Text/ch2.xhtml"),
           "<itemref idref=\"a\"/><itemref idref=\"f\"/><itemref idref=\"d\"/>"),
       0,
       {"OEBPS/Text/ch2.xhtml"}},
      {"prefixed package elements",
       "<?xml version=\"1.0\"?><opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\"><opf:manifest>"
       "<opf:item id=\"c\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/></opf:manifest>"
       "<opf:spine><opf:itemref idref=\"c\"/></opf:spine></opf:package>",
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"package without a namespace",
       "<package><manifest><item id=\"c\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "</manifest><spine><itemref idref=\"c\"/></spine></package>",
       0,
       {"OEBPS/Text/ch1.xhtml"}},
      {"elements of another namespace are not the package's",
       "<package xmlns=\"urn:other\"><manifest><item id=\"c\" href=\"Text/ch1.xhtml\" "
       "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c\"/></spine></package>",
       1,
       {}},
      {"package document that does not parse", "<package><spine>", 1, {}},
  };
  for (const Case& c : cases) {
    ziptest::TempFolder folder;
    CEpubPackage package(Archive(WithOpf(c.opf), "shape.epub"));
    // This is an EXPECT so that the checks below also run for result 1: the package document's
    // path must be known even when its spine yields nothing or it does not parse.
    EXPECT_EQ(package.LoadPackage(folder.path().wstring()), c.result) << c.name;
    EXPECT_EQ(package.GetOpfPath(), (folder.path() / "OEBPS/content.opf").wstring()) << c.name;
    std::vector<std::wstring> expected;
    // A case without paths leaves `expected` empty, so a load that gives 1 must also leave the
    // spine empty and not partly filled.
    for (const std::string& p : c.paths) expected.push_back((folder.path() / p).wstring());
    std::vector<std::wstring> actual;
    for (const CSpineFile& f : package.GetSpineFiles()) actual.push_back(f.path);
    EXPECT_EQ(actual, expected) << c.name;
  }
}

// The rootfile elements are pasted in as they are, so the caller passes complete, escaped markup.
// An empty string gives a well-formed container that names no package.
std::string ContainerNaming(const std::string& rootfiles) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>" +
         rootfiles + "</rootfiles></container>";
}

// The book holds two packages with one chapter each: B/second.opf leads to ch2 and A/first.opf to
// ch1. The chapter that comes out therefore shows which package was really read, beyond the path
// that is reported.
TEST_F(EpubPackage, TheContainerNamesThePackageAndTheListingIsTheFallback) {
  const std::string second = "<rootfile full-path=\"B/second.opf\" media-type=\"application/oebps-package+xml\"/>";
  struct Case {
    const char* name;
    std::string container;
    const char* opf;
    const char* chapter;
  };
  // In the first case B/second.opf wins because its rootfile comes first, not because of its name.
  // When the container is of no use, A/first.opf is expected although it is the last entry added
  // below, so the fallback does not follow the order in which the entries are given here.
  const Case cases[] = {
      {"first rootfile of several renditions",
       ContainerNaming(second + "<rootfile full-path=\"A/first.opf\" media-type=\"application/oebps-package+xml\"/>"),
       "B/second.opf", "OEBPS/Text/ch2.xhtml"},
      {"escaped full path", ContainerNaming("<rootfile full-path=\"B/second%2Eopf\"/>"), "B/second.opf",
       "OEBPS/Text/ch2.xhtml"},
      {"prefixed container elements",
       "<c:container xmlns:c=\"urn:oasis:names:tc:opendocument:xmlns:container\"><c:rootfiles>"
       "<c:rootfile full-path=\"B/second.opf\"/></c:rootfiles></c:container>",
       "B/second.opf", "OEBPS/Text/ch2.xhtml"},
      {"container that does not parse", "<container><rootfiles>", "A/first.opf", "OEBPS/Text/ch1.xhtml"},
      {"rootfile that is missing", ContainerNaming("<rootfile full-path=\"C/none.opf\"/>"), "A/first.opf",
       "OEBPS/Text/ch1.xhtml"},
      {"rootfile outside the book", ContainerNaming("<rootfile full-path=\"../B/second.opf\"/>"), "A/first.opf",
       "OEBPS/Text/ch1.xhtml"},
      {"no rootfile", ContainerNaming(""), "A/first.opf", "OEBPS/Text/ch1.xhtml"},
  };
  for (const Case& c : cases) {
    // The href is relative to the package's folder: from B, "../OEBPS/Text/ch2.xhtml" goes up to
    // the root of the book and down again. It stays inside the publication, unlike the
    // "../../outside.xhtml" that is dropped in SpinesOfManyShapes.
    std::vector<ziptest::Entry> entries =
        WithOpf(Opf("", Item("c", "../OEBPS/Text/ch2.xhtml"), "<itemref idref=\"c\"/>"), "B/second.opf");
    // This relies on WithOpf putting the container first. If that order changed, the wrong entry
    // would be overwritten.
    entries.front().data = c.container;
    entries.push_back({"A/first.opf", Opf("", Item("c", "../OEBPS/Text/ch1.xhtml"), "<itemref idref=\"c\"/>")});
    ziptest::TempFolder folder;
    CEpubPackage package(Archive(entries, "renditions.epub"));
    ASSERT_EQ(package.LoadPackage(folder.path().wstring()), 0) << c.name;
    EXPECT_EQ(package.GetOpfPath(), (folder.path() / c.opf).wstring()) << c.name;
    ASSERT_EQ(package.GetSpineFiles().size(), 1u) << c.name;
    // The reported path may still hold the "B/.." step, so it is normalised before the comparison.
    // The expected side has no such step.
    EXPECT_EQ(std::filesystem::path(package.GetSpineFiles()[0].path).lexically_normal(), folder.path() / c.chapter)
        << c.name;

    // Book information reads the same package straight from the archive.
    std::wstring entry;
    std::string bytes;
    const std::wstring path = Archive(entries, "renditions.epub");
    ZipHandle archive = OpenZipHandle(path.c_str(), 0, kZipFromFileName);
    ASSERT_TRUE(ReadArchivePackage(archive, &entry, &bytes)) << c.name;
    CloseZipHandle(archive);
    // ReadArchivePackage reports the name inside the archive, not a path on disk, so it is
    // compared with the table's value directly. Finding the chapter's file name in the bytes then
    // shows that they belong to that package and not to the other one.
    EXPECT_EQ(win::Utf8FromWide(entry), c.opf) << c.name;
    EXPECT_NE(bytes.find(win::Utf8FromWide(GetFileName(win::WideFromUtf8(c.chapter)))), std::string::npos) << c.name;
  }
}

TEST_F(EpubPackage, ReferencesInsideTheArchive) {
  // Each row holds the folder, the reference and the result. For "../Images/a%20b.png#x" in
  // "OEBPS/Text" the fragment is cut, the escape becomes a space and ".." removes "Text", which
  // gives "OEBPS/Images/a b.png". A leading slash starts at the root of the archive. The escapes
  // are read as UTF-8, so six of them make two characters. An empty result means there is no such
  // place in the archive: the reference climbs above the root, has a scheme or is empty.
  const std::tuple<std::wstring, std::wstring, std::wstring> cases[] = {
      {L"OEBPS", L"toc.ncx", L"OEBPS/toc.ncx"},
      {L"", L"OEBPS/content.opf", L"OEBPS/content.opf"},
      {L"OEBPS/Text", L"../Images/a%20b.png#x", L"OEBPS/Images/a b.png"},
      {L"OEBPS", L"./Text/./ch1.xhtml", L"OEBPS/Text/ch1.xhtml"},
      {L"OEBPS", L"/META-INF/container.xml", L"META-INF/container.xml"},
      {L"OEBPS", L"%E8%A1%A8%E7%B4%99.xhtml", L"OEBPS/\u8868\u7d19.xhtml"},
      {L"OEBPS", L"../../outside.opf", L""},
      {L"OEBPS", L"http://example.org/a.opf", L""},
      {L"OEBPS", L"", L""},
  };
  for (const auto& [folder, reference, expected] : cases)
    EXPECT_EQ(ResolveArchiveReference(folder, reference), expected) << win::Utf8FromWide(reference);
}

// Here the load ends before a package document is settled, so GetOpfPath stays empty. That differs
// from SpinesOfManyShapes, where the result is 1 as well but the path is known.
TEST_F(EpubPackage, ArchivesThatCannotBeUnpackedLoadNothing) {
  struct Case {
    const char* name;
    std::vector<ziptest::Entry> entries;
  };
  // This is the sample book, which loads when left alone, plus one entry. The refusal can only
  // come from that entry's name.
  std::vector<ziptest::Entry> hostile = epubtest::Epub2Entries();
  hostile.push_back({"../escaped.txt", "outside"});
  const Case cases[] = {
      {"entry outside the folder", hostile},
      {"no package document", {{"META-INF/container.xml", epubtest::kContainer}, {"a.xhtml", "<html/>"}}},
  };
  for (const Case& c : cases) {
    ziptest::TempFolder folder;
    CEpubPackage package(Archive(c.entries, "bad.epub"));
    // The target is a folder inside the temporary one, so "../escaped.txt" would land directly in
    // `folder`, where the check below looks for it. Unpacking straight into `folder` would put
    // such a file out of this test's sight.
    EXPECT_EQ(package.LoadPackage((folder.path() / "inner").wstring() + L"/"), 1) << c.name;
    EXPECT_EQ(package.GetOpfPath(), L"") << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escaped.txt")) << c.name;
  }
}

TEST_F(EpubPackage, PublicationsUnpackingBeyondTheBoundsAreRefusedWithTheirReason) {
  // A chapter that says it inflates to a gigabyte: refused on what it says, before
  // anything is unpacked or read.
  std::vector<ziptest::Entry> entries = epubtest::Epub2Entries();
  // The entry's data is only seven bytes long. What is large is the size it claims, 1 shifted left
  // by 30, which is 1,073,741,824 bytes.
  entries.push_back(ziptest::Entry("OEBPS/Text/huge.xhtml", "<html/>").Claim(1ull << 30, 0));
  // This has to come before the call, so that whatever the preparation leaves behind lands in a
  // folder that can be listed. The archive is not seen there, because the fixture made `books`
  // before the temporary folder was switched.
  epubtest::PrivateTemp temp;
  EpubPreparedBook prepared;
  EXPECT_NE(PrepareEpubPublication(Archive(entries, "huge.epub"), &prepared), 0);
  EXPECT_NE(prepared.refusal.find(L"more than"), std::wstring::npos);
  EXPECT_EQ(temp.Contents(), std::vector<std::string>{});

  EpubPreparedBook fine;
  ASSERT_EQ(PrepareEpubPublication(Archive(epubtest::Epub2Entries(), "fine.epub"), &fine), 0);
  EXPECT_EQ(fine.refusal, L"");
  // A successful preparation leaves its folder on disk, and the caller has to remove it.
  RemoveEpubFolder(fine.folder);
}

TEST_F(EpubPackage, KindsOfMediaTypes) {
  // Kind 0 stands for a type that has no kind here, which covers "text/html" as well as an empty
  // type. The comparison ignores case.
  const std::pair<std::wstring, int> cases[] = {{L"application/xhtml+xml", 1},
                                                {L"APPLICATION/XHTML+XML", 1},
                                                {L"application/x-dtbook+xml", 2},
                                                {L"text/html", 0},
                                                {L"image/svg+xml", 3},
                                                {L"", 0}};
  for (const auto& [type, kind] : cases)
    EXPECT_EQ(CSpineFile::KindFromMediaType(type), kind) << win::Utf8FromWide(type);
}

TEST_F(EpubPackage, DefaultNamespaceDeclarationsAreLeftOutOfTheCopy) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The cut runs from the attribute's name to its closing quote and leaves the space on either
  // side, which is why "package" is followed by two spaces in the first result. Without a closing
  // quote, everything to the end of the text goes. A prefixed declaration stays, and so does the
  // bare word in running text.
  const Case cases[] = {
      {"default", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"/>", "<package  version=\"2.0\"/>"},
      {"prefixed stays", "<m xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>",
       "<m xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>"},
      {"single quotes", "<a xmlns='urn:x:y'><b/></a>", "<a ><b/></a>"},
      {"both kinds", "<a xmlns=\"u\" xmlns:x=\"v\"/>", "<a  xmlns:x=\"v\"/>"},
      {"unclosed at the end", "<a b=\"1\" xmlns=\"unclosed", "<a b=\"1\" "},
      {"the word in text", "<a>xmlns is a word</a>", "<a>xmlns is a word</a>"},
  };
  for (const Case& c : cases) {
    ziptest::TempFolder folder;
    const auto source = folder.path() / "in.opf";
    const auto target = folder.path() / "out.opf";
    ziptest::WriteFile(source, c.in);
    EXPECT_EQ(StripDefaultNamespace(source.wstring(), target.wstring()), 1);
    EXPECT_EQ(ziptest::ReadFile(target), c.out) << c.name;
    // The copy is never written over an existing file.
    ziptest::WriteFile(target, "kept");
    // The second result is not checked; what matters is that the text written just before is still
    // there.
    StripDefaultNamespace(source.wstring(), target.wstring());
    EXPECT_EQ(ziptest::ReadFile(target), "kept") << c.name;
  }
}

}  // namespace
