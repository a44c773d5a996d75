#pragma once
// Small helpers of the DAISY 3 and DTBook readers.

#include <string>

// Whether two names are equal when letters are compared without regard to case.
bool NisoSameName(const std::wstring& a, const std::wstring& b);

// The decimal number at the start of the text (after blanks); 0 without one.
int NisoLeadingNumber(const std::wstring& text);

// Text made safe to stand in HTML markup: "&", "<" and ">" escaped, and the double
// quotation mark too for an attribute value.
std::wstring EscapeMarkupText(const std::wstring& text, bool attribute = false);
