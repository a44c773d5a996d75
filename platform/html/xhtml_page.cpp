#include "platform/html/xhtml_page.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <string_view>

#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/xml/utf8.h"

namespace html {

namespace {

constexpr std::wstring_view kXhtml = L"http://www.w3.org/1999/xhtml";

bool IsVoid(std::wstring_view t) {
  return t == L"area" || t == L"base" || t == L"br" || t == L"col" || t == L"embed" || t == L"hr" || t == L"img" ||
         t == L"input" || t == L"link" || t == L"meta" || t == L"param" || t == L"source" || t == L"track" ||
         t == L"wbr" || t == L"basefont" || t == L"frame";
}

std::wstring_view NamespaceOfPrefix(std::wstring_view prefix) {
  if (prefix == L"svg") return L"http://www.w3.org/2000/svg";
  if (prefix == L"m" || prefix == L"math" || prefix == L"mml") return L"http://www.w3.org/1998/Math/MathML";
  if (prefix == L"xlink") return L"http://www.w3.org/1999/xlink";
  if (prefix == L"epub") return L"http://www.idpf.org/2007/ops";
  return {};
}

bool IsNameStart(wchar_t c) { return c == L'_' || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c >= 0xC0; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7; }

// A name that an XML parser accepts, with at most one colon between two parts.
bool IsXmlName(std::wstring_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  size_t colon = name.find(L':');
  if (colon != std::wstring_view::npos && (colon + 1 >= name.size() || !IsNameStart(name[colon + 1]) ||
                                           name.find(L':', colon + 1) != std::wstring_view::npos))
    return false;
  for (wchar_t c : name)
    if (c != L':' && !IsNameChar(c)) return false;
  return true;
}

// Characters XML cannot carry become U+FFFD, one for one, so text offsets stay; white
// space an XML parser would normalise (CR, and in attributes also TAB and LF) is written
// as a character reference, which it keeps.
void Escape(std::wstring_view text, bool attribute, std::wstring& out) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += attribute ? L"&quot;" : L"\""; break;
      case L'\r': out += L"&#13;"; break;
      case L'\n': out += attribute ? L"&#10;" : L"\n"; break;
      case L'\t': out += attribute ? L"&#9;" : L"\t"; break;
      default:
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
          out += L'\xFFFD';
        else
          out += c;
    }
  }
}

class XhtmlWriter {
 public:
  std::wstring out;

  void Write(const Node& node, std::wstring_view parentNamespace) {
    switch (node.nodeType()) {
      case NodeType::Text:
        // Narrow text is widened a node at a time, never kept wide.
        if (node.Data().IsWide())
          Escape(node.Data().WideText(), false, out);
        else
          Escape(node.Data().ToWide(), false, out);
        return;
      case NodeType::Comment: {
        std::wstring data = node.nodeValue();
        for (size_t at; (at = data.find(L"--")) != std::wstring::npos;) data.replace(at, 2, L"- ");
        if (!data.empty() && data.back() == L'-') data.back() = L' ';
        out += L"<!--";
        Escape(data, false, out);
        out += L"-->";
        return;
      }
      case NodeType::Document:
        for (const auto& child : node.childNodes())
          if (child->AsElement()) Write(*child, {});
        return;
      case NodeType::Element:
        WriteElement(*node.AsElement(), parentNamespace);
    }
  }

 private:
  void WriteElement(const Element& element, std::wstring_view parentNamespace) {
    std::wstring name = element.localName();
    std::wstring lower = name;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    std::wstring_view ns = parentNamespace.empty() ? kXhtml : parentNamespace;
    std::wstring prefix;
    if (size_t colon = name.find(L':'); colon != std::wstring::npos) {
      prefix = name.substr(0, colon);
      if (!NamespaceOfPrefix(prefix).empty()) {
        ns = NamespaceOfPrefix(prefix);
        name = name.substr(colon + 1);
        lower = lower.substr(colon + 1);
      }
    }
    if (!IsXmlName(name) || name.find(L':') != std::wstring::npos) name = L"span";
    if (lower == L"svg") ns = NamespaceOfPrefix(L"svg");
    if (lower == L"math") ns = NamespaceOfPrefix(L"math");
    out += L'<' + name;
    if (ns != parentNamespace) out += L" xmlns=\"" + std::wstring(ns) + L"\"";
    std::set<std::wstring> declared;
    for (const auto& [key, value] : element.attributes()) {
      if (key == L"xmlns" || key.rfind(L"xmlns:", 0) == 0 || key == L"data-tg-node" || !IsXmlName(key)) continue;
      if (size_t colon = key.find(L':'); colon != std::wstring::npos) {
        std::wstring attributePrefix = key.substr(0, colon);
        if (attributePrefix != L"xml" && declared.insert(attributePrefix).second) {
          std::wstring_view uri = NamespaceOfPrefix(attributePrefix);
          out += L" xmlns:" + attributePrefix + L"=\"" +
                 (uri.empty() ? L"urn:x-tomeglider:" + attributePrefix : std::wstring(uri)) + L"\"";
        }
      }
      out += L' ' + key + L"=\"";
      Escape(value, true, out);
      out += L'"';
    }
    out += L" data-tg-node=\"" + std::to_wstring(element.uid()) + L"\"";
    if (element.childNodes().empty() && IsVoid(lower)) {
      out += L"/>";
      return;
    }
    out += L'>';
    for (const auto& child : element.childNodes()) Write(*child, ns);
    out += L"</" + name + L'>';
  }
};

long Utf16Length(std::wstring_view text) {
  long units = 0;
  for (wchar_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace

std::string WriteXhtmlPage(const Document& document) {
  XhtmlWriter writer;
  writer.out = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (const Node* root = document.documentElement() ? document.documentElement()->parentNode() : nullptr)
    writer.Write(*root, {});
  return xml::Utf8FromWide(writer.out);
}

std::optional<DomPoint> DomPointAt(const Document& document, long position) {
  const Element* scope = document.ScopeAt(position);
  if (!scope) return std::nullopt;
  long viewIndex = 0;
  long runUnits = 0;  // UTF-16 units of the text run before the current text node
  bool inRun = false;
  for (const auto& child : scope->childNodes()) {
    long start = child->MarkupStart();
    if (child->nodeType() == NodeType::Text) {
      const NodeText& data = child->Data();
      if (data.empty()) continue;
      if (!inRun) runUnits = 0;
      // Narrow text has no character beyond one UTF-16 unit.
      const auto units = [&](std::size_t count) {
        return data.IsWide() ? Utf16Length(std::wstring_view(data.WideText()).substr(0, count))
                             : static_cast<long>(std::min(count, data.size()));
      };
      if (position >= start && position <= start + child->MarkupSize()) {
        long codePoints = std::min<long>(position - start, static_cast<long>(data.size()));
        return DomPoint{scope->uid(), viewIndex, runUnits + units(static_cast<std::size_t>(codePoints))};
      }
      runUnits += units(data.size());
      inRun = true;
      continue;
    }
    if (inRun) ++viewIndex;
    inRun = false;
    if (position <= start) return DomPoint{scope->uid(), viewIndex, -1};
    ++viewIndex;
  }
  if (inRun) ++viewIndex;
  return DomPoint{scope->uid(), viewIndex, -1};
}

}  // namespace html
