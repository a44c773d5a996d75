#pragma once
// Byte-level guesses about the text in a buffer: UTF-16, UTF-8, or text at all.

#include <cstddef>

// True when the bytes look like UTF-16 text; `littleEndian` is set when the zero bytes
// stand mostly at odd offsets (also for a null buffer).
bool IsUtf16Text(const unsigned char* bytes, size_t length, bool* littleEndian);

// True when continuation bytes follow lead bytes more often than not.
bool IsUtf8Text(const unsigned char* bytes, size_t length);

// A byte below 32 other than TAB, LF and CR.
bool IsControlByte(unsigned char byte);

// True for a Unicode byte-order mark at the start, or when control bytes occur at offsets
// of one parity only (plain 8-bit text has none; UTF-16 text has its zero bytes on one side).
bool LooksLikeText(const unsigned char* bytes, int length);

// The name some callers know `LooksLikeText` by.
inline bool HasUnicodeSignature(const unsigned char* bytes, int length) { return LooksLikeText(bytes, length); }
