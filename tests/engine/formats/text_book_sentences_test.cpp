/*
 * Checks how plain text becomes a readable book: bytes are decoded, the text is cut into
 * sentences, and from these come the markup, the label, the title and the key. Most tests are
 * tables of input and exact output, where each row pins one rule, so a changed row means changed
 * behaviour for readers. The functions under test are free functions that take their whole input
 * as arguments, so the tests need no order among them. The key matters beyond one run of the
 * program's text handling: it tells books apart, so its form is checked character by character.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/sentences.h"
#include "foundation/text_functions.h"
#include "platform/encoding/convert.h"

namespace {

// Collects the sentences and at the same time checks that each begins where the one before it
// ended. A rest that is dropped at the end is not noticed by that check;
// ShortRestCountsOnlyWhenAsked covers it.
std::vector<std::wstring> Cut(const std::wstring& text, size_t minimumRest = 1) {
  std::vector<std::wstring> sentences;
  size_t expectedStart = 0;
  CutTextSentences(
      text,
      [&](const TextSentence& sentence) {
        // Sentences cover the text without gaps.
        EXPECT_EQ(sentence.start, expectedStart);
        // The length includes the white space after the terminator. For "Hi.  There" the first
        // sentence has length 5, so the next must start at 5.
        expectedStart = sentence.start + sentence.length;
        sentences.push_back(text.substr(sentence.start, sentence.length));
        // True asks for the next sentence.
        return true;
      },
      minimumRest);
  return sentences;
}

TEST(TextBookSentencesTest, CutsAtTerminatorsWithTheirTrailingRun) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> sentences;
  };
  // The rows show three rules beside the terminators. White space after a sentence belongs to it,
  // line breaks included. A single line break doesn't end a sentence but an empty line does:
  // "a\nb\n\nc" gives "a\nb\n\n" and "c". Breaks at the very start are kept with the first
  // sentence, and empty text yields no sentence at all.
  const std::vector<Case> cases = {
      {L"Hello. World", {L"Hello. ", L"World"}},
      // A terminator inside a run of punctuation waits for the run's end.
      {L"Wait... what? Yes.", {L"Wait... what? ", L"Yes."}},
      {L"Hello. ", {L"Hello. "}},
      {L"A. B. C.", {L"A. ", L"B. ", L"C."}},
      {L"Is it? Yes! No.", {L"Is it? ", L"Yes! ", L"No."}},
      {L"Hi.  There", {L"Hi.  ", L"There"}},
      {L"One.\nTwo!\n\nThree", {L"One.\n", L"Two!\n\n", L"Three"}},
      {L"a\nb\n\nc", {L"a\nb\n\n", L"c"}},
      {L"Line one.\r\nLine two.", {L"Line one.\r\n", L"Line two."}},
      {L"Para one\r\n\r\nPara two", {L"Para one\r\n\r\n", L"Para two"}},
      {L"\n\nText", {L"\n\nText"}},
      {L"No terminator at all", {L"No terminator at all"}},
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.text), c.sentences) << std::string(c.text.begin(), c.text.end());
}

TEST(TextBookSentencesTest, ShortRestCountsOnlyWhenAsked) {
  // With a minimum of 2, the one character left after "Done. " is too short to count and is
  // dropped, though the default of 1 would deliver it. A rest of exactly two characters, as in
  // "xy", is kept.
  EXPECT_EQ(Cut(L"Done. x", 2), std::vector<std::wstring>{L"Done. "});
  EXPECT_EQ(FirstTextSentence(L"x", 2), L"");
  EXPECT_EQ(FirstTextSentence(L"xy", 2), L"xy");
  EXPECT_EQ(FirstTextSentence(L"First. Second. ", 2), L"First. ");
}

TEST(TextBookSentencesTest, MarkupEscapesAndTurnsBreaksIntoParagraphs) {
  const std::wstring p = L"<p style=\"margin-top: 0; margin-bottom: 0;\">";
  struct Case {
    std::wstring sentence;
    std::wstring markup;
  };
  // A run of n breaks becomes one paragraph with n - 1 <br /> in it, and \r\n counts as one break.
  // The characters of the breaks stay in the markup except those of the last. So "\n\r\n\n" is
  // three breaks: "\n\r\n" is kept, followed by two <br />.
  const std::vector<Case> cases = {
      {L"a\nb", L"a" + p + L"</p>b"},
      {L"a\n\n", L"a" + p + L"\n<br /></p>"},
      {L"a\r\n\r\nb", L"a" + p + L"\r\n<br /></p>b"},
      {L"a\r\rb", L"a" + p + L"\r<br /></p>b"},
      {L"a\n\r\n\nb", L"a" + p + L"\n\r\n<br /><br /></p>b"},
      {L"\nb", p + L"</p>b"},
      {L"a\nb\nc", L"a" + p + L"</p>b" + p + L"</p>c"},
      {L"x < y & z > w", L"x &lt; y &amp; z &gt; w"},
      {L"&amp;", L"&amp;amp;"},
      {L"plain", L"plain"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextSentenceMarkup(c.sentence), c.markup) << std::string(c.sentence.begin(), c.sentence.end());
}

TEST(TextBookSentencesTest, FirstSentenceLabel) {
  // Fifty characters is the longest label left whole. At 51 the dots are added, yet 51 characters
  // are kept before them, so a text of 51 loses nothing and one of 53 loses two.
  const std::wstring fifty(50, L'x');
  const std::wstring fiftyOne(51, L'x');
  struct Case {
    std::wstring sentence;
    std::wstring label;
  };
  // Leading white space goes, a run of breaks turns into one blank, and the blank at the end
  // stays: "Hello world. ".
  const std::vector<Case> cases = {
      {L"  \n\t Hello\r\nworld. ", L"Hello world. "},
      {L"a\n\n\nb", L"a b"},
      {fifty, fifty},
      {fiftyOne, fiftyOne + L"..."},
      {fiftyOne + L"yz", fiftyOne + L"..."},
      // Only white space: nothing is stripped, the breaks still become one blank.
      {L"\n\n", L" "},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstSentenceLabel(c.sentence), c.label);
}

TEST(TextBookSentencesTest, TitleIsTheWholeFirstLine) {
  // A title may have exactly 100 characters; one more brings the cut and the dots.
  const std::wstring hundred(100, L'w');
  struct Case {
    std::wstring text;
    std::wstring title;
  };
  // The line ends the title, not the sentence: neither a full stop nor the ideographic one stops
  // it. Empty lines before it are skipped and runs of blanks and tabs shrink to one blank. In the
  // long row of 60 + 1 + 60 characters the only blank is at 60, so the title is cut there; without
  // a blank it is cut at 100.
  const std::vector<Case> cases = {
      {L"The Waste Land by T. S. Eliot\n\nApril is the cruellest month.", L"The Waste Land by T. S. Eliot"},
      {L"\r\n \t  Dr. Jekyll  and\tMr. Hyde.  \r\nChapter one.", L"Dr. Jekyll and Mr. Hyde."},
      {L"Hello. More text on the same line.", L"Hello. More text on the same line."},
      {L"\u5e73\u5bb6\u7269\u8a9e\u3002\u7947\u5712\u7cbe\u820e",
       L"\u5e73\u5bb6\u7269\u8a9e\u3002\u7947\u5712\u7cbe\u820e"},
      {L"x", L"x"},
      {L" \n\n ", L""},
      {L"", L""},
      {hundred, hundred},
      // Too long for a title: cut at the last blank before the limit.
      {std::wstring(60, L'a') + L" " + std::wstring(60, L'b'), std::wstring(60, L'a') + L"..."},
      {hundred + L"w", hundred + L"..."},
  };
  for (const Case& c : cases) EXPECT_EQ(TextBookTitle(c.text), c.title) << ToNarrow(c.text);
}

TEST(TextBookSentencesTest, KeysTellBooksApart) {
  const auto key = [](const std::wstring& title, const std::string& bytes) {
    return TextBookKey(title, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  };
  // Both texts have the same first line and therefore the same title, so only the fingerprint of
  // the bytes can separate them.
  const std::string waste = "The Waste Land by T. S. Eliot\n\nApril is the cruellest month.";
  const std::string wasteOther = "The Waste Land by T. S. Eliot\n\nA second edition, other text.";
  // Books that start alike, or share a title, still differ.
  EXPECT_NE(key(L"The Waste Land", waste), key(L"The Time Machine", "The Time Machine"));
  EXPECT_NE(key(L"The Waste Land by T. S. Eliot", waste), key(L"The Waste Land by T. S. Eliot", wasteOther));
  // The same start gives the same key, whatever follows the bytes the fingerprint covers.
  const std::string start(kTextBookKeyBytes, 'x');
  EXPECT_EQ(key(L"x", start + "one ending"), key(L"x", start + "another"));
  EXPECT_EQ(key(L"x", start), key(L"x", start));
  // Characters a key must not carry are left out; the title stays readable in it.
  const std::wstring readable = key(L"\"It's\" AC/DC\\live\x01", "b");
  // The last 17 characters are a separator and 16 of fingerprint; what comes before is the title
  // without quotes, slashes and control characters.
  EXPECT_EQ(readable.substr(0, readable.size() - 17), L"Its ACDClive");
  EXPECT_EQ(readable.find_first_of(L"'\"/\\\x01"), std::wstring::npos);
  // With no title the separator is left out too, and the key is the 16 characters of the
  // fingerprint alone.
  EXPECT_EQ(key(L"", "b").size(), 16u);
}

TEST(TextBookTextTest, DecodesByMarkGuessOrNarrowCodePage) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  // Rows with zero bytes give their length, because a string built from the bare literal would end
  // at the first zero. In the rows without a mark the byte order shows in where the zeros fall:
  // after each letter in "H\0e\0", before it in "\0H\0e".
  const std::vector<Case> cases = {
      {std::string("\xFF\xFEH\0i\0", 6), L"Hi"},
      {std::string("\xFE\xFF\0H\0i", 6), L"Hi"},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       L"caf\u00E9"},
      {std::string("H\0e\0l\0l\0o\0", 10), L"Hello"},
      {std::string("\0H\0e\0l\0l\0o", 10), L"Hello"},
      {"caf\xC3\xA9 cr\xC3\xA8me", L"caf\u00E9 cr\u00E8me"},
      {"plain ascii", L"plain ascii"},
      // UTF-8 with a damaged byte is still read as UTF-8.
      {"caf\xC3\xA9 cr\xC3\xA8me na\xC3\xAFve \xE9t\xC3\xA9 d\xC3\xA9j\xC3\xA0",
       L"caf\u00E9 cr\u00E8me na\u00EFve \uFFFDt\u00E9 d\u00E9j\u00E0"},
      // A pair of surrogates is one character here.
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), L"\U0001F600"},
      // A lone last byte of UTF-16 text is no character.
      {std::string("\xFF\xFEH\0i\0!", 7), L"Hi"},
      {"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeTextBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.text);
}

// Text files written in the older code pages of their language: each keeps its letters,
// read in the code page its bytes point to.
TEST(TextBookTextTest, TextInAnOlderCodePageKeepsItsLetters) {
  struct Case {
    // Used only to produce the bytes and to name the failing row. DecodeTextBytes is not told it.
    uint32_t codePage;
    std::wstring text;
  };
  // Russian appears twice, in 20866 and in 1251, so recognising the alphabet is not enough: the
  // two pages give the same letters different bytes.
  const std::vector<Case> cases = {
      {1252,
       L"Le caf\u00E9 de la gare \u00E9tait ferm\u00E9 \u00E0 cause de la gr\u00E8ve. O\u00F9 \u00EAtes-vous "
       L"all\u00E9s ce "
       L"matin? Nous avons mang\u00E9 une cr\u00E8me br\u00FBl\u00E9e et bu un th\u00E9 tr\u00E8s chaud pour 5 \u20AC. "
       L"C'est un chef-d'\u0153uvre, na\u00EFve et fran\u00E7aise.\n"},
      {28592,
       L"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144. W Szczebrzeszynie chrz\u0105szcz brzmi w "
       L"trzcinie i Szczebrzeszyn z tego s\u0142ynie. Pchn\u0105\u0107 w t\u0119 \u0142\u00F3d\u017A je\u017Ca lub "
       L"o\u015Bm skrzy\u0144 fig. Mi\u0142o\u015B\u0107 nie zna granic, a \u017Cycie jest pi\u0119kne.\n"},
      {20866,
       L"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433"
       L"\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445 \u0431\u0443\u043B"
       L"\u043E\u043A, \u0434\u0430 \u0432\u044B\u043F\u0435\u0439 \u0447\u0430\u044E. \u0412 \u0447\u0430\u0449"
       L"\u0430\u0445 \u044E\u0433\u0430 \u0436\u0438\u043B \u0431\u044B \u0446\u0438\u0442\u0440\u0443\u0441? "
       L"\u0414\u0430, \u043D\u043E \u0444\u0430\u043B\u044C\u0448\u0438\u0432\u044B\u0439 \u044D\u043A\u0437"
       L"\u0435\u043C\u043F\u043B\u044F\u0440!\n"},
      {1251,
       L"\u041C\u043E\u0440\u043E\u0437 \u0438 \u0441\u043E\u043B\u043D\u0446\u0435; \u0434\u0435\u043D\u044C "
       L"\u0447\u0443\u0434\u0435\u0441\u043D\u044B\u0439! \u0415\u0449\u0435 \u0442\u044B \u0434\u0440\u0435"
       L"\u043C\u043B\u0435\u0448\u044C, \u0434\u0440\u0443\u0433 \u043F\u0440\u0435\u043B\u0435\u0441\u0442"
       L"\u043D\u044B\u0439. \u041F\u043E\u0440\u0430, \u043A\u0440\u0430\u0441\u0430\u0432\u0438\u0446\u0430, "
       L"\u043F\u0440\u043E\u0441\u043D\u0438\u0441\u044C.\n"},
      {28597,
       L"\u039E\u03B5\u03C3\u03BA\u03B5\u03C0\u03AC\u03B6\u03C9 \u03C4\u03B7\u03BD \u03C8\u03C5\u03C7\u03BF"
       L"\u03C6\u03B8\u03CC\u03C1\u03B1 \u03B2\u03B4\u03B5\u03BB\u03C5\u03B3\u03BC\u03AF\u03B1. \u039A\u03B1"
       L"\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03C3\u03B1\u03C2, \u03C4\u03B9 \u03BA\u03AC\u03BD\u03B5\u03C4"
       L"\u03B5 \u03C3\u03AE\u03BC\u03B5\u03C1\u03B1; \u0397 \u03B8\u03AC\u03BB\u03B1\u03C3\u03C3\u03B1 "
       L"\u03B5\u03AF\u03BD\u03B1\u03B9 \u03AE\u03C1\u03B5\u03BC\u03B7 \u03BA\u03B1\u03B9 \u03BF \u03BF\u03C5"
       L"\u03C1\u03B1\u03BD\u03CC\u03C2 \u03B3\u03B1\u03BB\u03AC\u03B6\u03B9\u03BF\u03C2.\n"},
      {932,
       L"\u543E\u8F29\u306F\u732B\u3067\u3042\u308B\u3002\u540D\u524D\u306F\u307E\u3060\u7121\u3044\u3002\u3069"
       L"\u3053\u3067\u751F\u308C\u305F\u304B\u3068\u3093\u3068\u898B\u5F53\u304C\u3064\u304B\u306C\u3002\u4F55"
       L"\u3067\u3082\u8584\u6697\u3044\u3058\u3081\u3058\u3081\u3057\u305F\u6240\u3067\u30CB\u30E3\u30FC\u30CB"
       L"\u30E3\u30FC\u6CE3\u3044\u3066\u3044\u305F\u4E8B\u3060\u3051\u306F\u8A18\u61B6\u3057\u3066\u3044\u308B"
       L"\u3002\n"},
      {936,
       L"\u6211\u80FD\u541E\u4E0B\u73BB\u7483\u800C\u4E0D\u4F24\u8EAB\u4F53\u3002\u5E8A\u524D\u660E\u6708\u5149"
       L"\uFF0C\u7591\u662F\u5730\u4E0A\u971C\u3002\u4E3E\u5934\u671B\u660E\u6708\uFF0C\u4F4E\u5934\u601D\u6545"
       L"\u4E61\u3002\u6625\u7720\u4E0D\u89C9\u6653\uFF0C\u5904\u5904\u95FB\u557C\u9E1F\u3002\u591C\u6765\u98CE"
       L"\u96E8\u58F0\uFF0C\u82B1\u843D\u77E5\u591A\u5C11\u3002\n"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> bytes = encoding::WideToBytes(c.text, c.codePage);
    // A letter the code page lacks would leave no bytes to test, so the row must encode completely
    // first.
    ASSERT_TRUE(bytes) << c.codePage;
    const std::wstring read = DecodeTextBytes(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    EXPECT_EQ(read, c.text) << "code page " << c.codePage;
    // Tells a failed decoding, which leaves replacement characters, from one that found letters
    // but the wrong ones.
    EXPECT_EQ(read.find(L'\uFFFD'), std::wstring::npos) << "code page " << c.codePage;
  }
}

TEST(TextBookTextTest, StreamTextEndsAtItsFirstZero) {
  // The array has six units with the literal's own zero, so sizeof passes 12 bytes and the "cd"
  // lies within the given length. The decoder has to stop at the zero inside, not at the length.
  const char16_t units[] = u"ab\0cd";
  EXPECT_EQ(DecodeUtf16Stream(reinterpret_cast<const unsigned char*>(units), sizeof(units)), L"ab");
  // A null pointer gives empty text even when the length says otherwise.
  EXPECT_EQ(DecodeUtf16Stream(nullptr, 4), L"");
}

}  // namespace
