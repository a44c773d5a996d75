/*
 * Runs XPath queries in which element names mean what the file's markup shows, prefix included.
 * Evaluate narrows the expression, has it rewritten unless the tree's options ask for plain XPath,
 * and runs it in a libxml2 context made for that one query. PlainNames scans the tree to see
 * whether unprefixed names can stay fast plain tests; otherwise the rewritten text calls
 * NamedAsWritten on each candidate node. The scan's outcome is cached in the tree under its mutex
 * and holds for one revision, so a change to the tree must change the revision.
 */
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cstring>
#include <set>

#include "platform/xml/dom_internal.h"
#include "platform/xml/xpath_names.h"

namespace xml {
namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names are scanned whole without decoding. The
// colon is left out because the scanner must tell a prefix from an axis.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

// The kind of token just copied. XPath needs it to tell a name test from an operator: after an
// operand, * multiplies and div divides; elsewhere both are name tests.
enum class Previous { Nothing, Operator, Opener, Operand };

}  // namespace

// One pass from left to right copies every token but the element and prefixed names it has to
// replace. With nothing bound and no plain names, dc:Title/@id becomes
// *[tg-named('dc:Title')]/@id. A later predicate still counts only the matching nodes, since the
// added one filters first. Syntax is not checked here; malformed input is passed on for the
// evaluator to judge.
std::string RewriteNamesAsWritten(const std::string& e, const std::set<std::string>& boundPrefixes,
                                  const UnprefixedNames& unprefixed) {
  std::string out;
  out.reserve(e.size() * 2);
  Previous previous = Previous::Nothing;
  bool attributeAxis = false;  // the next name test is on the attribute axis
  size_t i = 0;
  const size_t n = e.size();
  // Reads as 0 past the end, so lookahead needs no bounds check; the unsigned result is what the
  // cctype functions require.
  auto peek = [&](size_t at) -> unsigned char { return at < n ? static_cast<unsigned char>(e[at]) : 0; };
  while (i < n) {
    unsigned char c = peek(i);
    if (std::isspace(c)) {
      out.push_back(e[i++]);
      continue;
    }
    // Literals are copied whole, or names inside them would be rewritten. An unclosed one runs to
    // the end.
    if (c == '"' || c == '\'') {
      size_t close = e.find(static_cast<char>(c), i + 1);
      size_t end = close == std::string::npos ? n : close + 1;
      out.append(e, i, end - i);
      i = end;
      previous = Previous::Operand;
      continue;
    }
    if (std::isdigit(c) || (c == '.' && std::isdigit(peek(i + 1)))) {
      size_t start = i;
      while (i < n && (std::isdigit(peek(i)) || peek(i) == '.')) ++i;
      out.append(e, start, i - start);
      previous = Previous::Operand;
      continue;
    }
    if (c == '.') {
      size_t len = peek(i + 1) == '.' ? 2 : 1;
      out.append(e, i, len);
      i += len;
      previous = Previous::Operand;
      continue;
    }
    if (c == '@' || c == ',' || c == '(' || c == '[') {
      out.push_back(e[i++]);
      attributeAxis = c == '@';
      previous = Previous::Opener;
      continue;
    }
    // The axis name before this counted as an operand; Opener lets * or div after it be a name
    // test. attributeAxis stays as the axis name set it.
    if (c == ':' && peek(i + 1) == ':') {
      out.append("::");
      i += 2;
      previous = Previous::Opener;
      continue;
    }
    if (c == ')' || c == ']') {
      out.push_back(e[i++]);
      previous = Previous::Operand;
      continue;
    }
    if (c == '/' || c == '|' || c == '+' || c == '-' || c == '=' || c == '!' || c == '<' || c == '>') {
      size_t len =
          ((c == '/' && peek(i + 1) == '/') || ((c == '!' || c == '<' || c == '>') && peek(i + 1) == '=')) ? 2 : 1;
      out.append(e, i, len);
      i += len;
      previous = Previous::Operator;
      attributeAxis = false;
      continue;
    }
    // Variable names are copied with any colon, so that they are not taken for name tests.
    if (c == '$') {
      size_t start = i++;
      while (i < n && (IsNameChar(peek(i)) || peek(i) == ':')) ++i;
      out.append(e, start, i - start);
      previous = Previous::Operand;
      continue;
    }
    if (c == '*') {
      out.push_back(e[i++]);
      // After an operand it multiplies; elsewhere it is a name test.
      previous = previous == Previous::Operand ? Previous::Operator : Previous::Operand;
      attributeAxis = false;
      continue;
    }
    if (IsNameStart(c)) {
      size_t start = i;
      while (i < n && IsNameChar(peek(i))) ++i;
      std::string prefix;
      bool anyLocal = false;
      // A single colon joins prefix and local name; a double one ends an axis name and is left for
      // the main loop.
      if (peek(i) == ':' && peek(i + 1) != ':' && (IsNameStart(peek(i + 1)) || peek(i + 1) == '*')) {
        prefix = e.substr(start, i - start);
        ++i;
        if (peek(i) == '*') {
          anyLocal = true;
          ++i;
        } else {
          while (i < n && IsNameChar(peek(i))) ++i;
        }
      }
      std::string name = e.substr(start, i - start);
      // In "div div div" the first and third are name tests and only the second, after an operand,
      // is the operator.
      if (previous == Previous::Operand) {
        out += name;  // and, or, div, mod
        previous = Previous::Operator;
        continue;
      }
      size_t after = i;
      while (after < n && std::isspace(peek(after))) ++after;
      if (peek(after) == '(') {  // function or node type test
        out += name;
        previous = Previous::Operand;
        attributeAxis = false;
        continue;
      }
      if (peek(after) == ':' && peek(after + 1) == ':') {  // axis
        out += name;
        attributeAxis = name == "attribute";
        previous = Previous::Operand;
        continue;
      }
      bool bound = !prefix.empty() && boundPrefixes.count(prefix);
      // A bound prefix keeps its XPath meaning and matches by namespace, whatever prefix the file
      // uses.
      if (bound || (attributeAxis && prefix.empty())) {
        out += name;  // unprefixed attributes are in no namespace: already as written
      } else if (prefix.empty() && unprefixed.plain) {
        out += unprefixed.prefix.empty() ? name : unprefixed.prefix + ":" + name;
      } else if (anyLocal) {
        out += "*[starts-with(name(),'" + prefix + ":')]";
      } else {
        // The star follows the current axis, so @dc:id becomes @*[tg-named('dc:id')] and still
        // tests attributes.
        out += "*[" + std::string(kNamedFunction) + "('" + name + "')]";
      }
      attributeAxis = false;
      previous = Previous::Operand;
      continue;
    }
    out.push_back(e[i++]);
    previous = Previous::Operand;
  }
  return out;
}

namespace {

void Silent(void*, xmlErrorPtr) {}

// True when the context node's name as written equals the argument; compares in place,
// since this runs once for every node a name test meets.
void NamedAsWritten(xmlXPathParserContextPtr parser, int arguments) {
  // An XPath function must take its arguments off the stack and push one result; on an arity error
  // the evaluation stops instead.
  if (arguments != 1) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  xmlXPathObjectPtr argument = valuePop(parser);
  bool match = false;
  xmlNodePtr node = parser->context->node;
  if (argument && argument->type == XPATH_STRING && argument->stringval && node && node->name &&
      (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)) {
    const char* wanted = reinterpret_cast<const char*>(argument->stringval);
    const char* local = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) {
      const char* prefix = reinterpret_cast<const char*>(node->ns->prefix);
      size_t length = std::strlen(prefix);
      // Equal first bytes prove that wanted is at least length long, so wanted[length] is at worst
      // the terminator. For dc:Title and prefix dc, index 2 holds the colon and the comparison
      // goes on at Title.
      match = std::strncmp(wanted, prefix, length) == 0 && wanted[length] == ':' &&
              std::strcmp(wanted + length + 1, local) == 0;
    } else {
      match = std::strcmp(wanted, local) == 0;
    }
  }
  xmlXPathFreeObject(argument);
  valuePush(parser, xmlXPathNewBoolean(match));
}

// The prefix the fast path binds to the documents' default namespace.
constexpr char kDefaultPrefix[] = "tg-default-namespace";

// Collects namespace URIs, not prefixes, because a plain name test compares URIs. The node passed
// in is not counted itself, only its descendants.
void ScanNames(xmlNodePtr node, std::set<std::string>& unprefixed, bool& noNamespace, std::set<std::string>& prefixed) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (!child->ns)
      noNamespace = true;
    else if (!child->ns->prefix)
      unprefixed.insert(reinterpret_cast<const char*>(child->ns->href));
    else
      prefixed.insert(reinterpret_cast<const char*>(child->ns->href));
    ScanNames(child, unprefixed, noNamespace, prefixed);
  }
}

// Whether the document allows plain name tests for unprefixed names, and the namespace
// to bind; kept until the tree changes.
std::pair<UnprefixedNames, std::string> PlainNames(Tree& tree) {
  // Held through scan and copy, so that threads querying one tree neither scan at once nor read a
  // half-written result.
  std::lock_guard lock(tree.namesMutex);
  if (tree.namesRevision != tree.revision || !tree.namesKnown) {
    std::set<std::string> unprefixed, prefixed;
    bool noNamespace = false;
    ScanNames(reinterpret_cast<xmlNodePtr>(tree.doc), unprefixed, noNamespace, prefixed);
    // Orphans are not reached from the document, and ScanNames skips its starting node, so each
    // orphan is counted here before its descendants.
    for (xmlNodePtr orphan : tree.orphans) {
      if (orphan->type == XML_ELEMENT_NODE) {
        if (!orphan->ns)
          noNamespace = true;
        else if (!orphan->ns->prefix)
          unprefixed.insert(reinterpret_cast<const char*>(orphan->ns->href));
        else
          prefixed.insert(reinterpret_cast<const char*>(orphan->ns->href));
        ScanNames(orphan, unprefixed, noNamespace, prefixed);
      }
    }
    UnprefixedNames names;
    std::string href;
    // Unprefixed elements, if there are any, have no namespace here, and a bare name test matches
    // just those.
    if (unprefixed.empty()) {
      names.plain = true;
    } else if (unprefixed.size() == 1 && !noNamespace && !prefixed.count(*unprefixed.begin())) {
      // With elements in no namespace a bound test would miss some unprefixed names; with a
      // prefixed element in the same namespace it would match one too many. Either case leaves
      // plain false, and the function decides.
      names.plain = true;
      names.prefix = kDefaultPrefix;
      href = *unprefixed.begin();
    }
    tree.names = {names, href};
    tree.namesRevision = tree.revision;
    tree.namesKnown = true;
  }
  return tree.names;
}

// Gives an empty list for a null context, an empty expression, a failed evaluation or a result
// that is no node-set, such as count(x). The pointers still belong to the tree. firstOnly shortens
// the copying, not the evaluation.
std::vector<xmlNodePtr> Evaluate(const Node& context, const std::wstring& expression, const Variables& variables,
                                 bool firstOnly) {
  std::vector<xmlNodePtr> found;
  if (!context || expression.empty()) return found;
  Tree& tree = *context.tree();
  const SharedOptions& options = *tree.options;
  std::string text = Narrow(expression);
  std::string defaultHref;
  if (!options.xpath) {
    std::set<std::string> bound;
    for (const auto& [prefix, uri] : options.namespaces) bound.insert(prefix);
    const auto [names, href] = PlainNames(tree);
    defaultHref = href;
    text = RewriteNamesAsWritten(text, bound, names);
  }
  xmlXPathContextPtr xpath = xmlXPathNewContext(tree.doc);
  if (!xpath) return found;
  xpath->error = Silent;
  xmlXPathRegisterFunc(xpath, BAD_CAST kNamedFunction, NamedAsWritten);
  xpath->node = context.raw();
  for (const auto& [prefix, uri] : options.namespaces) xmlXPathRegisterNs(xpath, X(prefix), X(uri));
  // The href is set only when PlainNames chose kDefaultPrefix, so the rewritten names and this
  // binding go together.
  if (!defaultHref.empty()) xmlXPathRegisterNs(xpath, BAD_CAST kDefaultPrefix, X(defaultHref));
  // Values are bound as string objects, so quotes in them need no escaping. The context takes the
  // objects over and frees them.
  for (const auto& [name, value] : variables)
    xmlXPathRegisterVariable(xpath, X(Narrow(name)), xmlXPathNewString(X(Narrow(value))));
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(text), xpath);
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    for (int k = 0; k < result->nodesetval->nodeNr; ++k) {
      xmlNodePtr node = result->nodesetval->nodeTab[k];
      // A namespace entry is really an xmlNs owned by the result, so it cannot be kept as a node
      // once the result is freed.
      if (!node || node->type == XML_NAMESPACE_DECL) continue;
      found.push_back(node);
      if (firstOnly) break;
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(xpath);
  return found;
}

}  // namespace

NodeList Node::selectNodes(const std::wstring& expression, const Variables& variables) const {
  std::vector<Node> nodes;
  for (xmlNodePtr node : Evaluate(*this, expression, variables, false)) nodes.emplace_back(tree(), node);
  return NodeList(std::move(nodes));
}

Node Node::selectSingleNode(const std::wstring& expression, const Variables& variables) const {
  auto found = Evaluate(*this, expression, variables, true);
  return found.empty() ? Node() : Node(tree(), found.front());
}

// XPath 1.0 literals have no escapes, so text with both kinds of quote is split at the
// apostrophes: a'b"c gives concat('a',"'",'b"c'). Both kinds being present ensures the two
// arguments concat requires.
std::wstring XPathLiteral(const std::wstring& text) {
  if (text.find(L'\'') == std::wstring::npos) return L"'" + text + L"'";
  if (text.find(L'"') == std::wstring::npos) return L"\"" + text + L"\"";
  std::wstring out = L"concat(";
  size_t start = 0;
  while (true) {
    size_t quote = text.find(L'\'', start);
    std::wstring part = text.substr(start, quote == std::wstring::npos ? std::wstring::npos : quote - start);
    if (!part.empty()) out += L"'" + part + L"',";
    if (quote == std::wstring::npos) break;
    out += L"\"'\",";
    start = quote + 1;
  }
  // Each piece ends in a comma, so the last character is always one to replace.
  out.back() = L')';
  return out;
}

}  // namespace xml
