// The structure of a generated DAISY 2.02 sample book: sections (one SMIL file each),
// their phrases with ids and audio clip times, pages and notes.
#pragma once

#include <string>
#include <vector>

namespace samplebook {

struct Options {
  std::string outDir;
  int sections = 3;
  int phrases = 6;        // text phrases per section, besides headings, pages and notes
  int depth = 3;          // heading levels used, 1 to 6
  int pageEvery = 4;      // a page break before every n-th text phrase; 0 for none
  int noteEvery = 5;      // a note reference in every n-th text phrase; 0 for none
  bool fast = false;      // silent placeholder audio instead of speech
  bool realTime = false;  // with fast: the silence lasts as long as the clips
  bool daisy3 = false;    // DAISY 3 (package, NCX, DTBook) instead of DAISY 2.02
  std::string title = "Tomeglider Sample Book";
  std::string creator = "Tomeglider sample generator";
  std::string voice = "en";
};

enum class PhraseKind { Heading, Text, Page, Note };

struct Phrase {
  PhraseKind kind = PhraseKind::Text;
  std::string text;       // what is shown and spoken
  std::string contentId;  // id of the element in content.html
  std::string parId;      // ids in the SMIL file
  std::string textId;
  std::string audioId;
  std::string pageLabel;   // Page
  std::string noteLabel;   // Text with a note reference, and Note
  std::string noteTarget;  // Text with a note reference: contentId of its note
  // Clip times in whole milliseconds, so that what is written is exactly what is meant.
  long long clipBeginMs = 0;
  long long clipEndMs = 0;
};

struct Section {
  int number = 0;  // from 1
  int level = 1;   // heading level, 1 to 6
  std::string smilName;
  std::string audioName;
  std::vector<Phrase> phrases;
  long long durationMs = 0;
  long long elapsedBeforeMs = 0;
};

struct Book {
  Options options;
  std::vector<Section> sections;
  int pageCount = 0;
  int noteCount = 0;
  int maxLevel = 1;
  long long totalMs = 0;
};

// Lays the book out (ids, texts, pages, notes); clip times are filled in by the audio.
Book PlanBook(const Options& options);

// Estimated speaking time of a phrase, for the silent placeholder audio.
long long EstimatedPhraseMs(const std::string& text);

// Gives every phrase its clip from the phrase lengths and sums the section times.
void AssignClips(Section& section, const std::vector<long long>& phraseMs);
void SumTimes(Book& book);

// Writes ncc.html, content.html and the SMIL files; audio is written separately.
void WriteBookFiles(const Book& book);
// The DAISY 3 form: book.opf, navigation.ncx, dtbook.xml and SMIL 2 files.
void WriteDaisy3Files(const Book& book);

std::string XmlEscape(const std::string& text);
std::string FormatSeconds(long long ms);  // "12.345"
std::string FormatClock(long long ms);    // "h:mm:ss"

}  // namespace samplebook
