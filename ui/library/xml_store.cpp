/*
 * Reads, builds and saves XML files under one set of parser settings. AppendTextElement and
 * StoreText are a pair: the first marks a text it had to escape with an attribute, and the second
 * undoes the escape only where it finds that mark. SaveStoreDocument looks at what is already on
 * disk before it writes.
 */
#include "ui/library/xml_store.h"

#include <cstdio>
#include <filesystem>

#include "foundation/settings.h"
#include "foundation/text_functions.h"
#include "platform/xml/store_text.h"

void ConfigureStoreDocument(xml::DOMDocument& document) {
  // The load has to be finished when it returns, as its result is used at once.
  document.setAsync(false);
  document.setResolveExternals(false);
  document.setValidateOnParse(false);
  document.setProperty(L"NewParser", L"True");
}

xml::Node LoadStoreRoot(xml::DOMDocument& document, const std::wstring& path, const wchar_t* rootName) {
  ConfigureStoreDocument(document);
  document.setPreserveWhiteSpace(true);
  if (!document.load(path)) return {};
  xml::Node root = document.documentElement();
  return root && root.nodeName() == rootName ? root : xml::Node();
}

bool StartStoreDocument(xml::DOMDocument& document, const std::wstring& text) {
  ConfigureStoreDocument(document);
  return document.loadXML(text);
}

void AppendTextElement(xml::DOMDocument& document, xml::Node& parent, const wchar_t* name, const std::wstring& text) {
  xml::Node element = document.createElement(name);
  if (xml::NeedsStoreEscape(text)) {
    element.setAttribute(xml::kEscapedAttribute, L"1");
    element.setText(xml::EscapeStoreText(text));
  } else {
    element.setText(text);
  }
  parent.appendChild(element);
}

std::wstring StoreText(const xml::Node& element) {
  if (!element) return {};
  std::wstring text = element.text();
  // A text without the mark comes back untouched, even if it happens to look escaped.
  return element.getAttribute(xml::kEscapedAttribute) == L"1" ? xml::UnescapeStoreText(text) : text;
}

int SaveStoreDocument(const xml::DOMDocument& document, const std::wstring& path) {
  const std::string target = ToNarrow(path);
  std::error_code ignored;
  if (std::filesystem::exists(target, ignored)) {
    xml::DOMDocument existing;
    ConfigureStoreDocument(existing);
    const bool ours = existing.load(path) && existing.documentElement() &&
                      existing.documentElement().nodeName() == document.documentElement().nodeName();
    // If the foreign file cannot be moved aside, the save stops here and leaves it in place.
    if (!ours && std::rename(target.c_str(), ToNarrow(SetAsidePath(path)).c_str()) != 0) return kStoreSaveFailed;
  }
  return document.save(path) ? 0 : kStoreSaveFailed;
}
