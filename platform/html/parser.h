// Turns markup into nodes of a document, over libxml2's XML and HTML parsers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html {

class Document;
class Node;

// The top-level nodes of a parsed document (comments and one root element). `utf8`
// says the bytes are UTF-8 whatever they declare; otherwise a declared encoding (else
// the parser's default) is used. The network and external entities stay off.
std::vector<std::unique_ptr<Node>> ParseDocument(Document& document, std::string_view bytes, bool utf8);

// The nodes that markup written inside a body makes.
std::vector<std::unique_ptr<Node>> ParseFragment(Document& document, std::wstring_view markup);

}  // namespace html
