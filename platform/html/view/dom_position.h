// From a place in the view's tree back to the model's markup position (the inverse of
// DomPointAt): the view joins adjacent text nodes of the model into one and counts text
// in UTF-16 units, the model counts code points per text node.
#pragma once

#include <optional>

#include "platform/html/xhtml_page.h"

namespace html {

// None when the element is not the model's or the place lies outside its children.
std::optional<long> MarkupPositionOf(const Document& document, const DomPoint& point);

// The model's node the place lies in or before: the first node of its view child, or the
// element itself when the place is after its last child (or the element is unknown).
const Node* NodeOfPoint(const Document& document, const DomPoint& point);

}  // namespace html
