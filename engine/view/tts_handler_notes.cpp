// Notes, annotations and skipped structures in the sentence reader: a reference is a
// sentence of its own and leads into its note; reading leaves a note right after its
// reference; structures the user skips are passed over.
#include "engine/view/tts_handler.h"
#include "engine/view/tts_handler_structures.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

using html::EndPoints;
using html::TextUnit;
using html::TxtRange;

namespace {

const wchar_t kReferencePrefix[] = L"_BRIOref_#";

// The note id a reference id points to: the text after its first "#".
std::wstring NoteIdOfReference(const std::wstring& referenceId) {
  const size_t hash = referenceId.find(L'#');
  return hash == std::wstring::npos ? std::wstring() : referenceId.substr(hash + 1);
}

struct FoundReference {
  std::wstring id;
  std::optional<TxtRange> range;
  bool gapBefore = true;
  bool gapAfter = true;
  bool annotation = false;
};

FoundReference FindReference(TtsStructureSource* format, CHtmlViewer* browser, const TxtRange& range) {
  FoundReference found;
  found.id = format->FindNoteRefAtRange(browser, range, &found.range, &found.gapBefore, &found.gapAfter);
  if (found.id.empty()) {
    found = FoundReference();
    found.annotation = true;
    found.id = format->FindAnnoRefAtRange(browser, range, &found.range, &found.gapBefore, &found.gapAfter);
  }
  return found;
}

// A reference leads into its note unless playback runs with that structure skipped.
bool ReferenceLeadsIn(TtsStructureSource* format, const FoundReference& reference) {
  return !(format->IsPlaying() && format->IsSkipOn(reference.annotation ? "annotation" : "note"));
}

}  // namespace

std::wstring CTTSHandler::CurrentNoteId(TtsStructureSource* format) const {
  if (!format || !m_sentenceRange) return {};
  long start = 0;
  long end = 0;
  GetMarkupPositions(*m_sentenceRange, &start, &end);
  if (end <= start) return {};
  const CElementRange* note = format->FindNoteInRange(start, end);
  if (!note) note = format->FindAnnotationInRange(start, end);
  return note ? note->id : std::wstring();
}

bool CTTSHandler::CheckReferenceForward(TtsStructureSource* format) {
  const FoundReference reference = FindReference(format, m_browser, *m_currentRange);
  if (reference.id.empty() || !reference.range) return false;
  // With only blanks before it the reference is the sentence; otherwise the sentence
  // ends before it and it starts the next one.
  m_currentRange->setEndPoint(reference.gapBefore ? EndPoints::EndToEnd : EndPoints::EndToStart, *reference.range);
  if (ReferenceLeadsIn(format, reference) && reference.gapBefore) {
    const std::wstring noteId = NoteIdOfReference(reference.id);
    if (!noteId.empty()) m_pendingNoteId = noteId;
  }
  return true;
}

int CTTSHandler::CheckReferenceBackward(TtsStructureSource* format, const std::wstring& currentNoteId, bool* handled) {
  *handled = false;
  const FoundReference reference = FindReference(format, m_browser, *m_currentRange);
  if (reference.id.empty() || !reference.range) return 0;
  if (reference.gapAfter) {
    m_currentRange->setEndPoint(EndPoints::StartToStart, *reference.range);
    m_currentRange->setEndPoint(EndPoints::EndToEnd, *reference.range);
  } else {
    m_currentRange->setEndPoint(EndPoints::StartToEnd, *reference.range);
  }
  if (!ReferenceLeadsIn(format, reference) || !reference.gapAfter) return 0;
  if (!m_returnRefId.empty() || !currentNoteId.empty()) {
    // Coming back out of the note: the reference itself is the sentence.
    m_returnRefId.clear();
    return 0;
  }
  const std::wstring noteId = NoteIdOfReference(reference.id);
  if (noteId.empty()) return 0;
  m_pendingNoteId = noteId;
  const CElementRange* note = reference.annotation ? format->FindAnnotationById(noteId) : format->FindNoteById(noteId);
  if (!note) return 0;
  Range after;
  if (RangeAtMarkupPosition(&after, note->end) != 0) return 0;
  SetCurrentRange(*after, true);
  m_sentenceRange.reset();
  m_spokenWordRange.reset();
  *handled = true;
  return MoveToPreviousSentence(format, "navprev");
}

bool CTTSHandler::ReturnFromNote(TtsStructureSource* format, const std::wstring& noteId, bool forward) {
  if (!format || noteId.empty() || !m_currentRange || !Document()) return false;
  TxtRange probe = m_currentRange->duplicate();
  if (forward) format->SkipLeadingBlanks(probe, true);
  long start = 0;
  long end = 0;
  GetMarkupPositions(probe, &start, &end);
  if (end > start) {
    const CElementRange* found = format->FindNoteInRange(start, end);
    if (!found || found->id != noteId) found = format->FindAnnotationInRange(start, end);
    if (found && found->id == noteId) return false;
  }

  m_pendingNoteId.clear();
  const std::wstring referenceId = kReferencePrefix + noteId;
  const CElementRange* reference = format->FindNoteRefById(referenceId);
  if (!reference) reference = format->FindAnnoRefById(referenceId);
  if (!reference) return false;
  Range after;
  if (RangeAtMarkupPosition(&after, reference->end) != 0) return false;
  SetCurrentRange(*after, true);
  m_sentenceRange.reset();
  m_spokenWordRange.reset();

  // Pass the blanks and sentence ends that follow the reference.
  long previousLength = -1;
  while (m_currentRange->moveEnd(TextUnit::Character, 1) != 0) {
    const std::string text = ToNarrow(m_currentRange->text());
    const long length = static_cast<long>(text.size());
    if (!text.empty() && ((!IsSentenceEndOrNewline(text.back()) && text.back() != ' ') || length == previousLength)) {
      m_currentRange->moveEnd(TextUnit::Character, -1);
      break;
    }
    previousLength = length;
  }
  m_currentRange->collapse(false);

  if (forward)
    format->ClearSelectedEntry();
  else
    m_returnRefId = reference->id;
  return true;
}

bool CTTSHandler::IsCurrentRangeSkipped(TtsStructureSource* format, bool backward) {
  if (!format || !m_currentRange) return false;
  return format->SkipStructuresInRange(m_browser, *m_currentRange, backward);
}
