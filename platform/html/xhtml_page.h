// The shown page as the view receives it: the document written as XHTML, so that the
// view's parser builds exactly the model's tree (no implied tbody, no split paragraphs, no
// lost newlines), and the places in that tree that markup positions map to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace html {

class Document;

// UTF-8 XHTML of the document; every element carries its uid in "data-tg-node".
std::string WriteXhtmlPage(const Document& document);

class Node;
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
