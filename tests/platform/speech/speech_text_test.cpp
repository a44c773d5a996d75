// Markup, identifiers and language numbers of the speech layer.
#include <gtest/gtest.h>

#include "platform/speech/espeak_library.h"
#include "platform/speech/guid.h"
#include "platform/speech/language_ids.h"
#include "platform/speech/speech_markup.h"

namespace speech {
namespace {

// Each row gives the input, whether it is read as markup, the spoken text left over and the pitch
// found, if any. The loop also checks that every plain character has its own entry in the position
// table.
TEST(SpeechMarkup, PlainTextAndSourcePositions) {
  struct Case {
    std::wstring input;
    bool xml;
    std::wstring plain;
    std::optional<int> pitch;
  };
  // With markup on, tags and comments vanish and entities become single characters, so &#65;&#x42;
  // gives AB. A "<" that opens no complete tag stays as text. The NUL row passes its length, 3,
  // because a bare literal would end at the NUL; that character comes out as a space.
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

// ToSource takes a start and length in the plain text and answers with start and length in the
// input. The opening tag fills positions 0 to 20, so "Tom" starts at 21. The plain "&" at 4 maps
// to the five characters of &amp; at 25, which moves "Jerry" from 6 to 31.
TEST(SpeechMarkup, WordRangesMapBackThroughMarkupAndEntities) {
  const std::wstring input = L"<pitch absmiddle=\"3\">Tom &amp; Jerry</pitch>";
  MarkedText m = ParseSpeechMarkup(input, true);
  ASSERT_EQ(m.plain, L"Tom & Jerry");
  EXPECT_EQ(m.ToSource(0, 3), (std::pair<int, int>{21, 3}));
  EXPECT_EQ(m.ToSource(4, 1), (std::pair<int, int>{25, 5}));
  EXPECT_EQ(m.ToSource(6, 5), (std::pair<int, int>{31, 5}));
  // A range the synthesiser reports past the end is clamped to the text.
  EXPECT_EQ(m.ToSource(6, 50), (std::pair<int, int>{31, 5}));
  // With no text at all, even a start past the end clamps to an empty range at 0.
  EXPECT_EQ(ParseSpeechMarkup(L"", true).ToSource(3, 2), (std::pair<int, int>{0, 0}));
}

// Returns the pieces as strings and checks on the way that they are non-empty, contiguous and
// within the length bound, so joining them gives back the text.
std::vector<std::wstring> PieceTexts(std::wstring_view text, size_t limit) {
  std::vector<std::wstring> out;
  size_t next = 0;
  for (const TextPiece& p : SplitForSynthesis(text, limit)) {
    EXPECT_EQ(p.begin, next) << "pieces cover the text in order";
    EXPECT_GT(p.length, 0u);
    EXPECT_LE(p.length, std::max<size_t>(limit, 1) + 8) << "only the spaces behind a cut go past the limit";
    out.emplace_back(text.substr(p.begin, p.length));
    next = p.begin + p.length;
  }
  // Catches a dropped tail, which the checks inside the loop cannot see.
  EXPECT_EQ(next, text.size());
  return out;
}

TEST(SynthesisPieces, SentencesAndLongStretches) {
  struct Case {
    std::wstring text;
    size_t limit;
    std::vector<std::wstring> pieces;
  };
  // A full stop alone does not end a sentence: "Wait... what" goes on in lower case, "Mr." and
  // "J." precede names, and 3.50 has no space. The ideographic stop cuts without a following
  // space. At limit 12 the comma after "a" comes too early to use, so the cut falls behind "ccc".
  const Case cases[] = {
      {L"", 200, {}},
      {L"One.", 200, {L"One."}},
      {L"One. Two!  Three? Four", 200, {L"One. ", L"Two!  ", L"Three? ", L"Four"}},
      {L"He said \"Go.\" Then left.", 200, {L"He said \"Go.\" ", L"Then left."}},
      {L"Wait... what? No!", 200, {L"Wait... what? ", L"No!"}},
      {L"Mr. Smith met J. Doe. Later", 200, {L"Mr. Smith met J. Doe. ", L"Later"}},
      {L"It costs 3.50 now. Yes", 200, {L"It costs 3.50 now. ", L"Yes"}},
      {L"e.g. this one goes on. Next", 200, {L"e.g. this one goes on. ", L"Next"}},
      {L"\u041f\u0440\u0438\u0432\u0435\u0442. \u041c\u0438\u0440",
       200,
       {L"\u041f\u0440\u0438\u0432\u0435\u0442. ", L"\u041c\u0438\u0440"}},
      {L"\u4f60\u597d\u3002\u518d\u89c1", 200, {L"\u4f60\u597d\u3002", L"\u518d\u89c1"}},
      // Longer than the limit without a sentence end: cut at a late clause mark, else a space.
      {L"aaa bbb ccc, ddd eee fff", 14, {L"aaa bbb ccc, ", L"ddd eee fff"}},
      {L"a, bbb ccc ddd eee fff", 12, {L"a, bbb ccc ", L"ddd eee fff"}},
      {L"abcdefghij", 4, {L"abcd", L"efgh", L"ij"}},
      {L"   lead. X", 200, {L"   lead. ", L"X"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PieceTexts(c.text, c.limit), c.pieces) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(SpeechGuid, ParseFormatAndNames) {
  Guid g;
  EXPECT_TRUE(ParseGuid(L"{12345678-9abc-DEF0-1234-56789abcdef0}", g));
  EXPECT_EQ(FormatGuid(g), L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  // In turn: no braces, a non-hex last digit, empty braces, an empty string, and a plus where a
  // hyphen belongs.
  for (const wchar_t* bad : {L"12345678-9abc-def0-1234-56789abcdef0", L"{12345678-9abc-def0-1234-56789abcdefg}", L"{}",
                             L"", L"{12345678+9abc-def0-1234-56789abcdef0}"}) {
    // The copy starts with a parsed value, so a failed parse that wrote even part of its result
    // would show.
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
  // Beyond the table, the locale library's number for the language and region comes
  // before the language's main number; a language without a number has none (0), never
  // the default language's.
  const Case cases[] = {
      {"en-us", 0x0409}, {"en-GB", 0x0809}, {"en_in", 0x4009}, {"en-029", 0x2409}, {"de", 0x0407}, {"de-xx", 0x0407},
      {"ru", 0x0419},    {"cmn", 0x0804},   {"an", 0},         {"xx", 0},          {"", 0}};
  // Case and underscores make no difference to the lookup, and the unknown region in "de-xx" falls
  // back to the number of "de".
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromTag(c.tag), c.id) << c.tag;
  EXPECT_EQ(LanguageTagFromId(0x0409), "en-us");
  EXPECT_FALSE(LanguageDisplayName(0x0409).empty());
  EXPECT_TRUE(LanguageDisplayName(0).empty());
}

}  // namespace
}  // namespace speech
