#pragma once
// Text helpers shared by the whole program: wide/narrow conversion (narrow text is
// UTF-8 here), trimming, sentence ends, Base64, and a light tag scanner that pulls one
// attribute out of an HTML or XML file without parsing it.

#include <string>

std::string ToNarrow(const std::wstring& text);
// Stops at the first zero byte.
std::wstring ToWide(const std::string& text);
std::wstring ToWide(const char* text);

// Only the letters A-Z made lower case: names in markup and window classes are ASCII, and
// what they are compared with must not change with the user's locale.
std::wstring LowerAscii(std::wstring text);

bool IsSentenceEnd(char c);
bool IsSentenceEndOrNewline(char c);

// Each removes the run of space, TAB, CR and LF and returns its length.
int TrimLeft(std::wstring& text);
int TrimRight(std::wstring& text);
int TrimRightA(std::string& text);
// Removes every space (code 32 only) and returns how many.
int RemoveSpaces(std::wstring& text);

// Always 0: a string copy cannot fail short of the allocator throwing.
int CopyToBstr(const std::wstring& text, std::wstring& out);

// Leading white space skipped, the number ends at the first character that cannot
// belong to it; 0 when there is no number or it is out of range.
long StringToLong(const std::string& text);

std::string Base64EncodeString(const std::string& text);

// The value of `attribute` in the one tag held by `text`, when the tag also carries
// `conditionAttribute` equal to `conditionValue` (no condition when that is empty).
// Names compare without regard to case; the value keeps its case.
std::wstring GetTagAttribute(const std::wstring& text, const std::wstring& tag, const std::wstring& attribute,
                             const std::wstring& conditionAttribute, const std::wstring& conditionValue);

// 0: not UTF-16, 1: big-endian, 2: little-endian.
int DetectUtf16File(const std::wstring& path);

// Reads the file tag by tag (skipping comments) until GetTagAttribute answers, the
// narrow text holds stopMarker, or the file ends.
std::wstring GetTagAttributeFromFile(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute,
                                     const std::wstring& conditionAttribute, const std::wstring& conditionValue,
                                     const std::wstring& stopMarker);
std::wstring GetTagAttributeFromFile(const std::wstring& path, const std::wstring& tag, const std::wstring& attribute);
