#pragma once
// Tells what kind of book a path names, by its name and, for package and XML files, by
// looking into the file. Stateless: callers make one on the stack for each use.

#include <string>

namespace xml {
class DOMDocument;
}

class CBookFinder
{
public:
    CBookFinder() = default;
    ~CBookFinder() = default;

    // "daisy202", "niso2002", "nimas", "dtbook", "epub", "html", "text", "distinfo",
    // "discinfo", "chm", or empty for anything else. Never fails.
    std::wstring DetectBookFormat(std::wstring path);

    // Folder (up to and including the last separator), stem (lower case) and extension
    // (from the last dot, lower case); null outputs are skipped. Without an extension
    // output the stem keeps the extension.
    static void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* stem, std::wstring* extension);
    // Only A to Z change.
    static std::wstring ToLowerCopy(const std::wstring& text);

    // Whether the XML file's root is the DTBook element in the DTBook namespace.
    bool HasDtbookRoot(const std::wstring& path);
    // Whether the package declares itself NIMAS and its DTBook content document exists;
    // contentPath then receives that document's full path, else it is emptied.
    bool IsNimasPackage(const std::wstring& path, std::wstring& contentPath);
    // The DTBook content document of a package, relative to the folder, as the file is
    // named on disk; empty when none exists.
    std::wstring FindDtbookContentFile(const xml::DOMDocument& package, const std::wstring& folder);
    // The lower-cased href of the first manifest item of the media type (any item for an
    // empty type) whose extension is "xml"; empty when none.
    std::wstring FindManifestHref(const xml::DOMDocument& package, const std::wstring& mediaType);
};
