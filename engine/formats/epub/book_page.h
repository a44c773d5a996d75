#pragma once
// The one HTML page an EPUB publication is shown as: the bodies of the spine's content
// documents in spine order, each in a division of its own. An id that an earlier
// document already used is renamed, with every link to it; links between the documents
// become links inside the page. Objects give way to their fallback content, and an SVG
// page of the spine is shown as its picture followed by its text, so that the sentence
// reader finds the text of both.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/epub/package.h"

namespace html {
class Document;
struct ViewPage;
}  // namespace html

// The page's file name; it is written in the folder of the first content document, so
// that the documents' relative references to pictures and styles still resolve.
inline constexpr const wchar_t* kEpubPageName = L"tg_epub_book.html";

// Turns a DTBook document of the spine into an XHTML file of its own and gives that
// file's path (empty when it cannot); the page builder deletes the file once it is read.
using EpubDtbookConverter = std::function<std::wstring(const std::wstring& dtbookPath)>;

// Writes the page and gives its path, and when asked the page's document, the tree its
// file reads back as; 1 when no content document could be read or the page could not be
// written. DTBook documents of the spine are read through the converter; without one
// they are left out. Once `abandoned` is set the writing stops at the next chapter, with 1.
// Given `viewPage`, the page as the view takes it (html::WriteViewPage) is written too,
// while the file is.
int WriteEpubBookPage(const std::vector<CSpineFile>& spine, const std::wstring& title, std::wstring* pagePath,
                      std::shared_ptr<html::Document>* page = nullptr, const EpubDtbookConverter& convertDtbook = {},
                      const std::atomic<bool>* abandoned = nullptr, html::ViewPage* viewPage = nullptr);

// The text with "&", "<" and ">" escaped, for text put into HTML.
std::wstring EscapeHtmlText(const std::wstring& text);

// What the conductor's EPUB preparation needs: the publication unpacked into a fresh
// temporary folder and its page written. 0 with the folder (the caller removes it with
// RemoveEpubFolder), the package document and the page; otherwise 1 and nothing is
// left behind. It may run on any thread; `abandoned` stops it early, with 1.
struct EpubPreparedBook {
  std::wstring folder;
  std::wstring opfPath;
  std::wstring pagePath;
  // Documents of the spine outside the publication, passed over.
  std::vector<std::wstring> refused;
  // Why the publication was refused, for the listener; empty when it opened or failed
  // for no reason of its own making.
  std::wstring refusal;
};
int PrepareEpubPublication(const std::wstring& epubPath, EpubPreparedBook* prepared,
                           const EpubDtbookConverter& convertDtbook = {}, const std::atomic<bool>* abandoned = nullptr);
