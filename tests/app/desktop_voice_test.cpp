// The first voice of a new user is one that speaks the desktop's language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop_voice.h"

namespace {

TEST(DesktopVoice, TheVoiceOfTheLanguageAndRegionFirstThenOfTheLanguage) {
  // Afrikaans, American English, British English, German: as an engine lists them.
  const std::vector<int> voices{0x0436, 0x0409, 0x0809, 0x0407};
  const struct {
    const char* tag;
    int voice;
  } cases[] = {{"en-gb", 2}, {"en-us", 1},  {"en-au", 1}, {"de-at", 3},
               {"de-de", 3}, {"fr-fr", -1}, {"", -1},     {"xx-yy", -1}};
  for (const auto& c : cases) EXPECT_EQ(VoiceForLanguage(voices, c.tag), c.voice) << c.tag;
  // Caribbean English listed before American: an Indian desktop gets the main variety.
  EXPECT_EQ(VoiceForLanguage({0x0436, 0x2409, 0x0809, 0x0409}, "en-in"), 3);
  EXPECT_EQ(VoiceForLanguage({0x0436, 0x2409, 0x0809}, "en-in"), 1);
  EXPECT_EQ(VoiceForLanguage({}, "en-us"), -1);
}

TEST(DesktopVoice, TheDesktopLanguageComesFromTheLocaleVariables) {
  const struct {
    const char *all, *messages, *lang, *tag;
  } cases[] = {
      {"", "", "de_DE.UTF-8", "de-de"},
      {"", "pt_BR.UTF-8", "de_DE.UTF-8", "pt-br"},
      {"sv_FI.UTF-8@euro", "", "", "sv-fi"},
      {"C", "", "de_DE.UTF-8", "en-us"},
      {"", "", "POSIX", "en-us"},
      {"", "", "", "en-us"},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(DesktopLanguageTag(), c.tag) << c.all << "|" << c.messages << "|" << c.lang;
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
