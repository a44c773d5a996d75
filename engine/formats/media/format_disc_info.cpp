#include "engine/formats/media/format_disc_info.h"

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/synch/xml_reader_base.h"

int CFormatDiscInfo::OpenAt(std::wstring path, std::wstring) {
  std::list<std::wstring> links;
  const int result = ReadLinks(path, links);
  if (result == 0) {
    m_pagePath = path;
    m_bookLinks = std::move(links);
  }
  return result;
}

int CFormatDiscInfo::ReadLinks(const std::wstring& pagePath, std::list<std::wstring>& links) {
  links.clear();
  if (pagePath.empty() || !GetReader()) return 1;
  // The page's links are found as discovery finds them: anchors in either case, their
  // targets unescaped and resolved against the page's folder.
  std::list<std::wstring> texts;
  CBookFinder().CollectLinkTargets(pagePath, links, texts, true, L"a", L"href");
  return 0;
}

CFormatBase::BookInfoList* CFormatDiscInfo::InfoOfLinks(const std::list<std::wstring>& links) {
  m_bookInfo.clear();
  for (const auto& link : links) {
    if (link.empty()) continue;
    // Each book is read by a reader of its own, so that nothing of it stays here.
    CXMLReaderBase reader;
    CFormatDAISY book;
    book.SetReader(&reader);
    if (const BookInfoList* records = book.ReadBookInfo(link))
      m_bookInfo.insert(m_bookInfo.end(), records->begin(), records->end());
  }
  return &m_bookInfo;
}

CFormatBase::BookInfoList* CFormatDiscInfo::ReadBookInfo(std::wstring path) {
  std::list<std::wstring> links;
  ReadLinks(path, links);
  return InfoOfLinks(links);
}

CFormatBase::BookInfoList* CFormatDiscInfo::GetBookInfo() { return InfoOfLinks(m_bookLinks); }
