#pragma once
// An EPUB publication turned into files on disk and a reading order: the container test,
// the unpacking of the whole archive into a folder, the package document (the first
// ".opf" file of the unpacked tree) and its spine.

#include <string>
#include <vector>

#include "engine/formats/zip_archive.h"

namespace xml {
class DOMDocument;
class Node;
}

struct CSpineFile
{
    // 1 XHTML content document, 2 DTBook document, 0 any other media type.
    int kind = 0;
    std::wstring path;

    static int KindFromMediaType(const std::wstring& mediaType);
    // The href as a path below the package's folder; it is not unescaped.
    static std::wstring PathFromHref(const std::wstring& href);
};

class CEpubPackage
{
public:
    static constexpr const wchar_t* kContainerEntry = L"META-INF/container.xml";
    static constexpr const wchar_t* kTempOpfName = L"brennixFolioforgeTempOpf.opf";

    explicit CEpubPackage(std::wstring publicationPath);

    // 0 for a ZIP archive with a container entry (any case), -1 for a file that is not a
    // ZIP archive, -2 when the container entry is missing.
    int CheckContainer();
    // Unpacks into the folder (which the caller made and removes) and reads the spine;
    // 0 when it holds at least one XHTML or DTBook document.
    int LoadPackage(const std::wstring& folder);
    std::wstring GetOpfPath() const { return m_packagePath; }
    std::vector<CSpineFile> GetSpineFiles() const { return m_spineFiles; }

    bool HasEntry(const std::wstring& entryName, ZipHandle archive);
    std::vector<std::wstring> Unpack(const std::wstring& archivePath, const std::wstring& folder);
    std::vector<CSpineFile> ReadSpine(const std::wstring& packagePath);
    CSpineFile ReadSpineItem(const xml::DOMDocument& package, const xml::Node& itemref);

private:
    std::wstring m_publicationPath;
    std::vector<CSpineFile> m_spineFiles;
    std::wstring m_packagePath;
};

// Writes a copy of an XML file without its default-namespace declarations, so that
// queries match the elements by their bare names; prefixed declarations stay. Always 1.
int StripDefaultNamespace(const std::wstring& source, const std::wstring& target);
