#include "app/desktop_voice.h"

#include <cctype>
#include <cstdlib>

#include "platform/speech/language_ids.h"

std::string DesktopLanguageTag() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // "de_DE.UTF-8@euro" names the language and region before the codeset and modifier.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en-us";
  std::string tag;
  for (char c : locale) tag += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tag;
}

int VoiceForLanguage(const std::vector<int>& voiceLanguageIds, const std::string& tag) {
  const int wanted = speech::LanguageIdFromTag(tag);
  if (wanted == 0) return -1;
  // The language's main variety when the desktop's region has no voice (American
  // English for Indian English), then any voice of the language: the low ten bits of a
  // language id are the language, the rest its region.
  const int main = speech::LanguageIdFromTag(tag.substr(0, tag.find('-')));
  const auto first = [&voiceLanguageIds](auto fits) {
    for (size_t i = 0; i < voiceLanguageIds.size(); ++i)
      if (fits(voiceLanguageIds[i])) return static_cast<int>(i);
    return -1;
  };
  int index = first([wanted](int id) { return id == wanted; });
  if (index < 0) index = first([main](int id) { return id == main; });
  if (index < 0) index = first([wanted](int id) { return (id & 0x3FF) == (wanted & 0x3FF); });
  return index;
}
