#include "app/engine_book_info.h"

#include <sys/stat.h>

#include <memory>

#include "engine/formats/book_finder.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/html/format_html.h"
#include "engine/formats/media/format_disc_info.h"
#include "engine/formats/media/format_dist_info.h"
#include "engine/formats/text/format_text.h"
#include "engine/synch/xml_reader_base.h"
#include "platform/win/utf8.h"

namespace {

std::unique_ptr<CFormatBase> FormatFor(const std::wstring& kind) {
  if (kind == L"daisy202") return std::make_unique<CFormatDAISY>();
  if (kind == L"niso2002" || kind == L"nimas") return std::make_unique<CFormatNISO>();
  if (kind == L"dtbook") return std::make_unique<CFormatDtbook>();
  if (kind == L"epub") return std::make_unique<CFormatEpub>();
  if (kind == L"html") return std::make_unique<CFormatHTML>();
  if (kind == L"text") return std::make_unique<CFormatText>();
  if (kind == L"distinfo") return std::make_unique<CFormatDistInfo>();
  if (kind == L"discinfo") return std::make_unique<CFormatDiscInfo>();
  return nullptr;
}

}  // namespace

bool CEngineBookInfoSource::Read(const std::wstring& path, LibraryBookInfo& info) {
  // Some readers make a record from the file name alone; a book that is gone is no book.
  struct stat status {};
  if (path.empty() || ::stat(win::Utf8FromWide(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Made first so that it outlives the format, which keeps a pointer to it.
  CXMLReaderBase reader;
  std::unique_ptr<CFormatBase> format = FormatFor(CBookFinder().DetectBookFormat(path));
  if (!format) return false;
  format->SetReader(&reader);
  const CFormatBase::BookInfoList* records = nullptr;
  try {
    records = format->ReadBookInfo(path);
  } catch (const std::exception&) {
    // A book from a drive is outside input: one that breaks a reader is simply not a book.
    records = nullptr;
  }
  if (!records || records->empty()) return false;
  const CBookInfo& first = records->front();
  info.title = first.title.text;
  info.author = first.author.text;
  info.path = first.path.empty() ? path : first.path;
  info.setInfo = first.setInfo;
  info.identifier = first.identifier;
  info.formatName = first.formatName;
  return true;
}
