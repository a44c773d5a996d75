// A DTBook file comes from outside: any bytes must index, move and search without a crash
// or a hang. The same bytes, read as HTML, stand for the page the conversion would show,
// so that the indexed structures are looked up in a page that holds some of them.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  std::string pattern = "/tmp/tg_fuzz_dtbook_XXXXXX";
  if (!mkdtemp(pattern.data())) return 0;
  const fs::path folder = pattern;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::ofstream(folder / "book.xml", std::ios::binary) << input;
  {
    const std::wstring path = ToWide((folder / "book.xml").string());
    std::shared_ptr<html::Document> shown = html::Document::Create();
    shown->LoadFromString(ToWide(input));
    CHtmlViewer viewer;
    viewer.SetDocument(shown, path);
    CTTSHandler handler;
    handler.AttachBrowser(&viewer);
    CXMLReaderBase reader;
    CFormatDtbook format;
    format.SetReader(&reader);
    format.SetHtmlViewer(&viewer);
    format.SetTTSHandler(&handler);
    if (format.Open(path) == 0) {
      format.NextHeading();
      format.NextPage();
      format.NextItem();
      format.PrevItem();
      format.PrevHeading();
      for (const auto& list : format.GetNavLists())
        if (!list.entries.empty()) {
          format.GoToNavItem(list.entries.back().id);
          break;
        }
      format.GoToPosition(format.GetPosition());
      format.GetBookInfo();
      format.Search(L"the", 0);
    }
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
