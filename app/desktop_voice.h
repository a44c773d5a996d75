#pragma once
// The first voice of a new user: one that speaks the desktop's language, when the shared
// defaults name none that this machine has.

#include <string>
#include <vector>

// The desktop's language as a tag ("de-de"), from LC_ALL, LC_MESSAGES or LANG as the
// C library reads them; "en-us" for the C and POSIX locales.
std::string DesktopLanguageTag();

// The index of the first voice whose language (a numeric language id, 0x0409 for American
// English) is the tag's: the same language and region first, else the same language; -1
// when none speaks it.
int VoiceForLanguage(const std::vector<int>& voiceLanguageIds, const std::string& tag);
