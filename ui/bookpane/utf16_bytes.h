#pragma once
// Wide text as UTF-16 code units in little-endian bytes with a terminating zero unit: the
// form of clipboard text and of texts handed to other processes.

#include <string>
#include <vector>

std::vector<unsigned char> Utf16Bytes(const std::wstring& text);
