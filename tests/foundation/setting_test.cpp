/*
 * Tests single settings, the number-to-text helpers and the in-memory groups and lists of
 * settings; no file is involved. A setting holds a name, a type id and its value as text: typed
 * constructors write the text, and getters parse it again whatever the type id says. The checks on
 * number formats live in plain functions, so that they run once under the default numeric locale
 * and once under one with a decimal comma. Group and list tests look mainly at order, at replacing
 * in place and at what a missing name returns.
 */
#include <gtest/gtest.h>

#include "foundation/number_text.h"
#include "foundation/setting.h"
#include "foundation/settings.h"
#include "foundation/text_functions.h"
#include "numeric_locale.h"

namespace {

// Text and type are set separately, so a test can pair a text with a type that does not fit it.
CSetting WithValue(const std::wstring& value, int type = CSetting::String) {
  CSetting setting(L"s");
  setting.SetValue(value);
  setting.SetTypeId(type);
  return setting;
}

// Gives name=value texts in stored order, so one comparison covers content and position. A setting
// without a value shows as "u=".
std::vector<std::wstring> Names(const std::vector<CSetting>& settings) {
  std::vector<std::wstring> names;
  for (const auto& s : settings) names.push_back(s.GetName() + L"=" + s.GetValue());
  return names;
}

void ExpectTypedSetterTexts() {
  // Doubles keep six significant digits and an exponent of at least three: 1234567 becomes
  // 1.23457e+006, while 100000 still fits and stays plain. A colour is written from its lowest
  // byte up, so 0x030201 gives 1,2,3. The row with a bare literal matters because a pointer
  // converts to bool more readily than to std::wstring, and it must still end up as String.
  struct Case {
    CSetting setting;
    int type;
    std::wstring value;
  } cases[] = {
      {CSetting(L"a", true), CSetting::Bool, L"True"},
      {CSetting(L"a", false), CSetting::Bool, L"False"},
      {CSetting(L"a", -42), CSetting::Int, L"-42"},
      {CSetting(L"a", 0.1), CSetting::Double, L"0.1"},
      {CSetting(L"a", 1234567.0), CSetting::Double, L"1.23457e+006"},
      {CSetting(L"a", 1e-5), CSetting::Double, L"1e-005"},
      {CSetting(L"a", 1e300), CSetting::Double, L"1e+300"},
      {CSetting(L"a", 100000.0), CSetting::Double, L"100000"},
      {CSetting(L"a", std::wstring(L"x,y")), CSetting::String, L"x,y"},
      {CSetting(L"a", L"lit"), CSetting::String, L"lit"},
      {CSetting(L"a", win::POINT{3, -4}), CSetting::Point, L"3,-4"},
      {CSetting(L"a", win::RECT{1, 2, 3, 4}), CSetting::Rect, L"1,2,3,4"},
      {CSetting(L"a", win::COLORREF{0x030201}), CSetting::Color, L"1,2,3"},
      {CSetting(L"a", win::SIZE{640, 480}), CSetting::Size, L"640,480"},
      {CSetting(L"a"), CSetting::Undefined, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.setting.GetTypeId(), c.type) << c.setting.GetValue();
    EXPECT_EQ(c.setting.GetValue(), c.value);
    EXPECT_EQ(c.setting.GetName(), L"a");
  }
}

void ExpectNumbersAndFlagsRead() {
  // Exactly "True" and "1" read as true; "true" and "2" do not. Numbers are read from the front up
  // to the first character that does not fit, so "2,5" gives 2 and "1e" gives 1. An integer out of
  // range gives 0, whereas the same text is fine as a double.
  struct Case {
    std::wstring text;
    bool asBool;
    int asInt;
    double asDouble;
  } cases[] = {
      {L"True", true, 1, 1},    {L"False", false, 0, 0},   {L"1", true, 1, 1},
      {L"true", false, 0, 0},   {L"2", false, 2, 2},       {L"", false, 0, 0},
      {L"  17", false, 17, 17}, {L"12abc", false, 12, 12}, {L"abc", false, 0, 0},
      {L"-3", false, -3, -3},   {L"2,5", false, 2, 2},     {L"2.5", false, 2, 2.5},
      {L"1e3", false, 1, 1000}, {L"1e", false, 1, 1},      {L"99999999999", false, 0, 99999999999.0},
  };
  for (const auto& c : cases) {
    // The getters ignore the type: an Int-typed "True" still reads as 1.
    CSetting setting = WithValue(c.text, CSetting::Int);
    EXPECT_EQ(setting.GetBool(), c.asBool) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(setting.GetInt(), c.asInt) << std::string(c.text.begin(), c.text.end());
    EXPECT_DOUBLE_EQ(setting.GetDouble(), c.asDouble) << std::string(c.text.begin(), c.text.end());
  }
}

void ExpectNumberTextConversions() {
  EXPECT_EQ(IntToString(-7), "-7");
  EXPECT_EQ(LongToString(INT32_MIN), "-2147483648");
  // Flags become 1 and 0 here, unlike the True and False that a setting stores.
  EXPECT_EQ(BoolToString(true), "1");
  EXPECT_EQ(BoolToString(false), "0");
  EXPECT_EQ(IntToWString(1234567), L"1234567") << "no grouping";
  EXPECT_EQ(NumberToWString(-1), L"-1");
  EXPECT_EQ(ULongToWString(4294967295u), L"4294967295");
  EXPECT_EQ(CharToWString('A'), L"A");
  EXPECT_EQ(TextToWString(L"abc"), L"abc");
  EXPECT_EQ(TextToWString(nullptr), L"");
  // Range is checked exactly: 2147483647 is kept and 2147483648 gives 0, not the nearest limit.
  struct IntCase {
    std::string text;
    int32_t value;
  } ints[] = {{"42", 42}, {" -5x", -5}, {"+8", 8}, {"x1", 0}, {"2147483647", INT32_MAX}, {"2147483648", 0}, {"", 0}};
  for (const auto& c : ints) EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
  // The word nan is not accepted as a number and gives 0, as an empty text does.
  struct DoubleCase {
    std::string text;
    double value;
  } doubles[] = {{"0.5", 0.5}, {"1,5", 1}, {" -2.5e2z", -250}, {"nan", 0}, {".5", 0.5}, {"", 0}};
  for (const auto& c : doubles) EXPECT_DOUBLE_EQ(StringToDouble(c.text), c.value) << c.text;
  // The exponent has two digits here, where the same kind of number in a setting gets three.
  EXPECT_EQ(DoubleToPlainWString(0.000012), L"1.2e-05");
  EXPECT_EQ(DoubleToPlainWString(-2.5), L"-2.5");
}

}  // namespace

TEST(SettingValue, ReadingCompositeFields) {
  // When a text has fewer numbers than fields, reading starts over at its first number: "1,2,3" as
  // a rectangle gives 1,2,3,1 and "5" fills every field. A part that is no number counts as 0.
  // Unlike GetInt, these getters clamp values out of range to the int limits. A colour takes the
  // low byte of each number, so 300, which is 0x12C, contributes 0x2C, and -1 contributes 0xFF.
  struct Case {
    std::wstring text;
    win::POINT point;
    win::RECT rect;
    win::COLORREF color;
  } cases[] = {
      {L"1,2,3", {1, 2}, {1, 2, 3, 1}, 0x030201},
      {L"", {0, 0}, {0, 0, 0, 0}, 0},
      {L"5", {5, 5}, {5, 5, 5, 5}, 0x050505},
      {L"300,2,3", {300, 2}, {300, 2, 3, 300}, 0x03022C},
      {L" 7 , x,-1,4,9", {7, 0}, {7, 0, -1, 4}, 0xFF0007},
      {L"99999999999,-99999999999", {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, 0xFF00FF},
  };
  for (const auto& c : cases) {
    CSetting setting = WithValue(c.text);
    win::POINT p = setting.GetPoint();
    win::SIZE s = setting.GetSize();
    win::RECT r = setting.GetRect();
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(p.x, c.point.x);
    EXPECT_EQ(p.y, c.point.y);
    // GetSize reads the same two numbers as GetPoint, so the table has no column of its own for
    // it.
    EXPECT_EQ(s.cx, c.point.x);
    EXPECT_EQ(s.cy, c.point.y);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
    EXPECT_EQ(setting.GetColor(), c.color);
  }
  CSetting color(L"c", win::COLORREF{0x030201});
  EXPECT_EQ(color.GetColor(), 0x030201u);
}

TEST(SettingValue, TypeNames) {
  // The position in this array is the type id, so the names must stay in the order of the ids.
  const wchar_t* names[] = {L"Undefined", L"Bool", L"Int", L"Double", L"String", L"Point", L"Rect", L"Color", L"Size"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(CSetting::TypeName(i), names[i]);
    EXPECT_EQ(CSetting::TypeIdFromName(names[i]), i);
  }
  EXPECT_EQ(CSetting::TypeName(9), L"Undefined");
  EXPECT_EQ(CSetting::TypeName(-1), L"Undefined");
  // Matching is case-sensitive, and an unknown name gives 0, the id of Undefined.
  EXPECT_EQ(CSetting::TypeIdFromName(L"bool"), 0);
  EXPECT_EQ(CSetting::TypeIdFromName(L"Colour"), 0);
}

TEST(SettingValue, PlainSettersTouchOneField) {
  CSetting setting(L"n", 5);
  // Replacing the text leaves the type at Int, although "x" is no number; the type changes only
  // through SetTypeId below.
  setting.SetValue(L"x");
  EXPECT_EQ(setting.GetTypeId(), CSetting::Int);
  setting.SetTypeId(CSetting::String);
  EXPECT_EQ(setting.GetValue(), L"x");
  CSetting copy;
  copy.Assign(setting);
  EXPECT_EQ(copy.GetName(), L"n");
  EXPECT_EQ(copy.GetTypeId(), CSetting::String);
}

TEST(SettingValue, TypedSettersWriteTheTextForm) { ExpectTypedSetterTexts(); }
TEST(SettingValue, ReadingNumbersAndFlags) { ExpectNumbersAndFlagsRead(); }
TEST(NumberText, Conversions) { ExpectNumberTextConversions(); }

// Once the GUI toolkit exists the numeric locale follows the desktop's; what is written
// and read must not.
TEST(NumberText, TheNumericLocaleChangesNothing) {
  tgtest::CommaNumericLocale german;
  // Machines without such a locale installed skip the test, since it could prove nothing there.
  TG_SKIP_WITHOUT_COMMA_LOCALE(german);
  ExpectTypedSetterTexts();
  ExpectNumbersAndFlagsRead();
  ExpectNumberTextConversions();
  EXPECT_EQ(CSetting(L"rate", 1.5).GetValue(), L"1.5");
  // A parser that followed the locale would stop at the point and return 1.
  EXPECT_DOUBLE_EQ(WithValue(L"1.5").GetDouble(), 1.5);
  EXPECT_EQ(StringToLong("  -12,5"), -12);
}

TEST(SettingGroups, FindSetRemove) {
  CSettingGroup group(L"g");
  group.SetSetting(CSetting(L"a", 1));
  group.SetSetting(CSetting(L"b", 2));
  // An existing name is replaced where it stands and takes over the new type, so "a" stays in
  // front of "b".
  group.SetSetting(CSetting(L"a", L"x"));
  EXPECT_EQ(Names(group.GetSettings()), (std::vector<std::wstring>{L"a=x", L"b=2"}));
  EXPECT_EQ(group.FindSetting(L"a").GetTypeId(), CSetting::String);
  // Names are case-sensitive. A group answers a miss with a nameless Undefined setting, while the
  // list's GetSetting puts the requested name into it.
  CSetting missing = group.FindSetting(L"A");
  EXPECT_EQ(missing.GetTypeId(), CSetting::Undefined);
  EXPECT_EQ(missing.GetName(), L"");
  EXPECT_EQ(group.RemoveSetting(L"a"), 0);
  EXPECT_EQ(group.RemoveSetting(L"a"), 1);
  EXPECT_EQ(group.Merge(nullptr), 1);
}

TEST(SettingGroups, ListOperations) {
  CSettings list;
  CSetting missing = list.GetSetting(L"none", L"key");
  EXPECT_EQ(missing.GetName(), L"key");
  EXPECT_EQ(missing.GetTypeId(), CSetting::Undefined);
  EXPECT_FALSE(missing.GetBool());
  EXPECT_EQ(missing.GetInt(), 0);

  // A group that does not exist yet is created by its first setting, at the end of the list.
  list.SetSetting(L"A", CSetting(L"x", 1));
  list.SetSetting(L"B", CSetting(L"y", 2));
  list.SetSetting(L"B", CSetting(L"y", 3));
  EXPECT_EQ(list.FindGroupIndex(L"B"), 1);
  EXPECT_EQ(list.FindGroupIndex(L"b"), -1);
  EXPECT_EQ(list.GetSetting(L"B", L"y").GetInt(), 3);
  CSettingGroup* group = nullptr;
  EXPECT_EQ(list.FindGroup(L"A", &group), 0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), L"A");
  // Starts out with a valid pointer to show that a failed search returns 1 and leaves the caller's
  // pointer alone.
  CSettingGroup* untouched = group;
  EXPECT_EQ(list.FindGroup(L"Z", &untouched), 1);
  EXPECT_EQ(untouched, group);
  EXPECT_EQ(list.RemoveSetting(L"Z", L"x"), 1);
  EXPECT_EQ(list.RemoveSetting(L"A", L"x"), 0);
  // Removing its last setting left group A in place, so there is still a group to remove.
  EXPECT_EQ(list.RemoveGroup(L"A"), 0);
  EXPECT_EQ(list.RemoveGroup(L"A"), 1);
  // B moved from 1 to 0, so an index is not valid beyond the removal of a group.
  EXPECT_EQ(list.FindGroupIndex(L"B"), 0);
}

TEST(SettingGroups, MergeKeepsPlacesAndTakesPresentValues) {
  CSettings mine;
  mine.SetSetting(L"G", CSetting(L"a", 1));
  mine.SetSetting(L"G", CSetting(L"u"));  // never given a value
  mine.SetSetting(L"G", CSetting(L"b", 2));
  mine.SetSetting(L"H", CSetting(L"h", 0));
  CSettings theirs;
  theirs.SetSetting(L"X", CSetting(L"x", 9));
  theirs.SetSetting(L"G", CSetting(L"b", 20));
  theirs.SetSetting(L"G", CSetting(L"c", 30));
  theirs.SetSetting(L"G", CSetting(L"u"));
  // An Undefined setting counts as not present, even though it has an entry in the group.
  theirs.SetSetting(L"G", CSetting(L"a"));  // not present: does not replace

  EXPECT_EQ(mine.Merge(&theirs), 0);
  std::vector<std::wstring> groups;
  for (const auto& g : mine.GetGroups()) groups.push_back(g.GetName());
  // X comes first in the other list but is appended here, since existing groups keep their places.
  EXPECT_EQ(groups, (std::vector<std::wstring>{L"G", L"H", L"X"}));
  CSettingGroup* g = nullptr;
  mine.FindGroup(L"G", &g);
  // "u" is Undefined on both sides, so the other's one is appended beside it.
  EXPECT_EQ(Names(g->GetSettings()), (std::vector<std::wstring>{L"a=1", L"u=", L"b=20", L"c=30", L"u="}));
  EXPECT_EQ(mine.Merge(nullptr), 1);
}
