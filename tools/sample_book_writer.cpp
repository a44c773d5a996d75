/*
 * Writes a planned book as DAISY 2.02: the navigation file, one text document and a SMIL file per
 * section. The files hang together by ids from the plan: the navigation file links to a par in a
 * SMIL file, and that par names a text element and a stretch of audio. Page counts, clip times and
 * totals are only read here, so planning and audio must be finished first.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/sample_book.h"

namespace samplebook {
namespace {

namespace fs = std::filesystem;

// Names both the file written and the target of the text links in the SMIL files.
constexpr const char* kContentFile = "content.html";

// Closes the stream before testing it, so that an error in the last flush also throws.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Only the content is escaped; the name goes in as it is and must be plain text.
std::string Meta(const std::string& name, const std::string& content) {
  return "<meta name=\"" + name + "\" content=\"" + XmlEscape(content) + "\" />\n";
}

// Leads to the par and not to the text, so following the link also finds the audio.
std::string SmilLink(const Section& section, const Phrase& phrase, const std::string& label) {
  return "<a href=\"" + section.smilName + "#" + phrase.parId + "\">" + XmlEscape(label) + "</a>";
}

// Up to the open head, for the metadata that follows.
std::string XhtmlHead(const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n<head>\n"
         "<meta http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" />\n"
         "<title>" +
         XmlEscape(title) + "</title>\n";
}

// For 12 sections it gives 26. The figure goes into ncc:files, so a further kind of output file
// must be counted here too.
int FileCount(const Book& book) {
  // ncc.html, content.html, and per section its SMIL and its audio file.
  return 2 + 2 * static_cast<int>(book.sections.size());
}

// Builds the navigation file: metadata first, then one entry for each place a listener can jump
// to. The counts and the total time come from the finished book.
std::string NccHtml(const Book& book) {
  const Options& o = book.options;
  std::string html = XhtmlHead(o.title);
  // Each planned section starts with exactly one heading, so the sections can be counted instead.
  int headings = static_cast<int>(book.sections.size());
  // The reader takes the first metadata name containing "title" or "pagenormal" as that
  // value, so dc:title and ncc:pageNormal come before any name that merely contains them.
  html += Meta("dc:title", o.title);
  html += Meta("dc:creator", o.creator);
  html += Meta("dc:date", "2026-01-01");
  html += Meta("dc:format", "Daisy 2.02");
  html += Meta("dc:identifier", "tg-sample-" + std::to_string(book.sections.size()) + "-" + std::to_string(o.phrases));
  html += Meta("dc:language", "en");
  html += Meta("dc:publisher", "Tomeglider");
  html += Meta("ncc:charset", "utf-8");
  html += Meta("ncc:generator", "make_sample_book");
  // Pages are numbered from 1 without gaps, so their count here and the highest number in
  // ncc:maxPageNormal are the same.
  html += Meta("ncc:pageNormal", std::to_string(book.pageCount));
  html += Meta("ncc:pageFront", "0");
  html += Meta("ncc:pageSpecial", "0");
  html += Meta("ncc:maxPageNormal", std::to_string(book.pageCount));
  html += Meta("ncc:totalTime", FormatClock(book.totalMs));
  html += Meta("ncc:files", std::to_string(FileCount(book)));
  html += Meta("ncc:depth", std::to_string(book.maxLevel));
  // Must agree with the entries the body writes below, one for each heading, page and note
  // reference: 12 sections, 30 pages and 5 notes give 47.
  html += Meta("ncc:tocItems", std::to_string(headings + book.pageCount + book.noteCount));
  html += Meta("ncc:footnotes", std::to_string(book.noteCount));
  html += Meta("ncc:prodNotes", "0");
  html += Meta("ncc:sidebars", "0");
  html += Meta("ncc:setInfo", "1 of 1");
  // A fast book has only silence for audio, so it is not announced as a full audio book.
  html += Meta("ncc:multimediaType", o.fast ? "textNCC" : "audioFullText");
  html += Meta("ncc:narrator", o.fast ? "silence" : "espeak-ng");
  html += "</head>\n<body>\n";

  for (const Section& section : book.sections) {
    const std::string h = "h" + std::to_string(section.level);
    for (const Phrase& phrase : section.phrases) {
      switch (phrase.kind) {
        case PhraseKind::Heading:
          // Only the book's first heading is marked as the title; PlanBook gives it the title as
          // its text.
          html += "<" + h + (section.number == 1 ? " class=\"title\"" : "") + " id=\"ncc_" + phrase.parId + "\">" +
                  SmilLink(section, phrase, phrase.text) + "</" + h + ">\n";
          break;
        case PhraseKind::Page:
          html += "<span class=\"page-normal\" id=\"ncc_" + phrase.parId + "\">" +
                  SmilLink(section, phrase, phrase.pageLabel) + "</span>\n";
          break;
        // Only phrases with a note get an entry. It leads to the phrase that refers to the note,
        // since the link uses that phrase's own par.
        case PhraseKind::Text:
          if (!phrase.noteLabel.empty())
            html += "<span class=\"noteref\" id=\"ncc_" + phrase.parId + "\">" +
                    SmilLink(section, phrase, phrase.noteLabel) + "</span>\n";
          break;
        // Left out on purpose: the entry for its reference comes right before it in reading order.
        case PhraseKind::Note: break;
      }
    }
  }
  return html + "</body>\n</html>\n";
}

// Builds the text document. Text phrases are gathered into paragraphs while headings, pages and
// notes stand alone, so an open paragraph must be closed before each of those.
std::string ContentHtml(const Book& book) {
  std::string html = XhtmlHead(book.options.title) + "</head>\n<body>\n";
  bool paragraphOpen = false;
  int inParagraph = 0;
  // Does no harm when nothing is open, so callers need not check first. It also restarts the count
  // for the next paragraph.
  auto closeParagraph = [&] {
    if (paragraphOpen) html += "</p>\n";
    paragraphOpen = false;
    inParagraph = 0;
  };
  for (const Section& section : book.sections) {
    for (const Phrase& phrase : section.phrases) {
      const std::string text = XmlEscape(phrase.text);
      switch (phrase.kind) {
        case PhraseKind::Heading: {
          // Also ends a paragraph that the previous section left open, as no step closes it at the
          // section's end.
          closeParagraph();
          const std::string h = "h" + std::to_string(section.level);
          html += "<" + h + " id=\"" + phrase.contentId + "\">" + text + "</" + h + ">\n";
          break;
        }
        case PhraseKind::Page:
          closeParagraph();
          html += "<p class=\"page\"><span class=\"page-normal\" id=\"" + phrase.contentId + "\">" +
                  XmlEscape(phrase.pageLabel) + "</span></p>\n";
          break;
        case PhraseKind::Text:
          if (!paragraphOpen) html += "<p>";
          paragraphOpen = true;
          // The id sits on a span for each phrase, not on the paragraph, so that a SMIL par can
          // point to a single phrase.
          html += "<span id=\"" + phrase.contentId + "\">" + text;
          if (!phrase.noteTarget.empty())
            html += "<a class=\"noteref\" href=\"#" + phrase.noteTarget + "\">" + phrase.noteLabel + "</a>";
          html += "</span> ";
          // A paragraph ends after three phrases, or sooner after one with a note: if the second
          // phrase has a note, the paragraph holds two. The note's div can then follow it without
          // standing inside a p.
          if (++inParagraph == 3 || !phrase.noteTarget.empty()) closeParagraph();
          break;
        case PhraseKind::Note:
          closeParagraph();
          html += "<div class=\"footnote\"><p id=\"" + phrase.contentId + "\">" + text + "</p></div>\n";
          break;
      }
    }
  }
  // The book may end in the middle of a paragraph.
  closeParagraph();
  return html + "</body>\n</html>\n";
}

// Builds one section's SMIL file. elapsedBeforeMs comes from SumTimes and the clip times from
// AssignClips, so both must have run.
std::string SmilFile(const Book& book, const Section& section) {
  std::string smil =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" \"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
      "<smil>\n<head>\n";
  smil += Meta("dc:format", "Daisy 2.02");
  smil += Meta("dc:title", book.options.title);
  smil += Meta("ncc:generator", "make_sample_book");
  smil += Meta("ncc:totalElapsedTime", FormatClock(section.elapsedBeforeMs));
  smil += Meta("ncc:timeInThisSmil", FormatClock(section.durationMs));
  smil += "<layout>\n<region id=\"txtView\" />\n</layout>\n</head>\n<body>\n";
  // The length is that of the last clip's end, as AssignClips leaves no gaps between clips.
  smil += "<seq dur=\"" + FormatSeconds(section.durationMs) + "s\">\n";
  for (const Phrase& phrase : section.phrases) {
    // Lets a player leave out page numbers or notes when the listener has turned them off. Other
    // kinds get no condition and are played regardless.
    std::string required;
    if (phrase.kind == PhraseKind::Page) required = " system-required=\"pagenumber-on\"";
    if (phrase.kind == PhraseKind::Note) required = " system-required=\"footnote-on\"";
    smil += "<par endsync=\"last\" id=\"" + phrase.parId + "\"" + required + ">\n";
    smil +=
        "<text src=\"" + std::string(kContentFile) + "#" + phrase.contentId + "\" id=\"" + phrase.textId + "\" />\n";
    // A clip from 1700 to 2280 ms is written as "npt=1.700s" to "npt=2.280s".
    smil += "<audio src=\"" + section.audioName + "\" clip-begin=\"npt=" + FormatSeconds(phrase.clipBeginMs) +
            "s\" clip-end=\"npt=" + FormatSeconds(phrase.clipEndMs) + "s\" id=\"" + phrase.audioId + "\" />\n";
    smil += "</par>\n";
  }
  return smil + "</seq>\n</body>\n</smil>\n";
}

}  // namespace

// The folder must exist already. Names come from the plan, so the links inside the files match; a
// failed write throws and leaves the earlier files behind.
void WriteBookFiles(const Book& book) {
  const fs::path folder = book.options.outDir;
  WriteText(folder / "ncc.html", NccHtml(book));
  WriteText(folder / kContentFile, ContentHtml(book));
  for (const Section& section : book.sections) WriteText(folder / section.smilName, SmilFile(book, section));
}

}  // namespace samplebook
