#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/sentences.h"
#include "foundation/text_functions.h"

namespace {

std::vector<std::wstring> Cut(const std::wstring& text, size_t minimumRest = 1) {
  std::vector<std::wstring> sentences;
  size_t expectedStart = 0;
  CutTextSentences(
      text,
      [&](const TextSentence& sentence) {
        // Sentences cover the text without gaps.
        EXPECT_EQ(sentence.start, expectedStart);
        expectedStart = sentence.start + sentence.length;
        sentences.push_back(text.substr(sentence.start, sentence.length));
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
  const std::wstring fifty(50, L'x');
  const std::wstring fiftyOne(51, L'x');
  struct Case {
    std::wstring sentence;
    std::wstring label;
  };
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
  const std::wstring hundred(100, L'w');
  struct Case {
    std::wstring text;
    std::wstring title;
  };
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
  EXPECT_EQ(readable.substr(0, readable.size() - 17), L"Its ACDClive");
  EXPECT_EQ(readable.find_first_of(L"'\"/\\\x01"), std::wstring::npos);
  EXPECT_EQ(key(L"", "b").size(), 16u);
}

TEST(TextBookTextTest, DecodesByMarkGuessOrNarrowCodePage) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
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
      // A pair of surrogates is one character here.
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), L"\U0001F600"},
      // A lone last byte of UTF-16 text is no character.
      {std::string("\xFF\xFEH\0i\0!", 7), L"Hi"},
      {"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeTextBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.text);
}

TEST(TextBookTextTest, StreamTextEndsAtItsFirstZero) {
  const char16_t units[] = u"ab\0cd";
  EXPECT_EQ(DecodeUtf16Stream(reinterpret_cast<const unsigned char*>(units), sizeof(units)), L"ab");
  EXPECT_EQ(DecodeUtf16Stream(nullptr, 4), L"");
}

}  // namespace
