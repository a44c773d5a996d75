// An HTML book open in a view with a sentence reader, as the conductor sets it up, and an
// owner that records what the book reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "daisy_test_book.h"
#include "engine/formats/format_base.h"
#include "engine/formats/html/format_html.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "zip_test_archive.h"

namespace htmltest {

// Records every report, and lets a test act when the book pumps messages.
using RecordingOwner = daisytest::RecordingOwner;

inline std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body>" + body + "</body></html>\n";
}

// Shows a file in the view and opens the book on it, as the conductor does.
template <class Format = CFormatHTML>
struct OpenBook {
  // Shows the file; the book is opened by the caller (OpenAt, Open or OpenDocument).
  explicit OpenBook(const std::wstring& shownPath) : path(shownPath), document(CHtmlViewer::LoadPage(shownPath)) {
    if (!document) document = html::Document::Create();
    viewer.SetDocument(document, shownPath);
    handler.AttachBrowser(&viewer);
    format.SetOwner(&owner);
    format.SetReader(&reader);
    format.SetHtmlViewer(&viewer);
    format.SetTTSHandler(&handler);
  }

  std::wstring Sentence() const {
    CTTSHandler::Range range;
    return handler.GetSentenceRange(&range) == 0 ? range->text() : L"<none>";
  }
  // What the conductor does when it has spoken the sentence.
  int ReachSentence() {
    CTTSHandler::Range range;
    return handler.GetSentenceRange(&range) == 0 ? format.OnRangeReached(*range) : 1;
  }
  CNavList& Headings() { return format.GetNavLists().front(); }

  std::wstring path;
  std::shared_ptr<html::Document> document;
  CHtmlViewer viewer;
  CTTSHandler handler;
  RecordingOwner owner;
  CXMLReaderBase reader;
  Format format;
};

}  // namespace htmltest
