/*
 * Pins down two ways of turning narrow bytes into wide text. Text conversion puts U+FFFD in place
 * of broken bytes, while file name conversion keeps each broken byte as its own wide unit so that
 * the name can be turned back. The later tests put real files in a temporary folder and look them
 * up through the other spelling, so a name has to survive both directions byte for byte.
 */
#include "platform/win/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/file_name.h"

#include "temp_folder.h"

namespace {

TEST(Utf8, RoundTripAndReplacement) {
  EXPECT_EQ(win::WideFromUtf8("a\xC3\xA9\xF0\x9F\x98\x80"), L"a\u00e9\U0001F600");
  EXPECT_EQ(win::Utf8FromWide(L"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  struct Case {
    const char* bytes;
    const wchar_t* wide;
    const char* what;
  };
  // A broken sequence gives one mark, not one per byte: the three bytes E0 80 80 become a single
  // U+FFFD, and E5 B9 cut short by x becomes one mark with the x kept.
  const Case broken[] = {
      {"\xFFx\xC3", L"\uFFFDx\uFFFD", "stray and truncated bytes"}, {"\xE0\x80\x80", L"\uFFFD", "overlong"},
      {"\xED\xA0\x80z", L"\uFFFDz", "encoded surrogate"},           {"\xF4\x90\x80\x80", L"\uFFFD", "past U+10FFFF"},
      {"\xE5\xB9x", L"\uFFFDx", "sequence cut by an ASCII byte"},
  };
  for (const Case& c : broken) {
    EXPECT_EQ(win::WideFromUtf8(c.bytes), c.wide) << c.what;
    EXPECT_FALSE(win::IsValidUtf8(c.bytes)) << c.what;
  }
  EXPECT_TRUE(
      win::IsValidUtf8("B\xC3\xBC"
                       "cher/\xE5\xB9\xB3"));
  EXPECT_EQ(win::Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  // One past the last code point, which takes a 32-bit wchar_t to hold.
  EXPECT_EQ(win::Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(Utf8, WidePathsReachTheFileSystemAsUtf8) {
  tgtest::TempFolder folder;
  const std::wstring name = L"B\u00fccher/\u5e73\u5b89\u6642\u4ee3/\u041a\u043d\u0438\u0433\u0438";
  const std::wstring root = win::WideFromPath(folder.Path());
  const std::filesystem::path path = win::PathFromWide(root + L"/" + name);
  EXPECT_EQ(path.native(), folder.Path().native() + "/" + win::Utf8FromWide(name));
  ASSERT_TRUE(std::filesystem::create_directories(path));
  // The file is created by its narrow UTF-8 name and found below by its wide one.
  std::ofstream(path / "\xE8\xA1\xA8\xE7\xB4\x99.txt") << "x";
  EXPECT_TRUE(std::filesystem::is_regular_file(win::PathFromWide(root + L"/" + name + L"/\u8868\u7d19.txt")));
  EXPECT_EQ(win::WideFromPath(path), root + L"/" + name);
}

TEST(Utf8, FileNamesThatAreNotUtf8SurviveTheRoundTripThroughWideText) {
  struct Case {
    std::string bytes;
    std::wstring wide;
    const char* what;
  };
  // A broken byte becomes 0xDC00 plus its value, so E9 turns into DCE9. ED B2 80 would decode to
  // DC80, which already stands for the lone byte 80, so its three bytes are kept apart.
  const Case cases[] = {
      {"/tmp/caf\xE9.txt", L"/tmp/caf\xDCE9.txt", "a Latin-1 letter"},
      {"a\xFF"
       "b/c",
       L"a\xDCFF"
       "b/c",
       "a stray byte"},
      {"\xE5\xB9x", L"\xDCE5\xDCB9x", "a sequence cut by an ASCII byte keeps both its bytes"},
      {"\xED\xB2\x80", L"\xDCED\xDCB2\xDC80", "an encoded surrogate"},
      {"\xE0\x80\x80", L"\xDCE0\xDC80\xDC80", "an overlong sequence"},
      {"B\xC3\xBC"
       "cher",
       L"B\u00fc"
       "cher",
       "UTF-8 as it is"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::WideFromFileName(c.bytes), c.wide) << c.what;
    EXPECT_EQ(win::WideFromPath(std::filesystem::path(c.bytes)), c.wide) << c.what;
    EXPECT_EQ(win::Utf8FromWide(c.wide), c.bytes) << c.what;
    EXPECT_EQ(win::PathFromWide(c.wide).native(), c.bytes) << c.what;
  }
  // Text is not a file name: its broken bytes still read as replacement characters.
  EXPECT_EQ(win::WideFromUtf8("caf\xE9"), L"caf\uFFFD");
}

TEST(Utf8, AFileWhoseNameIsNotUtf8IsFoundThroughItsWideName) {
  tgtest::TempFolder folder;
  const std::filesystem::path file = folder.Path() / "caf\xE9.txt";
  std::ofstream(file) << "x";
  const std::wstring wide = win::WideFromPath(file);
  EXPECT_TRUE(std::filesystem::is_regular_file(win::PathFromWide(wide)));
  EXPECT_TRUE(std::filesystem::is_regular_file(win::Utf8FromWide(wide)));
}

}  // namespace
