/*
 * Compares names, reads leading numbers through the shared DAISY helpers and escapes text for
 * markup, keeping no state between calls.
 */
#include "engine/formats/daisy3/text.h"

#include "engine/formats/daisy/text.h"
#include "foundation/text_functions.h"

bool NisoSameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && DaisyLower(a) == DaisyLower(b);
}

int NisoLeadingNumber(const std::wstring& text) { return DaisyLeadingNumber(text); }

std::wstring EscapeMarkupText(const std::wstring& text, bool attribute) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Input characters are taken one by one, so an ampersand added by an escape is not escaped
    // again.
    if (c == L'&')
      out += L"&amp;";
    else if (c == L'<')
      out += L"&lt;";
    else if (c == L'>')
      out += L"&gt;";
    else if (c == L'"' && attribute)
      out += L"&quot;";
    else
      out += c;
  }
  return out;
}
