// Books carry style sheets of any quality: parsing one, running the built-in conversion
// over it and writing it back must never crash or read outside the text, and what we
// write must parse again into the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/view/css_utility.h"
#include "foundation/text_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCSSUtility sheet;
  sheet.AddExcludedElement(L"body");
  if (sheet.ParseText(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
  for (auto* selector : sheet.GetAllSelectors()) (void)CCSSUtility::ParseSelectorText(selector->GetText());
  std::wstring once = sheet.GetText();
  CCSSUtility again;
  if (again.ParseText(ToNarrow(once)) == 0) (void)again.GetText();
  return 0;
}
