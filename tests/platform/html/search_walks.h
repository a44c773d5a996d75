// The walks that the book searches make over a document, written step for step as those
// callers drive text ranges, so that the tests exercise the document model the way the
// program uses it. (The sentence reader is tested as itself, with the view's tests.)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/txt_range.h"

namespace search_walks {

// A document parsed from markup.
std::shared_ptr<html::Document> Load(const std::wstring& markup);

struct Hit {
  std::wstring text;
  long start = 0;
  long end = 0;
};

// The book text search: each occurrence widened to the end of its sentence, the next
// search starting after that sentence.
std::vector<Hit> SearchText(html::Document& document, const std::wstring& query);

// The search by element id: each occurrence reported as the text of the nearest
// enclosing element with an id (below the body).
std::vector<std::pair<std::wstring, std::wstring>> SearchById(html::Document& document, const std::wstring& query);

}  // namespace search_walks
