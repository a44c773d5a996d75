#pragma once
// What the library and bookmark files share: the document settings they are read and
// written with, and a save that never destroys a file it could not read.

#include <string>

#include "platform/xml/dom.h"

constexpr int kStoreSaveFailed = -2147467259;  // E_FAIL

void ConfigureStoreDocument(xml::DOMDocument& document);
// Writes through a temporary file that replaces the old one. An existing file that does
// not read as XML (a damaged file the last load found empty) is first renamed aside, so
// the user can still recover it. 0 on success, kStoreSaveFailed otherwise.
int SaveStoreDocument(const xml::DOMDocument& document, const std::wstring& path);
