// Writing a planned sample book as DAISY 3: package, navigation file, DTBook text and
// SMIL 2 files, over the same audio as the DAISY 2.02 form.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/sample_book.h"

namespace samplebook {
namespace {

namespace fs = std::filesystem;

// One name for the file written, the manifest entry and the text links in the SMIL files, which
// must agree.
constexpr const char* kTextFile = "dtbook.xml";

// Replaces an existing file; the folder must be there already. The stream is closed before the
// test so that a failed flush is noticed as well.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The package, the navigation file, the DTBook and the SMIL files all carry this id, so it is
// built in one place. It depends only on the counts: 12 sections of 40 phrases give
// "tg-sample3-12-40".
std::string Uid(const Book& book) {
  return "tg-sample3-" + std::to_string(book.sections.size()) + "-" + std::to_string(book.options.phrases);
}

// Builds the package file. It reads totalMs, so SumTimes must have run before. The string literals
// next to each other are joined by the compiler, and only the computed parts need a plus.
std::string Package(const Book& book) {
  const Options& o = book.options;
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\" unique-identifier=\"uid\">\n"
      "<metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:Title>" +
      XmlEscape(o.title) + "</dc:Title><dc:Creator>" + XmlEscape(o.creator) +
      "</dc:Creator><dc:Date>2026-01-01</dc:Date><dc:Format>ANSI/NISO Z39.86-2005</dc:Format>"
      "<dc:Identifier id=\"uid\">" +
      Uid(book) +
      "</dc:Identifier><dc:Language>en</dc:Language>\n"
      "</dc-metadata><x-metadata><meta name=\"dtb:multimediaType\" content=\"audioFullText\"/>"
      "<meta name=\"dtb:totalTime\" content=\"" +
      FormatClock(book.totalMs) +
      "\"/></x-metadata></metadata>\n"
      "<manifest>\n<item id=\"ncx\" href=\"navigation.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
      "<item id=\"text\" href=\"" +
      kTextFile + "\" media-type=\"application/x-dtbook+xml\"/>\n";
  // The item ids come from the section number, and the spine below names the same ids. A change to
  // one loop needs the same change in the other.
  for (const Section& section : book.sections)
    opf += "<item id=\"smil" + std::to_string(section.number) + "\" href=\"" + section.smilName +
           "\" media-type=\"application/smil\"/>\n";
  opf += "</manifest>\n<spine>\n";
  // The order of the spine is the reading order, so it follows the order of the sections.
  for (const Section& section : book.sections)
    opf += "<itemref idref=\"smil" + std::to_string(section.number) + "\"/>\n";
  return opf + "</spine>\n</package>\n";
}

// Returns a complete element with its closing tag and a line break; Ncx relies on exactly that
// ending when it cuts it off. The link leads to the phrase's par in the SMIL file, not to the
// text.
std::string NavPoint(const Section& section, const Phrase& phrase, const std::string& element,
                     const std::string& label) {
  return "<" + element + " id=\"nav_" + phrase.parId + "\"><navLabel><text>" + XmlEscape(label) +
         "</text></navLabel><content src=\"" + section.smilName + "#" + phrase.parId + "\"/></" + element + ">\n";
}

// Builds the navigation file: headings as a nested tree, then pages and notes as flat lists.
std::string Ncx(const Book& book) {
  std::string ncx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head>\n"
      "<meta name=\"dtb:uid\" content=\"" +
      Uid(book) + "\"/><meta name=\"dtb:depth\" content=\"" + std::to_string(book.maxLevel) +
      "\"/><meta name=\"dtb:totalPageCount\" content=\"" + std::to_string(book.pageCount) +
      "\"/></head>\n<docTitle><text>" + XmlEscape(book.options.title) + "</text></docTitle><docAuthor><text>" +
      XmlEscape(book.options.creator) + "</text></docAuthor>\n<navMap>\n";
  // Levels nest: a section closes the open navPoints of its level or deeper.
  std::vector<int> open;
  for (const Section& section : book.sections) {
    // With levels 1, 2, 3 and then 1 again, the fourth section closes three points, while going
    // from 1 to 2 closes none. The stack holds the levels of the points whose closing tag is still
    // owed.
    for (; !open.empty() && open.back() >= section.level; open.pop_back()) ncx += "</navPoint>\n";
    for (const Phrase& phrase : section.phrases)
      if (phrase.kind == PhraseKind::Heading) {
        const std::string point = NavPoint(section, phrase, "navPoint", phrase.text);
        // The closing tag is cut off so that deeper sections can be placed inside this point. The
        // loops over open write it later.
        ncx += point.substr(0, point.size() - std::string("</navPoint>\n").size());
        // Pushed only where a point was really opened, so opening and closing tags stay balanced.
        // The break keeps it to one point per section.
        open.push_back(section.level);
        break;
      }
  }
  // Closes what the last section left open.
  for (; !open.empty(); open.pop_back()) ncx += "</navPoint>\n";
  ncx += "</navMap>\n";
  // Both lists are gathered in one pass but kept apart, because they are written one after the
  // other behind the navMap.
  std::string pages;
  std::string notes;
  for (const Section& section : book.sections)
    for (const Phrase& phrase : section.phrases) {
      if (phrase.kind == PhraseKind::Page) pages += NavPoint(section, phrase, "pageTarget", phrase.pageLabel);
      if (phrase.kind == PhraseKind::Note) notes += NavPoint(section, phrase, "navTarget", phrase.noteLabel);
    }
  // A list without entries is left out altogether.
  if (!pages.empty()) ncx += "<pageList>\n" + pages + "</pageList>\n";
  if (!notes.empty())
    ncx += "<navList class=\"note\"><navLabel><text>Notes</text></navLabel>\n" + notes + "</navList>\n";
  return ncx + "</ncx>\n";
}

// Builds the text document. The contentId of each phrase becomes an element id here, and the SMIL
// files point to it, so each kind of phrase must write its id.
std::string DtbookText(const Book& book) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" version=\"2005-3\"><head>"
      "<meta name=\"dtb:uid\" content=\"" +
      Uid(book) + "\"/><meta name=\"dc:Title\" content=\"" + XmlEscape(book.options.title) +
      "\"/></head>\n<book><bodymatter>\n";
  for (const Section& section : book.sections) {
    // Sections are written side by side, not nested by depth; the nesting is found in the
    // navigation file.
    xml += "<level>\n";
    for (const Phrase& phrase : section.phrases) {
      const std::string text = XmlEscape(phrase.text);
      switch (phrase.kind) {
        case PhraseKind::Heading: xml += "<hd id=\"" + phrase.contentId + "\">" + text + "</hd>\n"; break;
        // Shows the bare label, such as "5", while the audio says the phrase's text, "Page 5."
        case PhraseKind::Page:
          xml += "<pagenum id=\"" + phrase.contentId + "\">" + XmlEscape(phrase.pageLabel) + "</pagenum>\n";
          break;
        case PhraseKind::Text:
          xml += "<p id=\"" + phrase.contentId + "\">" + text;
          // PlanBook sets noteTarget only when a note follows, so the reference has an element to
          // point to.
          if (!phrase.noteTarget.empty())
            xml += "<noteref idref=\"#" + phrase.noteTarget + "\">" + phrase.noteLabel + "</noteref>";
          xml += "</p>\n";
          break;
        case PhraseKind::Note: xml += "<note id=\"" + phrase.contentId + "\"><p>" + text + "</p></note>\n"; break;
      }
    }
    xml += "</level>\n";
  }
  return xml + "</bodymatter></book></dtbook>\n";
}

// Builds one section's SMIL file, with a par for each phrase that ties its text to its stretch of
// audio. Clip times, durationMs and elapsedBeforeMs must be final by now.
std::string Smil(const Book& book, const Section& section) {
  std::string smil =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<smil xmlns=\"http://www.w3.org/2001/SMIL20/\"><head>"
      "<meta name=\"dtb:uid\" content=\"" +
      Uid(book) + "\"/><meta name=\"dtb:totalElapsedTime\" content=\"" + FormatClock(section.elapsedBeforeMs) +
      "\"/></head>\n<body><seq id=\"root\" dur=\"" + FormatSeconds(section.durationMs) + "s\">\n";
  for (const Phrase& phrase : section.phrases) {
    // A phrase has one kind, so at most one of the tests below fills this in; headings and plain
    // text stay without an attribute.
    std::string test;
    if (phrase.kind == PhraseKind::Page) test = " customTest=\"pagenum\"";
    // Besides its normal end, the par ends when the listener escapes from the note. For the par
    // s0001_par4 the value is "DTBuserEscape;s0001_par4.end".
    if (phrase.kind == PhraseKind::Note) test = " customTest=\"note\" end=\"DTBuserEscape;" + phrase.parId + ".end\"";
    if (phrase.kind == PhraseKind::Text && !phrase.noteTarget.empty()) test = " customTest=\"noteref\"";
    smil += "<par id=\"" + phrase.parId + "\"" + test + "><text src=\"" + kTextFile + "#" + phrase.contentId +
            "\" id=\"" + phrase.textId + "\"/><audio src=\"" + section.audioName + "\" clipBegin=\"" +
            FormatSeconds(phrase.clipBeginMs) + "s\" clipEnd=\"" + FormatSeconds(phrase.clipEndMs) + "s\" id=\"" +
            phrase.audioId + "\"/></par>\n";
  }
  return smil + "</seq></body>\n</smil>\n";
}

}  // namespace

// Call it after MakeAudio, since the package and SMIL files hold times. It throws at the first
// file that cannot be written and leaves the earlier ones in place.
void WriteDaisy3Files(const Book& book) {
  const fs::path folder = book.options.outDir;
  WriteText(folder / "book.opf", Package(book));
  WriteText(folder / "navigation.ncx", Ncx(book));
  WriteText(folder / kTextFile, DtbookText(book));
  // The names were fixed by PlanBook, and the package and navigation files have already used them.
  for (const Section& section : book.sections) WriteText(folder / section.smilName, Smil(book, section));
}

}  // namespace samplebook
