// Book pages are HTML of any quality: parsing, rendering the text and walking it by
// sentence and word must never crash, whatever the markup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/html/document.h"
#include "platform/html/txt_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  auto doc = html::Document::Create();
  doc->LoadFromString(text);
  html::TxtRange range = doc->createTextRange();
  (void)range.text();
  html::TxtRange walker = range.duplicate();
  walker.collapse(true);
  for (int i = 0; i < 64; ++i) {
    if (walker.moveEnd(L"sentence", 1) == 0) break;
    (void)walker.text();
    walker.collapse(false);
  }
  html::TxtRange words = range.duplicate();
  words.collapse(true);
  for (int i = 0; i < 64 && words.move(L"word", 1) != 0; ++i) {
  }
  return 0;
}
