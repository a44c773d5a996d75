// The sentence reader over a page with note references, notes and sidebars, driven by a
// small book that indexes them the way the DTBook book does.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/view/tts_handler_structures.h"
#include "platform/html/html_text.h"
#include "platform/win/utf8.h"
#include "tts_handler_test_page.h"

namespace {

using ttstest::Page;
using Sentences = std::vector<std::string>;

// Empty text counts as blank too, so a reference that touches the edge of its sentence has a gap
// on that side.
bool OnlyBlanksAndEnds(const std::wstring& text) {
  for (wchar_t c : text)
    if (c != L' ' && c != L'\r' && c != L'\n' && c != L'.' && c != L'?' && c != L'!' && c != L':') return false;
  return true;
}

// Stands in for a book: it answers the reader's questions about references, notes and sidebars
// from three lists of markup positions. The lists are filled once in the constructor, so the page
// must not change afterwards, and it must outlive this object because only a reference to it is
// kept.
class NoteBook : public TtsStructureSource {
 public:
  explicit NoteBook(Page& page) : m_page(page) {
    Index(L"noteref", m_noteRefs);
    Index(L"note", m_notes);
    Index(L"sidebar", m_sidebars);
  }

  bool playing = false;
  // Structure names whose skipping is switched on. For sidebars it has an effect here only
  // together with playing; the handler can ask about other names through IsSkipOn.
  std::set<std::string> skipped;

  int GoToNavItem(std::wstring id) override {
    const CElementRange* note = FindNoteById(id);
    if (!note) return 1;
    // Set before Navigate runs, because SkipStructuresInRange passes over notes other than the
    // selected one; otherwise the note just chosen could be skipped itself.
    m_selected = id;
    m_page.handler.SetCurrentRange(*m_page.viewer.RangeFromMarkupPositions(note->start, note->end), true);
    return m_page.handler.Navigate(this, "navlistid");
  }
  bool IsPlaying() override { return playing; }
  std::wstring FindNoteRefAtRange(CHtmlViewer* browser, const html::TxtRange& range,
                                  std::optional<html::TxtRange>* reference, bool* gapBefore, bool* gapAfter) override {
    for (const CElementRange& entry : m_noteRefs) {
      std::optional<html::TxtRange> ref = browser->RangeFromMarkupPositions(entry.start, entry.end);
      // Only a reference lying wholly inside the range counts, and the first such entry in the
      // list is the one returned.
      if (!ref || !range.inRange(*ref)) continue;
      // Copies of the range are cut down to the parts in front of and behind the reference. For
      // "Some text1 more text." they hold "Some text" and " more text.", so both gaps are false;
      // for "1." they hold nothing and ".", so both are true.
      html::TxtRange before = range.duplicate();
      before.setEndPoint(html::EndPoints::EndToStart, *ref);
      html::TxtRange after = range.duplicate();
      after.setEndPoint(html::EndPoints::StartToEnd, *ref);
      *gapBefore = OnlyBlanksAndEnds(before.text());
      *gapAfter = OnlyBlanksAndEnds(after.text());
      *reference = ref;
      return entry.id;
    }
    return {};
  }
  std::wstring FindAnnoRefAtRange(CHtmlViewer*, const html::TxtRange&, std::optional<html::TxtRange>*, bool*,
                                  bool*) override {
    return {};
  }
  bool IsSkipOn(const std::string& name) override { return skipped.count(name) != 0; }
  // Works on a copy, so the caller's range stays as it is. Leading blanks and line breaks are
  // dropped first, so that the test starts at real text.
  bool SkipStructuresInRange(CHtmlViewer*, const html::TxtRange& range, bool) override {
    html::TxtRange probe = range.duplicate();
    SkipLeadingBlanks(probe, true);
    // Notes are passed over in ordinary reading, but not while the handler has a note pending from
    // a reference, and never the selected one. Without these exceptions a note could not be read
    // at all.
    if (!m_page.handler.IsTextSet() && Overlaps(probe, m_notes, true)) return true;
    return playing && IsSkipOn("sidebar") && Overlaps(probe, m_sidebars, false);
  }
  void SkipLeadingBlanks(html::TxtRange& range, bool lineBreaks) override {
    for (;;) {
      const std::wstring text = range.text();
      if (text.empty() || !(text[0] == L' ' || (lineBreaks && (text[0] == L'\r' || text[0] == L'\n')))) return;
      // Stops when the start cannot move any further; the loop would otherwise not end on a range
      // whose first blank stays in place.
      if (range.moveStart(html::TextUnit::Character, 1) == 0) return;
    }
  }
  void ClearSelectedEntry() override { m_selected.clear(); }
  // Takes two markup positions and returns the first note that has text in common with them, or
  // null. The pointer leads into the list and stays valid because the list does not change after
  // construction.
  const CElementRange* FindNoteInRange(long a, long b) override {
    for (const CElementRange& r : m_notes)
      if (SharesText(a, b, r)) return &r;
    return nullptr;
  }
  const CElementRange* FindAnnotationInRange(long, long) override { return nullptr; }
  const CElementRange* FindNoteRefById(const std::wstring& id) override { return ById(m_noteRefs, id); }
  const CElementRange* FindAnnoRefById(const std::wstring&) override { return nullptr; }
  const CElementRange* FindNoteById(const std::wstring& id) override { return ById(m_notes, id); }
  const CElementRange* FindAnnotationById(const std::wstring&) override { return nullptr; }

 private:
  // Compares the whole class attribute, so an element with a second class beside the wanted one is
  // not indexed. Entries keep the order in which the document lists its elements.
  void Index(const std::wstring& cls, std::vector<CElementRange>& out) {
    for (html::Element* e : m_page.document->all()) {
      if (e->className() != cls) continue;
      std::optional<html::TxtRange> range = m_page.viewer.RangeFromElement(e);
      long end = 0;
      const long start = m_page.viewer.GetRangeMarkupPositions(&*range, &end);
      out.push_back({static_cast<int>(start), static_cast<int>(end), e->id()});
    }
  }
  bool Overlaps(const html::TxtRange& range, const std::vector<CElementRange>& entries, bool leaveSelected) {
    for (const CElementRange& entry : entries) {
      // The note the user chose is left out of the check, so reading can go through it while other
      // notes still count.
      if (leaveSelected && entry.id == m_selected) continue;
      if (SharesText(range.start(), range.end(), entry)) return true;
    }
    return false;
  }
  // Only shared text counts: a range that ends on a structure's first tag does not
  // reach into it.
  bool SharesText(long a, long b, const CElementRange& entry) const {
    // The common part runs from the later start to the earlier end. Ranges 5 to 10 and 10 to 20
    // give 10 to 10, which is no overlap; a common part made up of tags alone has no text and does
    // not count either.
    const long start = std::max<long>(a, entry.start);
    const long end = std::min<long>(b, entry.end);
    return start < end && !html::TxtRange(m_page.document, start, end).text().empty();
  }
  static const CElementRange* ById(const std::vector<CElementRange>& entries, const std::wstring& id) {
    for (const CElementRange& entry : entries)
      if (entry.id == id) return &entry;
    return nullptr;
  }

  Page& m_page;
  std::vector<CElementRange> m_noteRefs;
  std::vector<CElementRange> m_notes;
  std::vector<CElementRange> m_sidebars;
  std::wstring m_selected;
};

// The reference's id carries the note's id after the hash, which is how "_BRIOref_#n1" leads to
// "n1". The note also stands in the page between the two paragraphs, so a test can tell whether it
// is read twice.
const wchar_t kNotePage[] =
    L"<p>Some text<a class=\"noteref\" id=\"_BRIOref_#n1\">1</a> more text.</p>"
    L"<aside class=\"note\" id=\"n1\"><p>Note one. Note two.</p></aside><p>After.</p>";

// Reads from the first sentence until the command fails and returns what was reported. The guard
// of 50 steps keeps a reader that never reaches the end from hanging the test.
Sentences ReadWithBook(Page& page, NoteBook& book, const std::string& command = "navnext") {
  page.window.reports.clear();
  if (page.handler.MoveToFirstSentence(&book) == 0)
    for (int guard = 0; guard < 50 && page.handler.Navigate(&book, command) == 0; ++guard) {
    }
  return page.window.Sentences();
}

// After the note the reading returns to the text behind the reference. "After." then follows
// directly, so the note is not read a second time at its own place in the page.
TEST(TtsHandlerNotes, AReferenceLeadsIntoItsNoteAndReadingComesBackAfterIt) {
  Page page(kNotePage);
  NoteBook book(page);
  EXPECT_EQ(ReadWithBook(page, book), (Sentences{"Some text", "1", "Note one.", "Note two.", "more text.", "After."}));
}

TEST(TtsHandlerNotes, ReadingBackwardOverAReferenceGoesThroughItsNote) {
  Page page(kNotePage);
  NoteBook book(page);
  html::TxtRange more = page.document->createTextRange();
  ASSERT_TRUE(more.findText(L"more text."));
  page.handler.SetCurrentRange(more, true);
  // Reads "more text." itself, so that the backward moves start from it; the reports are cleared
  // so that it is not in the expected list.
  ASSERT_EQ(page.handler.Navigate(&book, "navnext"), 0);
  page.window.reports.clear();
  for (int guard = 0; guard < 20 && page.handler.MoveToPreviousSentence(&book, "navprev") == 0; ++guard) {
  }
  // Backward sentences keep their blanks.
  Sentences read = page.window.Sentences();
  for (std::string& sentence : read) sentence = win::Utf8FromWide(html::Trim(win::WideFromUtf8(sentence)));
  EXPECT_EQ(read, (Sentences{"Note two.", "Note one.", "1", "Some text"}));
}

// Choosing the note already reads "Note one.", which is cleared, so both lists begin with "Note
// two.". A click then goes on in page order, while navnext returns to the text behind the
// reference.
TEST(TtsHandlerNotes, ClickedReadingInsideANoteNeverJumpsBack) {
  struct Case {
    const char* command;
    Sentences expected;
  };
  const Case cases[] = {
      {"htmlclick", {"Note two.", "After."}},
      {"navnext", {"Note two.", "more text."}},
  };
  for (const Case& c : cases) {
    Page page(kNotePage);
    NoteBook book(page);
    ASSERT_EQ(book.GoToNavItem(L"n1"), 0);  // the user chose the note
    page.window.reports.clear();
    page.handler.Navigate(&book, c.command);
    page.handler.Navigate(&book, c.command);
    EXPECT_EQ(page.window.Sentences(), c.expected) << c.command;
  }
}

// The reference is still spoken, but its note is read neither there nor at its own place. The text
// behind it keeps its leading blank, unlike after a return from the note.
TEST(TtsHandlerNotes, WithNotesSkippedWhilePlayingTheReferenceLeadsNowhere) {
  Page page(kNotePage);
  NoteBook book(page);
  book.playing = true;
  book.skipped = {"note"};
  EXPECT_EQ(ReadWithBook(page, book), (Sentences{"Some text", "1", " more text.", "After."}));
}

TEST(TtsHandlerNotes, AReferenceWithoutAHashLeavesNoNotePending) {
  Page page(L"<p>Text<a class=\"noteref\" id=\"plainref\">2</a> goes on.</p>");
  NoteBook book(page);
  EXPECT_EQ(ReadWithBook(page, book), (Sentences{"Text", "2", " goes on."}));
  EXPECT_FALSE(page.handler.IsTextSet());
}

TEST(TtsHandlerNotes, ANavigationItemMoveForgetsAPendingNote) {
  Page page(kNotePage);
  NoteBook book(page);
  ASSERT_EQ(page.handler.MoveToFirstSentence(&book), 0);
  ASSERT_EQ(page.handler.Navigate(&book, "navnext"), 0);  // the reference
  ASSERT_TRUE(page.handler.IsTextSet());
  // With the note still pending, a plain navnext would go into it; this command must drop it and
  // go on with the text behind the reference.
  ASSERT_EQ(page.handler.Navigate(&book, "navlistid"), 0);
  EXPECT_FALSE(page.handler.IsTextSet());
  EXPECT_EQ(page.window.Sentences().back(), " more text.");
}

// Each case changes one condition: sidebars are passed over with playing on and navnext, but read
// when playing is off or when the command is navnextPages, although the skip is switched on in all
// three.
TEST(TtsHandlerNotes, SidebarsArePassedOnlyWhilePlayingWithTheirSkipOnAndOnlyByNavnext) {
  const wchar_t markup[] =
      L"<p>Before.</p><div class=\"sidebar\" id=\"s\"><p>Side one. Side two.</p></div><p>After.</p>";
  struct Case {
    bool playing;
    const char* command;
    Sentences expected;
  };
  const Case cases[] = {
      {true, "navnext", {"Before.", "After."}},
      {false, "navnext", {"Before.", "Side one.", "Side two.", "After."}},
      {true, "navnextPages", {"Before.", "Side one.", "Side two.", "After."}},
  };
  for (const Case& c : cases) {
    Page page(markup);
    NoteBook book(page);
    book.playing = c.playing;
    book.skipped = {"sidebar"};
    EXPECT_EQ(ReadWithBook(page, book, c.command), c.expected) << c.command << " playing " << c.playing;
  }
}

}  // namespace
