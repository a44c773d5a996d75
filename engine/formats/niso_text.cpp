/*
 * Helpers for book files: finding a file whose name differs in case from the reference, comparing
 * names, reading a leading number and escaping markup.
 */
#include "engine/formats/niso_text.h"

#include <filesystem>

#include "engine/formats/daisy_text.h"
#include "foundation/text_functions.h"

std::wstring NisoExistingPath(const std::wstring& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path original(ToNarrow(path));
    // An empty or existing path comes back unchanged. Otherwise each missing part is replaced by a
    // directory entry equal but for case, so "/books/NCC.html" can find "/books/ncc.html".
    if (path.empty() || fs::exists(original, error))
        return path;
    fs::path resolved = original.root_path();
    for (const fs::path& part : original.relative_path()) {
        fs::path candidate = resolved / part;
        if (!fs::exists(candidate, error)) {
            const std::wstring wanted = DaisyLower(ToWide(part.string()));
            bool found = false;
            // A relative path starts with nothing resolved, so its first part is looked for in the
            // working directory.
            for (fs::directory_iterator it(resolved.empty() ? fs::path(".") : resolved, error), end;
                 !error && it != end; it.increment(error)) {
                if (DaisyLower(ToWide(it->path().filename().string())) == wanted) {
                    candidate = resolved / it->path().filename();
                    found = true;
                    break;
                }
            }
            // One part without a match gives up the whole search and returns the path as it was
            // passed in.
            if (!found)
                return path;
        }
        resolved = candidate;
    }
    return ToWide(resolved.string());
}

bool NisoSameName(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && DaisyLower(a) == DaisyLower(b);
}

int NisoLeadingNumber(const std::wstring& text)
{
    return DaisyLeadingNumber(text);
}

std::wstring EscapeMarkupText(const std::wstring& text, bool attribute)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Each character is handled once, so the ampersands of the entities written here aren't
        // escaped again.
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else if (c == L'"' && attribute)
            out += L"&quot;";
        else
            out += c;
    }
    return out;
}
