/*
 * Reads a document sentence by sentence by moving text range ends one character at a time, with
 * pictures taken as sentences of their own. The reader's constructor gathers picture records; its
 * forward and backward walks test the growing range against them and pass what they find to Emit,
 * which records the sentence and leaves the place where reading goes on. The free functions search
 * for text, move a selection by words, and run the reader over a whole document.
 */
#include "reader_walks.h"

#include "platform/html/html_text.h"
#include "platform/html/markup_pointer.h"

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

namespace reader_walks {

namespace {

bool IsSentenceEnd(wchar_t c) { return c == L'.' || c == L'?' || c == L'!' || c == L':'; }
bool IsSentenceEndOrNewline(wchar_t c) { return IsSentenceEnd(c) || c == L'\r' || c == L'\n'; }

// A no-break space at the end stays, as only blanks, tabs and line ends are taken off.
std::wstring TrimRight(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' || text.back() == L'\n'))
    text.pop_back();
  return text;
}

}  // namespace

std::shared_ptr<html::Document> Load(const std::wstring& markup) {
  auto doc = html::Document::Create();
  doc->LoadFromString(markup);
  return doc;
}

// Keeps the picture records in document order, on which the early exit in FindImageTextAtRange
// rests: img records go in first, then object records are placed among them.
SentenceReader::SentenceReader(std::shared_ptr<html::Document> document) : document_(std::move(document)) {
  TxtRange body = document_->createTextRange();
  current_ = body;
  current_->collapse(true);
  for (const wchar_t* tag : {L"img", L"object"}) {
    for (html::Element* e : document_->getElementsByTagName(tag)) {
      if (std::wstring(tag) == L"object" && html::AsciiLower(e->data()).find(L".svg") == std::wstring::npos) continue;
      ImageText record{0, 0, e->id(), TrimRight(e->alt()), tag, document_->createTextRange()};
      // Both walks take empty text as nothing to read, so a picture without a text gets this one.
      if (record.altText.empty()) record.altText = L"image. no text.";
      if (!record.range.moveToElementText(e)) continue;
      record.start = record.range.start();
      record.end = record.range.end();
      auto at = images.end();
      if (record.tagName == L"object") {
        // With pictures at 10-12 and 30-32, an object starting at 20 passes the first, which ends
        // before it, and goes in front of the second.
        for (auto it = images.begin(); it != images.end(); ++it)
          if (it->end > record.start) {
            at = it;
            break;
          }
      }
      images.insert(at, record);
    }
  }
}

// sentence stays as it was, and GoToPreviousSentence sets out from sentence when there is one; the
// place set here is thus the start for a forward walk.
void SentenceReader::SetCurrentRange(const TxtRange& range, bool toStart) {
  current_ = range;
  current_->collapse(toStart);
}

// Returns 0 when r overlaps no picture, else a code from 1 to 7 for how their ends lie, with
// record pointing into images. Ranges that merely touch count as apart, so a walk starting right
// behind a picture does not meet it again.
int SentenceReader::FindImageTextAtRange(const TxtRange& r, const ImageText** record) const {
  *record = nullptr;
  for (const ImageText& image : images) {
    const int ss = r.compareEndPoints(EndPoints::StartToStart, image.range);
    const int ee = r.compareEndPoints(EndPoints::EndToEnd, image.range);
    const int se = r.compareEndPoints(EndPoints::StartToEnd, image.range);
    const int es = r.compareEndPoints(EndPoints::EndToStart, image.range);
    const bool apart = (ss >= 0 && ee >= 0 && se >= 0 && es >= 0) || (ss <= 0 && ee <= 0 && se <= 0 && es <= 0);
    if (apart) {
      // r ends at or before this picture's start, and the later records lie further on, so none of
      // them can overlap it.
      if (ss == -1 && ee == -1 && se == -1 && (es == 0 || es == -1)) return 0;
      continue;
    }
    *record = &image;
    // With the picture at 8-9, r at 5-9 gives 4 and r at 5-10 gives 5. The walks here test only
    // whether the code is zero.
    if (se != -1 || es != 1) return 0;
    if (ss == 1 && ee == 1) return 1;
    if (ss == -1 && ee == -1) return 2;
    if (ss == 0 && ee == 1) return 3;
    if (ss == -1 && ee == 0) return 4;
    if (ss == -1 && ee == 1) return 5;
    if (ss == 0 && ee == 0) return 6;
    if (ss == 1 && ee == -1) return 7;
    return 0;
  }
  return 0;
}

// The copy into sentence must come before the collapse, which drops the start. The end that
// remains is where the next forward walk begins.
void SentenceReader::Emit(const std::wstring& text, bool trim) {
  sentence = *current_;
  current_->collapse(false);
  lastText = trim ? TrimRight(text) : text;
  stopSent = false;
}

// Grows current_ from its end until the sentence is complete. State 0 is inside the sentence, 1 is
// past its end mark while further marks and blanks are taken in, 2 is done. For "One. Two." the
// dot gives state 1, the blank is kept, and the T gives state 2 and is handed back, leaving "One.
// ", which Emit trims. Returns 1 when nothing is left to read.
int SentenceReader::GoToNextSentence() {
  if (!current_) return 1;
  int result = 1;
  int state = 0;
  long previous = -1;
  bool undoLast = true, boundaryNow = false, boundaryBefore = false;
  int kind = 0;
  const ImageText* record = nullptr;
  while (state < 2) {
    const long moved = current_->moveEnd(TextUnit::Character, 1);
    result = 0;
    kind = FindImageTextAtRange(*current_, &record);
    const std::wstring text = current_->text();
    if (text.empty() && moved == 0) {
      result = 1;
      state = 2;
    } else if (!text.empty()) {
      const long length = static_cast<long>(text.size());
      const wchar_t c = text.back();
      // A mark followed directly by another character does not end the sentence: in "3.14" the 1
      // puts the walk back to state 0, while "Dr. " stays ended.
      if (state == 1 && length > 1 && IsSentenceEnd(text[length - 2]) && !IsSentenceEnd(c) && c != L' ') state = 0;
      boundaryNow = false;
      // The end moved but the text did not grow, so the step crossed a boundary that has no
      // character; that ends a heading without punctuation. Such a step may be kept, which
      // undoLast decides.
      if (length == previous && moved != 0) {
        if (state == 0) {
          state = 1;
          boundaryNow = boundaryBefore = true;
        } else if (state == 1) {
          state = 2;
          undoLast = boundaryBefore;
        }
      } else {
        boundaryBefore = false;
      }
      if (state == 0 && (IsSentenceEndOrNewline(c) || moved == 0)) state = 1;
      if (state == 1 && !((IsSentenceEndOrNewline(c) || c == L' ') && moved != 0)) {
        result = 0;
        state = 2;
        if (boundaryNow) undoLast = false;
      }
      previous = length;
    }
    if (state == 2 && moved != 0 && undoLast) current_->moveEnd(TextUnit::Character, -1);
    if (kind != 0) {
      // Text already gathered is read first: the step into the picture is taken back, and the next
      // call meets the picture with an empty range and reads its altText.
      if (!current_->text().empty()) {
        current_->moveEnd(TextUnit::Character, -1);
        record = nullptr;
      } else if (record) {
        current_ = record->range;
      }
      state = 2;
    }
  }
  if (result != 0) return result;
  const std::wstring text = kind != 0 && record ? record->altText : current_->text();
  if (text.empty()) {
    stopSent = true;
    return 1;
  }
  Emit(text, true);
  return 0;
}

// Grows current_ backwards from the start of the last sentence. State 0 looks at the first
// character, 1 passes end marks and blanks, 2 is inside the sentence, 3 is done. In "One. Two."
// read from the end, the last dot is set aside, the walk stops at the dot before the blank, and
// the dot set aside is put back, giving " Two." with its leading blank.
int SentenceReader::GoToPreviousSentence() {
  if (!current_) return 1;
  // Emit left current_ at the end of the sentence; without this step back to its start the same
  // sentence would be read again.
  if (sentence) {
    current_->setEndPoint(EndPoints::StartToStart, *sentence);
    current_->collapse(true);
  }
  int result = 1;
  int state = 0;
  long previous = -1;
  bool restoreEnd = false;
  int kind = 0;
  const ImageText* record = nullptr;
  while (state < 3) {
    const long moved = current_->moveStart(TextUnit::Character, -1);
    result = 0;
    kind = FindImageTextAtRange(*current_, &record);
    const std::wstring text = current_->text();
    if (text.empty()) {
      if (moved == 0) {
        stopSent = true;
        return 1;
      }
      current_->moveEnd(TextUnit::Character, -1);
      state = 1;
      restoreEnd = true;
    } else {
      const long length = static_cast<long>(text.size());
      const wchar_t c0 = text[0];
      const wchar_t c1 = length > 1 ? text[1] : 0;
      if (length == previous && (state == 2 || moved == 0)) {
        state = 3;
      } else if (state == 0) {
        if (IsSentenceEndOrNewline(c0) || moved == 0) {
          // The closing mark is dropped from the range so that the walk can look for the sentence
          // before it; restoreEnd has it added again at the end.
          current_->collapse(true);
          restoreEnd = true;
        }
        state = 1;
      } else if (state == 1) {
        if (!((IsSentenceEndOrNewline(c0) || c0 == L' ') && moved != 0)) {
          result = 0;
          state = 2;
        }
      } else if (state == 2) {
        // A mark counts here only with a blank behind it, so the dot in "3.14" is walked over. The
        // character that stopped the walk belongs to the sentence before and is given back.
        if (c0 == L'\r' || c0 == L'\n' || (IsSentenceEnd(c0) && c1 == L' ') || moved == 0) {
          state = 3;
          current_->moveStart(TextUnit::Character, 1);
        }
      }
      previous = length;
    }
    if (state == 3 && restoreEnd) current_->moveEnd(TextUnit::Character, 1);
    if (kind != 0) {
      if (TrimRight(current_->text()).empty() && record) {
        current_ = record->range;
      } else {
        current_->moveStart(TextUnit::Character, 1);
        record = nullptr;
      }
      state = 3;
    }
  }
  const std::wstring text = kind != 0 && record ? record->altText : current_->text();
  if (text.empty()) return 1;
  Emit(text, false);
  return result;
}

// Passes leading blanks, line ends and end marks, then steps back so that GoToNextSentence starts
// right before the first real character or picture. A document with neither returns 1.
int SentenceReader::GoToFirstSentence() {
  current_ = document_->createTextRange();
  current_->collapse(true);
  for (;;) {
    if (current_->moveEnd(TextUnit::Character, 1) == 0) return 1;
    const ImageText* record;
    const std::wstring text = current_->text();
    const bool real = !text.empty() && !(IsSentenceEndOrNewline(text.back()) || text.back() == L' ');
    if (FindImageTextAtRange(*current_, &record) != 0 || real) {
      current_->moveEnd(TextUnit::Character, -1);
      current_->collapse(false);
      break;
    }
  }
  return GoToNextSentence();
}

int SentenceReader::GoToLastSentence() {
  current_ = document_->createTextRange();
  current_->collapse(false);
  // An empty range at the document's end, as the backward walk sets out from the start of sentence
  // and would otherwise use an older one.
  sentence = *current_;
  return GoToPreviousSentence();
}

// Widens each occurrence from its own start to the end of its sentence, trailing blanks included.
// Unlike the reader, it ends at a mark inside a number: from "costs" in "costs 3.14" the hit is
// "costs 3.".
std::vector<Hit> SearchText(html::Document& document, const std::wstring& query) {
  std::vector<Hit> hits;
  TxtRange search = document.createTextRange();
  while (search.findText(query, 1, 0)) {
    TxtRange hit = search.duplicate();
    hit.collapse(true);
    int state = 0;
    long previous = -1;
    bool ok = false;
    for (;;) {
      const long moved = hit.moveEnd(TextUnit::Character, 1);
      const std::wstring text = hit.text();
      bool finish = false;
      if (!text.empty()) {
        const long length = static_cast<long>(text.size());
        const wchar_t last = text.back();
        if (length == previous && moved != 0) {
          state = 1;
        } else if (state == 0) {
          // At the document's end two passes are needed: the first sets state 1, the next finishes
          // with nothing to give back.
          if (IsSentenceEndOrNewline(last) || moved == 0) state = 1;
        } else if (!(IsSentenceEndOrNewline(last) || last == L' ') || moved == 0) {
          finish = true;
        }
        previous = length;
      } else if (moved == 0) {
        break;
      }
      if (finish) {
        if (moved != 0) hit.moveEnd(TextUnit::Character, -1);
        ok = true;
        break;
      }
    }
    if (ok && !hit.text().empty()) hits.push_back({hit.text(), hit.start(), hit.end()});
    search = document.createTextRange();
    // Searching on from the end of the hit reports a sentence once even if the query occurs in it
    // again.
    search.setEndPoint(EndPoints::StartToEnd, hit);
  }
  return hits;
}

// Climbs from the start of each occurrence to an element with an id. An occurrence whose climb
// reaches the body is left out, and the search goes on behind the occurrence; otherwise it goes on
// behind the whole element, which is thus reported once for all occurrences inside it.
std::vector<std::pair<std::wstring, std::wstring>> SearchById(html::Document& document, const std::wstring& query) {
  std::vector<std::pair<std::wstring, std::wstring>> hits;
  TxtRange range = document.createTextRange();
  while (range.findText(query, 1, 0)) {
    TxtRange probe = range.duplicate();
    probe.collapse(true);
    html::Element* element = probe.parentElement();
    while (element && element->id().empty()) {
      html::Element* parent = element->parentElement();
      if (!parent || html::AsciiLower(parent->tagName()) == L"body") {
        element = nullptr;
        break;
      }
      element = parent;
    }
    if (element) {
      range.moveToElementText(element);
      hits.emplace_back(element->id(), range.text());
    }
    range.collapse(false);
    TxtRange next = document.createTextRange();
    next.setEndPoint(EndPoints::StartToEnd, range);
    range = next;
  }
  return hits;
}

static bool IsWordBreakCharacter(wchar_t c) {
  return c == L' ' || c == L'.' || c == L'?' || c == L'!' || c == L',' || c == L';' || c == L':';
}

// Moves a probe over units of one sort, breaks or non-breaks, and steps it back over the first
// unit of the other sort. If the content runs out first, it returns 1 and pointer stays where it
// was.
static int WordStep(html::MarkupPointer& pointer, bool right, bool whileBreak) {
  html::MarkupPointer probe(pointer.documentPtr());
  probe.MoveToPointer(pointer);
  for (;;) {
    const html::MarkupStep step = right ? probe.Right(true) : probe.Left(true);
    if (step.context == html::MarkupContext::None) return 1;
    const bool isBreak =
        step.context == html::MarkupContext::Text ? IsWordBreakCharacter(step.character) : probe.IsAtWordBreak();
    if (isBreak != whileBreak) break;
  }
  if (right)
    probe.Left(true);
  else
    probe.Right(true);
  pointer.MoveToPointer(probe);
  return 0;
}

int SkipWordBreaks(html::MarkupPointer& pointer, bool right) { return WordStep(pointer, right, true); }
int MoveToWordEnd(html::MarkupPointer& pointer, bool right) { return WordStep(pointer, right, false); }

// Both pointers start at the selection's leading edge. With "one" selected in "one two three",
// going forward, fixed passes the blank to stand before "two" and moving goes on to its end. The
// selection itself is left alone, and an empty result means no further word could be bounded.
std::optional<TxtRange> MoveSelectionByWord(const TxtRange& selection, bool forward) {
  TxtRange at = selection.duplicate();
  at.collapse(!forward);
  html::MarkupPointer start(at.documentPtr()), end(at.documentPtr());
  html::MovePointersToRange(at, start, end);
  html::MarkupPointer& fixed = forward ? start : end;
  html::MarkupPointer& moving = forward ? end : start;
  if (SkipWordBreaks(fixed, forward) != 0) return std::nullopt;
  if (SkipWordBreaks(moving, forward) != 0 || MoveToWordEnd(moving, forward) != 0) return std::nullopt;
  TxtRange result = at;
  html::MoveRangeToPointers(start, end, result);
  return result;
}

std::vector<std::wstring> ReadAll(std::shared_ptr<html::Document> document) {
  SentenceReader reader(std::move(document));
  std::vector<std::wstring> out;
  for (int r = reader.GoToFirstSentence(); r == 0; r = reader.GoToNextSentence())
    out.emplace_back(html::Trim(reader.lastText));
  return out;
}

// Backward texts keep their leading blanks in lastText, so the trim is what makes them comparable
// with the forward ones.
std::vector<std::wstring> ReadAllBackwards(std::shared_ptr<html::Document> document) {
  SentenceReader reader(std::move(document));
  std::vector<std::wstring> out;
  for (int r = reader.GoToLastSentence(); r == 0; r = reader.GoToPreviousSentence())
    out.emplace_back(html::Trim(reader.lastText));
  return out;
}

}  // namespace reader_walks
