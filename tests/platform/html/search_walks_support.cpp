/*
 * Runs two searches over a document, both by finding an occurrence, widening it and starting the
 * next search behind the widened part. SearchText widens to the end of the sentence and stores the
 * text with its two markup positions; SearchById widens to an enclosing element that has an id.
 * Load supplies the document that they work on.
 */
#include "search_walks.h"

#include "platform/html/html_text.h"

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

namespace search_walks {

namespace {

bool IsSentenceEnd(wchar_t c) { return c == L'.' || c == L'?' || c == L'!' || c == L':'; }
bool IsSentenceEndOrNewline(wchar_t c) { return IsSentenceEnd(c) || c == L'\r' || c == L'\n'; }

}  // namespace

std::shared_ptr<html::Document> Load(const std::wstring& markup) {
  auto doc = html::Document::Create();
  doc->LoadFromString(markup);
  return doc;
}

// From the first "cat" in "The cat saw a cat. Another" the end mark gives state 1, the blank is
// kept, and the A finishes the hit and is given back.
std::vector<Hit> SearchText(html::Document& document, const std::wstring& query) {
  std::vector<Hit> hits;
  TxtRange search = document.createTextRange();
  while (search.findText(query, 1, 0)) {
    TxtRange hit = search.duplicate();
    hit.collapse(true);
    int state = 0;
    long previous = -1;
    bool ok = false;
    for (;;) {
      const long moved = hit.moveEnd(TextUnit::Character, 1);
      const std::wstring text = hit.text();
      bool finish = false;
      if (!text.empty()) {
        const long length = static_cast<long>(text.size());
        const wchar_t last = text.back();
        // The end moved without adding text, as at a block boundary, so a heading without
        // punctuation ends here.
        if (length == previous && moved != 0) {
          state = 1;
        } else if (state == 0) {
          if (IsSentenceEndOrNewline(last) || moved == 0) state = 1;
        } else if (!(IsSentenceEndOrNewline(last) || last == L' ') || moved == 0) {
          finish = true;
        }
        previous = length;
      } else if (moved == 0) {
        // No text and no movement means that the document has ended; ok stays false and nothing is
        // stored.
        break;
      }
      if (finish) {
        if (moved != 0) hit.moveEnd(TextUnit::Character, -1);
        ok = true;
        break;
      }
    }
    if (ok && !hit.text().empty()) hits.push_back({hit.text(), hit.start(), hit.end()});
    search = document.createTextRange();
    search.setEndPoint(EndPoints::StartToEnd, hit);
  }
  return hits;
}

// Without an id on the way up to the body, range is still the occurrence itself, so collapsing it
// moves the search past that one.
std::vector<std::pair<std::wstring, std::wstring>> SearchById(html::Document& document, const std::wstring& query) {
  std::vector<std::pair<std::wstring, std::wstring>> hits;
  TxtRange range = document.createTextRange();
  while (range.findText(query, 1, 0)) {
    TxtRange probe = range.duplicate();
    probe.collapse(true);
    html::Element* element = probe.parentElement();
    while (element && element->id().empty()) {
      html::Element* parent = element->parentElement();
      if (!parent || html::AsciiLower(parent->tagName()) == L"body") {
        element = nullptr;
        break;
      }
      element = parent;
    }
    if (element) {
      range.moveToElementText(element);
      hits.emplace_back(element->id(), range.text());
    }
    range.collapse(false);
    TxtRange next = document.createTextRange();
    next.setEndPoint(EndPoints::StartToEnd, range);
    range = next;
  }
  return hits;
}

}  // namespace search_walks
