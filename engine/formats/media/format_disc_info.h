#pragma once
// A disc-information page: an HTML page on a disc of several DAISY 2.02 books whose links
// name the books' NCC files. Not a readable book: it only lists the books with their
// information.

#include <list>
#include <string>

#include "engine/formats/format_base.h"

class CFormatDiscInfo : public CFormatBase {
 public:
  int OpenAt(std::wstring path, std::wstring position) override;
  int Open(std::wstring path) override { return OpenAt(path, L""); }
  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;

  // The full paths of the books the page links to, in link order; 1 without a path or
  // a reader, 0 otherwise (a page that does not load gives no links).
  int ReadLinks(const std::wstring& pagePath, std::list<std::wstring>& links);
  std::wstring GetPagePath() const { return m_pagePath; }
  const std::list<std::wstring>& GetBookLinks() const { return m_bookLinks; }

 private:
  BookInfoList* InfoOfLinks(const std::list<std::wstring>& links);

  std::wstring m_pagePath;
  std::list<std::wstring> m_bookLinks;
};
