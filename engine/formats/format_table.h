#pragma once
// The one table of book formats: for each, its name, how a book of it is told from its
// path, how its reader is made, and how the conductor shows the book while it is read.
// A new format is its folder below this one and one row in format_table.cpp.

#include <functional>
#include <memory>
#include <string>

class CFormatBase;

// The kind of the open book as the book pane reports it (its tests and its bookmarks
// ask for it). A format that acts as none of the others is BFK_OTHER.
enum BookFormatKind {
  BFK_NONE = 0,
  BFK_DAISY = 1,
  BFK_NISO = 2,
  BFK_TEXT = 3,
  BFK_HTML = 4,
  BFK_DTBOOK = 5,
  BFK_EPUB = 6,
  BFK_DISTINFO = 7,
  BFK_DISCINFO = 8,
  BFK_OTHER = 9,
};

// A book path split as the openers use it: lower-case base name and extension (with
// its dot) to tell the kind of book, the folder with its trailing separator and the file
// name as written (file names are case-sensitive here: the book is opened by those).
struct CBookPathParts {
  std::wstring folder;
  std::wstring baseName;
  std::wstring extension;
  std::wstring fileName;
};

// How the conductor shows a book while its reader reads it.
enum class BookShowing {
  // A blank page at once; the book is read from its own files meanwhile and its first
  // page follows (the talking books).
  kTalkingBook,
  // A blank page, and the book is read once that page is in.
  kBlankPage,
  // The book's file is the page; the view reads it.
  kPage,
  // The publication is unpacked and shown as one page; the view reads it.
  kPublication,
  // The book's DTBook document is shown as the XHTML page made of it; the view reads it.
  kConvertedDtbook,
  // The same for the DTBook content document a package names.
  kConvertedPackage,
};

// What a book file of the format begins with: a file that does not is no damaged book
// but not a book at all.
enum class BookFileContent { kText, kZipArchive };

struct CBookFormatRow {
  // The format's name, as the book finder tells it ("daisy202", "epub", ...).
  std::wstring name;
  BookFormatKind kind = BFK_OTHER;
  // Whether the conductor opens the path as a book of this format, by the parts of its
  // name (and for some formats by looking into the file). Empty for a format the
  // conductor never opens by itself (its books are only listed).
  std::function<bool(const CBookPathParts& parts, const std::wstring& path)> detect;
  // The reader the conductor opens the book with.
  std::function<std::unique_ptr<CFormatBase>()> make;
  BookShowing showing = BookShowing::kBlankPage;
  BookFileContent content = BookFileContent::kText;
  // The reader of the book's information for the library, when it is another than
  // `make`'s (a NIMAS package is read as a DAISY 3 package there).
  std::function<std::unique_ptr<CFormatBase>()> makeForInfo;
};

using BookFormatRowPtr = std::shared_ptr<const CBookFormatRow>;

// The row of the first format, in table order, that opens the path; null when none does.
BookFormatRowPtr FindBookFormat(const CBookPathParts& parts, const std::wstring& path);
// The row of the format named so; null when none is.
BookFormatRowPtr FindBookFormatNamed(const std::wstring& name);
// The reader made by the row, told its kind; null without a row.
std::unique_ptr<CFormatBase> MakeBookFormat(const BookFormatRowPtr& row);
// The reader of the information of a book of the format named so (the book finder's
// name); null for a format no reader reads.
std::unique_ptr<CFormatBase> MakeBookInfoReader(const std::wstring& name);

// A format added to the table ahead of the program's own while the registration lives
// (a format that ships outside the program, or a test's).
class CBookFormatRegistration {
 public:
  explicit CBookFormatRegistration(CBookFormatRow row);
  ~CBookFormatRegistration();
  CBookFormatRegistration(const CBookFormatRegistration&) = delete;
  CBookFormatRegistration& operator=(const CBookFormatRegistration&) = delete;

 private:
  BookFormatRowPtr m_row;
};
