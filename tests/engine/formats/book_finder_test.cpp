/*
 * Checks how CBookFinder tells a book's format from its path and, where the name is not enough,
 * from its content. One table runs DetectBookFormat over fixture files, where packages and XML
 * files have to be read to be told apart; a second uses paths with no file behind them, so only
 * the name can decide. The other tests take the steps singly: splitting a path, lowering letters,
 * and following an OPF package to its NIMAS content file.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/formats/book_finder.h"
#include "foundation/text_functions.h"
#include "platform/xml/dom.h"

namespace {

// The relative part is appended as given, letter case included, which matters because several
// cases differ from others only in case.
std::wstring Fixture(const std::wstring& relative) {
  return ToWide(std::string(TG_FIXTURES_DIR) + "/detect/") + relative;
}

// An empty expected text means that no format is recognised.
struct DetectCase {
  const wchar_t* file;
  const wchar_t* expected;
};

class BookFinderFixtureTest : public testing::TestWithParam<DetectCase> {};

TEST_P(BookFinderFixtureTest, DetectsTheFixture) {
  CBookFinder finder;
  EXPECT_EQ(finder.DetectBookFormat(Fixture(GetParam().file)), GetParam().expected) << GetParam().file;
}

// An .opf file counts as niso2002 unless it proves to be NIMAS, so even the broken and missing
// packages give niso2002. An .xml file has to prove itself by its content: broken or missing ones
// give nothing, and a dtbook named distinfo.xml is still a dtbook.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, BookFinderFixtureTest,
    testing::Values(DetectCase{L"daisy/ncc.html", L"daisy202"}, DetectCase{L"daisy/NCC.HTML", L"daisy202"},
                    DetectCase{L"discinfo/discinfo.htm", L"discinfo"}, DetectCase{L"page.html", L"html"},
                    DetectCase{L"index.HTM", L"html"}, DetectCase{L"book.txt", L"text"},
                    DetectCase{L"book.epub", L"epub"}, DetectCase{L"help.chm", L"chm"},
                    DetectCase{L"distinfo/DistInfo.DINF", L"distinfo"}, DetectCase{L"niso/book.opf", L"niso2002"},
                    // The manifest names the content with another letter case than the disk.
                    DetectCase{L"nimas/package.opf", L"nimas"}, DetectCase{L"nimas_missing/package.opf", L"niso2002"},
                    DetectCase{L"nimas_five/package.opf", L"niso2002"},
                    DetectCase{L"nimas_lower/package.opf", L"niso2002"},
                    // No manifest entry qualifies: the folder's first XML file is the content.
                    DetectCase{L"nimas_listed/package.opf", L"nimas"}, DetectCase{L"broken.opf", L"niso2002"},
                    DetectCase{L"missing.opf", L"niso2002"}, DetectCase{L"dtbook.xml", L"dtbook"},
                    DetectCase{L"dtbook_named_distinfo/distinfo.xml", L"dtbook"}, DetectCase{L"plain_dtbook.xml", L""},
                    DetectCase{L"other_namespace_dtbook.xml", L""}, DetectCase{L"other.xml", L""},
                    DetectCase{L"broken.xml", L""}, DetectCase{L"missing.xml", L""}, DetectCase{L"daisy", L""}));

// A distinfo.dinf is accepted by name alone, while distinfo.xml gives nothing because there is no
// content to confirm it. Only the last extension counts, so archive.txt.gz is not text, and a bare
// ".txt" is text although its stem is empty.
TEST(BookFinderTest, NameRulesNeedNoFile) {
  const DetectCase cases[] = {
      {L"/nowhere/NCC.HTML", L"daisy202"},
      {L"/nowhere/ncc.htm", L"daisy202"},
      {L"/nowhere/ncc.xhtml", L""},
      {L"/nowhere/DiscInfo.HTML", L"discinfo"},
      {L"/nowhere/distinfo.dinf", L"distinfo"},
      {L"/nowhere/other.dinf", L""},
      {L"/nowhere/distinfo.xml", L""},
      {L"/nowhere/manual.CHM", L"chm"},
      {L"/nowhere/Story.EPUB", L"epub"},
      {L"/nowhere/.txt", L"text"},
      {L"/nowhere/book.", L""},
      {L"/nowhere/README", L""},
      {L"/nowhere/archive.txt.gz", L""},
      // Only the platform separator splits folders: the backslashes are part of the stem.
      {L"C:\\books\\ncc.html", L"html"},
      {L"ncc.html", L"daisy202"},
  };
  CBookFinder finder;
  for (const DetectCase& c : cases) EXPECT_EQ(finder.DetectBookFormat(c.file), c.expected) << c.file;
}

// The folder keeps its letter case and its final separator, while stem and extension are lowered.
// The extension starts at the last dot and includes it: archive.tar.GZ splits into "archive.tar"
// and ".gz". A dot at the very end starts no extension and stays in the stem, as in "book.".
TEST(BookFinderTest, SplitsPathIntoFolderStemAndExtension) {
  struct SplitCase {
    const wchar_t* path;
    const wchar_t* folder;
    const wchar_t* stem;
    const wchar_t* extension;
  };
  const SplitCase cases[] = {
      {L"/books/Story.TXT", L"/books/", L"story", L".txt"},
      {L"/books/archive.tar.GZ", L"/books/", L"archive.tar", L".gz"},
      {L"/books/book.", L"/books/", L"book.", L""},
      {L"/books/README", L"/books/", L"readme", L""},
      {L"/books/.txt", L"/books/", L"", L".txt"},
      {L"Plain.Html", L"", L"plain", L".html"},
      // A path ending with the separator has no file name of its own.
      {L"/books/Dir.D/", L"", L"/books/dir", L".d/"},
  };
  for (const SplitCase& c : cases) {
    // Filled beforehand so that an output left untouched shows up as "x" instead of passing for an
    // empty part.
    std::wstring folder = L"x", stem = L"x", extension = L"x";
    CBookFinder::SplitPath(c.path, &folder, &stem, &extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(stem, c.stem) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  std::wstring stem;
  // Parts that are not wanted may be null. With no place for the extension it is not cut off: the
  // stem is "story.txt", not "story".
  CBookFinder::SplitPath(L"/books/Story.TXT", nullptr, &stem, nullptr);
  EXPECT_EQ(stem, L"story.txt");
}

TEST(BookFinderTest, ToLowerCopyChangesOnlyAsciiLetters) {
  EXPECT_EQ(CBookFinder::ToLowerCopy(L"NCC.Html"), L"ncc.html");
  // The T between the two accented capitals is lowered and they are not; a lowering that knew all
  // of Unicode would turn 00C9 into 00E9 and fail here.
  EXPECT_EQ(CBookFinder::ToLowerCopy(L"\u00C9T\u00C9"), L"\u00C9t\u00C9");
}

TEST(BookFinderTest, NimasPackageGivesItsContentPath) {
  CBookFinder finder;
  // Not empty at the start, and holding a real path after the first call, so the last check shows
  // that a refusal clears the output.
  std::wstring content = L"stale";
  EXPECT_TRUE(finder.IsNimasPackage(Fixture(L"nimas/package.opf"), content));
  EXPECT_EQ(content, Fixture(L"nimas/Content.XML"));
  EXPECT_FALSE(finder.IsNimasPackage(Fixture(L"nimas_missing/package.opf"), content));
  EXPECT_TRUE(content.empty());
}

// The first item has the right media type, but its href ends in a fragment, and the second ends in
// .xhtml; both are passed over for Book.XML. The extension is matched in any letter case and the
// href comes back lowered, so it may differ from the name on disk.
TEST(BookFinderTest, ManifestHrefNeedsAnXmlExtension) {
  xml::DOMDocument package;
  ASSERT_TRUE(
      package.loadXML(LR"(<package><manifest>
        <item href="Notes.XML#n1" media-type="text/xml"/>
        <item href="page.xhtml" media-type="text/xml"/>
        <item href="Book.XML" media-type="text/xml"/>
        <item href="x'y.xml" media-type="it's/odd"/>
        </manifest></package>)"));
  CBookFinder finder;
  EXPECT_EQ(finder.FindManifestHref(package, L"text/xml"), L"book.xml");
  // An empty media type matches any item, so the first href ending in .xml is still Book.XML.
  EXPECT_EQ(finder.FindManifestHref(package, L""), L"book.xml");
  // Without a match the answer is an empty text.
  EXPECT_EQ(finder.FindManifestHref(package, L"application/x-dtbook+xml"), L"");
  // A media type with a quote is matched as a value, not pasted into the query.
  EXPECT_EQ(finder.FindManifestHref(package, L"it's/odd"), L"x'y.xml");
}

}  // namespace
