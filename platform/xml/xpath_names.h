#pragma once
// Turns an expression whose names are meant as written in the file into XPath proper.

#include <set>
#include <string>

namespace xml {

// The function the rewritten name tests call: tg-named('dc:Title') is true for a node
// whose name as written is dc:Title. Registered with every query.
inline constexpr char kNamedFunction[] = "tg-named";

// How unprefixed element names may be written as plain name tests: when every
// unprefixed element of a document shares one namespace that no prefixed element uses,
// "x" as written is exactly "x" (no namespace) or "p:x" with p bound to that namespace.
struct UnprefixedNames {
  bool plain = false;  // false: test each name as written with the function
  std::string prefix;  // empty: a bare name test
};

// Every element name test becomes a test of the name as written, so "dc:Title" matches
// an element written <dc:Title> and "body" one in a default namespace. Names with a
// prefix in boundPrefixes, and unprefixed attribute names, are left as they are.
std::string RewriteNamesAsWritten(const std::string& expression, const std::set<std::string>& boundPrefixes,
                                  const UnprefixedNames& unprefixed = {});

}  // namespace xml
