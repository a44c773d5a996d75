/*
 * Turns an EPUB into one HTML page on disk. PrepareEpubPublication guards PrepareInTempFolder,
 * which has CEpubPackage unpack the archive into a temporary folder and read the spine, then
 * passes the spine to WriteEpubBookPage. That joins the bodies of the XHTML documents in spine
 * order, with their links pointed inside the page, and writes the result beside the first document
 * that loads. The folder belongs to an EpubTempFolder until every step has succeeded, and to the
 * caller after that.
 */
#include "engine/formats/epub_book_page.h"
#include "engine/formats/epub_temp_folder.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/win/utf8.h"

// Works in a single pass, so an ampersand added by one replacement is not escaped again. Quotes
// pass through unchanged: the result fits element text, not attribute values.
std::wstring EscapeHtmlText(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        switch (c)
        {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

namespace {

bool HasScheme(const std::wstring& reference)
{
    const size_t colon = reference.find(L':');
    // A colon marks a scheme only before the first slash, question mark or hash: "mailto:x" has
    // one, "a/b:c" does not. When none of those characters occurs, find_first_of gives npos, which
    // is greater than the colon's position.
    return colon != std::wstring::npos && reference.find_first_of(L"/?#") > colon;
}

// Links between the content documents become links inside the page, and pictures are
// referred to from the page's folder.
void RewriteReferences(html::Element& body, const std::wstring& documentFolder, const std::wstring& pageFolder,
                       const std::vector<std::pair<std::wstring, std::wstring>>& divisions)
{
    for (html::Element* link : body.getElementsByTagName(L"a"))
    {
        const std::wstring href = link->href();
        if (href.empty() || HasScheme(href) || href[0] == L'#')
            continue;
        const size_t hash = href.find(L'#');
        const std::wstring file = ResolveRelativePath(documentFolder, UnescapeUrl(href.substr(0, hash)));
        const std::wstring fragment = hash == std::wstring::npos ? std::wstring() : href.substr(hash + 1);
        for (const auto& [path, division] : divisions)
            if (win::PathFromWide(path).lexically_normal() == win::PathFromWide(file).lexically_normal())
            {
                // If ch2.xhtml is the second XHTML document of the spine, "ch2.xhtml#n1" becomes
                // the page name with "#n1", and a bare "ch2.xhtml" becomes the page name with
                // "#tg_spine_1".
                link->setAttribute(L"href", std::wstring(kEpubPageName) + L"#" + (fragment.empty() ? division : fragment));
                break;
            }
    }
    if (documentFolder == pageFolder)
        return;
    for (html::Element* picture : body.getElementsByTagName(L"img"))
    {
        const std::wstring source = picture->src();
        if (source.empty() || HasScheme(source) || source[0] == L'/')
            continue;
        const std::filesystem::path target =
            win::PathFromWide(ResolveRelativePath(documentFolder, source)).lexically_normal();
        // With the page in OPS/a and the document in OPS/b, the source "p.png" becomes
        // "../b/p.png".
        picture->setAttribute(L"src", win::WideFromPath(target.lexically_relative(win::PathFromWide(pageFolder))));
    }
}

}  // namespace

int WriteEpubBookPage(const std::vector<CSpineFile>& spine, const std::wstring& title, std::wstring* pagePath)
{
    if (!pagePath)
        return 1;
    std::wstring page = L"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>" + EscapeHtmlText(title) +
                        L"</title></head><body>\n";
    std::vector<std::pair<std::wstring, std::wstring>> divisions;
    // The whole list is built before a document is loaded, so links to later documents resolve
    // too. The size is read before the entry is added, so numbering starts at 0. DTBook documents
    // get no division; a spine of them alone ends in the result 1.
    for (const CSpineFile& file : spine)
        if (file.kind == 1)
            divisions.emplace_back(file.path, L"tg_spine_" + std::to_wstring(divisions.size()));
    std::wstring folder;
    int documents = 0;
    for (const auto& [path, division] : divisions)
    {
        auto document = html::Document::Create();
        if (!document->LoadFromFile(ToNarrow(path)) || !document->body())
            continue;
        if (folder.empty())
            folder = AppendBackslash(GetFolderPath(path));
        RewriteReferences(*document->body(), GetFolderPath(path), RemoveTrailingBackslash(folder), divisions);
        page += L"<div class=\"tg_spine\" id=\"" + division + L"\">" + document->body()->innerHTML() + L"</div>\n";
        ++documents;
    }
    if (documents == 0)
        return 1;
    page += L"</body></html>\n";
    const std::wstring path = folder + kEpubPageName;
    std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
    const std::string bytes = ToNarrow(page);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test that follows also sees a write that fails only at
    // this point.
    out.close();
    if (!out)
        return 1;
    *pagePath = path;
    return 0;
}

namespace {

int PrepareInTempFolder(const std::wstring& epubPath, EpubPreparedBook* prepared)
{
    EpubTempFolder folder;
    if (!folder.IsValid())
        return 1;
    CEpubPackage package(epubPath);
    if (package.CheckContainer() != 0 || package.LoadPackage(folder.Path()) != 0)
        return 1;
    std::wstring page;
    const std::wstring title = GetFileNameWithoutExtension(epubPath);
    if (WriteEpubBookPage(package.GetSpineFiles(), title, &page) != 0)
        return 1;
    prepared->opfPath = package.GetOpfPath();
    prepared->pagePath = page;
    // Release comes last, so an earlier return or exception leaves the folder to the destructor.
    // Both paths stored above lie inside this folder and stop being usable once the caller removes
    // it.
    prepared->folder = folder.Release();
    return 0;
}

}  // namespace

int PrepareEpubPublication(const std::wstring& epubPath, EpubPreparedBook* prepared)
{
    if (!prepared)
        return 1;
    // A book that breaks the preparation in an unforeseen way is a book that does not
    // open; the unwinding removes the half-filled folder.
    try
    {
        return PrepareInTempFolder(epubPath, prepared);
    }
    catch (const std::exception&)
    {
        return 1;
    }
}
