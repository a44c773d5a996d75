/*
 * Builds the book in memory as a map from relative file name to bytes, then puts it on disk.
 * BookFiles assembles the map with the help of Smil, TextPar and SilentWave; a test may alter the
 * map before handing it to Book, whose constructor writes each entry through WriteFile. Ids tie
 * the files together: the navigation file points at elements in the SMIL files, and those point at
 * elements in the DTBook text, so an id has to be changed on both sides.
 */
#pragma once
// A small DAISY 3 book written by the tests: package, navigation file with levels, a page
// list and a note list, three SMIL files with nested and escapable structures, a DTBook
// text and silent audio, in a folder with a non-Latin name. Each file can be replaced
// before the book is written, which is how the damaged and two-volume variants are made.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/engine/formats/daisy_test_book.h"

namespace nisotest {

using daisytest::TempFolder;

// The book's folder inside the temporary folder.
inline const std::string kBookFolder = "Книга 書/";

// A silent 8 kHz mono WAVE of the given length.
inline std::string SilentWave(double seconds) {
  // Fractions of a sample are cut off, and each sample takes two bytes: 0.1 s gives 800 samples
  // and 1600 bytes.
  const auto samples = static_cast<std::uint32_t>(seconds * 8000);
  const std::uint32_t dataBytes = samples * 2;
  std::string wave;
  // Writes the low byte first, as WAVE requires, whatever the byte order of the host: 8000
  // (0x1F40) becomes 40 1F 00 00.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wave.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wave.push_back(static_cast<char>(v & 0xFF));
    wave.push_back(static_cast<char>(v >> 8));
  };
  wave += "RIFF";
  // Counts all that follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
  // data header, then the samples. For 1600 data bytes it is 1636.
  put32(36 + dataBytes);
  wave += "WAVEfmt ";
  // Length of the format chunk. Its fields follow in fixed order: PCM, one channel, 8000 samples
  // per second, 16000 bytes per second, 2 bytes per frame, 16 bits per sample.
  put32(16);
  put16(1);
  put16(1);
  put32(8000);
  put32(16000);
  put16(2);
  put16(16);
  wave += "data";
  put32(dataBytes);
  wave.append(dataBytes, '\0');
  return wave;
}

// Makes one par that pairs a text element with an audio clip, deriving the ids of both children
// from its own. Extra attributes are pasted right behind the id, so they must begin with a space.
// Nothing is escaped, so arguments must already be valid inside XML attributes.
inline std::string TextPar(const std::string& id, const std::string& textId, double begin, double end,
                           const std::string& attributes = "") {
  // Keeps the point and two decimals of the six that to_string prints: 2 becomes "2.000000", then
  // "2.00s". Further digits are cut, not rounded.
  auto clock = [](double s) {
    std::string text = std::to_string(s);
    return text.substr(0, text.find('.') + 3) + "s";
  };
  return "<par id=\"" + id + "\"" + attributes + "><text src=\"dtbook.xml#" + textId + "\" id=\"" + id +
         "_t\"/><audio src=\"audio.wav\" clipBegin=\"" + clock(begin) + "\" clipEnd=\"" + clock(end) + "\" id=\"" + id +
         "_a\"/></par>";
}

// The elapsed time is the length of all SMIL files before this one. The first holds 8 s of clips
// and the second 7 s, so the three start at 0:00:00, 0:00:08 and 0:00:15; the last 4 s give the
// 0:00:19 in the package. A changed clip time has to be carried through these values.
inline std::string Smil(const std::string& elapsed, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<smil xmlns=\"http://www.w3.org/2001/SMIL20/\"><head>"
         "<meta name=\"dtb:uid\" content=\"uid-123\"/><meta name=\"dtb:totalElapsedTime\" content=\"" +
         elapsed + "\"/></head><body><seq id=\"root\">" + body + "</seq></body></smil>\n";
}

// The files of the book by name (relative to the book's folder).
inline std::map<std::string, std::string> BookFiles() {
  std::map<std::string, std::string> files;
  // Holds several traps for a reader. Of the two identifiers only the one whose id is "uid" is the
  // book's. The spine's "s1" and "S2" differ in case from the manifest's "S1" and "s2", and
  // "missing" has no manifest item, so the three SMIL files come out in order only if case is
  // ignored and the unknown entry is skipped.
  files["book.opf"] =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\" unique-identifier=\"uid\">"
      "<metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:Title>Test Book</dc:Title><dc:Creator>Ann Author</dc:Creator><dc:Date>2024-05-01</dc:Date>"
      "<dc:Identifier id=\"other\">not-this</dc:Identifier><dc:Identifier id=\"uid\">uid-123</dc:Identifier>"
      "</dc-metadata><x-metadata><meta name=\"dtb:multimediaType\" content=\"audioFullText\"/>"
      "<meta name=\"dtb:totalTime\" content=\"0:00:19\"/></x-metadata></metadata>"
      "<manifest><item id=\"NCX\" href=\"navigation.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
      "<item id=\"text\" href=\"dtbook.xml\" media-type=\"application/x-dtbook+xml\"/>"
      "<item id=\"S1\" href=\"s1.smil\" media-type=\"application/smil\"/>"
      "<item id=\"s2\" href=\"s2.smil\" media-type=\"application/smil\"/>"
      "<item id=\"s3\" href=\"s3.smil\" media-type=\"application/smil\"/>"
      "<item id=\"audio\" href=\"audio.wav\" media-type=\"audio/x-wav\"/></manifest>"
      "<spine><itemref idref=\"s1\"/><itemref idref=\"missing\"/><itemref idref=\"S2\"/><itemref idref=\"s3\"/>"
      "</spine></package>\n";
  // Section 1.1 is nested in chapter one, which gives two levels. The list classes differ in case
  // ("Note" and "sidebar"), and the sidebar target has no label. Title.wav is used here although
  // the manifest does not list it.
  files["navigation.ncx"] =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head>"
      "<meta name=\"dtb:uid\" content=\"uid-123\"/><meta name=\"dtb:totalPageCount\" content=\"2\"/></head>"
      "<docTitle><text>Test Book</text><audio src=\"Title.wav\" clipBegin=\"0s\" clipEnd=\"1.5s\"/></docTitle>"
      "<docAuthor><text>Ann Author</text></docAuthor>"
      "<navMap><navPoint id=\"nav1\" class=\"h1\"><navLabel><text>Chapter one</text></navLabel>"
      "<content src=\"s1.smil#s1p1\"/>"
      "<navPoint id=\"nav2\" class=\"h2\"><navLabel><text>Section 1.1</text></navLabel>"
      "<content src=\"s2.smil#s2p1\"/></navPoint></navPoint>"
      "<navPoint id=\"nav3\" class=\"h1\"><navLabel><text>Chapter two</text></navLabel>"
      "<content src=\"S3.smil#s3p1\"/></navPoint></navMap>"
      "<pageList><pageTarget id=\"page1\" type=\"normal\" value=\"1\"><navLabel><text>1</text></navLabel>"
      "<content src=\"s1.smil#s1p2\"/></pageTarget>"
      "<pageTarget id=\"page2\" type=\"normal\" value=\"2\"><navLabel><text>2</text></navLabel>"
      "<content src=\"s2.smil#s2p2\"/></pageTarget></pageList>"
      "<navList class=\"Note\"><navLabel><text>Notes</text></navLabel>"
      "<navTarget id=\"note1\"><navLabel><text>Note 1</text></navLabel><content src=\"s2.smil#s2n\"/></navTarget>"
      "</navList><navList class=\"sidebar\"><navTarget id=\"sb1\"><content src=\"s1.smil#s1sb\"/></navTarget>"
      "</navList></ncx>\n";
  // The sidebar is a seq around its own par, so escaping it must go on at s1p5, the par after the
  // seq.
  files["s1.smil"] = Smil("0:00:00", TextPar("s1p1", "h1", 0, 2) + TextPar("s1p2", "p1", 2, 4) +
                                         "<seq id=\"s1sb\" customTest=\"sidebar\" end=\"DTBuserEscape;s1sb.end\">" +
                                         TextPar("s1p4", "sb1", 4, 6) + "</seq>" + TextPar("s1p5", "p2", 6, 8));
  // Here the note is itself the escapable par, with no seq around it, and it ends the file: an
  // escape has to go on in the next SMIL file.
  files["s2.smil"] =
      Smil("0:00:08", TextPar("s2p1", "h2", 0, 2) + TextPar("s2p2", "p3", 2, 4) +
                          TextPar("s2nr", "nr1", 4, 5, " customTest=\"noteref\"") +
                          TextPar("s2n", "n1", 5, 7, " customTest=\"note\" end=\"DTBuserEscape;s2n.end\""));
  // Named on disk in another case than the package names it.
  files["S3.smil"] = Smil("0:00:15", TextPar("s3p1", "h3", 0, 2) + TextPar("s3p2", "p4", 2, 4));
  // The word "needle" occurs five times: once in p1, three times in p3 and once in p4, where a
  // span splits the text around it. Searches that count hits depend on these numbers.
  files["dtbook.xml"] =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><bodymatter>"
      "<level1><h1 id=\"h1\">Chapter one</h1><p id=\"p1\">The first needle paragraph.</p>"
      "<sidebar id=\"sb1\">A sidebar.</sidebar><p id=\"p2\">Second paragraph.</p>"
      "<level2><h2 id=\"h2\">Section 1.1</h2><p id=\"p3\">Third paragraph needle needle needle.</p>"
      "<p id=\"nr1\">See note.</p><note id=\"n1\">The note.</note></level2></level1>"
      "<level1><h1 id=\"h3\">Chapter two</h1><p id=\"p4\">The last <span>needle</span> here.</p></level1>"
      "</bodymatter></book></dtbook>\n";
  // Far shorter than the clips, which reach 8 s; the book's times come from the clip attributes,
  // not from this file's length.
  files["audio.wav"] = SilentWave(0.1);
  files["Title.wav"] = SilentWave(0.1);
  return files;
}

// Writes a file under the folder. Paths stay UTF-8 bytes: a path made from wide text
// cannot hold non-Latin names with this toolchain.
inline std::wstring WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::filesystem::path file = folder.Path() / name;
  // The name may contain folders, and opening a stream does not create them.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return ToWide(file.string());
}

// A written book in its non-Latin folder.
struct Book {
  // The folder member is constructed before this body runs, so files can be written into it at
  // once. The prefix is joined without a separator and must end in a slash: "v1/" puts the book
  // folder inside v1.
  explicit Book(const std::map<std::string, std::string>& files = BookFiles(), const std::string& under = "") {
    for (const auto& [name, bytes] : files) WriteFile(folder, under + kBookFolder + name, bytes);
  }
  // Needs the same prefix that the constructor was given. It only composes the path and does not
  // check that the file exists.
  std::wstring Path(const std::string& name, const std::string& under = "") const {
    return ToWide((folder.Path() / (under + kBookFolder + name)).string());
  }

  TempFolder folder;
};

}  // namespace nisotest
