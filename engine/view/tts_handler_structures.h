#pragma once
// What the sentence reader asks of a book whose page keeps notes, annotations, their
// references and structures the user skips (a DTBook book shown as XHTML). The DTBook
// format (CFormatDtbook) implements it; without one the reader reads the page as plain HTML.

#include <optional>
#include <string>

#include "engine/view/skippable_structure.h"
#include "platform/html/txt_range.h"

class CHtmlViewer;

class TtsStructureSource {
 public:
  virtual ~TtsStructureSource() = default;

  // The book's move to a navigation entry by id; it reads the entry's first sentence.
  virtual int GoToNavItem(std::wstring id) = 0;
  // Whether playback runs (the skip settings apply only then).
  virtual bool IsPlaying() = 0;
  // The id of the first note (annotation) reference wholly inside the range, empty for
  // none; `reference` receives its range. The caller sets both gap flags to true: each
  // stays true when only blanks, sentence ends and line breaks lie between the range's
  // start and the reference (gapBefore) or the reference and the range's end (gapAfter).
  virtual std::wstring FindNoteRefAtRange(CHtmlViewer* browser, const html::TxtRange& range,
                                          std::optional<html::TxtRange>* reference, bool* gapBefore,
                                          bool* gapAfter) = 0;
  virtual std::wstring FindAnnoRefAtRange(CHtmlViewer* browser, const html::TxtRange& range,
                                          std::optional<html::TxtRange>* reference, bool* gapBefore,
                                          bool* gapAfter) = 0;
  virtual bool IsSkipOn(const std::string& elementName) = 0;
  // True when the range overlaps a structure the current reading passes over.
  virtual bool SkipStructuresInRange(CHtmlViewer* browser, const html::TxtRange& range, bool backward) = 0;
  virtual void SkipLeadingBlanks(html::TxtRange& range, bool lineBreaks) = 0;
  virtual void ClearSelectedEntry() = 0;
  // Null when none; the entries stay valid while the book is open.
  virtual const CElementRange* FindNoteInRange(long start, long end) = 0;
  virtual const CElementRange* FindAnnotationInRange(long start, long end) = 0;
  virtual const CElementRange* FindNoteRefById(const std::wstring& id) = 0;
  virtual const CElementRange* FindAnnoRefById(const std::wstring& id) = 0;
  virtual const CElementRange* FindNoteById(const std::wstring& id) = 0;
  virtual const CElementRange* FindAnnotationById(const std::wstring& id) = 0;
};
