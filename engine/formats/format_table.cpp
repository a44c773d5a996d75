#include "engine/formats/format_table.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/format_smil.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/html/format_html.h"
#include "engine/formats/media/format_disc_info.h"
#include "engine/formats/media/format_dist_info.h"
#include "engine/formats/text/format_text.h"

namespace {

bool IsHtml(const CBookPathParts& parts) { return parts.extension == L".html" || parts.extension == L".htm"; }

template <typename Format>
std::unique_ptr<CFormatBase> Make() {
  return std::make_unique<Format>();
}

// The program's own formats. Order matters where two rows could take one path: the
// first that detects it opens it (an NCC is an HTML file too; a NIMAS package is a
// DAISY 3 package too; any file the book finder takes for text is read as text last).
std::vector<BookFormatRowPtr> OwnFormats() {
  auto row = [](CBookFormatRow value) { return std::make_shared<const CBookFormatRow>(std::move(value)); };
  return {
      row({L"daisy202", BFK_DAISY,
           [](const CBookPathParts& p, const std::wstring&) { return IsHtml(p) && p.baseName == L"ncc"; },
           Make<CFormatDAISY>, BookShowing::kTalkingBook}),
      row({L"html", BFK_HTML, [](const CBookPathParts& p, const std::wstring&) { return IsHtml(p); }, Make<CFormatHTML>,
           BookShowing::kPage}),
      row({L"smil", BFK_DAISY, [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".smil"; },
           Make<CFormatSmil>, BookShowing::kBlankPage}),
      row({L"nimas", BFK_DTBOOK,
           [](const CBookPathParts& p, const std::wstring& path) {
             std::wstring content;
             return p.extension == L".opf" && CBookFinder().IsNimasPackage(path, content);
           },
           Make<CFormatDtbook>, BookShowing::kConvertedPackage, BookFileContent::kText, Make<CFormatNISO>}),
      row({L"niso2002", BFK_NISO, [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".opf"; },
           Make<CFormatNISO>, BookShowing::kTalkingBook}),
      row({L"distinfo", BFK_DISTINFO,
           [](const CBookPathParts& p, const std::wstring&) { return p.baseName + p.extension == L"distinfo.dinf"; },
           Make<CFormatDistInfo>, BookShowing::kBlankPage}),
      row({L"dtbook", BFK_DTBOOK, [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".xml"; },
           Make<CFormatDtbook>, BookShowing::kConvertedDtbook}),
      row({L"epub", BFK_EPUB, [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".epub"; },
           Make<CFormatEpub>, BookShowing::kPublication, BookFileContent::kZipArchive}),
      row({L"text", BFK_TEXT,
           [](const CBookPathParts& p, const std::wstring& path) {
             return p.extension == L".txt" || CBookFinder().DetectBookFormat(path) == L"text";
           },
           Make<CFormatText>, BookShowing::kBlankPage}),
      // A disc's information page opens as the HTML page it is; the library reads a
      // disc's books from it.
      row({L"discinfo", BFK_DISCINFO, nullptr, Make<CFormatDiscInfo>, BookShowing::kPage}),
  };
}

struct Table {
  std::mutex mutex;
  std::vector<BookFormatRowPtr> registered;
  const std::vector<BookFormatRowPtr> own = OwnFormats();

  // Registered rows first, so that a format added later is asked before the program's.
  std::vector<BookFormatRowPtr> Rows() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<BookFormatRowPtr> rows(registered.rbegin(), registered.rend());
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
  }
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

BookFormatRowPtr FindBookFormat(const CBookPathParts& parts, const std::wstring& path) {
  for (const BookFormatRowPtr& row : TheTable().Rows())
    if (row->detect && row->detect(parts, path)) return row;
  return nullptr;
}

BookFormatRowPtr FindBookFormatNamed(const std::wstring& name) {
  for (const BookFormatRowPtr& row : TheTable().Rows())
    if (row->name == name) return row;
  return nullptr;
}

std::unique_ptr<CFormatBase> MakeBookFormat(const BookFormatRowPtr& row) {
  if (!row || !row->make) return nullptr;
  std::unique_ptr<CFormatBase> format = row->make();
  if (format) {
    format->SetFormatKind(row->kind);
    format->SetShowing(row->showing);
  }
  return format;
}

std::unique_ptr<CFormatBase> MakeBookInfoReader(const std::wstring& name) {
  const BookFormatRowPtr row = FindBookFormatNamed(name);
  if (!row) return nullptr;
  if (!row->makeForInfo) return MakeBookFormat(row);
  std::unique_ptr<CFormatBase> format = row->makeForInfo();
  if (format) format->SetFormatKind(row->kind);
  return format;
}

CBookFormatRegistration::CBookFormatRegistration(CBookFormatRow row)
    : m_row(std::make_shared<const CBookFormatRow>(std::move(row))) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.registered.push_back(m_row);
}

CBookFormatRegistration::~CBookFormatRegistration() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  std::erase(table.registered, m_row);
}
