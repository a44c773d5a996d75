#include "app/engine_book_info.h"

#include <sys/stat.h>

#include <memory>

#include "engine/formats/book_finder.h"
#include "engine/formats/format_base.h"
#include "engine/formats/format_table.h"
#include "engine/synch/xml_reader_base.h"
#include "platform/win/utf8.h"

bool CEngineBookInfoSource::Read(const std::wstring& path, LibraryBookInfo& info) {
  // Some readers make a record from the file name alone; a book that is gone is no book.
  struct stat status {};
  if (path.empty() || ::stat(win::Utf8FromWide(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Made first so that it outlives the format, which keeps a pointer to it.
  CXMLReaderBase reader;
  std::unique_ptr<CFormatBase> format = MakeBookInfoReader(CBookFinder().DetectBookFormat(path));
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
