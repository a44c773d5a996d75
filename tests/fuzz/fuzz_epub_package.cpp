// An EPUB publication's container, package document, navigation control file and
// navigation document come from anywhere: finding the package, reading its spine and
// book information, and joining the spine into the page shown must never crash.
// The input holds container.xml, content.opf, toc.ncx, nav.xhtml and a chapter,
// separated by byte 0x01; they are stored in an archive with the EPUB's usual names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/format_epub.h"
#include "engine/formats/epub/package.h"
#include "engine/formats/epub/temp_folder.h"
#include "fuzz_support.h"
#include "tests/engine/formats/zip_test_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx",
                                       "OEBPS/nav.xhtml", "OEBPS/Text/ch1.xhtml"};
  constexpr size_t kFiles = sizeof kNames / sizeof kNames[0];
  const std::vector<std::string> files = SplitFuzzInput(data, size, kFiles);
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored()};
  for (size_t i = 0; i < kFiles; ++i) entries.push_back(ziptest::Entry(kNames[i], files[i]).Stored());
  // A second chapter the package may name, so that joined pages have ids to rename.
  entries.push_back(ziptest::Entry("OEBPS/Text/ch2.xhtml", files[kFiles - 1]).Stored());

  ziptest::TempFolder folder;
  const std::filesystem::path archive = folder.path() / "book.epub";
  ziptest::Write(archive, entries);

  (void)ContainerRootfile(files[0]);
  // The book information of a closed publication is read straight from the archive.
  CFormatEpub closed;
  (void)closed.ReadBookInfo(archive.wstring());

  // Unpacking, the package's spine and the page joined from it, as the conductor does.
  EpubPreparedBook prepared;
  if (PrepareEpubPublication(archive.wstring(), &prepared) == 0) {
    CFormatEpub open;
    open.SetOpfPath(prepared.opfPath);
    open.SetPublicationPath(archive.wstring());
    (void)open.ReadBookInfo(prepared.pagePath);
    RemoveEpubFolder(prepared.folder);
  }
  return 0;
}
