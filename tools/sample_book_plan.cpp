/*
 * Lays out an invented book in memory and supplies the text and time helpers that the writers
 * share. PlanBook fills in sections, phrases, ids and file names but no times. AssignClips then
 * places a section's phrases on its time line, and SumTimes adds up the sections, in that order.
 * Nothing is random, so the same options give the same book.
 */
#include <algorithm>
#include <cstdio>

#include "tools/sample_book.h"

namespace samplebook {
namespace {

const char* const kWords[] = {
    "quiet",   "river",   "morning",  "lantern", "harbour", "meadow", "winter",  "garden",
    "letter",  "window",  "mountain", "signal",  "journey", "candle", "orchard", "island",
    "thunder", "library", "compass",  "station", "whisper", "bridge", "market",  "valley",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Indexed by level - 1, so options.depth must lie between 1 and 6.
const char* const kLevelNames[] = {"Book", "Chapter", "Section", "Subsection", "Topic", "Point"};

// Seed 1 with 4 words picks the entries 7, 12, 17 and 22: "The garden journey library market." The
// step of 5 shares no factor with the 24 words, so no word repeats within a sentence of up to 24.
std::string Sentence(int seed, int words) {
  std::string text = "The";
  for (int i = 0; i < words; ++i) {
    text += ' ';
    text += kWords[(seed * 7 + i * 5 + seed / 3) % kWordCount];
  }
  return text + '.';
}

// Section 3, "par" and 7 give "s0003_par7". The kind keeps the four ids of one phrase apart, and
// the leading letter makes them valid XML ids.
std::string Id(const Section& section, const char* kind, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "s%04d_%s%d", section.number, kind, n);
  return buffer;
}

}  // namespace

// Leaves apostrophes alone, so attribute values must stand in double quotes. Other bytes pass
// unchanged, which keeps UTF-8 intact.
std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// 12045 gives "12.045". Negative times are not provided for.
std::string FormatSeconds(long long ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%03lld", ms / 1000, ms % 1000);
  return buffer;
}

// Rounds to the nearest second: 3661500 ms becomes 3662 s, or "1:01:02".
std::string FormatClock(long long ms) {
  const long long seconds = (ms + 500) / 1000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

// Counts spaces plus one, so a five-word sentence gets 300 + 5 * 280 = 1700 ms and an empty text
// still gets 580.
long long EstimatedPhraseMs(const std::string& text) {
  const auto words = std::count(text.begin(), text.end(), ' ') + 1;
  return 300 + 280 * static_cast<long long>(words);
}

Book PlanBook(const Options& options) {
  Book book;
  book.options = options;
  // These run through the whole book and do not restart with a section, so page and note numbers
  // are unique.
  int page = 0, note = 0, phraseSeed = 0;
  for (int s = 1; s <= options.sections; ++s) {
    Section section;
    section.number = s;
    // Levels rise one at a time and fall back to the top: a valid heading outline.
    section.level = 1 + (s - 1) % options.depth;
    book.maxLevel = std::max(book.maxLevel, section.level);
    char name[32];
    std::snprintf(name, sizeof name, "s%04d.smil", s);
    section.smilName = name;
    std::snprintf(name, sizeof name, "s%04d.%s", s, options.fast ? "wav" : "mp3");
    section.audioName = name;

    // The ids come from the phrase's place in the section. The pointer returned is good only until
    // the next add, which may move the vector's storage.
    auto add = [&section](Phrase phrase) {
      const int n = static_cast<int>(section.phrases.size()) + 1;
      phrase.contentId = Id(section, "c", n);
      phrase.parId = Id(section, "par", n);
      phrase.textId = Id(section, "txt", n);
      phrase.audioId = Id(section, "aud", n);
      section.phrases.push_back(std::move(phrase));
      return &section.phrases.back();
    };

    Phrase heading;
    heading.kind = PhraseKind::Heading;
    heading.text =
        s == 1 ? options.title
               : std::string(kLevelNames[section.level - 1]) + ' ' + std::to_string(s) + ": " + kWords[s % kWordCount];
    add(heading);
    for (int p = 1; p <= options.phrases; ++p) {
      // With pageEvery at 10, a page starts before the phrases 1, 11 and 21 of each section.
      if (options.pageEvery > 0 && (p - 1) % options.pageEvery == 0) {
        Phrase pageBreak;
        pageBreak.kind = PhraseKind::Page;
        pageBreak.pageLabel = std::to_string(++page);
        pageBreak.text = "Page " + pageBreak.pageLabel + '.';
        add(pageBreak);
      }
      Phrase text;
      ++phraseSeed;
      text.text = Sentence(phraseSeed, 3 + phraseSeed % 5);
      const bool withNote = options.noteEvery > 0 && p % options.noteEvery == 0;
      if (withNote) text.noteLabel = std::to_string(++note);
      Phrase* added = add(text);
      if (withNote) {
        Phrase body;
        body.kind = PhraseKind::Note;
        body.noteLabel = added->noteLabel;
        body.text = "Note " + body.noteLabel + ". " + Sentence(phraseSeed + 11, 4);
        // The note is read right after the phrase that refers to it.
        const std::string bodyId = add(body)->contentId;
        // Found by index because adding the note may have moved the storage that added points
        // into. The referring phrase is the last but one.
        section.phrases[section.phrases.size() - 2].noteTarget = bodyId;
      }
    }
    book.sections.push_back(std::move(section));
  }
  book.pageCount = page;
  book.noteCount = note;
  return book;
}

// Clips lie end to end: lengths of 1700 and 580 give 0 to 1700 and 1700 to 2280. A phrase without
// a length gets an empty clip.
void AssignClips(Section& section, const std::vector<long long>& phraseMs) {
  long long cursor = 0;
  for (std::size_t i = 0; i < section.phrases.size(); ++i) {
    section.phrases[i].clipBeginMs = cursor;
    cursor += i < phraseMs.size() ? phraseMs[i] : 0;
    section.phrases[i].clipEndMs = cursor;
  }
  section.durationMs = cursor;
}

// Each section gets the time before it, so the first starts at 0. Needs the durationMs of the
// sections.
void SumTimes(Book& book) {
  long long elapsed = 0;
  for (Section& section : book.sections) {
    section.elapsedBeforeMs = elapsed;
    elapsed += section.durationMs;
  }
  book.totalMs = elapsed;
}

}  // namespace samplebook
