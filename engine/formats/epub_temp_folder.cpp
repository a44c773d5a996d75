/*
 * Makes a uniquely named folder for one unpacked book and deletes it on destruction unless Release
 * has handed it over.
 */
#include "engine/formats/epub_temp_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "engine/view/html_viewer.h"
#include "foundation/text_functions.h"

EpubTempFolder::EpubTempFolder()
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return;
    std::string pattern = (temp / "tg_epub_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name; on failure
    // m_path stays empty.
    if (mkdtemp(pattern.data()))
        m_path = ToWide(pattern);
}

EpubTempFolder::~EpubTempFolder()
{
    if (!m_path.empty())
        RemoveEpubFolder(m_path);
}

std::wstring EpubTempFolder::Release()
{
    std::wstring path = std::move(m_path);
    // A moved-from string has no guaranteed content, and the destructor relies on it being empty.
    m_path.clear();
    return path;
}

void RemoveEpubFolder(const std::wstring& folder)
{
    if (folder.empty())
        return;
    CHtmlViewer::ForgetBuiltPages(folder);
    std::error_code ignored;
    std::filesystem::remove_all(ToNarrow(folder), ignored);
}
