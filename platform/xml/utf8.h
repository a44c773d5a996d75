#pragma once
// UTF-8 is this platform's narrow text; the DOM's own text is wide. The conversion has one
// home, in platform/win; these names keep the XML layer's many callers as they are.

#include "platform/win/utf8.h"

namespace xml {

using win::Utf8FromWide;
using win::WideFromUtf8;

}  // namespace xml
