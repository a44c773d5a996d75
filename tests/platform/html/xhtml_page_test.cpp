// A long page written in parts for the view: put back in place of their stand-ins, the
// parts give the page the whole page would have been, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/xhtml_page.h"

namespace {

std::wstring Paragraphs(int from, int count) {
  std::wstring text;
  for (int k = from; k < from + count; ++k)
    text += L"<p id=\"p" + std::to_wstring(k) + L"\">Paragraph " + std::to_wstring(k) +
            L" of the book, with <em>some</em> words &amp; more.</p>\n";
  return text;
}

// The page with every stand-in replaced by its part's text, the tg-part element taken off.
std::string PutInPlace(const std::string& page, const html::PageParts& parts) {
  static const std::regex standIn(R"re(<div data-tg-part="(\d+)" data-tg-count="\d+" style="height: \d+em"></div>)re");
  static const std::string open = "<tg-part xmlns=\"http://www.w3.org/1999/xhtml\">", close = "</tg-part>";
  std::string out;
  std::size_t at = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), standIn), end; it != end; ++it) {
    out.append(page, at, static_cast<std::size_t>(it->position()) - at);
    const std::string& text = parts.texts.at(std::stoul((*it)[1].str()));
    EXPECT_EQ(text.compare(0, open.size(), open), 0);
    out.append(text, open.size(), text.size() - open.size() - close.size());
    at = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + page.substr(at);
}

struct CutCase {
  const char* name;
  std::wstring body;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCutCases[] = {
    {"FlatParagraphs", Paragraphs(0, 12000)},
    {"NestedSections", L"<div class=\"chapter\"><section>" + Paragraphs(0, 5000) + L"</section>loose text<section>" +
                           Paragraphs(5000, 5000) + L"</section></div>"},
    {"TextAndCommentsBetweenBlocks",
     [] {
       std::wstring body;
       for (int k = 0; k < 3000; ++k) body += L"text " + std::to_wstring(k) + L"<!-- note -->" + Paragraphs(k * 4, 4);
       return body;
     }()},
    // A book's page: the body's children, its chapters, are written in runs on several
    // threads; small and large chapters, each cut inside its own sections.
    {"ChaptersOfABook",
     [] {
       std::wstring body;
       for (int k = 0; k < 40; ++k)
         body += L"<div class=\"tg_spine\" id=\"tg_spine_" + std::to_wstring(k) + L"\"><section>" +
                 Paragraphs(k * 300, k % 7 == 0 ? 2 : 300) + L"</section></div>\n";
       return body;
     }()},
    {"ALargeTableStaysWhole", Paragraphs(0, 3000) + L"<table id=\"big\"><tbody>" +
                                  [] {
                                    std::wstring rows;
                                    for (int k = 0; k < 12000; ++k)
                                      rows += L"<tr><td>cell " + std::to_wstring(k) + L"</td></tr>";
                                    return rows;
                                  }() +
                                  L"</tbody></table>" + Paragraphs(3000, 3000)},
};

class XhtmlPageParts : public testing::TestWithParam<CutCase> {};

TEST_P(XhtmlPageParts, PutInPlaceTheyGiveTheWholePage) {
  auto document = html::Document::Create();
  document->LoadFromString(L"<html><head><title>T</title></head><body>" + GetParam().body + L"</body></html>");
  const std::string whole = html::WriteXhtmlPage(*document);
  ASSERT_GT(whole.size(), 1u << 20);
  html::PageParts parts;
  const std::string page = html::WriteXhtmlPage(*document, 1 << 20, &parts);
  ASSERT_FALSE(parts.texts.empty());
  // Only the beginning is handed over at once.
  EXPECT_LT(page.size(), 256u << 10);
  EXPECT_EQ(PutInPlace(page, parts), whole);
  // Every element of a part is found in it; the others are in the page itself.
  for (const wchar_t* id : {L"p0", L"p2999", L"p5001", L"p11999"}) {
    const html::Element* element = document->getElementById(id);
    if (!element) continue;
    const int k = parts.PartHolding(element);
    const std::string mark = "data-tg-node=\"" + std::to_string(element->uid()) + "\"";
    if (k < 0)
      EXPECT_NE(page.find(mark), std::string::npos) << id;
    else
      EXPECT_NE(parts.texts[static_cast<std::size_t>(k)].find(mark), std::string::npos) << id;
  }
  EXPECT_EQ(parts.PartHolding(document->body()), -1);
  // And so for every element of the page, wherever it stands among the parts' children.
  std::map<std::uint64_t, int> written;  // uid -> the part that writes it, -1 for the page
  auto Marks = [&written](const std::string& text, int k) {
    static constexpr std::string_view kMark = "data-tg-node=\"";
    for (auto at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1))
      written[std::stoull(text.substr(at + kMark.size(), 24))] = k;
  };
  Marks(page, -1);
  for (std::size_t k = 0; k < parts.texts.size(); ++k) Marks(parts.texts[k], static_cast<int>(k));
  int inParts = 0;
  for (const html::Element* element : document->body()->getElementsByTagName(L"*")) {
    const int k = parts.PartHolding(element);
    const auto found = written.find(element->uid());
    ASSERT_NE(found, written.end());
    ASSERT_EQ(k, found->second) << "element " << element->uid();
    inParts += k >= 0;
  }
  EXPECT_GT(inParts, 0);
  // An element that cannot be cut inside goes whole into one part.
  if (const html::Element* table = document->getElementById(L"big")) {
    const int k = parts.PartHolding(table);
    ASSERT_GE(k, 0);
    const std::string& text = parts.texts[static_cast<std::size_t>(k)];
    EXPECT_NE(text.find("<table"), std::string::npos);
    EXPECT_NE(text.find("</table>"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, XhtmlPageParts, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XhtmlPageParts, AdjacentTextIsNeverCutApart) {
  auto document = html::Document::Create();
  document->LoadFromString(L"<html><body>" + Paragraphs(0, 3000) + L"</body></html>");
  // Two text nodes side by side after every paragraph: the view's parser would join them.
  html::Element* body = document->body();
  std::vector<html::Node*> paragraphs;
  for (const auto& child : body->childNodes())
    if (child->AsElement()) paragraphs.push_back(child.get());
  for (html::Node* p : paragraphs) {
    body->appendChild(p);
    body->appendChild(document->createTextNode(L"one"));
    body->appendChild(document->createTextNode(L"two"));
  }
  html::PageParts parts;
  const std::string page = html::WriteXhtmlPage(*document, 256 << 10, &parts);
  ASSERT_FALSE(parts.texts.empty());
  EXPECT_EQ(PutInPlace(page, parts), html::WriteXhtmlPage(*document));
  for (const std::string& text : parts.texts) EXPECT_EQ(text.find("\">two"), std::string::npos);
}

TEST(XhtmlPageParts, ShortPagesAreWrittenWhole) {
  auto shortPage = html::Document::Create();
  shortPage->LoadFromString(L"<html><body>" + Paragraphs(0, 100) + L"</body></html>");
  html::PageParts parts;
  EXPECT_EQ(html::WriteXhtmlPage(*shortPage, 1 << 20, &parts), html::WriteXhtmlPage(*shortPage));
  EXPECT_TRUE(parts.texts.empty());

  // The book's own attributes cannot pass for stand-ins.
  auto faked = html::Document::Create();
  faked->LoadFromString(L"<html><body><div data-tg-part=\"0\" data-tg-count=\"9\">x</div></body></html>");
  EXPECT_EQ(html::WriteXhtmlPage(*faked).find("data-tg-part"), std::string::npos);
}

// A long page whose parts may hide something comes into the view whole, so what decides
// it is markup that hides, not a word that a hiding style would also use.
TEST(XhtmlPageParts, OnlyMarkupThatHidesMakesAPartOneThatMayHide) {
  const struct {
    const char* name;
    std::wstring tail;
    bool mayHide;
  } cases[] = {
      {"nothing hidden", L"", false},
      {"equations shown as blocks",
       L"<p><math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mi>x</mi></math></p>", false},
      {"the word in the text", L"<p>The display of the instrument.</p>", false},
      {"an inline style that keeps the display", L"<p style=\"color: red\">The display.</p>", false},
      {"an inline style that hides", L"<p style=\"color: red; display: none\">x</p>", true},
      {"an inline style in capitals", L"<p style=\"DISPLAY:none\">x</p>", true},
      {"a hidden attribute", L"<p hidden=\"hidden\">x</p>", true},
      {"a script", L"<script>var x;</script>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = html::Document::Create();
    document->LoadFromString(L"<html><body>" + Paragraphs(0, 12000) + c.tail + L"</body></html>");
    const html::ViewPage page = html::WriteViewPage(*document);
    ASSERT_TRUE(page.parts);
    EXPECT_EQ(page.partsMayHide, c.mayHide);
  }
}

}  // namespace
