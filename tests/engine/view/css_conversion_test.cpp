/*
 * Runs style sheets written for DTBook element names through a conversion definition and compares
 * the rewritten text with XHTML selectors. Converted() carries the main path: parse, load the
 * definition, write back. Parsing comes first because loading a definition rewrites the rules the
 * sheet already holds. A fixture adds definitions written to a temporary folder, for conditions
 * and for files that fail to load. The last test reads the built-in default sheet.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/view/css_utility.h"
#include "foundation/text_functions.h"

namespace {

namespace fs = std::filesystem;

// Uses EXPECT, not ASSERT, because ASSERT returns without a value and so needs a void function.
std::wstring Converted(const std::string& css,
                       const std::wstring& definition = CCSSUtility::GetBuiltInConversionDefinition()) {
  CCSSUtility sheet;
  EXPECT_EQ(sheet.ParseText(css), 0);
  EXPECT_EQ(sheet.LoadConversionDefinition(definition), 0);
  return sheet.GetText();
}

struct Case {
  const char* dtbook;
  const wchar_t* xhtml;
};

class BuiltInConversion : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltInConversion, TurnsDtbookSelectorsIntoXhtml) {
  EXPECT_EQ(Converted(GetParam().dtbook), std::wstring(GetParam().xhtml) + L" {}\r\n\r\n");
}

// Quotes count: list[type="ul"] becomes ul.unordered, while list[type=ul] alone stays as written.
// A bare list may be ul or ol, so list > li > list gives 2 x 2 = 4 child forms, and the same 4
// again as descendants.
INSTANTIATE_TEST_SUITE_P(
    Selectors, BuiltInConversion,
    ::testing::Values(
        Case{"level1 h1, sidebar p.x {}", L"div.level1 h1, div.sidebar p.x"},
        Case{"list > li > list[type=ul] {}", L"ul > li > ul.unordered, ol > li > ul.unordered"},
        Case{"LEVEL2 {}", L"div.level2"}, Case{"title.x {}", L"span.title"},
        Case{"linenum:after {}", L"span.linenum:after"}, Case{"linenum {}", L"span.linenum"},
        Case{"list[type=\"ul\"] {}", L"ul.unordered"}, Case{"list[type=ul] {}", L"list[type=ul]"},
        Case{"list[type='ul'] {}", L"list[type='ul']"}, Case{"list[type=\"ol\"][enum=\"U\"] {}", L"ol[type=\"A\"]"},
        Case{"list[type=\"pl\"] {}", L"ul.plain"}, Case{"cite title {}", L"cite span.title"},
        Case{"dtbook book {}", L"html body"}, Case{"prodnote sidebar {}", L"div.prodnote div.sidebar"},
        Case{"sent:hover, w {}", L"span.sentence:hover, span.word"},
        Case{"list > li > list {}",
             L"ul > li > ul, ul > li > ol, ol > li > ul, ol > li > ol, ul li ul, ul li ol, ol li ul, ol li ol"},
        Case{"list > li > list, list li list, foo {}",
             L"ul > li > ul, ul > li > ol, ol > li > ul, ol > li > ol, ul li ul, ul li ol, ol li ul, ol li ol"},
        Case{"list > li > list, foo {}", L"list > li > list, foo"}));

TEST(BuiltInConversion, ReachesRulesInsideConditionalGroups) {
  EXPECT_EQ(Converted("@media print { level3 > hd {} }"), L"@media print {\r\ndiv.level3 > div.hd {}\r\n\r\n}\r\n\r\n");
}

class ConversionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and it
    // holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "tg_cssdef_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = fs::path(pattern) / "définition";
    fs::create_directories(dir_);
  }
  // dir_ lies inside the folder mkdtemp made, so removing the parent clears both.
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  std::wstring Write(const std::string& xml) {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir_ / "def.xml", std::ios::binary) << xml;
    return ToWide((dir_ / "def.xml").string());
  }
  fs::path dir_;
};

TEST_F(ConversionFiles, ConditionMakesComparisonsExactAndTrailingCommentsDoNotFail) {
  auto definition = Write(R"(<?xml version="1.0"?><Defs><Group>
    <CSSConversion><Pattern><Element condition="caseSensetive"><Tag>level2</Tag></Element></Pattern>
      <Action><ReplaceElement><Tag>div</Tag><Class>.level2</Class></ReplaceElement><!-- last --></Action></CSSConversion>
    <CSSConversion><Pattern><Selector>a b</Selector></Pattern></CSSConversion>
    <!-- trailing --></Group></Defs>)");
  EXPECT_EQ(Converted("LEVEL2 {} level2 {} a b {}", definition),
            L"LEVEL2 {}\r\n\r\ndiv.level2 {}\r\n\r\na b {}\r\n\r\n");
}

TEST_F(ConversionFiles, BrokenOrMissingDefinitionsChangeNothing) {
  // One sheet goes through all three failures, so the last check also shows that none left a
  // partial change.
  CCSSUtility sheet;
  ASSERT_EQ(sheet.ParseText("level1 {}"), 0);
  EXPECT_EQ(sheet.LoadConversionDefinition(L""), 1);
  EXPECT_NE(sheet.LoadConversionDefinition(Write("<Defs><CSSConversion>")), 0);
  EXPECT_NE(sheet.LoadConversionDefinition(ToWide((dir_ / "none.xml").string())), 0);
  EXPECT_EQ(sheet.GetText(), L"level1 {}\r\n\r\n");
}

TEST(DefaultStyleSheet, HoldsTheViewsOwnRules) {
  CCSSUtility sheet;
  ASSERT_EQ(sheet.ParseText(CCSSUtility::GetDefaultStyleSheet()), 0);
  // Must stop the test here, since index 7 below needs eight rule sets.
  ASSERT_EQ(sheet.GetRuleSets().size(), 8u);
  EXPECT_EQ(sheet.GetRuleSets()[0]->GetSelectors()[0]->GetText(), L"p.heading1");
  EXPECT_EQ(sheet.GetRuleSets()[7]->GetText(), L"p.osynligptagg {\n  display:none\n}\r\n");
}

}  // namespace
