// Every kind of book read aloud from its start to its end by the program's own
// synthesiser at its fastest rate on the null output, through the wrapper, the engine
// thread and the conductor: each sentence is read once, in book order, with its letters
// as the book has them, and the reading stops by itself after the last one. A real voice
// reports no word for a closing quote, a dash line, an ellipsis or an equation; the
// reading must go on past them all the same.

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/view/html_viewer.h"
#include "platform/html/html_text.h"
#include "tests/engine/formats/epub_test_book.h"
#include "tests/engine/formats/niso_test_book.h"
#include "tests/ui/bookpane/engine_bridge_host.h"

namespace {

using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// The text with its blanks left out: how the sentences were cut, and where the view put
// line breaks, is no matter; what is read, and in which order, is.
std::wstring Letters(const std::wstring& text) {
  std::wstring letters;
  for (wchar_t c : text)
    if (!std::iswspace(static_cast<wint_t>(c)) && c != L'\u00A0') letters.push_back(c);
  return letters;
}

// The sentences the view highlighted while the book was read, in order. A sentence shown
// again straight after itself counts once: at the end of the book the reader shows the
// last sentence once more, from the book's last place, without reading it again.
std::vector<std::wstring> HighlightedTexts(EngineHost& host) {
  std::vector<std::wstring> texts;
  CHtmlViewer& viewer = *host.view.GetViewer();
  CViewHighlight last;
  for (const CViewHighlight& shown : host.view.GetHighlightHistory()) {
    std::wstring text;
    if (shown.kind == CViewHighlight::kElement) {
      viewer.GetElementTextById(shown.elementId, &text);
    } else if (shown.kind == CViewHighlight::kRange) {
      if (const auto range = viewer.RangeFromMarkupPositions(shown.start, shown.end)) text = range->text();
    }
    const bool again = shown.kind == last.kind && shown.elementId == last.elementId &&
                       (shown.kind != CViewHighlight::kRange || (shown.start < last.end && shown.end > last.start)) &&
                       !texts.empty() && Letters(text) == Letters(texts.back());
    last = shown;
    if (!again) texts.push_back(text);
  }
  return texts;
}

std::string Joined(const std::vector<std::wstring>& texts) {
  std::string joined;
  for (const std::wstring& text : texts) joined += "[" + ToNarrow(text) + "] ";
  return joined;
}

std::string Xhtml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>Book</title></head><body>" +
         body + "</body></html>\n";
}

std::string Dtbook(const std::string& bodymatter) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" "
         "version=\"2005-2\"><head><meta name=\"dtb:uid\" content=\"uid-read\"/><meta name=\"dc:Title\" "
         "content=\"Read\"/></head><book><bodymatter>" +
         bodymatter + "</bodymatter></book></dtbook>\n";
}

// The paragraphs of a novel's chapter as real books end them: in closing quotes after
// the full stop, question and exclamation marks, with a dash line, an ellipsis and a
// section mark between them, and an equation.
const char kQuotedParagraphs[] =
    "<p>She said, \xE2\x80\x9CWalk on to Gr\xC3\xBC\xC3\x9F"
    "en.\xE2\x80\x9D</p>"
    "<p>He asked, \xE2\x80\x9CWhich way?\xE2\x80\x9D</p>"
    "<p>They cried, \xE2\x80\x9C\xC3\x86r\xC3\xB8 at last!\xE2\x80\x9D</p>"
    "<p>\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94</p>"
    "<p>\xE2\x80\xA6</p>"
    "<p>?</p>"
    "<p>\xE2\x81\x82</p>"
    "<p><math xmlns=\"http://www.w3.org/1998/Math/MathML\" alttext=\"x squared\"><msup><mi>x</mi><mn>2</mn>"
    "</msup></math></p>"
    "<p>The na\xC3\xAFve end of the chapter.</p>";

struct BookCase {
  const char* name;
  // Writes the book into the folder and gives the path to open.
  std::function<std::wstring(tgtest::TempFolder&)> write;
  // What the view highlights as it is read, in order, blanks aside (an equation shows
  // as its symbols).
  std::wstring shown;
};

// The book pane's own DAISY 2.02 book, three sections of a heading and two phrases.
std::wstring WriteDaisy202(tgtest::TempFolder& folder) {
  const bookpanetest::DaisyBook book("Lesebuch", 0.05);
  const std::filesystem::path copy = folder.Path() / "книга";
  std::filesystem::copy(book.folder.Path() / "книга", copy);
  return win::WideFromPath(copy / "ncc.html");
}

std::wstring WriteDaisy3(tgtest::TempFolder& folder) {
  const std::string dtbook =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><bodymatter>"
      "<level1><h1 id=\"h1\">Kapitel eins</h1><p id=\"p1\">Die \xC3\xA4lteste Stra\xC3\x9F"
      "e.</p></level1>"
      "<level1><h1 id=\"h2\">Kapitel zwei</h1><p id=\"p2\">Das Ende.</p></level1>"
      "</bodymatter></book></dtbook>\n";
  const std::string package =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<package xmlns=\"http://openebook.org/namespaces/oeb-package/1.0/\" unique-identifier=\"uid\">"
      "<metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Title>Drei</dc:Title>"
      "<dc:Identifier id=\"uid\">uid-drei</dc:Identifier></dc-metadata><x-metadata>"
      "<meta name=\"dtb:multimediaType\" content=\"audioFullText\"/></x-metadata></metadata>"
      "<manifest><item id=\"ncx\" href=\"navigation.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
      "<item id=\"text\" href=\"dtbook.xml\" media-type=\"application/x-dtbook+xml\"/>"
      "<item id=\"s1\" href=\"s1.smil\" media-type=\"application/smil\"/>"
      "<item id=\"s2\" href=\"s2.smil\" media-type=\"application/smil\"/>"
      "<item id=\"audio\" href=\"audio.wav\" media-type=\"audio/x-wav\"/></manifest>"
      "<spine><itemref idref=\"s1\"/><itemref idref=\"s2\"/></spine></package>\n";
  const std::string ncx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head>"
      "<meta name=\"dtb:uid\" content=\"uid-drei\"/></head><docTitle><text>Drei</text></docTitle>"
      "<navMap><navPoint id=\"n1\" class=\"h1\"><navLabel><text>Kapitel eins</text></navLabel>"
      "<content src=\"s1.smil#a1\"/></navPoint><navPoint id=\"n2\" class=\"h1\"><navLabel><text>Kapitel zwei"
      "</text></navLabel><content src=\"s2.smil#b1\"/></navPoint></navMap></ncx>\n";
  const std::string book = "Drei B\xC3\xA4nde/";
  folder.Write(book + "dtbook.xml", dtbook);
  folder.Write(book + "navigation.ncx", ncx);
  folder.Write(book + "s1.smil", nisotest::Smil("0:00:00", nisotest::TextPar("a1", "h1", 0, 0.05) +
                                                               nisotest::TextPar("a2", "p1", 0.05, 0.1)));
  folder.Write(book + "s2.smil", nisotest::Smil("0:00:00.1", nisotest::TextPar("b1", "h2", 0.1, 0.15) +
                                                                 nisotest::TextPar("b2", "p2", 0.15, 0.2)));
  folder.Write(book + "audio.wav", nisotest::SilentWave(0.5));
  return folder.Write(book + "book.opf", package);
}

std::wstring WriteEpub(tgtest::TempFolder& folder, const std::vector<ziptest::Entry>& chapters,
                       const std::string& manifest, const std::string& spine, const std::string& version) {
  std::vector<ziptest::Entry> entries{ziptest::Entry("mimetype", "application/epub+zip").Stored(),
                                      {"META-INF/container.xml", epubtest::kContainer}};
  entries.push_back({"OEBPS/content.opf", epubtest::Opf(epubtest::kStandardMetadata, manifest, spine, version)});
  for (const ziptest::Entry& chapter : chapters) entries.push_back(chapter);
  const std::filesystem::path path = folder.Path() / "Книги" / "книга.epub";
  std::filesystem::create_directories(path.parent_path());
  ziptest::Write(path, entries);
  return win::WideFromPath(path);
}

const BookCase kBooks[] = {
    {"DAISY 2.02", WriteDaisy202,
     L"Section 1 Phrase 1 one. Phrase 1 two. Section 2 Phrase 2 one. Phrase 2 two. Section 3 Phrase 3 one. "
     L"Phrase 3 two."},
    {"DAISY 3", WriteDaisy3, L"Kapitel eins Die älteste Straße. Kapitel zwei Das Ende."},
    {"DTBook",
     [](tgtest::TempFolder& folder) {
       return folder.Write("Текст/book.xml", Dtbook("<level1><h1>Erstes Kapitel</h1><p>Sie sagte, \xE2\x80\x9C"
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e.\xE2\x80\x9D Dann ging sie.</p>"
                                                    "<p>Das Ende.</p></level1>"));
     },
     L"Erstes Kapitel Sie sagte, “Grüße.” Dann ging sie. Das Ende."},
    {"EPUB 3",
     [](tgtest::TempFolder& folder) {
       return WriteEpub(folder,
                        {{"OEBPS/Text/ch1.xhtml", Xhtml(std::string("<h1>Chapter one</h1>") + kQuotedParagraphs)},
                         {"OEBPS/Text/ch2.xhtml", Xhtml("<p>The second chapter ends the book.</p>")}},
                        epubtest::Item("ch1", "Text/ch1.xhtml") + epubtest::Item("ch2", "Text/ch2.xhtml"),
                        "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/>", "3.0");
     },
     L"Chapter one She said, “Walk on to Grüßen.” He asked, “Which way?” They cried, “Ærø at last!” ——— … ? ⁂ "
     L"x2 The naïve end of the chapter. The second chapter ends the book."},
    {"EPUB 2 with a DTBook document",
     [](tgtest::TempFolder& folder) {
       return WriteEpub(folder,
                        {{"OEBPS/Text/ch1.xhtml", Xhtml("<p>The first chapter is XHTML.</p>")},
                         {"OEBPS/Text/ch2.xml", Dtbook("<level1><h1>Zweites Kapitel</h1><p>\xC3\x9C"
                                                       "ber die Br\xC3\xBC"
                                                       "cke.</p></level1>")},
                         {"OEBPS/Text/ch3.xhtml", Xhtml("<p>The third chapter ends the book.</p>")}},
                        epubtest::Item("ch1", "Text/ch1.xhtml") +
                            epubtest::Item("ch2", "Text/ch2.xml", "application/x-dtbook+xml") +
                            epubtest::Item("ch3", "Text/ch3.xhtml"),
                        "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/><itemref idref=\"ch3\"/>", "2.0");
     },
     L"The first chapter is XHTML. Zweites Kapitel Über die Brücke. The third chapter ends the book."},
    {"HTML",
     [](tgtest::TempFolder& folder) {
       return folder.Write("Страница/page.html",
                           "<html><head><title>Page</title></head><body><h1>Une page</h1><p>\xC3\x89t\xC3\xA9 "
                           "\xC3\xA0 la mer.\xE2\x80\x9D Puis l\xE2\x80\x99hiver.</p><p>Fin.</p></body></html>");
     },
     L"Une page Été à la mer.” Puis l’hiver. Fin."},
    {"text in UTF-8",
     [](tgtest::TempFolder& folder) {
       return folder.Write("Тексты/заметки.txt",
                           "First sentence of the notes. Second sentence, \xC3\xBC"
                           "ber alles.\n\n"
                           "\xE2\x80\x9C"
                           "A quoted one.\xE2\x80\x9D The last sentence.\n");
     },
     L"First sentence of the notes. Second sentence, über alles. “A quoted one.” The last sentence."},
    {"text in Windows-1252",
     [](tgtest::TempFolder& folder) {
       return folder.Write("Тексты/gare.txt",
                           "Caf\xE9 cr\xE8me \xE0 la gare. O\xF9 est le gar\xE7on? Il co\xFBte 5 \x80.\n");
     },
     L"Café crème à la gare. Où est le garçon? Il coûte 5 €."},
};

void PrintTo(const BookCase& book, std::ostream* out) { *out << book.name; }

class ReadThrough : public testing::TestWithParam<BookCase> {};

TEST_P(ReadThrough, ReadsEverySentenceOnceInOrderToTheEndAndStops) {
  const BookCase& book = GetParam();
  tgtest::TempFolder folder;
  const std::wstring path = book.write(folder);
  EngineHost host(2);
  ASSERT_TRUE(host.started);
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL});
  ASSERT_EQ(host.wrapper.OpenBook(path), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) + recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL) > 0;
  }));
  ASSERT_EQ(recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL), 0) << "the book was refused";
  ASSERT_TRUE(PumpUntil([&] { return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending(); }));
  CConductorFaces conductor = host.Conductor();
  conductor.settings.SetPlaybackMode(1);
  conductor.settings.SetTtsSpeed(10);

  ASSERT_EQ(host.wrapper.Play(), 0);
  ASSERT_TRUE(PumpUntil([&] { return conductor.media.IsPlaying(); }));
  const bool stopped = PumpUntil([&] { return !conductor.media.IsPlaying(); });
  const std::vector<std::wstring> read = HighlightedTexts(host);
  EXPECT_TRUE(stopped) << "the reading stalled after " << Joined(read);
  std::wstring shown;
  for (const std::wstring& text : read) shown += text;
  EXPECT_EQ(ToNarrow(Letters(shown)), ToNarrow(Letters(book.shown))) << Joined(read);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfBook, ReadThrough, testing::ValuesIn(kBooks), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

}  // namespace
