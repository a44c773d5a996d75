#pragma once
// What the library and bookmark files share: the document settings they are read and
// written with, and a save that never destroys a file it could not read.

#include <string>

#include "platform/xml/dom.h"

constexpr int kStoreSaveFailed = -2147467259;  // E_FAIL

void ConfigureStoreDocument(xml::DOMDocument& document);
// Loads the file keeping every blank of its texts; the root element, or a null node when
// the file is missing, not well-formed or has another root element than `rootName` (a
// file of something else is damaged for us, never an empty list to write over).
xml::Node LoadStoreRoot(xml::DOMDocument& document, const std::wstring& path, const wchar_t* rootName);
// A new document holding the text (declaration and empty root), or false.
bool StartStoreDocument(xml::DOMDocument& document, const std::wstring& text);
// Any text is kept: one that XML cannot carry is written escaped (platform/xml/store_text.h).
void AppendTextElement(xml::DOMDocument& document, xml::Node& parent, const wchar_t* name, const std::wstring& text);
// The text of an element AppendTextElement wrote, as it was given; empty for a null node.
std::wstring StoreText(const xml::Node& element);
// Writes through a temporary file that replaces the old one. An existing file that does
// not read as XML with the document's own root element (a damaged file the last load
// found empty) is first renamed aside, so the user can still recover it. 0 on success, kStoreSaveFailed otherwise.
int SaveStoreDocument(const xml::DOMDocument& document, const std::wstring& path);
