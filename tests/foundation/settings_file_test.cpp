/*
 * Saves lists of settings as XML in a scratch folder and loads them again, checking both the exact
 * bytes and the resulting list. Round trips compare Dump of the saved list with Dump of the loaded
 * one, which covers order, names, types and values but not the comment. Other tests write files by
 * hand to fix what the reader makes of odd, broken or missing input. The rest deal with what
 * happens to a file that is already there when Save runs, and with text or locales that could
 * spoil the output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/file_scratch_support.h"
#include "foundation/settings.h"
#include "numeric_locale.h"

namespace {

// Includes the type name, because a value can come back with the right text but another type, as
// the test on odd elements shows.
std::vector<std::wstring> Dump(const CSettings& list) {
  std::vector<std::wstring> out;
  for (const auto& group : list.GetGroups()) {
    out.push_back(L"[" + group.GetName() + L"]");
    for (const auto& s : group.GetSettings())
      out.push_back(s.GetName() + L":" + CSetting::TypeName(s.GetTypeId()) + L"=" + s.GetValue());
  }
  return out;
}

}  // namespace

TEST(SettingsFile, WritesTheDocumentedLayout) {
  ScratchFolder folder;
  CSettings list;
  list.SetSetting(L"Settings", CSetting(L"delay", 0));
  list.SetSetting(L"Settings", CSetting(L"pauseAfterSentence", false));
  ASSERT_EQ(list.Save(folder.wpath("s.xml"), L"group"), 0);
  // The comparison is byte for byte, so tabs, attribute order and the final line break are part of
  // the format.
  EXPECT_EQ(folder.Read("s.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<settings>\n"
            "\t<group name=\"Settings\">\n"
            "\t\t<setting name=\"delay\" type=\"Int\" value=\"0\"/>\n"
            "\t\t<setting name=\"pauseAfterSentence\" type=\"Bool\" value=\"False\"/>\n"
            "\t</group>\n"
            "</settings>\n");
}

TEST(SettingsFile, EmptyListsGroupsAndComments) {
  ScratchFolder folder;
  CSettings empty;
  empty.SetComment(L"made -- by tests");
  ASSERT_EQ(empty.Save(folder.wpath("e.xml"), L"group"), 0);
  // XML forbids two hyphens in a row inside a comment, so they are written with a blank between
  // them.
  EXPECT_EQ(folder.Read("e.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made - - by tests -->\n<settings>\n\t</settings>\n");

  CSettings list;
  // Adding a setting and removing it again leaves a group without content, which must be written
  // and read back as a group.
  list.SetSetting(L"G", CSetting(L"x", 1));
  list.RemoveSetting(L"G", L"x");
  ASSERT_EQ(list.Save(folder.wpath("g.xml"), L"group"), 0);
  EXPECT_EQ(
      folder.Read("g.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n\t<group name=\"G\">\n\t\t</group>\n</settings>\n");
  CSettings back;
  // Set before loading to show that Load replaces the groups but leaves the list's comment as it
  // was.
  back.SetComment(L"kept");
  ASSERT_EQ(back.Load(folder.wpath("g.xml"), L"group"), 0);
  EXPECT_EQ(Dump(back), (std::vector<std::wstring>{L"[G]"}));
  EXPECT_EQ(back.GetComment(), L"kept");
}

TEST(SettingsFile, RoundTripKeepsOrderTypesAndAwkwardText) {
  ScratchFolder folder;
  CSettings list;
  // The tab and the line break matter most: an XML reader turns them into blanks when they stand
  // raw in an attribute, so they survive only if written as character references.
  list.SetSetting(L"B&\"<>", CSetting(L"q\"uote", std::wstring(L"a & b < c > \"d\" 'e'\ttab\nline \u00e9\u4e2d")));
  list.SetSetting(L"B&\"<>", CSetting(L"rect", win::RECT{-1, 2, 3, 4}));
  // The digits are already cut when the setting is made, to 1.23457e+006, so the round trip
  // compares that text and not the original number.
  list.SetSetting(L"A", CSetting(L"d", 1234567.0));
  list.SetSetting(L"A", CSetting(L"c", win::COLORREF{0xFF8000}));
  // An Undefined setting can still hold text, and neither the type nor the text may be lost on the
  // way.
  CSetting undefined(L"u");
  undefined.SetValue(L"kept");
  list.SetSetting(L"A", undefined);
  ASSERT_EQ(list.Save(folder.wpath("r.xml"), L"group"), 0);
  CSettings back;
  ASSERT_EQ(back.Load(folder.wpath("r.xml"), L"group"), 0);
  EXPECT_EQ(Dump(back), Dump(list));
}

TEST(SettingsFile, ReaderRulesForOddElements) {
  ScratchFolder folder;
  // Neither the root's name nor the tag "other" is rejected. The outer group is called x, after
  // its id, although it has a name attribute too. Text inside an element stands in for a missing
  // value attribute, and the setting then becomes a String in spite of its Int. An unknown type
  // such as Colour gives Undefined but keeps the value. The nested group appears twice: as an
  // empty String setting of the outer group and as a group of its own after it.
  folder.Write("odd.xml",
               "<anything><group id=\"x\" name=\"y\">"
               "<setting name=\"n\" type=\"Int\">42</setting>"
               "<setting name=\"c\" type=\"Colour\" value=\"1,2,3\"/>"
               "<other name=\"o\" value=\"v\" extra=\"e\"/>"
               "<group name=\"inner\"><setting name=\"i\" type=\"Bool\" value=\"True\"/></group>"
               "<setting/>"
               "</group><group/></anything>");
  CSettings list;
  ASSERT_EQ(list.Load(folder.wpath("odd.xml"), L"group"), 0);
  EXPECT_EQ(Dump(list), (std::vector<std::wstring>{L"[x]", L"n:String=42", L"c:Undefined=1,2,3", L"o:Undefined=v",
                                                   L"inner:String=", L":String=", L"[inner]", L"i:Bool=True", L"[]"}));
}

TEST(SettingsFile, MissingOrBrokenFilesLeaveAnEmptyList) {
  ScratchFolder folder;
  folder.Write("broken.xml", "<settings><group name=\"a\">");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  folder.Write("binary.xml", std::string("\0\xFF\x01<", 4));
  for (const char* name : {"missing.xml", "broken.xml", "binary.xml"}) {
    CSettings list;
    // Something is in the list beforehand, so the check for no groups shows that a failed load
    // clears old content instead of keeping it.
    list.SetSetting(L"old", CSetting(L"x", 1));
    EXPECT_EQ(list.Load(folder.wpath(name), L"group"), 1) << name;
    EXPECT_TRUE(list.GetGroups().empty());
  }
}

TEST(SettingsFile, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  ScratchFolder folder;
  folder.Write("tgsettings.xml", "<settings><group name=\"a\">");
  // With the plain name already taken, the next file set aside has to get a number, and the
  // earlier one must stay untouched.
  folder.Write("tgsettings.xml.unreadable", "an earlier one");
  CSettings list;
  list.SetSetting(L"G", CSetting(L"x", 1));
  ASSERT_EQ(list.Save(folder.wpath("tgsettings.xml"), L"group"), 0);
  EXPECT_EQ(folder.Read("tgsettings.xml.unreadable"), "an earlier one");
  // The unreadable file is kept with its bytes unchanged, so its content can still be recovered by
  // hand.
  EXPECT_EQ(folder.Read("tgsettings.xml.unreadable.1"), "<settings><group name=\"a\">");
  CSettings back;
  ASSERT_EQ(back.Load(folder.wpath("tgsettings.xml"), L"group"), 0);
  EXPECT_EQ(back.GetSetting(L"G", L"x").GetInt(), 1);

  // A readable file is simply replaced.
  ASSERT_EQ(list.Save(folder.wpath("tgsettings.xml"), L"group"), 0);
  // Had the second save set the readable file aside as well, it would have taken the next number,
  // 2.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "tgsettings.xml.unreadable.2"));
}

TEST(SettingsFile, AFailedSaveKeepsTheOldFile) {
  ScratchFolder folder;
  CSettings list;
  list.SetSetting(L"G", CSetting(L"x", 1));
  // Save does not create the missing folder; it reports the failure in its result.
  EXPECT_NE(list.Save(folder.wpath("missing/s.xml"), L"group"), 0);
  folder.Write("ro/s.xml", "<settings/>");
  ::chmod((folder.path() / "ro").c_str(), 0555);
  if (::access((folder.path() / "ro").c_str(), W_OK) != 0) {  // not when running as root
    // Only the folder loses its write permission, not the file in it. The failure therefore shows
    // that Save needs to make changes in the folder and does not simply write over s.xml.
    EXPECT_NE(list.Save(folder.wpath("ro/s.xml"), L"group"), 0);
    EXPECT_EQ(folder.Read("ro/s.xml"), "<settings/>");
  }
  ::chmod((folder.path() / "ro").c_str(), 0755);
}

// A setting may hold text a file cannot carry (a pasted control character, a lone
// surrogate); it is saved so that it loads again with the same text.
TEST(SettingsFile, TextXmlCannotCarryRoundTrips) {
  // Explicit lengths are needed where a zero byte stands inside the text. The last two values both
  // contain \x41; as ordinary text, one next to a control character and one alone. Neither may
  // come back with an A in its place, although 0x41 is the code of that letter.
  const std::wstring values[] = {std::wstring(L"a\x01z", 3),
                                 L"tab\vform\ffeed",
                                 L"not a char \xFFFE \xFFFF",
                                 L"lone \xD800 and \xDFFF",
                                 std::wstring(L"nul\0inside", 10),
                                 L"back\\slash \\x41; kept \x01",
                                 L"plain \\x41; stays"};
  ScratchFolder folder;
  CSettings list;
  int n = 0;
  for (const auto& value : values) list.SetSetting(L"G", CSetting(L"s" + std::to_wstring(n++), value));
  // Group and setting names go through the same treatment as values, so both get a control
  // character here, and the type is Double to vary it from String.
  list.SetSetting(std::wstring(L"group\x02", 6), CSetting(std::wstring(L"name\x03", 5), 1.5));
  ASSERT_EQ(list.Save(folder.wpath("tgsettings.xml"), L"group"), 0);
  CSettings back;
  ASSERT_EQ(back.Load(folder.wpath("tgsettings.xml"), L"group"), 0) << folder.Read("tgsettings.xml");
  EXPECT_EQ(Dump(back), Dump(list));
  // Values without such characters are written as they stand.
  EXPECT_NE(folder.Read("tgsettings.xml").find("value=\"plain \\x41; stays\"/>"), std::string::npos);
  // The comment is never read back; it is written without what it cannot carry.
  list.SetComment(L"comment \x01 too");
  // A control character written into the comment would make the whole file unreadable, so the load
  // below is the real check.
  ASSERT_EQ(list.Save(folder.wpath("tgsettings.xml"), L"group"), 0);
  ASSERT_EQ(back.Load(folder.wpath("tgsettings.xml"), L"group"), 0);
  EXPECT_EQ(Dump(back), Dump(list));
}

// Numbers are written with a point whatever the desktop's numeric locale.
TEST(SettingsFile, NumbersIgnoreTheNumericLocale) {
  tgtest::CommaNumericLocale german;
  TG_SKIP_WITHOUT_COMMA_LOCALE(german);
  ScratchFolder folder;
  CSettings list;
  list.SetSetting(L"Voice", CSetting(L"rate", 1.5));
  list.SetSetting(L"Voice", CSetting(L"pitch", -0.25));
  ASSERT_EQ(list.Save(folder.wpath("s.xml"), L"group"), 0);
  // The text in the file is checked as well as the loaded value: if writer and reader both used a
  // comma, the round trip alone would still succeed.
  EXPECT_NE(folder.Read("s.xml").find("value=\"1.5\""), std::string::npos);
  CSettings back;
  ASSERT_EQ(back.Load(folder.wpath("s.xml"), L"group"), 0);
  // A reader that expected a comma would stop at the point and return 1 here, and zero for the
  // pitch.
  EXPECT_DOUBLE_EQ(back.GetSetting(L"Voice", L"rate").GetDouble(), 1.5);
  EXPECT_DOUBLE_EQ(back.GetSetting(L"Voice", L"pitch").GetDouble(), -0.25);
}
