// The EPUB package: the container test, unpacking, finding the package document and
// reading its spine, and the namespace-stripped copy of the package document.
#include <gtest/gtest.h>

#include "engine/formats/epub_package.h"
#include "epub_test_book.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"

namespace {

using epubtest::Item;
using epubtest::Opf;

class EpubPackage : public testing::Test
{
protected:
    std::wstring Archive(const std::vector<ziptest::Entry>& entries, const std::string& name = "book.epub")
    {
        return epubtest::WriteArchive(books, entries, name);
    }
    std::vector<ziptest::Entry> WithOpf(const std::string& opf, const std::string& opfName = "OEBPS/content.opf")
    {
        std::vector<ziptest::Entry> entries{{"META-INF/container.xml", epubtest::kContainer}, {opfName, opf}};
        for (ziptest::Entry& e : epubtest::SampleChapters())
            entries.push_back(std::move(e));
        return entries;
    }
    std::wstring Unpacked(const std::string& relative) const { return (unpacked.path() / relative).wstring(); }

    ziptest::TempFolder books;
    ziptest::TempFolder unpacked;
};

TEST_F(EpubPackage, ContainerCheck)
{
    ziptest::WriteFile(books.path() / "plain.epub", "this is not a zip archive");
    struct Case
    {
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
    for (const Case& c : cases)
        EXPECT_EQ(CEpubPackage(c.path).CheckContainer(), c.expected) << c.name;

    CEpubPackage package(Archive({{"a.txt", "x"}}, "other.epub"));
    EXPECT_FALSE(package.HasEntry(CEpubPackage::kContainerEntry, nullptr));
    EXPECT_TRUE(package.HasEntry(L"A.TXT", nullptr));
}

TEST_F(EpubPackage, LoadsTheSpineInOrderWithoutOtherMediaTypes)
{
    CEpubPackage package(Archive(epubtest::Epub2Entries()));
    ASSERT_EQ(package.CheckContainer(), 0);
    ASSERT_EQ(package.LoadPackage(unpacked.path().wstring()), 0);
    EXPECT_EQ(package.GetOpfPath(), Unpacked("OEBPS/content.opf"));
    const std::vector<CSpineFile> spine = package.GetSpineFiles();
    ASSERT_EQ(spine.size(), 2u);
    EXPECT_EQ(spine[0].path, Unpacked("OEBPS/Text/ch1.xhtml"));
    EXPECT_EQ(spine[1].path, Unpacked("OEBPS/Text/ch2.xhtml"));
    EXPECT_EQ(spine[0].kind, 1);
    EXPECT_TRUE(std::filesystem::exists(Unpacked("OEBPS/Text/ch2.xhtml")));
    EXPECT_TRUE(std::filesystem::exists(Unpacked("OEBPS/brennixFolioforgeTempOpf.opf")));
}

TEST_F(EpubPackage, SpinesOfManyShapes)
{
    struct Case
    {
        const char* name;
        std::string opf;
        int result;
        std::vector<std::string> paths;  // relative to the unpacked folder
    };
    const Case cases[] = {
        {"only a picture and a PDF",
         Opf("", Item("p", "a.png", "image/png") + Item("d", "b.pdf", "application/pdf"),
             "<itemref idref=\"p\"/><itemref idref=\"d\"/>"),
         1, {}},
        {"href is not unescaped", Opf("", Item("c", "text/chapter%201.xhtml"), "<itemref idref=\"c\"/>"), 0,
         {"OEBPS/text/chapter%201.xhtml"}},
        {"media type in another case and DTBook",
         Opf("", Item("c", "Text/ch1.xhtml", "Application/XHTML+XML") + Item("d", "book.xml", "application/x-dtbook+xml"),
             "<itemref idref=\"c\"/><itemref idref=\"d\"/>"),
         0, {"OEBPS/Text/ch1.xhtml", "OEBPS/book.xml"}},
        {"itemref without a manifest entry",
         Opf("", Item("c", "Text/ch1.xhtml"), "<itemref idref=\"gone\"/><itemref idref=\"c\"/>"), 0,
         {"OEBPS/Text/ch1.xhtml"}},
        {"idref with quotes is a value, not a query",
         Opf("", Item("c", "Text/ch1.xhtml"), "<itemref idref=\"x' or '1'='1\"/>"), 1, {}},
        {"href climbing out of the publication",
         Opf("", Item("c", "../../outside.xhtml") + Item("d", "Text/ch2.xhtml"),
             "<itemref idref=\"c\"/><itemref idref=\"d\"/>"),
         0, {"OEBPS/Text/ch2.xhtml"}},
        {"prefixed package elements",
         "<?xml version=\"1.0\"?><opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\"><opf:manifest>"
         "<opf:item id=\"c\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/></opf:manifest>"
         "<opf:spine><opf:itemref idref=\"c\"/></opf:spine></opf:package>",
         1, {}},
        {"package document that does not parse", "<package><spine>", 1, {}},
    };
    for (const Case& c : cases)
    {
        ziptest::TempFolder folder;
        CEpubPackage package(Archive(WithOpf(c.opf), "shape.epub"));
        EXPECT_EQ(package.LoadPackage(folder.path().wstring()), c.result) << c.name;
        EXPECT_EQ(package.GetOpfPath(), (folder.path() / "OEBPS/content.opf").wstring()) << c.name;
        std::vector<std::wstring> expected;
        for (const std::string& p : c.paths)
            expected.push_back((folder.path() / p).wstring());
        std::vector<std::wstring> actual;
        for (const CSpineFile& f : package.GetSpineFiles())
            actual.push_back(f.path);
        EXPECT_EQ(actual, expected) << c.name;
    }
}

TEST_F(EpubPackage, TheFirstPackageDocumentOfTheListingCounts)
{
    std::vector<ziptest::Entry> entries = WithOpf(Opf("", Item("c", "../OEBPS/Text/ch2.xhtml"), "<itemref idref=\"c\"/>"),
                                                  "B/second.opf");
    entries.push_back({"A/first.opf", Opf("", Item("c", "../OEBPS/Text/ch1.xhtml"), "<itemref idref=\"c\"/>")});
    CEpubPackage package(Archive(entries));
    ASSERT_EQ(package.LoadPackage(unpacked.path().wstring()), 0);
    EXPECT_EQ(package.GetOpfPath(), Unpacked("A/first.opf"));
    ASSERT_EQ(package.GetSpineFiles().size(), 1u);
    EXPECT_EQ(std::filesystem::path(package.GetSpineFiles()[0].path).lexically_normal(),
              std::filesystem::path(Unpacked("OEBPS/Text/ch1.xhtml")));
}

TEST_F(EpubPackage, ArchivesThatCannotBeUnpackedLoadNothing)
{
    struct Case
    {
        const char* name;
        std::vector<ziptest::Entry> entries;
    };
    std::vector<ziptest::Entry> hostile = epubtest::Epub2Entries();
    hostile.push_back({"../escaped.txt", "outside"});
    const Case cases[] = {
        {"entry outside the folder", hostile},
        {"no package document", {{"META-INF/container.xml", epubtest::kContainer}, {"a.xhtml", "<html/>"}}},
    };
    for (const Case& c : cases)
    {
        ziptest::TempFolder folder;
        CEpubPackage package(Archive(c.entries, "bad.epub"));
        EXPECT_EQ(package.LoadPackage((folder.path() / "inner").wstring() + L"/"), 1) << c.name;
        EXPECT_EQ(package.GetOpfPath(), L"") << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "escaped.txt")) << c.name;
    }
}

TEST_F(EpubPackage, KindsOfMediaTypes)
{
    const std::pair<std::wstring, int> cases[] = {
        {L"application/xhtml+xml", 1}, {L"APPLICATION/XHTML+XML", 1}, {L"application/x-dtbook+xml", 2},
        {L"text/html", 0},             {L"image/svg+xml", 0},         {L"", 0}};
    for (const auto& [type, kind] : cases)
        EXPECT_EQ(CSpineFile::KindFromMediaType(type), kind) << win::Utf8FromWide(type);
}

TEST_F(EpubPackage, DefaultNamespaceDeclarationsAreLeftOutOfTheCopy)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"default", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"/>", "<package  version=\"2.0\"/>"},
        {"prefixed stays", "<m xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>",
         "<m xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>"},
        {"single quotes", "<a xmlns='urn:x:y'><b/></a>", "<a ><b/></a>"},
        {"both kinds", "<a xmlns=\"u\" xmlns:x=\"v\"/>", "<a  xmlns:x=\"v\"/>"},
        {"unclosed at the end", "<a b=\"1\" xmlns=\"unclosed", "<a b=\"1\" "},
        {"the word in text", "<a>xmlns is a word</a>", "<a>xmlns is a word</a>"},
    };
    for (const Case& c : cases)
    {
        ziptest::TempFolder folder;
        const auto source = folder.path() / "in.opf";
        const auto target = folder.path() / "out.opf";
        ziptest::WriteFile(source, c.in);
        EXPECT_EQ(StripDefaultNamespace(source.wstring(), target.wstring()), 1);
        EXPECT_EQ(ziptest::ReadFile(target), c.out) << c.name;
        // The copy is never written over an existing file.
        ziptest::WriteFile(target, "kept");
        StripDefaultNamespace(source.wstring(), target.wstring());
        EXPECT_EQ(ziptest::ReadFile(target), "kept") << c.name;
    }
}

}  // namespace
