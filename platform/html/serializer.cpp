/*
 * Writes a node and its subtree as markup by recursion, appending to the caller's string. A
 * document node writes only its children; an element writes its start tag, its children and,
 * unless it is an empty void element, its end tag. Text and attribute values share one escaper,
 * which script and style text bypasses.
 */
#include "platform/html/serializer.h"

#include "platform/html/html_text.h"
#include "platform/html/node.h"

namespace html {

static bool IsVoidTag(std::wstring_view t) {
  return t == L"area" || t == L"base" || t == L"br" || t == L"col" || t == L"embed" || t == L"hr" || t == L"img" ||
         t == L"input" || t == L"link" || t == L"meta" || t == L"param" || t == L"source" || t == L"track" ||
         t == L"wbr" || t == L"basefont" || t == L"frame";
}

static bool IsRawTextTag(std::wstring_view t) { return t == L"script" || t == L"style"; }

// `done` is the end of what has been copied so far. For the text "a<b", index 1 appends "a" and
// the entity and sets `done` to 2, and the last append adds "b". Attribute values keep < and > but
// escape the double quote, which delimits them.
static void Escape(std::wstring_view text, bool attribute, std::wstring& out) {
  // Text that needs no entity is copied a stretch at a time.
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const wchar_t* entity = nullptr;
    switch (c) {
      case L'&': entity = L"&amp;"; break;
      case L'<': entity = attribute ? nullptr : L"&lt;"; break;
      case L'>': entity = attribute ? nullptr : L"&gt;"; break;
      case L'"': entity = attribute ? L"&quot;" : nullptr; break;
      case L'\xA0': entity = L"&nbsp;"; break;
      default: break;
    }
    if (!entity) continue;
    out.append(text, done, i - done);
    out += entity;
    done = i + 1;
  }
  out.append(text, done, std::wstring_view::npos);
}

// Narrow text is widened a node at a time, never kept wide.
static void EscapeText(const NodeText& data, std::wstring& out) {
  if (data.IsWide())
    Escape(data.WideText(), false, out);
  else
    Escape(data.ToWide(), false, out);
}

void SerializeNode(const Node& node, std::wstring& out, bool withUids) {
  switch (node.nodeType()) {
    case NodeType::Text: {
      const Element* parent = node.parentElement();
      if (parent && IsRawTextTag(AsciiLower(parent->localName()))) {
        // Kept raw, but never able to close its element early.
        std::wstring data = node.nodeValue();
        for (std::size_t at = 0; (at = data.find(L"</", at)) != std::wstring::npos; at += 3)
          data.replace(at, 2, L"<\\/");
        out += data;
      } else
        EscapeText(node.Data(), out);
      return;
    }
    case NodeType::Comment: {
      // The search restarts at the front each time because a replacement can leave a new pair:
      // "---" becomes "- --", then "- - -".
      std::wstring data = node.nodeValue();
      // A comment cannot hold its own terminator.
      for (std::size_t at; (at = data.find(L"--")) != std::wstring::npos;) data.replace(at, 2, L"- -");
      out += L"<!--" + data + L"-->";
      return;
    }
    case NodeType::Document:
      for (const auto& child : node.childNodes()) SerializeNode(*child, out, withUids);
      return;
    case NodeType::Element: break;
  }
  const Element& element = *node.AsElement();
  // The lower-case copy serves only the void test; the name is written in its stored case.
  const std::wstring tag = AsciiLower(element.localName());
  out += L'<';
  out += element.localName();
  for (const auto& [key, value] : element.attributes()) {
    out += L' ';
    out += key;
    out += L"=\"";
    Escape(value, true, out);
    out += L'"';
  }
  if (withUids) out += L" data-tg-node=\"" + std::to_wstring(element.uid()) + L"\"";
  out += L'>';
  // A void tag that does have children still gets them and an end tag, so no content is dropped.
  if (IsVoidTag(tag) && element.childNodes().empty()) return;
  for (const auto& child : element.childNodes()) SerializeNode(*child, out, withUids);
  out += L"</";
  out += element.localName();
  out += L'>';
}

}  // namespace html
