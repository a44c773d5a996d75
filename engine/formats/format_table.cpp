/*
 * Decides which reader a book gets and makes that reader. One static table holds the built-in rows
 * and those of the living registrations; a lookup walks a copy of both, newest registration first,
 * and takes the first row that matches the path or the name. Rows are shared and constant, so a
 * caller may keep one after its registration has ended. MakeBookFormat turns a row into the reader
 * that opens a book, MakeBookInfoReader into the one that only lists it.
 */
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

// Compares exactly and so relies on the parts being lower-cased already: an extension still
// written ".HTM" would not match.
bool IsHtml(const CBookPathParts& parts) { return parts.extension == L".html" || parts.extension == L".htm"; }

template <typename Format>
std::unique_ptr<CFormatBase> Make() {
  return std::make_unique<Format>();
}

// The program's own formats. Order matters where two rows could take one path: the
// first that detects it opens it (an NCC is an HTML file too; a NIMAS package is a
// DAISY 3 package too; any file the book finder takes for text is read as text last).
std::vector<BookFormatRowPtr> OwnFormats() {
  // Wraps a row as the shared constant the table holds. The named fields below must keep the order
  // in which CBookFormatRow declares them.
  auto row = [](CBookFormatRow value) { return std::make_shared<const CBookFormatRow>(std::move(value)); };
  return {
      row({.name = L"daisy202",
           .kind = BFK_DAISY,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return IsHtml(p) && p.baseName == L"ncc"; },
           .make = Make<CFormatDAISY>,
           .showing = BookShowing::kTalkingBook,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"html",
           .kind = BFK_HTML,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return IsHtml(p); },
           .make = Make<CFormatHTML>,
           .showing = BookShowing::kPage,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"smil",
           .kind = BFK_DAISY,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".smil"; },
           .make = Make<CFormatSmil>,
           .showing = BookShowing::kBlankPage,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"nimas",
           .kind = BFK_DTBOOK,
           .detect =
               [](const CBookPathParts& p, const std::wstring& path) {
                 // The extension is tested first, so the finder looks only into .opf files. One it
                 // refuses goes on to the niso2002 row. The string merely serves the call and is
                 // dropped.
                 std::wstring content;
                 return p.extension == L".opf" && CBookFinder().IsNimasPackage(path, content);
               },
           .make = Make<CFormatDtbook>,
           .showing = BookShowing::kConvertedPackage,
           .content = BookFileContent::kText,
           .makeForInfo = Make<CFormatNISO>}),
      row({.name = L"niso2002",
           .kind = BFK_NISO,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".opf"; },
           .make = Make<CFormatNISO>,
           .showing = BookShowing::kTalkingBook,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"distinfo",
           .kind = BFK_DISTINFO,
           .detect = [](const CBookPathParts& p,
                        const std::wstring&) { return p.baseName + p.extension == L"distinfo.dinf"; },
           .make = Make<CFormatDistInfo>,
           .showing = BookShowing::kBlankPage,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"dtbook",
           .kind = BFK_DTBOOK,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".xml"; },
           .make = Make<CFormatDtbook>,
           .showing = BookShowing::kConvertedDtbook,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      row({.name = L"epub",
           .kind = BFK_EPUB,
           .detect = [](const CBookPathParts& p, const std::wstring&) { return p.extension == L".epub"; },
           .make = Make<CFormatEpub>,
           .showing = BookShowing::kPublication,
           .content = BookFileContent::kZipArchive,
           .makeForInfo = nullptr}),
      row({.name = L"text",
           .kind = BFK_TEXT,
           .detect =
               [](const CBookPathParts& p, const std::wstring& path) {
                 // A .txt file is taken by its name alone. The finder is asked only about paths
                 // that the rows above have refused, which keeps its look at the file for last.
                 return p.extension == L".txt" || CBookFinder().DetectBookFormat(path) == L"text";
               },
           .make = Make<CFormatText>,
           .showing = BookShowing::kBlankPage,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
      // A disc's information page opens as the HTML page it is; the library reads a
      // disc's books from it.
      row({.name = L"discinfo",
           .kind = BFK_DISCINFO,
           .detect = nullptr,
           .make = Make<CFormatDiscInfo>,
           .showing = BookShowing::kPage,
           .content = BookFileContent::kText,
           .makeForInfo = nullptr}),
  };
}

// The mutex guards the registered rows. The built-in ones are constant once the table is made and
// need no lock.
struct Table {
  std::mutex mutex;
  std::vector<BookFormatRowPtr> registered;
  const std::vector<BookFormatRowPtr> own = OwnFormats();

  // Registered rows first, so that a format added later is asked before the program's.
  std::vector<BookFormatRowPtr> Rows() {
    // The lock covers only the copying. Detectors run on the copy after it is released, so a slow
    // one holds up nobody and one that uses the table itself does not deadlock.
    std::lock_guard<std::mutex> guard(mutex);
    // With A registered before B, the order asked is B, A, then daisy202 and the rest.
    std::vector<BookFormatRowPtr> rows(registered.rbegin(), registered.rend());
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
  }
};

Table& TheTable() {
  // Made on first use, so a registration that is itself a static object finds the table ready
  // whatever the order of initialization. Finished before that registration is, the table is also
  // destroyed after it.
  static Table table;
  return table;
}

}  // namespace

BookFormatRowPtr FindBookFormat(const CBookPathParts& parts, const std::wstring& path) {
  // A row without a detector, such as discinfo, is passed over here and can be found only by its
  // name.
  for (const BookFormatRowPtr& row : TheTable().Rows())
    if (row->detect && row->detect(parts, path)) return row;
  return nullptr;
}

BookFormatRowPtr FindBookFormatNamed(const std::wstring& name) {
  // A registered row hides a built-in one of the same name, because it comes earlier in the copy.
  for (const BookFormatRowPtr& row : TheTable().Rows())
    if (row->name == name) return row;
  return nullptr;
}

std::unique_ptr<CFormatBase> MakeBookFormat(const BookFormatRowPtr& row) {
  if (!row || !row->make) return nullptr;
  std::unique_ptr<CFormatBase> format = row->make();
  if (format) {
    // Kind and showing come from the row, not from the reader's class: CFormatDtbook serves both
    // nimas and dtbook, which are shown in different ways.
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
  // The kind remains the row's even though the reader is another: for nimas a CFormatNISO is made
  // and told BFK_DTBOOK. The showing is not set on this path.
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
  // Compares pointers, not names, so only this registration's row goes and another of the same
  // name stays.
  std::erase(table.registered, m_row);
}
