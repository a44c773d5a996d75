// EPUB publications as books: book information from the package document and the
// navigation control file, and whole books prepared, read, searched and positioned.
#include <gtest/gtest.h>

#include "engine/formats/epub_book_page.h"
#include "engine/formats/epub_temp_folder.h"
#include "engine/formats/format_epub.h"
#include "epub_test_book.h"
#include "format_html_test_book.h"
#include "foundation/path_functions.h"

namespace {

using epubtest::Item;
using epubtest::Opf;

class FormatEpub : public testing::Test
{
protected:
    std::wstring Archive(const std::vector<ziptest::Entry>& entries, const std::string& name = "book.epub")
    {
        return epubtest::WriteArchive(books, entries, name);
    }
    const CBookInfo& ReadInfo(const std::wstring& path)
    {
        format.SetReader(&reader);
        CFormatBase::BookInfoList* list = format.ReadBookInfo(path);
        EXPECT_EQ(list->size(), 1u);
        return list->front();
    }

    ziptest::TempFolder books;
    CXMLReaderBase reader;
    CFormatEpub format;
};

TEST_F(FormatEpub, BookInformationOfAClosedPublicationLeavesNoFolderBehind)
{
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

TEST_F(FormatEpub, MetadataOfManyShapes)
{
    struct Case
    {
        const char* name;
        std::string metadata;
        std::string ncx;
        const wchar_t* title;
        const wchar_t* author;
        const wchar_t* key;
    };
    const std::string ncx = epubtest::Ncx("Ncx Title", "Ncx Author");
    const Case cases[] = {
        {"capitalised names", "<dc:Title>Caps</dc:Title><dc:Creator>Cap Author</dc:Creator>"
                              "<dc:Identifier id=\"bookid\">ID-9</dc:Identifier>",
         ncx, L"Caps", L"Cap Author", L"ID-9"},
        {"author from the navigation file", "<dc:title>Own Title</dc:title>", ncx, L"Own Title", L"Ncx Author",
         L"own title"},
        {"navigation file not read when the package has both",
         "<dc:title>T</dc:title><dc:creator>A</dc:creator>", "<broken", L"T", L"A", L"t"},
        {"identifier of another id", "<dc:title>My Book</dc:title><dc:creator>A</dc:creator>"
                                     "<dc:identifier id=\"other\">X</dc:identifier>",
         ncx, L"My Book", L"A", L"my book"},
        {"nothing at all", "", "<ncx/>", L"", L"", L"book"},
    };
    for (const Case& c : cases)
    {
        const CBookInfo info = ReadInfo(Archive(epubtest::Epub2Entries(c.metadata, c.ncx)));
        EXPECT_EQ(info.title.text, c.title) << c.name;
        EXPECT_EQ(info.author.text, c.author) << c.name;
        EXPECT_EQ(info.key, c.key) << c.name;
        EXPECT_EQ(info.identifier, c.key) << c.name;
    }
}

TEST_F(FormatEpub, APublicationThatCannotBeReadGivesTheFallbackRecord)
{
    ziptest::WriteFile(books.path() / "Broken Book.epub", "no zip here");
    std::vector<ziptest::Entry> noOpf{{"META-INF/container.xml", epubtest::kContainer}};
    const std::wstring paths[] = {(books.path() / "Broken Book.epub").wstring(), Archive(noOpf, "Broken Book.epub2")};
    for (const std::wstring& path : paths)
    {
        epubtest::PrivateTemp temp;
        const CBookInfo info = ReadInfo(path);
        EXPECT_EQ(info.path, path);
        EXPECT_EQ(info.formatName, L"epub");
        EXPECT_EQ(info.key, L"broken book");
        EXPECT_EQ(info.title.text, L"");
        EXPECT_TRUE(temp.Contents().empty()) << "the folder of a failed read is removed too";
    }
}

TEST_F(FormatEpub, PreparationFailuresLeaveNothingBehind)
{
    const std::wstring path = Archive({{"META-INF/container.xml", epubtest::kContainer}, {"x.txt", "x"}});
    epubtest::PrivateTemp temp;
    EpubPreparedBook prepared;
    EXPECT_EQ(PrepareEpubPublication(path, &prepared), 1);
    EXPECT_TRUE(prepared.folder.empty());
    EXPECT_TRUE(temp.Contents().empty());
}

TEST(EpubBookPage, TextBecomesHtmlWithItsMarkupCharactersEscaped)
{
    EXPECT_EQ(EscapeHtmlText(L"Tom & Jerry <b>"), L"Tom &amp; Jerry &lt;b&gt;");
}

TEST(EpubBookPage, PicturesOfDocumentsInOtherFoldersStillResolve)
{
    ziptest::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Text");
    std::filesystem::create_directories(folder.path() / "Other");
    ziptest::WriteFile(folder.path() / "Text/a.xhtml", epubtest::Chapter("A", "<p>First.</p>"));
    ziptest::WriteFile(folder.path() / "Other/b.xhtml",
                       epubtest::Chapter("B", "<p><img src=\"pic.png\"/><img src=\"http://example.org/x.png\"/></p>"));
    ziptest::WriteFile(folder.path() / "Other/c.xml", "<dtbook/>");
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
    for (html::Element* picture : document->getElementsByTagName(L"img"))
        sources.push_back(picture->src());
    EXPECT_EQ(sources, (std::vector<std::wstring>{L"../Other/pic.png", L"http://example.org/x.png"}));
    EXPECT_EQ(document->getElementsByTagName(L"div").length(), 2u);

    std::wstring none;
    EXPECT_EQ(WriteEpubBookPage({{2, (folder.path() / "Other/c.xml").wstring()}}, L"", &none), 1);
    EXPECT_TRUE(none.empty());
}

struct PublicationCase
{
    const char* name;
    std::vector<ziptest::Entry> (*entries)();
};

std::vector<ziptest::Entry> Epub2() { return epubtest::Epub2Entries(); }

class EpubPublication : public testing::TestWithParam<PublicationCase>
{
};

TEST_P(EpubPublication, IsPreparedReadSearchedAndPositioned)
{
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

        std::vector<std::wstring> sentences{std::wstring(html::Trim(book.Sentence()))};
        while (book.format.NextItem() == 0)
        {
            sentences.push_back(std::wstring(html::Trim(book.Sentence())));
            if (sentences.back() == L"It has a fox.")
            {
                book.ReachSentence();
                stored = book.format.GetPosition();
            }
        }
        EXPECT_EQ(sentences, (std::vector<std::wstring>{L"Chapter one", L"The first chapter starts.", L"It has a fox.",
                                                        L"Next Also", L"Chapter two", L"The second chapter & its end."}));
        std::vector<std::wstring> headings;
        for (const CNavListItem& item : book.Headings().entries)
            headings.push_back(item.label);
        EXPECT_EQ(headings, (std::vector<std::wstring>{L"Chapter one", L"Chapter two"}));

        ASSERT_EQ(book.format.Search(L"fox", 0), 0);
        ASSERT_EQ(book.format.GetSearchResults().size(), 1u);
        EXPECT_EQ(book.format.GetSearchResults().front().contextLabel, L"Chapter one");

        const CFormatBase::BookInfoList* info = book.format.GetBookInfo();
        ASSERT_EQ(info->size(), 1u);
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
        const std::pair<const wchar_t*, const wchar_t*> links[] = {{L"#c2", L"Chapter two"},
                                                                   {L"#tg_spine_1", L"Chapter two"}};
        for (const auto& [fragment, sentence] : links)
        {
            ASSERT_EQ(again.format.FollowLink(kEpubPageName + std::wstring(fragment), L"x"), 0);
            EXPECT_EQ(html::Trim(again.Sentence()), sentence);
        }
        std::vector<std::wstring> hrefs;
        for (html::Element* link : again.document->getElementsByTagName(L"a"))
            hrefs.push_back(link->href());
        EXPECT_EQ(hrefs, (std::vector<std::wstring>{std::wstring(kEpubPageName) + L"#c2",
                                                    std::wstring(kEpubPageName) + L"#tg_spine_1"}));
    }
    RemoveEpubFolder(prepared.folder);
    EXPECT_FALSE(std::filesystem::exists(prepared.folder));
}

INSTANTIATE_TEST_SUITE_P(Books, EpubPublication,
                         testing::Values(PublicationCase{"Epub2WithNcx", &Epub2},
                                         PublicationCase{"Epub3WithNavigationDocument", &epubtest::Epub3Entries}),
                         [](const testing::TestParamInfo<PublicationCase>& info) { return std::string(info.param.name); });

}  // namespace
