// Writes nodes back as HTML markup.
#pragma once

#include <string>

namespace html {

class Node;

// Appends the node's markup. `withUids` adds a data-tg-node attribute with each
// element's uid, so that a view can name the nodes it mirrors.
void SerializeNode(const Node& node, std::wstring& out, bool withUids);

}  // namespace html
