// The book the reader starts to make ready before its settings are read: a guess from the
// settings file alone, made only where the file says the last book is opened at start.
#include <gtest/gtest.h>

#include <string>

#include "app/settings_file.h"
#include "temp_folder.h"

namespace {

std::string SettingsWith(const std::string& settings) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n\t<group name=\"Settings\">\n" + settings +
         "\t</group>\n</settings>\n";
}

const std::string kLastBook =
    "\t\t<setting name=\"lastBookPath\" type=\"String\" value=\"/home/l\xC3\xA9"
    "a/B\xC3\xBC"
    "cher/roman.epub\"/>\n";

TEST(SettingsFile, TheLastBookIsGuessedOnlyWhereTheFileSaysItIsOpenedAtStart) {
  const struct {
    const char* name;
    std::string file;
    std::wstring book;
  } cases[] = {
      {"opened at start",
       SettingsWith(kLastBook + "\t\t<setting name=\"loadLastBook\" type=\"Bool\" value=\"True\"/>\n"),
       L"/home/léa/Bücher/roman.epub"},
      {"not said either way", SettingsWith(kLastBook), L"/home/léa/Bücher/roman.epub"},
      {"not opened at start",
       SettingsWith(kLastBook + "\t\t<setting name=\"loadLastBook\" type=\"Bool\" value=\"False\"/>\n"), L""},
      {"no last book", SettingsWith(""), L""},
      {"a damaged file", "<settings><group name=\"Settings\"><setting name=\"lastBookPath\"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tgtest::TempFolder folder("tg_settings_guess_");
    EXPECT_EQ(LastBookInFile(folder.Write("tgsettings.xml", c.file)), c.book);
  }
  tgtest::TempFolder empty("tg_settings_guess_");
  EXPECT_EQ(LastBookInFile(win::WideFromPath(empty.Path() / "tgsettings.xml")), L"");
  EXPECT_EQ(LastBookInFile(L""), L"");
}

}  // namespace
