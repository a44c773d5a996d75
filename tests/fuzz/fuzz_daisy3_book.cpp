// A DAISY 3 book's package, navigation file and SMIL file come from outside: any bytes
// must open, move and describe without a crash or a hang. The input is split at "\n--\n"
// into the package, the NCX and the SMIL file; a part that is missing gets a small valid
// one, so that each reader is reached whatever the others hold.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/formats/daisy3/format_niso.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"

namespace {

const char* const kPackage =
    "<package unique-identifier=\"u\"><metadata><dc-metadata><dc:Identifier id=\"u\">x</dc:Identifier>"
    "</dc-metadata></metadata><manifest><item id=\"ncx\" href=\"b.ncx\"/><item id=\"s\" href=\"a.smil\"/>"
    "</manifest><spine><itemref idref=\"s\"/></spine></package>";
const char* const kNcx = "<ncx><navMap><navPoint id=\"n\"><content src=\"a.smil#p\"/></navPoint></navMap></ncx>";
const char* const kSmil = "<smil><body><seq><par id=\"p\"><text src=\"t.xml#x\"/></par></seq></body></smil>";

std::vector<std::string> Split(const std::string& input) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; parts.size() < 2 && (at = input.find("\n--\n", from)) != std::string::npos; from = at + 4)
    parts.push_back(input.substr(from, at - from));
  parts.push_back(input.substr(from));
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  std::string pattern = "/tmp/tg_fuzz_daisy3_XXXXXX";
  if (!mkdtemp(pattern.data())) return 0;
  const fs::path folder = pattern;
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size));
  const char* const defaults[] = {kPackage, kNcx, kSmil};
  const char* const names[] = {"p.opf", "b.ncx", "a.smil"};
  for (size_t i = 0; i < 3; ++i)
    std::ofstream(folder / names[i], std::ios::binary)
        << (i < parts.size() && !parts[i].empty() ? parts[i] : std::string(defaults[i]));
  {
    CSynchManager manager;
    CXMLReaderBase reader;
    CFormatNISO format;
    format.SetSynchManager(&manager);
    format.SetReader(&reader);
    const std::wstring package = ToWide((folder / "p.opf").string());
    format.Open(package);
    for (int i = 0; i < 8; ++i) format.NextItem();
    format.NextHeading();
    format.PrevItem();
    format.GoToTime(1.0);
    format.GetPosition();
    format.GetBookInfo();
    CFormatNISO info;
    info.SetReader(&reader);
    info.ReadBookInfo(package);
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
