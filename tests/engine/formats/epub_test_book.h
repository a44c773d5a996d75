// Small EPUB publications written by the tests: an EPUB 2 book with a navigation control
// file and an EPUB 3 book with a navigation document, and pieces to build others.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zip_test_archive.h"

namespace epubtest {

// The path named here has to stay the same as the entry name used for the package document in
// Epub2Entries and Epub3Entries, or those books would no longer be found through their container.
inline const char kContainer[] =
    "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>\n";

// The title and body are pasted in without escaping, so callers pass well-formed markup, such as
// the "&amp;" in the second sample chapter.
inline std::string Chapter(const std::string& title, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
         title + "</title></head><body>" + body + "</body></html>\n";
}

// The spine always refers to an item with the id "ncx", whether or not the manifest has one; the
// EPUB 3 book has none. The unique identifier "bookid" is met by kStandardMetadata, so a caller
// with other metadata has to bring its own element with that id if it needs one.
inline std::string Opf(const std::string& metadata, const std::string& manifest, const std::string& spine,
                       const std::string& version = "2.0") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" +
         version + "\" unique-identifier=\"bookid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         metadata + "</metadata><manifest>" + manifest + "</manifest><spine toc=\"ncx\">" + spine +
         "</spine></package>\n";
}

// `extra` follows directly after the closing quote of the media type, so it must begin with a
// space, as in " fallback=" or " properties=".
inline std::string Item(const std::string& id, const std::string& href,
                        const std::string& type = "application/xhtml+xml", const std::string& extra = "") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"" + extra + "/>";
}

inline std::string Ncx(const std::string& title, const std::string& author) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
         "version=\"2005-1\"><head/><docTitle><text>" +
         title + "</text></docTitle><docAuthor><text>" + author + "</text></docAuthor><navMap/></ncx>\n";
}

inline const char kStandardMetadata[] =
    "<dc:title>Two Chapters</dc:title><dc:creator>Ann Author</dc:creator><dc:date>2019-05-01</dc:date>"
    "<dc:identifier id=\"bookid\">urn:isbn:123</dc:identifier>";

// The chapters of both sample books.
inline std::vector<ziptest::Entry> SampleChapters() {
  // The first chapter links to "ch2.xhtml#c2", and the heading of the second carries that id. The
  // two have to be changed together.
  return {
      {"OEBPS/Text/ch1.xhtml", Chapter("One",
                                       "<h1>Chapter one</h1><p>The first chapter starts. It has a fox.</p>"
                                       "<p><a href=\"ch2.xhtml#c2\">Next</a> <a href=\"ch2.xhtml\">Also</a></p>")},
      {"OEBPS/Text/ch2.xhtml",
       Chapter("Two", "<h1 id=\"c2\">Chapter two</h1><p>The second chapter &amp; its end.</p>")},
      {"OEBPS/Images/pic.png", "not really a picture"},
  };
}

// The default title and author of the navigation file differ from those in kStandardMetadata, so a
// test can tell which source a value was taken from.
inline std::vector<ziptest::Entry> Epub2Entries(const std::string& metadata = kStandardMetadata,
                                                const std::string& ncx = Ncx("Ncx Title", "Ncx Author")) {
  // The EPUB container format wants "mimetype" as the first entry and uncompressed, hence its
  // place and the Stored() call.
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      {"META-INF/container.xml", kContainer}};
  // The spine puts the picture between the chapters while the manifest lists it last, so reading
  // in manifest order would give a different result.
  entries.push_back(
      {"OEBPS/content.opf", Opf(metadata,
                                Item("ncx", "toc.ncx", "application/x-dtbncx+xml") + Item("ch1", "Text/ch1.xhtml") +
                                    Item("ch2", "Text/ch2.xhtml") + Item("pic", "Images/pic.png", "image/png"),
                                "<itemref idref=\"ch1\"/><itemref idref=\"pic\"/><itemref idref=\"ch2\"/>")});
  entries.push_back({"OEBPS/toc.ncx", ncx});
  for (ziptest::Entry& e : SampleChapters()) entries.push_back(std::move(e));
  return entries;
}

// The navigation document is in the manifest but not in the spine, so it is no page of the book.
// The sample picture is still in the archive, though this manifest does not name it.
inline std::vector<ziptest::Entry> Epub3Entries() {
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      {"META-INF/container.xml", kContainer}};
  entries.push_back({"OEBPS/content.opf", Opf(kStandardMetadata,
                                              Item("nav", "nav.xhtml", "application/xhtml+xml", " properties=\"nav\"") +
                                                  Item("ch1", "Text/ch1.xhtml") + Item("ch2", "Text/ch2.xhtml"),
                                              "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/>", "3.0")});
  entries.push_back({"OEBPS/nav.xhtml", Chapter("Contents", "<nav epub:type=\"toc\"><ol><li>One</li></ol></nav>")});
  for (ziptest::Entry& e : SampleChapters()) entries.push_back(std::move(e));
  return entries;
}

// Writes the archive into the folder and gives its path.
inline std::wstring WriteArchive(const ziptest::TempFolder& folder, const std::vector<ziptest::Entry>& entries,
                                 const std::string& name = "book.epub") {
  ziptest::Write(folder.path() / name, entries);
  return (folder.path() / name).wstring();
}

// Points the temporary folder at a folder of the test's own while it lives, so that what
// the code under test leaves there can be seen.
class PrivateTemp {
 public:
  PrivateTemp() {
    // The old value is copied before setenv, because changing the environment may invalidate the
    // pointer that getenv returned. m_hadOld keeps a variable that was not set apart from one that
    // was set to an empty string.
    const char* old = std::getenv("TMPDIR");
    if (old) m_old = old;
    m_hadOld = old != nullptr;
    setenv("TMPDIR", m_folder.path().c_str(), 1);
  }
  // The body runs before the members are destroyed, so the variable no longer points at m_folder
  // when that goes away.
  ~PrivateTemp() {
    if (m_hadOld)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // Only the direct children are listed, and directory_iterator promises no order. Sort the names
  // before comparing more than one.
  std::vector<std::string> Contents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  ziptest::TempFolder m_folder;
  std::string m_old;
  bool m_hadOld = false;
};

}  // namespace epubtest
