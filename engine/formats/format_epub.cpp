/*
 * Gathers the listing details of an EPUB book: key, date, title and author. GetBookInfo passes the
 * open document's path to ReadBookInfo, which takes the package document m_opfPath names or
 * unpacks the book to get one, and has ReadPackageInfo query it. A missing key is made from the
 * title or the file name, and ReadBookInfo ends with one entry even after a failed read. The
 * returned pointer is to m_bookInfo, which the next call overwrites.
 */
#include "engine/formats/format_epub.h"

#include <exception>
#include <optional>

#include "engine/formats/epub_package.h"
#include "engine/formats/epub_temp_folder.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/path_functions.h"
#include "platform/html/html_text.h"
#include "platform/xml/dom.h"

namespace {

// The text of the first node the first query finds, else of the second's.
std::wstring FirstText(const xml::DOMDocument& document, const std::wstring& query, const std::wstring& alternative,
                       const xml::Variables& variables = {})
{
    xml::Node node = document.selectSingleNode(query, variables);
    if (!node)
        node = document.selectSingleNode(alternative, variables);
    return node ? node.text() : std::wstring();
}

}  // namespace

CFormatEpub::CFormatEpub() = default;
CFormatEpub::~CFormatEpub() = default;

void CFormatEpub::GetNodeText(const xml::Node& node, std::wstring& text) const
{
    // Without a text child the caller's string keeps what it held.
    const xml::Node child = node.selectSingleNode(L"./text");
    if (child)
        text = child.text();
}

std::wstring CFormatEpub::GetAttribute(const xml::Node& node, const std::wstring& name, bool deep, bool lower) const
{
    // For "href" the deep query is ".//@href", which also finds the attribute on elements below
    // the node; the other, "@href", looks at the node alone.
    const xml::Node attribute = node.selectSingleNode((deep ? L".//@" : L"@") + name);
    if (!attribute)
        return {};
    const std::wstring value = attribute.nodeTypedValue();
    return lower ? html::AsciiLower(value) : value;
}

void CFormatEpub::ReadPackageInfo(const std::wstring& opfPath, CBookInfo& info)
{
    CXMLReaderBase* reader = GetReader();
    if (!reader)
        return;
    xml::DOMDocument document;
    // Set before the load, so that they hold while the file is parsed.
    document.setResolveExternals(false);
    document.setAsync(false);
    document.setValidateOnParse(false);
    if (reader->LoadDocument(document, opfPath) != 0)
        return;

    if (const xml::Node package = document.selectSingleNode(L".//package"))
    {
        // The package names the id of its main identifier: unique-identifier="bookid" picks the
        // dc:identifier whose id is "bookid". Passed as a variable, the value needs no quoting
        // inside the query.
        const xml::Variables uid{{L"uid", GetAttribute(package, L"unique-identifier", false, false)}};
        info.key = FirstText(document, L".//dc:identifier[@id=$uid]", L".//dc:Identifier[@id=$uid]", uid);
    }
    info.date = FirstText(document, L"//dc:date", L"//dc:Date");
    info.title.text = FirstText(document, L"//dc:title", L"//dc:Title");
    info.author.text = FirstText(document, L"//dc:creator", L"//dc:Creator");
    std::wstring ncxPath;
    // The href is relative to the folder of the package document.
    if (const xml::Node ncx = document.selectSingleNode(L"//manifest/item[@id='ncx']"))
        ncxPath = ResolveRelativePath(GetFolderPath(opfPath), GetAttribute(ncx, L"href", false, false));

    // Loading into the same document replaces the package's tree, so everything wanted from the
    // package is read above. The second load is spared when title and author are both known.
    if ((info.title.text.empty() || info.author.text.empty()) && !ncxPath.empty() &&
        reader->LoadDocument(document, ncxPath) == 0)
    {
        if (info.title.text.empty())
            if (const xml::Node title = document.selectSingleNode(L"//docTitle"))
                GetNodeText(title, info.title.text);
        if (info.author.text.empty())
            if (const xml::Node author = document.selectSingleNode(L"//docAuthor"))
                GetNodeText(author, info.author.text);
    }
}

CFormatBase::BookInfoList* CFormatEpub::ReadBookInfo(std::wstring path)
{
    CBookInfo info;
    info.path = path;
    std::wstring opfPath = m_opfPath;
    // A closed publication is unpacked into a folder of this read's own, removed at the
    // end whatever the outcome.
    try
    {
        // Declared outside the block that fills it, because ReadPackageInfo still reads from the
        // folder further down.
        std::optional<EpubTempFolder> folder;
        if (opfPath.empty())
            folder.emplace();
        if (folder && folder->IsValid())
        {
            CEpubPackage package(path);
            if (package.CheckContainer() == 0 && package.LoadPackage(folder->Path()) == 0)
                opfPath = package.GetOpfPath();
        }
        if (!opfPath.empty())
            ReadPackageInfo(opfPath, info);
    }
    catch (const std::exception&)
    {
        // Unreadable: the book is listed by its file name, and the folder is gone.
    }

    info.formatName = L"epub";
    // Only a substitute key is lower-cased; one from the package stays as written. Without
    // identifier and title, "/books/Emma.epub" gets the key "emma".
    if (info.key.empty())
    {
        info.key = info.title.text;
        if (info.key.empty())
            info.key = GetFileNameWithoutExtension(path);
        info.key = html::AsciiLower(info.key);
    }
    info.identifier = info.key;
    m_bookInfo.clear();
    m_bookInfo.push_back(std::move(info));
    return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatEpub::GetBookInfo()
{
    m_bookInfo.clear();
    if (GetDocumentPath().empty())
        return &m_bookInfo;
    return ReadBookInfo(GetDocumentPath());
}

std::wstring CFormatEpub::GetSearchDocumentPath() const
{
    CHtmlViewer* viewer = GetViewer();
    return viewer ? viewer->GetUrl() : std::wstring();
}
