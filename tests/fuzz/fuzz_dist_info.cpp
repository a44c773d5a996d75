// A medium's index files come from outside, from any stick or disc: the distribution
// information file and the disc information page must open, move and list their books
// whatever they hold, and never name a book off the medium. The input is split at
// kFuzzFileSeparator into distinfo.dinf, discinfo.html and a package the index may point
// at; the medium's folder sits below a folder of its own so that a reference leading off
// the medium has somewhere to lead.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include "engine/formats/book_finder.h"
#include "engine/formats/media/format_disc_info.h"
#include "engine/formats/media/format_dist_info.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"
#include "fuzz_support.h"

namespace {

bool Inside(const std::wstring& path, const std::filesystem::path& folder) {
  const auto relative = std::filesystem::path(ToNarrow(path)).lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  std::string pattern = "/tmp/tg_fuzz_dist_XXXXXX";
  if (!mkdtemp(pattern.data())) return 0;
  const fs::path top = pattern;
  const fs::path medium = top / "medium";
  fs::create_directories(medium / "one");
  const auto files = SplitFuzzInput(data, size, 3);
  std::ofstream(medium / "distinfo.dinf", std::ios::binary) << files[0];
  std::ofstream(medium / "discinfo.html", std::ios::binary) << files[1];
  std::ofstream(medium / "one" / "book.opf", std::ios::binary) << files[2];
  std::ofstream(top / "book.opf", std::ios::binary) << files[2];
  {
    CXMLReaderBase reader;
    CSynchManager manager;
    CFormatDistInfo dist;
    dist.SetSynchManager(&manager);
    dist.SetReader(&reader);
    if (dist.Open(ToWide((medium / "distinfo.dinf").string())) == 0) {
      for (int i = 0; i < 4; ++i) dist.NextItem();
      dist.PrevItem();
      dist.GetPosition();
    }
    for (const auto& book : dist.GetBooks())
      if (!Inside(book.first, medium)) abort();
    dist.GetBookInfo();
    CFormatDistInfo info;
    info.SetReader(&reader);
    info.ReadBookInfo(ToWide((medium / "distinfo.dinf").string()));

    CFormatDiscInfo disc;
    disc.SetReader(&reader);
    disc.Open(ToWide((medium / "discinfo.html").string()));
    for (const auto& link : disc.GetBookLinks())
      if (!Inside(link, medium)) abort();
    disc.GetBookInfo();

    std::list<std::wstring> texts;
    for (const auto& book : CBookFinder().FindBooksInFolder(ToWide(medium.string()), texts))
      if (!book.empty() && (book[0] == L'/' || !Inside(ToWide((medium / ToNarrow(book)).string()), medium))) abort();
  }
  std::error_code error;
  fs::remove_all(top, error);
  return 0;
}
