// The repair of a DTBook file's head works on raw bytes from outside, before any parser
// sees them: any bytes (UTF-8, UTF-16 with or without a byte-order mark, cut anywhere in
// a comment, a declaration or a quoted value) must be repaired or refused without a
// crash, and what is written must be readable again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/view/dtbook_fixup.h"
#include "foundation/text_functions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputFile input(data, size, ".xml");
  if (!input.ok()) return 0;
  const std::wstring path = ToWide(input.path());
  {
    // Each step on its own, as the opener calls them, in the opener's order.
    CXMLTextFixup fixup;
    if (fixup.ReadFile(path) == 0) {
      fixup.NormaliseXmlDeclaration();
      fixup.RenameElement(L"book", L"dtbook");
      fixup.SetDoctype(L"dtbook", L"dtbook-2005-3.dtd", L"-//NISO//DTD dtbook 2005-3//EN");
      fixup.SetDefaultNamespace(L"dtbook", L"http://www.daisy.org/z3986/2005/dtbook/");
    }
  }
  std::wstring fixed;
  if (FixUpDtbookFile(path, fixed) == 0) {
    // The repaired file is read back as the opener then reads it.
    CXMLTextFixup again;
    again.ReadFile(fixed);
    unlink(ToNarrow(fixed).c_str());
  }
  return 0;
}
