// The shown page as the view receives it: the document written as XHTML, so that the
// view's parser builds exactly the model's tree (no implied tbody, no split paragraphs, no
// lost newlines), and the places in that tree that markup positions map to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace html {

class Document;

class Node;

// The later parts of a long page written in parts: their texts (each a tg-part element
// in the XHTML namespace holding a run of an element's children) and which part holds
// each of those children.
struct PageParts {
  std::vector<std::string> texts;
  // Sorted by node (std::less), one entry per child a part holds: a long page has tens of
  // thousands of them, kept for as long as the page is shown.
  std::vector<std::pair<const Node*, int>> partOf;
  // The part holding the node or one of its ancestors, -1 when none does.
  int PartHolding(const Node* node) const;
};

// UTF-8 XHTML of the document; every element carries its uid in "data-tg-node". Given
// `parts`, a page longer than `inPartsAbove` bytes is written in parts: its beginning in
// place and a stand-in block where each later part belongs (data-tg-part, with the number
// of view children it stands for in data-tg-count), for the view's page script to put in
// place as they are needed. Without a cut `parts` is left empty.
std::string WriteXhtmlPage(const Document& document, std::size_t inPartsAbove = std::string::npos,
                           PageParts* parts = nullptr);

// A page as the web view takes it. Writing a large book's page takes seconds: whoever
// builds the document on a thread of its own writes this there too, so that the view's
// thread only hands the text on.
struct ViewPage {
  std::string bytes;
  std::shared_ptr<const PageParts> parts;  // none unless the page was cut
  bool partsMayHide = false;               // a part may hold what the view hides by default
};

// The document written for the view: a page over 1 MB in parts.
ViewPage WriteViewPage(const Document& document);

// The node and what it holds, written as XHTML for a place inside an XHTML element
// (without uids), appended to `out` as UTF-8.
void AppendXhtml(const Node& node, std::string& out);

class Element;
// Moves the children of `from` to the end of `to`, an element of another document, as
// writing them with AppendXhtml and reading that back gives them (names, attributes and
// text XML can carry, neighbouring text joined): a page joined from other documents'
// trees is the page its file reads back as, node for node. `from` is left empty.
void MoveAsXhtml(Element& from, Element& to);

// A place in the view's tree: inside the element with the uid, either in the text of
// its child `child` at UTF-16 offset `offset`, or (offset -1) before its child `child`
// (after the last child when `child` is their count). Children are counted as the view
// has them: adjacent text nodes of the model are one text node there, empty ones none.
struct DomPoint {
  std::uint64_t element = 0;
  long child = 0;
  long offset = -1;
};

std::optional<DomPoint> DomPointAt(const Document& document, long markupPosition);

}  // namespace html
