// Markup, identifiers and language numbers of the speech layer.
#include <gtest/gtest.h>

#include "platform/speech/guid.h"
#include "platform/speech/language_ids.h"
#include "platform/speech/speech_markup.h"

namespace speech {
namespace {

TEST(SpeechMarkup, PlainTextAndSourcePositions) {
  struct Case {
    std::wstring input;
    bool xml;
    std::wstring plain;
    std::optional<int> pitch;
  };
  const Case cases[] = {
      {L"a <b> c", false, L"a <b> c", std::nullopt},
      {L"<pitch absmiddle=\"3\">hi</pitch>", true, L"hi", 3},
      {L"<pitch absmiddle='-7'>hi</pitch>", true, L"hi", -7},
      {L"x < y and 3<4", true, L"x < y and 3<4", std::nullopt},
      {L"AT&T &amp; &lt;b&gt; &#65;&#x42;", true, L"AT&T & <b> AB", std::nullopt},
      {L"a<!-- note -->b", true, L"ab", std::nullopt},
      {L"open <pitch", true, L"open <pitch", std::nullopt},
      {std::wstring(L"a\0b", 3), false, L"a b", std::nullopt},
  };
  for (const auto& c : cases) {
    MarkedText m = ParseSpeechMarkup(c.input, c.xml);
    EXPECT_EQ(m.plain, c.plain);
    EXPECT_EQ(m.pitch, c.pitch);
    ASSERT_EQ(m.begin.size(), m.plain.size());
  }
}

TEST(SpeechMarkup, WordRangesMapBackThroughMarkupAndEntities) {
  const std::wstring input = L"<pitch absmiddle=\"3\">Tom &amp; Jerry</pitch>";
  MarkedText m = ParseSpeechMarkup(input, true);
  ASSERT_EQ(m.plain, L"Tom & Jerry");
  EXPECT_EQ(m.ToSource(0, 3), (std::pair<int, int>{21, 3}));
  EXPECT_EQ(m.ToSource(4, 1), (std::pair<int, int>{25, 5}));
  EXPECT_EQ(m.ToSource(6, 5), (std::pair<int, int>{31, 5}));
  // A range the synthesiser reports past the end is clamped to the text.
  EXPECT_EQ(m.ToSource(6, 50), (std::pair<int, int>{31, 5}));
  EXPECT_EQ(ParseSpeechMarkup(L"", true).ToSource(3, 2), (std::pair<int, int>{0, 0}));
}

TEST(SpeechGuid, ParseFormatAndNames) {
  Guid g;
  EXPECT_TRUE(ParseGuid(L"{12345678-9abc-DEF0-1234-56789abcdef0}", g));
  EXPECT_EQ(FormatGuid(g), L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  for (const wchar_t* bad : {L"12345678-9abc-def0-1234-56789abcdef0", L"{12345678-9abc-def0-1234-56789abcdefg}",
                             L"{}", L"", L"{12345678+9abc-def0-1234-56789abcdef0}"}) {
    Guid untouched = g;
    EXPECT_FALSE(ParseGuid(bad, untouched)) << bad;
    EXPECT_EQ(untouched, g);
  }
  EXPECT_EQ(GuidFromName("espeak"), GuidFromName("espeak"));
  EXPECT_NE(GuidFromName("espeak"), GuidFromName("festival"));
  EXPECT_FALSE(GuidFromName("").IsNull());
}

TEST(SpeechLanguages, TagsAndNumbers) {
  struct Case {
    const char* tag;
    uint16_t id;
  };
  const Case cases[] = {{"en-us", 0x0409}, {"en-GB", 0x0809}, {"en_in", 0x0409}, {"de", 0x0407},
                        {"ru", 0x0419},    {"cmn", 0x0804},   {"xx", 0},          {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromTag(c.tag), c.id) << c.tag;
  EXPECT_EQ(LanguageTagFromId(0x0409), "en-us");
  EXPECT_FALSE(LanguageDisplayName(0x0409).empty());
  EXPECT_TRUE(LanguageDisplayName(0).empty());
}

}  // namespace
}  // namespace speech
