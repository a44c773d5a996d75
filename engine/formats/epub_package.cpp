/*
 * Finds the reading order of an EPUB. LoadPackage unpacks the archive, takes the first package
 * document listed and has ReadSpine resolve each spine entry through the manifest to a file path
 * and kind; entries leading outside the folder are then dropped. ReadSpine queries a copy of the
 * package document made by StripDefaultNamespace, written next to the original. CheckContainer is
 * a separate test that unpacks nothing and that LoadPackage does not run itself.
 */
#include "engine/formats/epub_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/formats/zep_zip_job.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/html/html_text.h"
#include "platform/xml/dom.h"
#include "platform/win/utf8.h"

namespace {

// Whether the path lies inside the folder once "." and ".." are resolved.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder)
{
    const std::filesystem::path normal = win::PathFromWide(path).lexically_normal();
    const std::filesystem::path root = win::PathFromWide(AppendBackslash(folder)).lexically_normal();
    // The comparison goes by path components, not by text: against /t/x, the path /t/xy/a gives
    // "../xy/a" and is refused, although its text starts with /t/x. An empty result means no
    // relative path exists, and is refused too.
    const std::filesystem::path relative = normal.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

int CSpineFile::KindFromMediaType(const std::wstring& mediaType)
{
    const std::wstring lower = html::AsciiLower(mediaType);
    if (lower == L"application/xhtml+xml")
        return 1;
    if (lower == L"application/x-dtbook+xml")
        return 2;
    return 0;
}

std::wstring CSpineFile::PathFromHref(const std::wstring& href)
{
    return SlashesToBackslashes(href);
}

CEpubPackage::CEpubPackage(std::wstring publicationPath) : m_publicationPath(std::move(publicationPath)) {}

// Searches the caller's open archive, or opens the publication for this one call when the handle
// is null. Only a handle opened here is closed; the caller's stays open.
bool CEpubPackage::HasEntry(const std::wstring& entryName, ZipHandle archive)
{
    ZipHandle own = nullptr;
    if (!archive)
    {
        own = OpenZipHandle(m_publicationPath.c_str(), 0, kZipFromFileName);
        if (!own)
            return false;
        archive = own;
    }
    int index = -1;
    ZipEntry entry;
    const int result = FindZipEntry(archive, entryName.c_str(), true, &index, &entry);
    if (own)
        CloseZipHandle(own);
    return result == kZipOk && index != -1;
}

int CEpubPackage::CheckContainer()
{
    ZipHandle archive = OpenZipHandle(m_publicationPath.c_str(), 0, kZipFromFileName);
    if (!archive)
        return -1;
    const int result = HasEntry(kContainerEntry, archive) ? 0 : -2;
    CloseZipHandle(archive);
    return result;
}

std::vector<std::wstring> CEpubPackage::Unpack(const std::wstring& archivePath, const std::wstring& folder)
{
    std::vector<std::wstring> files;
    CZEPZIPJob job;
    // A failed job gives an empty list even if some files were already written; LoadPackage then
    // finds no package document and returns 1.
    if (job.Run(archivePath, folder, true) == 0)
        ListFilesRecursive(folder, files, false);
    return files;
}

int CEpubPackage::LoadPackage(const std::wstring& folder)
{
    m_spineFiles.clear();
    for (const std::wstring& file : Unpack(m_publicationPath, folder))
    {
        // The extension is compared in lower case, so "content.OPF" counts. The list was taken
        // before ReadSpine writes its copy, whose name also ends in ".opf", so that copy is not
        // picked up in this run.
        if (html::AsciiLower(GetFileExtension(file)) == L"opf")
        {
            m_packagePath = file;
            break;
        }
    }
    if (m_packagePath.empty())
        return 1;
    for (CSpineFile& spineFile : ReadSpine(m_packagePath))
    {
        // An href may climb out of the publication with ".."; such a document is not
        // part of the book and is never read.
        if (IsInsideFolder(spineFile.path, folder))
            m_spineFiles.push_back(std::move(spineFile));
    }
    return m_spineFiles.empty() ? 1 : 0;
}

std::vector<CSpineFile> CEpubPackage::ReadSpine(const std::wstring& packagePath)
{
    std::vector<CSpineFile> files;
    xml::DOMDocument package;
    package.setResolveExternals(false);
    package.setAsync(false);
    package.setValidateOnParse(false);
    package.setProperty(L"SelectionLanguage", L"XPath");

    const std::wstring folder = AppendBackslash(GetFolderPath(packagePath));
    const std::wstring copy = folder + kTempOpfName;
    // A file of that name that came with the publication is not our copy of this package.
    std::error_code ignored;
    // StripDefaultNamespace refuses an existing target, so a file left here would stay and be
    // loaded in place of the copy.
    std::filesystem::remove(win::PathFromWide(copy), ignored);
    // The result is always 1 and tells nothing; a copy that could not be made shows up when the
    // load below fails.
    StripDefaultNamespace(packagePath, copy);
    if (!package.load(copy))
        return files;
    // In XPath an unprefixed name matches only elements in no namespace, hence the stripped copy.
    // The order of the itemref elements is the reading order.
    for (const xml::Node& itemref : package.selectNodes(L"/package/spine/itemref"))
    {
        CSpineFile file = ReadSpineItem(package, itemref);
        // Drops entries without a manifest item, without an href, or of another media type, such
        // as an image placed directly in the spine.
        if (file.path.empty() || file.kind == 0)
            continue;
        file.path = folder + file.path;
        files.push_back(std::move(file));
    }
    return files;
}

CSpineFile CEpubPackage::ReadSpineItem(const xml::DOMDocument& package, const xml::Node& itemref)
{
    CSpineFile file;
    const std::wstring idref = itemref.getAttribute(L"idref");
    // The id goes in as a variable, not as part of the expression, so quotes in it cannot alter
    // the query.
    const xml::Node item = package.selectSingleNode(L"/package/manifest/item[@id=$idref]", {{L"idref", idref}});
    if (!item)
        return file;
    file.path = CSpineFile::PathFromHref(item.getAttribute(L"href"));
    file.kind = CSpineFile::KindFromMediaType(item.getAttribute(L"media-type"));
    return file;
}

int StripDefaultNamespace(const std::wstring& source, const std::wstring& target)
{
    std::ifstream in(ToNarrow(source), std::ios::binary);
    if (!in)
        return 1;
    // O_EXCL makes the call fail if the name exists at all, even as a symbolic link, so nothing
    // already there is overwritten.
    const int fd = ::open(ToNarrow(target).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    out.reserve(data.size());
    size_t i = 0;
    while (i < data.size())
    {
        if (data.compare(i, 5, "xmlns") != 0)
        {
            out.push_back(data[i++]);
            continue;
        }
        size_t equals = std::string::npos;
        size_t colon = std::string::npos;
        size_t quotes = 0;
        size_t close = std::string::npos;
        // Looks as far as the second quote for the first equals sign and the first colon. In
        // xmlns="a:b" the equals sign comes first, so this is a default declaration; in
        // xmlns:dc="u" the colon comes first, so it is a prefixed one.
        for (size_t j = i + 5; j < data.size(); ++j)
        {
            const char c = data[j];
            if (c == '=' && equals == std::string::npos)
                equals = j;
            else if (c == ':' && colon == std::string::npos)
                colon = j;
            else if (c == '"' || c == '\'')
            {
                if (++quotes == 2)
                {
                    close = j;
                    break;
                }
            }
        }
        const bool defaultDeclaration = equals != std::string::npos && (colon == std::string::npos || equals < colon);
        if (!defaultDeclaration)
        {
            // Copies just the five letters; the outer loop then carries the prefix and value over
            // as ordinary text.
            out.append(data, i, 5);
            i += 5;
            continue;
        }
        if (close == std::string::npos)
            break;
        i = close + 1;
    }
    size_t written = 0;
    while (written < out.size())
    {
        // A write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers
        // the remaining 40.
        const ssize_t n = ::write(fd, out.data() + written, out.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return 1;
}
