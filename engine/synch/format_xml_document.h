#pragma once
// One loaded DOM document of a format, with its path and the reader that loads it.

#include "platform/xml/dom.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class CXMLReaderBase;

class CFormatXMLDocument {
 public:
  CFormatXMLDocument() = default;
  virtual ~CFormatXMLDocument() = default;

  int SetReader(CXMLReaderBase* reader);
  // Loads through the reader into the one document this holder reuses; 0 loaded (the path
  // is kept), else the reader's result, or 1 without a reader.
  int Load(const std::wstring& path);
  // 1 when `document` is null or nothing was loaded yet; else 0 and the document handed out.
  int GetDocument(xml::DOMDocument* document) const;
  // The path of the last successful load.
  std::wstring GetPath() const { return path_; }
  // The text of the first node whose id is `id`; without `exact`, letters of the id match
  // in either case. Empty when there is none.
  std::wstring GetElementTextById(const std::wstring& id, bool exact) const;
  // The first node whose id is `id`, matched as GetElementTextById does; null when none.
  xml::Node FindNodeById(const std::wstring& id, bool exact) const;

 private:
  // Every phrase asks for an id: the document is walked once per load, not per question.
  void EnsureIdIndex() const;

  std::optional<xml::DOMDocument> document_;
  mutable std::mutex idIndexLock_;
  mutable bool idIndexBuilt_ = false;
  mutable std::unordered_map<std::wstring, xml::Node> exactIds_;
  mutable std::unordered_map<std::wstring, xml::Node> foldedIds_;
  CXMLReaderBase* reader_ = nullptr;
  std::wstring path_;
};
