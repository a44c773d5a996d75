// Loading documents from files, strings and writes, including broken input.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/txt_range.h"
#include "platform/html/xhtml_page.h"
#include "platform/win/utf8.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement and the path
// can be loaded at once. Binary mode keeps the bytes as given, and a file already there under the
// same name is replaced.
std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::path(testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Builds the bytes of a UTF-16 file, its byte order mark first. U+0416 becomes 16 04 in
// little-endian order and 04 16 in big-endian. U+1F600 is already two units in the argument, D83D
// and DE00, and so comes out as 3D D8 00 DE.
std::string Utf16(const std::u16string& text, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    // Braces make a string of exactly these two chars, so the zero half of an ASCII character
    // stays: '<' is 3C 00 in little-endian order.
    out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// One file and what must be read from it. The name serves as both file name and test name, so it
// must be unique and hold only letters, digits and underscores. The bytes are a std::string
// because some cases contain zeros.
struct FileCase {
  const char* name;
  std::string bytes;
  std::wstring text;
  std::wstring title;
};

// googletest finds this by argument lookup and shows the case's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class HtmlFileLoading : public testing::TestWithParam<FileCase> {};

TEST_P(HtmlFileLoading, ReadsTheTextInItsEncoding) {
  const FileCase& c = GetParam();
  const auto path = WriteFile(std::string(c.name) + ".html", c.bytes);
  auto doc = html::Document::Create();
  ASSERT_TRUE(doc->LoadFromFile(path));
  // The file goes before anything is read back, so the text and title below have to come from the
  // document itself.
  std::filesystem::remove(path);
  EXPECT_EQ(doc->createTextRange().text(), c.text);
  EXPECT_EQ(doc->title(), c.title);
  ASSERT_NE(doc->body(), nullptr);
}

// Several cases pass only by one route. The lone E9 in DeclaredLatin1 is not UTF-8, so it reads as
// é only if the meta element's charset is followed. ExternalEntityIsNotFetched expects nothing
// between the brackets. BinaryGarbage gives its length, 13, because the literal starts with a zero
// byte and would otherwise make an empty string. Where blocks follow each other, the expected text
// has \r\n between them, and a br also gives \r\n.
const FileCase kFileCases[] = {
    {"Utf8", "<html><head><title>T\xC3\xAF</title></head><body><p>na\xC3\xAFve \xE2\x82\xAC</p></body></html>",
     L"naïve €", L"Tï"},
    {"Utf8WithBom", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>", L"café", L""},
    {"Utf16LittleEndian", Utf16(u"<p>\u0416\u0443\u043A \U0001F600</p>", true), L"Жук 😀", L""},
    {"Utf16BigEndian", Utf16(u"<title>B</title><p>\u05E9\u05DC\u05D5\u05DD</p>", false), L"שלום", L"B"},
    {"DeclaredLatin1",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
     "</head><body><p>caf\xE9</p></body></html>",
     L"café", L""},
    {"Xhtml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
     "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
     "xml:lang=\"en\"><head><title>X</title></head><body><h1 id=\"c1\">One</h1><p>Text.</p></body></html>",
     L"One\r\nText.", L"X"},
    {"XhtmlThatIsNotWellFormed",
     "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>a&nbsp;b<br>"
     "</body></html>",
     L"a b\r\n", L""},
    {"ExternalEntityIsNotFetched",
     "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>[&x;]</p></body></html>",
     L"[]", L""},
    {"TagSoup", "<p>one<table><tr><td>cell</b></table><li>item<p>last", L"one\r\ncell\r\nitem\r\nlast", L""},
    {"BinaryGarbage", std::string("\x00\x01\xFF<\x80\x90>&#;\x00<p", 13), L"", L""},
    {"Empty", "", L"", L""},
};

// The last argument names each test after its case, so a failure reads .../Utf8WithBom rather than
// an index that shifts when a case is added.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlFileLoading, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Text is kept one byte per character until a character past U+00FF comes, and must read
// the same either way: node data, rendered text, markup positions and the serialised page.
TEST(HtmlLoading, NodeTextReadsTheSameInEveryForm) {
  // The rows cover text that stays within U+00FF, text that leaves it late or at its very start, a
  // character beyond the 16-bit range, and character references that are resolved while parsing.
  const struct {
    const char* bytes;    // the body's markup, UTF-8
    const wchar_t* text;  // the paragraph's data
  } kCases[] = {
      {"plain ASCII", L"plain ASCII"},
      {"caf\xC3\xA9 \xC2\xA0na\xC3\xAFve", L"caf\u00E9 \u00A0na\u00EFve"},
      {"Latin first, then \xE2\x80\x94 a dash", L"Latin first, then \u2014 a dash"},
      {"\xE5\xB9\xB3\xE5\xAE\x89 then ASCII", L"\u5E73\u5B89 then ASCII"},
      {"beyond \xF0\x9F\x98\x80 the plane &amp; entity", L"beyond \U0001F600 the plane & entity"},
      {"joined &#233; &#x4E2D; text", L"joined \u00E9 \u4E2D text"},
  };
  for (const auto& c : kCases) {
    for (const bool xml : {false, true}) {
      SCOPED_TRACE(std::string(c.bytes) + (xml ? " as XML" : " as HTML"));
      // The XML declaration and namespace make the same body an XHTML page, so both kinds of page
      // must agree on every check below.
      const std::string head = xml ? "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">" : "<html>";
      const auto path = WriteFile("nodetext.html", head + "<body><p id=\"p\">" + c.bytes + "</p></body></html>");
      auto doc = html::Document::Create();
      ASSERT_TRUE(doc->LoadFromFile(path));
      html::Element* p = doc->getElementById(L"p");
      ASSERT_NE(p, nullptr);
      ASSERT_NE(p->firstChild(), nullptr);
      EXPECT_EQ(p->firstChild()->nodeValue(), c.text);
      // Sizes count characters, not stored bytes: the second row takes 14 bytes in UTF-8 but has
      // 11 characters.
      EXPECT_EQ(p->firstChild()->Data().size(), std::wstring_view(c.text).size());
      // An element takes one position for each of its two tags and one for each character inside,
      // so that same row gives 11 + 2 = 13.
      EXPECT_EQ(p->MarkupSize(), static_cast<long>(std::wstring_view(c.text).size()) + 2);
      // Rendered text shows a no-break space as an ordinary one, while nodeValue above keeps
      // U+00A0. The expected string is adapted for innerText alone.
      std::wstring rendered(c.text);
      for (wchar_t& ch : rendered)
        if (ch == L'\u00A0') ch = L' ';
      EXPECT_EQ(p->innerText(), rendered);
      EXPECT_NE(p->outerHTML().find(L"</p>"), std::wstring::npos);
      // A second document parses what the first one serialises. Losing or doubly escaping a
      // character on the way out, such as the & of the entity row, would show up as different node
      // data here.
      auto again = html::Document::Create();
      again->LoadFromString(doc->Serialize());
      ASSERT_NE(again->getElementById(L"p"), nullptr);
      EXPECT_EQ(again->getElementById(L"p")->firstChild()->nodeValue(), c.text);
    }
  }
}

// A hostile page gives one element thousands of attributes, which the parser would
// compare each with every other: an element keeps its first 1,024, in order, and the page
// around it reads as it would without the rest.
TEST(HtmlLoading, AnElementKeepsItsFirstThousandAttributes) {
  std::wstring attributes;
  // Each value contains a '>' inside its quotes, so code that looks for the end of the tag must
  // respect quoting or it would cut the element short.
  for (int i = 0; i < 3000; ++i) attributes += L" data-a" + std::to_wstring(i) + L"='v>" + std::to_wstring(i) + L"'";
  const struct {
    const char* name;
    std::wstring head;
  } cases[] = {
      {"xhtml", L"<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'>"},
      {"html", L"<html>"},
  };
  for (const auto& c : cases) {
    auto document = html::Document::Create();
    // The comment contains something that looks like a tag with attributes, and a normal paragraph
    // follows it. Dropping the surplus must neither be confused by the first nor damage the
    // second.
    document->LoadFromString(c.head + L"<body><p id='many'" + attributes +
                             L">Many.</p><!-- <p a b c> --><p id='after' title='t'>After.</p></body></html>");
    html::Element* many = document->getElementById(L"many");
    ASSERT_NE(many, nullptr) << c.name;
    ASSERT_EQ(many->attributes().size(), 1024u) << c.name;
    // The id comes first and takes one of the 1,024 places, which leaves 1,023 for data-a0 to
    // data-a1022.
    EXPECT_EQ(many->attributes().back().first, L"data-a1022") << c.name;
    EXPECT_EQ(many->getAttribute(L"data-a1022"), L"v>1022") << c.name;
    html::Element* after = document->getElementById(L"after");
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_EQ(after->title(), L"t") << c.name;
    EXPECT_EQ(document->createTextRange().text(), L"Many.\r\nAfter.") << c.name;
  }
}

TEST(HtmlLoading, UnreadableFileLeavesAnEmptyDocument) {
  auto doc = html::Document::Create();
  doc->LoadFromString(L"<p>old</p>");
  // Two ways to fail: a name that does not exist, made unlikely to clash by the process id, and a
  // directory, which exists but cannot be read as a page.
  for (const auto& path :
       {std::filesystem::path(testing::TempDir()) / ("tg-missing-" + std::to_string(::getpid()) + "-page.html"),
        std::filesystem::path(testing::TempDir())}) {
    // Loaded anew in each round, since the previous failure has emptied the document and the check
    // for lost text would otherwise prove nothing.
    doc->LoadFromString(L"<p>old</p>");
    // A failed load does not keep the former page: its text is gone, yet there is still a body, so
    // callers can go on using the document without a null check.
    EXPECT_FALSE(doc->LoadFromFile(path));
    EXPECT_EQ(doc->createTextRange().text(), L"");
    EXPECT_NE(doc->body(), nullptr);
  }
}

TEST(HtmlLoading, WrittenTextIsParsedOnClose) {
  auto doc = html::Document::Create();
  html::Element* oldBody = doc->body();
  // The declaration says utf-16 although the text arrives as wide characters already decoded. It
  // must not cause a second decoding. The page is also cut right after the body tag, so neither
  // write is complete by itself.
  ASSERT_EQ(doc->write(L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?><!DOCTYPE html PUBLIC "
                       L"\"-//W3C//DTD XHTML 1.0 Strict//EN\">\n<html>\n<head>\n<title>\n</title>\n</head>\n<body>"),
            html::kOk);
  ASSERT_EQ(doc->write(L"<span id=\"s1\">Spoken text.</span>\n</body>\n</html>"), html::kOk);
  // Writing only collects text. The old tree, and pointers into it, stay in place until close
  // parses what was gathered.
  EXPECT_EQ(doc->body(), oldBody);
  ASSERT_EQ(doc->close(), html::kOk);
  ASSERT_NE(doc->getElementById(L"s1"), nullptr);
  EXPECT_EQ(doc->getElementById(L"s1")->innerText(), L"Spoken text.");
  // Closing again with nothing written in between is accepted and reports kOk.
  EXPECT_EQ(doc->close(), html::kOk);
}

// The first U+FEFF written is a mark, and the parser takes a second for one; a third is
// text, however the writes were cut.
TEST(HtmlLoading, CloseTakesOffOneMarkOnly) {
  struct Case {
    std::vector<std::wstring> writes;
    std::wstring text;
  };
  // The marks are spread over one, two or three writes to show that the cuts do not matter. In the
  // last row a lone surrogate, D800, becomes U+FFFD, while the real character before it survives.
  const Case cases[] = {
      {{L"\xFEFF<p>a</p>"}, L"a"},
      {{L"\xFEFF", L"<p>a</p>"}, L"a"},
      {{L"\xFEFF", L"\xFEFF<p>a</p>"}, L"a"},
      {{L"\xFEFF", L"\xFEFF", L"\xFEFF<p>a</p>"}, L"\xFEFF"},
      {{L"<p>caf\u00E9 \U0001F600 \xD800</p>"}, L"caf\u00E9 \U0001F600 \xFFFD"},
  };
  for (const Case& c : cases) {
    auto doc = html::Document::Create();
    for (const auto& piece : c.writes) ASSERT_EQ(doc->write(piece), html::kOk);
    ASSERT_EQ(doc->close(), html::kOk);
    std::wstring text = doc->body()->innerText();
    // Only the beginning is compared. In the row with three marks the expected text is just the
    // surviving U+FEFF, and whatever the paragraph adds after it is left open.
    EXPECT_EQ(text.substr(0, c.text.size()), c.text) << win::Utf8FromWide(text);
  }
}

// Pages far larger than the parser's reading chunks: the end of the page is reached
// whole, through both parsers, with or without a mark.
TEST(HtmlLoading, LargeUtf8TextIsReadToItsEnd) {
  // The three bytes of the mark shift everything after them, so the two-byte ß also meets the
  // chunk borders at different offsets.
  for (const std::string start : {"", "\xEF\xBB\xBF"}) {
    for (const std::string& head :
         {std::string("<html><body>"),
          std::string("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>")}) {
      std::string page = start + head;
      // The 4,000 paragraphs come to about 118,000 bytes. The literal is split after \x9F because
      // the 'e' that follows is a hex digit and would be taken into the escape.
      for (int i = 0; i < 4000; ++i)
        page += "<p id=\"p" + std::to_string(i) +
                "\">Stra\xC3\x9F"
                "e " +
                std::to_string(i) + "</p>";
      page += "</body></html>";
      auto doc = html::Document::Create();
      doc->LoadFromUtf8(page);
      html::Element* last = doc->getElementById(L"p3999");
      ASSERT_NE(last, nullptr) << head;
      EXPECT_EQ(last->innerText(), L"Stra\u00DFe 3999");
      // Eight characters are "Straße 0", the whole first paragraph. A mark left in the text would
      // push them along and fail here.
      EXPECT_EQ(doc->createTextRange().text().substr(0, 8), L"Stra\u00DFe 0");
    }
  }
}

// Each E9 would open a three-byte sequence, but a space follows the first and '<' the last. Only
// the bad byte is replaced: the space stays, the end tag still closes the paragraph, and the valid
// C3 A9 between them reads as é.
TEST(HtmlLoading, Utf8TextWithFaultsReadsThemAsReplacementCharacters) {
  auto doc = html::Document::Create();
  doc->LoadFromUtf8("\xEF\xBB\xBF<p>caf\xE9 \xC3\xA9t\xE9</p>");
  EXPECT_EQ(doc->body()->innerText(), L"caf\xFFFD \u00E9t\xFFFD");
}

TEST(HtmlLoading, ReplacingTheTreeIsReportedAndKeepsOldRangesSafe) {
  struct Recorder : html::ChangeListener {
    void OnDocumentChanged(const html::Document&, const html::Change& c) override { kinds.push_back(c.kind); }
    std::vector<html::ChangeKind> kinds;
  } recorder;
  auto doc = html::Document::Create();
  doc->LoadFromString(L"<p>a long first document with text</p>");
  html::TxtRange old = doc->createTextRange();
  // Set after the first load, so the recorder sees the second one alone, which must be reported as
  // a single change and not node by node.
  doc->SetChangeListener(&recorder);
  doc->LoadFromString(L"<p>short</p>");
  ASSERT_EQ(recorder.kinds.size(), 1u);
  EXPECT_EQ(recorder.kinds[0], html::ChangeKind::DocumentReplaced);
  // Positions beyond the new document read nothing rather than failing.
  EXPECT_LE(old.text().size(), std::wstring(L"short").size());
  // The range still has positions from the 31-character text while the document now has five. What
  // these moves return is not checked, only that they can be made on such a range.
  old.moveEnd(html::TextUnit::Word, 3);
  old.moveStart(html::TextUnit::Sentence, -3);
  // The document holds a plain pointer to a local object, so it is detached before that object's
  // life ends.
  doc->SetChangeListener(nullptr);
}

// No tag is closed, so the markup asks for 200,000 nested elements. Code that recursed once for
// each level while parsing, walking or freeing them could run out of stack.
TEST(HtmlLoading, DeepNestingDoesNotOverflow) {
  std::wstring markup;
  for (int i = 0; i < 100000; ++i) markup += L"<div><span>";
  markup += L"deep";
  auto doc = html::Document::Create();
  doc->LoadFromString(markup);
  html::TxtRange range = doc->createTextRange();
  // Either outcome is accepted: the text is reached, or the depth limit has left it out and the
  // range is empty.
  EXPECT_TRUE(range.findText(L"deep") || range.text().empty());
}

TEST(HtmlLoading, DocumentsOnSeveralThreadsAtOnce) {
  // The engine and the GUI thread each work on their own documents at the same time,
  // loading pages again and again: the nodes one thread frees are taken by the others.
  std::vector<std::wstring> found(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < found.size(); ++t) {
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own element of a vector that is already full size, so no lock is needed, and the results are
    // read after the joins.
    threads.emplace_back([t, &found] {
      auto doc = html::Document::Create();
      std::wstring markup = L"<html lang=\"de\"><body>";
      for (int i = 0; i < 200; ++i) markup += L"<p>Satz " + std::to_wstring(i) + L". Noch einer hier.</p>";
      for (int round = 0; round < 5; ++round)
        doc->LoadFromString(markup + L"<p>Ende " + std::to_wstring(t) + L".</p></body></html>");
      html::TxtRange range = doc->createTextRange();
      // The 200 paragraphs have two sentences each, so moving the start by 400 sentences leaves
      // just the closing "Ende" one, which carries the thread's number.
      range.moveStart(html::TextUnit::Sentence, 400);
      found[t] = range.text();
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < found.size(); ++t) EXPECT_EQ(found[t], L"Ende " + std::to_wstring(t) + L".");
}

// Node by node: type, name, attributes and data, children nested.
std::wstring Describe(const html::Node& node) {
  std::wstring out;
  if (const html::Element* element = node.AsElement()) {
    out += L"<" + element->localName();
    for (const auto& [key, value] : element->attributes()) out += L" " + key + L"=" + value;
    out += L">";
    for (const auto& child : node.childNodes()) out += Describe(*child);
    return out + L"</>";
  }
  return (node.nodeType() == html::NodeType::Comment ? L"{c:" : L"{t:") + node.nodeValue() + L"}";
}

// A page joined from other documents' trees must be the page its file reads back as:
// markup positions in bookmarks count its nodes.
TEST(HtmlLoading, NodesMovedIntoAnotherDocumentAreThoseTheirXhtmlReadsBackAs) {
  auto source = html::Document::Create();
  // The source is full of things XML cannot hold as they are: control characters, prefixes without
  // a declaration, "--" inside a comment, a carriage return. Moving must change each of them just
  // as writing and rereading would.
  source->LoadFromString(
      L"<html><body><o:p>Word\x01 text\r\n</o:p><svg:svg><svg:title>T</svg:title></svg:svg><!-- a -- b & <c> -->"
      L"<p ID='x' data-tg-node='7' xmlns:q='urn:q' q:Type='note' title='tab\there\x02'>caf\u00E9 \u65E5\u672C</p>"
      L"<bad\u00B7name>kept</bad\u00B7name><br></body></html>");
  html::Element* body = source->body();
  ASSERT_NE(body, nullptr);
  // Written markup has no seam between neighbouring text nodes, and an empty one leaves no trace
  // in it. These three must therefore arrive in the target as one node for the trees to match.
  body->appendChild(source->createTextNode(L""));
  body->appendChild(source->createTextNode(L"one "));
  body->appendChild(source->createTextNode(L"two\uFFFE"));
  // Latin text is held one byte per character: it must be written as those characters.
  html::Element* latin = source->createElement(L"p");
  latin->setAttribute(L"title", L"\u00E0 \"la\" & <\u00E9t\u00E9>");
  latin->appendChild(source->createTextNode(L"caf\u00E9 & na\u00EFve <\u00FF>\x01\r"));
  body->appendChild(latin);
  std::string written = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
  // The written form has to be made before the move below, which leaves this body without
  // children.
  for (const auto& child : body->childNodes()) html::AppendXhtml(*child, written);
  written += "</body></html>";
  auto readBack = html::Document::Create();
  readBack->LoadFromString(win::WideFromUtf8(written));

  auto target = html::Document::Create();
  html::MoveAsXhtml(*body, *target->body());
  EXPECT_TRUE(body->childNodes().empty());
  EXPECT_EQ(Describe(*target->body()), Describe(*readBack->body()));
  // Describe covers the body alone, whereas the end position counts the whole document.
  EXPECT_EQ(target->MarkupEnd(), readBack->MarkupEnd());
  EXPECT_EQ(target->createTextRange().text(), readBack->createTextRange().text());
  // The control character becomes U+FFFD (EF BF BD), and the carriage return is written as a
  // reference because an XML parser would turn a raw one into a line feed.
  EXPECT_NE(written.find("caf\xC3\xA9 &amp; na\xC3\xAFve &lt;\xC3\xBF&gt;\xEF\xBF\xBD&#13;"), std::string::npos)
      << written;
  EXPECT_NE(written.find("title=\"\xC3\xA0 &quot;la&quot; &amp; &lt;\xC3\xA9t\xC3\xA9&gt;\""), std::string::npos)
      << written;
  // Moved elements must belong wholly to the target: their owner is the new document and its uid
  // lookup finds them.
  for (html::Element* element : target->getElementsByTagName(L"*")) {
    EXPECT_EQ(&element->ownerDocument(), target.get());
    EXPECT_EQ(target->FindByUid(element->uid()), element);
  }
}

}  // namespace

namespace {

// Tag soup gives the tree libxml2's own tree builder gives, node for node: markup
// positions stored in bookmarks count those nodes.
struct SoupCase {
  const char* name;
  std::wstring markup;
  std::wstring serialized;
  long markupEnd;
};

void PrintTo(const SoupCase& c, std::ostream* os) { *os << c.name; }

class HtmlTagSoup : public testing::TestWithParam<SoupCase> {};

TEST_P(HtmlTagSoup, BuildsTheSameTreeAsTheParsersOwnBuilder) {
  auto doc = html::Document::Create();
  doc->LoadFromString(GetParam().markup);
  EXPECT_EQ(doc->Serialize(), GetParam().serialized);
  EXPECT_EQ(doc->MarkupEnd(), GetParam().markupEnd);
}

// The ends can be counted from the serialised form: two for each element, one for each character
// or comment. The last case has html, head and body (6), "b" (1) and two comments (2), making 9.
// Attributes count for nothing, so the input and td case is six elements, 12.
const SoupCase kSoupCases[] = {
    {"ContentAfterTheRootGoesIntoIt", L"<head></html></p>x<html><option selected>",
     L"<!DOCTYPE html><html><head></head><html><body><p>x<option selected=\"selected\"></option></p></body></html>"
     L"<body></body></html>",
     15},
    {"AnInstructionFirstKeepsLaterRootsApart", L"<?pi x?></p></body>y</html><center>",
     L"<!DOCTYPE html><html><head></head><body><p>y</p></body></html><html><center></center></html>", 13},
    {"BooleanAttributesGetTheirName", L"<p><input checked disabled value=v><td nowrap>",
     L"<!DOCTYPE html><html><head></head><body><p><input checked=\"checked\" disabled=\"disabled\" value=\"v\">"
     L"</p><td nowrap=\"nowrap\"></td></body></html>",
     12},
    {"CommentsAroundTheRootStayAtTheTop", L"<!--a--><html><body>b</body></html><!--c-->",
     L"<!DOCTYPE html><!--a--><html><head></head><body>b</body></html><!--c-->", 9},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlTagSoup, testing::ValuesIn(kSoupCases),
                         [](const testing::TestParamInfo<SoupCase>& info) { return std::string(info.param.name); });

TEST(HtmlTagSoup, NestingBeyondTheParsersLimitEndsTheTree) {
  std::wstring markup;
  for (int i = 0; i < 300; ++i) markup += L"<div>";
  auto doc = html::Document::Create();
  doc->LoadFromString(markup + L"x");
  // Of the 300 divs, 255 are kept. With html, head and body that is 258 elements of two positions
  // each, 516, which leaves no room for the "x" beyond the limit.
  EXPECT_EQ(doc->getElementsByTagName(L"div").length(), 255u);
  EXPECT_EQ(doc->MarkupEnd(), 516);
  EXPECT_FALSE(doc->createTextRange().findText(L"x"));
}

}  // namespace
