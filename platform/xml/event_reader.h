#pragma once
// A document read as a stream of elements and text, without a tree: for large files read
// once from top to bottom, where building and freeing the tree costs more than what is
// taken from it. The parse is the one a DOMDocument load makes (same entities, nothing
// read from outside), and the text is what that document's text nodes would hold.

#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/dom.h"

namespace xml {

// Names as written (with their prefix); names and values are UTF-8.
struct EventAttribute {
  std::string_view name;
  std::string_view value;
};

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void StartElement(std::string_view name, const std::vector<EventAttribute>& attributes) = 0;
  virtual void EndElement() = 0;
  // One text node's text (or a CDATA section's); whitespace-only text between markup is
  // left out unless xml:space keeps it, as in a loaded document.
  virtual void Text(std::string_view text) = 0;
};

// Reads the file (a path or a file:// URL); false with the reason when it cannot be read
// or is not well-formed. What was reported before the fault stands: callers keep nothing
// of a read that failed.
bool ReadFileEvents(const std::wstring& path, EventHandler& handler, ParseError* error = nullptr);

}  // namespace xml
