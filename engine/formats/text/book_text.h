#pragma once
// Turning the bytes of a plain text file or of clipboard text into wide text. Opening,
// searching and book information all decode through here, so that sentence offsets
// taken at opening stay valid when the text is read again.

#include <cstddef>
#include <string>
#include <vector>

namespace xml {
class MemoryStream;
}

// Decodes a text file's bytes: a byte-order mark decides (UTF-16 LE, UTF-16 BE, UTF-8,
// mark dropped); else the UTF-16 guess, then UTF-8 when the bytes look like it, else the
// narrow code page of this platform.
std::wstring DecodeTextBytes(const unsigned char* bytes, size_t length);

// Clipboard text: UTF-16 in this machine's byte order, ending at its first zero unit.
std::wstring DecodeUtf16Stream(const unsigned char* bytes, size_t length);

// The whole file, or its first maxBytes bytes when maxBytes is not 0. False when it
// cannot be opened or read.
bool ReadTextFileBytes(const std::wstring& path, std::vector<unsigned char>& bytes, size_t maxBytes = 0);

// The stream's whole content read from its start as clipboard text; the stream's
// position is left at its end.
std::wstring ReadUtf16Stream(xml::MemoryStream& stream);

// Lower case by the simple Unicode mapping, one character for one, so that offsets in
// the lowered text are offsets in the original.
std::wstring LowerCaseText(std::wstring text);
