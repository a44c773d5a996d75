#include "engine/formats/epub_book_page.h"
#include "engine/formats/epub_temp_folder.h"

#include <fstream>

#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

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

int WriteEpubBookPage(const std::vector<CSpineFile>& spine, const std::wstring& title, std::wstring* pagePath)
{
    if (!pagePath)
        return 1;
    std::wstring page = L"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>" + EscapeHtmlText(title) +
                        L"</title></head><body>\n";
    std::wstring folder;
    int documents = 0;
    for (const CSpineFile& file : spine)
    {
        if (file.kind != 1)
            continue;
        auto document = html::Document::Create();
        if (!document->LoadFromFile(ToNarrow(file.path)) || !document->body())
            continue;
        if (folder.empty())
            folder = AppendBackslash(GetFolderPath(file.path));
        page += L"<div class=\"tg_spine\" id=\"tg_spine_" + std::to_wstring(documents) + L"\">" +
                document->body()->innerHTML() + L"</div>\n";
        ++documents;
    }
    if (documents == 0)
        return 1;
    page += L"</body></html>\n";
    const std::wstring path = folder + kEpubPageName;
    std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
    const std::string bytes = ToNarrow(page);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return 1;
    *pagePath = path;
    return 0;
}

int PrepareEpubPublication(const std::wstring& epubPath, EpubPreparedBook* prepared)
{
    if (!prepared)
        return 1;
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
    prepared->folder = folder.Release();
    return 0;
}
