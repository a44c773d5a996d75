// The text index keeps units as runs and finds word and sentence boundaries piece by
// piece: every answer must be the one a single pass over the whole text gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/text_index.h"
#include "search_walks.h"

namespace {

using html::TextIndex;
using search_walks::Load;

// Markup for one parameterised run; name labels it in the test's name and in failures.
struct Page {
  const char* name;
  std::wstring markup;
};

void PrintTo(const Page& p, std::ostream* os) { *os << p.name; }

// Builds long pages from a short text, so that even the larger piece sizes have to split them.
std::wstring Repeat(const std::wstring& text, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The pages mix block boundaries, collapsed and kept white space, line breaks, pictures, scripts
// without blanks between words, and characters outside the basic plane.
const Page kPages[] = {
    {"Empty", L""},
    {"Blocks", L"<h1>Head</h1><p>One. Two? Three!</p><div><p>Four</p></div>"},
    {"CollapsedSpace", L"<p>  a \n\t b  <b> c </b> d.  E  f. </p><p> </p><p>g</p>"},
    {"Preformatted", L"<pre>a  b.\r\nc\n\nd e.\tf</pre><p>after pre. Yes.</p>"},
    {"LineBreaksAndPictures", L"<p>a<br>b. <img alt=x> c<br><br>d<object data=x>fallback</object>e.</p>"},
    {"Abbreviations", L"<p>Mr. Smith met Dr. Jones at 3.14 p.m. on the U.S. coast. \"Quoted.\" (Aside.) End</p>"},
    {"Cjk", L"<p>中文的句子。第二句话！第三句？</p><p>日本語の文です。次の文。</p>"},
    {"Thai", L"<p>ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ ประโยคที่สอง</p>"},
    {"Supplementary", L"<p>Emoji \U0001F600 here. \U00020000\U00020001 wide. a\U0001F44Db.</p>"},
    {"NonBreakingSpace", L"<p>a&nbsp;&nbsp;b. c&nbsp;d</p>"},
    {"HiddenAndComments", L"<head><title>t</title></head><body><!-- c --><p>a.<script>x</script> b</p></body>"},
    {"LongParagraphs",
     L"<div>" + Repeat(L"<p>" + Repeat(L"Word after word, and then some. ", 9) + L"</p>", 12) + L"</div>"},
    {"OneLongLine", L"<p>" + Repeat(L"No new line here; still going. And on ", 40) + L"</p>"},
    {"InlineSentences",
     L"<p>Start <i>in italics. Then</i> <b>bold. </b>plain <span>end.</span></p><ul><li>x</li>"
     L"<li>y. z</li></ul><table><tr><td>cell one.</td><td>cell two</td></tr></table>"},
};

// Every answer the index gives, for every gap.
struct Answers {
  // Index 0 of each array holds the word stops and index 1 the sentence stops; an empty optional
  // means that there is no stop in that direction.
  std::vector<std::optional<std::uint32_t>> after[2], atOrAfter[2], before[2];
  std::vector<bool> wordBoundary;
  bool operator==(const Answers&) const = default;
};

// Fills the same slots whichever way the gaps are visited, so two results can be compared however
// they were gathered.
Answers Ask(const TextIndex& index, bool backwards) {
  Answers out;
  // A text of n units has n + 1 gaps, from 0 to n; one more asks about a gap past the end as well.
  const std::size_t n = index.size() + 2;
  for (int k = 0; k < 2; ++k) {
    out.after[k].resize(n);
    out.atOrAfter[k].resize(n);
    out.before[k].resize(n);
  }
  out.wordBoundary.resize(n);
  // Asked from the end first as well, so that pieces are found out of order.
  for (std::size_t step = 0; step < n; ++step) {
    const std::size_t gap = backwards ? n - 1 - step : step;
    for (int k = 0; k < 2; ++k) {
      const auto kind = k == 0 ? TextIndex::Stops::Word : TextIndex::Stops::Sentence;
      out.after[k][gap] = index.StopAfter(kind, gap);
      out.atOrAfter[k][gap] = index.StopAtOrAfter(kind, gap);
      out.before[k][gap] = index.StopBefore(kind, gap);
    }
    out.wordBoundary[gap] = index.IsWordBoundary(gap);
  }
  return out;
}

class HtmlTextIndexPieces : public testing::TestWithParam<Page> {
 protected:
  // The piece size is a static setting that outlasts a test, so it is put back to 65536 units for
  // the tests that follow.
  void TearDown() override { TextIndex::SetPieceUnits(1u << 16); }
};

TEST_P(HtmlTextIndexPieces, SmallPiecesAnswerAsOneWholePiece) {
  // About a thousand million units a piece, far more than a page here holds, so this run works on
  // the text as one piece. Its answers are gathered before the size changes below.
  TextIndex::SetPieceUnits(1u << 30);
  auto whole = Load(GetParam().markup);
  const Answers expected = Ask(whole->Index(), false);
  for (std::size_t units : {1u, 2u, 5u, 16u, 100u}) {
    for (bool backwards : {false, true}) {
      TextIndex::SetPieceUnits(units);
      // A new document for each size and direction starts with nothing worked out by an earlier
      // run, so the order of asking has its full effect.
      auto pieces = Load(GetParam().markup);
      // Compared as a truth value, so a failure shows the piece size and not the many answers.
      EXPECT_TRUE(Ask(pieces->Index(), backwards) == expected) << units << " units a piece";
    }
  }
}

// The runs answer for each unit what a table of units would: positions, kinds and text.
TEST_P(HtmlTextIndexPieces, UnitsAgreeWithTextAndPositions) {
  auto doc = Load(GetParam().markup);
  const TextIndex& index = doc->Index();
  const long end = index.MarkupEnd();
  const std::wstring text = index.Text(0, end);
  ASSERT_EQ(index.TextLength(0, end), text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(index.TextCharAt(0, end, i), text[i]) << i;
  }
  // One past the last character must give 0, not an error.
  EXPECT_EQ(index.TextCharAt(0, end, text.size()), 0);
  const std::wstring& flat = index.Flat();
  ASSERT_EQ(flat.size(), index.size());
  std::wstring rebuilt;
  for (std::size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(index.Char(i), flat[i]);
    // Units have a width in markup positions and may have gaps between them, but must not overlap
    // or run backwards.
    EXPECT_LT(index.UnitStart(i), index.UnitEnd(i));
    if (i > 0) {
      EXPECT_LE(index.UnitEnd(i - 1), index.UnitStart(i));
    }
    // For a unit covering positions 5 to 6, GapOf(5) is the gap before it and GapOf(6) the gap
    // behind it. UnitsEndingBy counts it from position 6 on, but not at 5.
    EXPECT_EQ(index.GapOf(index.UnitStart(i)), i);
    EXPECT_EQ(index.GapOf(index.UnitStart(i) + 1), i + 1);
    EXPECT_EQ(index.UnitsEndingBy(index.UnitEnd(i)), i + 1);
    EXPECT_EQ(index.UnitsEndingBy(index.UnitEnd(i) - 1), i);
    // One unit's own text, block boundaries apart, is its character.
    const std::wstring one = index.Text(index.UnitStart(i), index.UnitEnd(i));
    const html::UnitKind kind = index.Kind(i);
    // A line unit stands for one unit in the index but gives two characters of text; the remaining
    // kinds give none.
    const std::wstring expected = kind == html::UnitKind::Char   ? std::wstring(1, flat[i])
                                  : kind == html::UnitKind::Line ? L"\r\n"
                                                                 : L"";
    EXPECT_EQ(one, expected);
    if (index.Kind(i) == html::UnitKind::Char) rebuilt += flat[i];
  }
  std::wstring chars;
  // Text holds line ends that come from block boundaries and belong to no character unit, so they
  // are left out before comparing.
  for (wchar_t c : text)
    if (c != L'\r' && c != L'\n') chars += c;
  // Newlines that are character units, as preformatted text may have, are turned into zeros and
  // erased to match. A carriage return is not, so one held by a character unit would make the
  // comparison fail.
  for (wchar_t& c : rebuilt)
    if (c == L'\n') c = 0;
  std::erase(rebuilt, 0);
  EXPECT_EQ(rebuilt, chars);
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlTextIndexPieces, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
