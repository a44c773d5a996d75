#pragma once
// The charset a page or an XML file declares about itself near its start.

#include <cstddef>
#include <string>

namespace encoding {

// How far into a file a declaration is looked for.
inline constexpr size_t kDeclarationScanBytes = 4096;

// The charset of an XML declaration's encoding, a meta charset attribute or a meta
// content type, as written (lower-cased); empty when the start of the bytes declares none.
// Declarations inside comments do not count.
std::string FindDeclaredCharset(const void* bytes, size_t length);

}  // namespace encoding
