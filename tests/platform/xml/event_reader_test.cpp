/*
 * Checks that reading an XML file as events tells the same elements, attributes and text as
 * loading it into a document. Both sides are flattened to one string, Trace from the callbacks and
 * TraceNode from a walk over the loaded tree, and the tests compare the strings. Other tests run
 * event reads and whole loads after and inside one another, and feed input that has to be refused.
 * The files live in a ScratchFolder and go with it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/xml/dom.h"
#include "platform/xml/event_reader.h"
#include "platform/xml/utf8.h"
#include "platform/xml/xml_test_support.h"

namespace {

// Elements, attributes and text as one line: "<name a=v>", "[text]", "</>".
class Trace : public xml::EventHandler {
 public:
  // Grows with each callback and is not cleared here, so a test that compares it takes a new Trace
  // for each file.
  std::string text;
  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    text += "<" + std::string(name);
    for (const auto& attribute : attributes)
      text += " " + std::string(attribute.name) + "=" + std::string(attribute.value);
    text += ">";
  }
  void EndElement() override { text += "</>"; }
  void Text(std::string_view value) override { text += "[" + std::string(value) + "]"; }
};

// The same line from a loaded document.
void TraceNode(const xml::Node& node, std::string& out) {
  // Writes the children only, not the node passed in; called with the document node, it therefore
  // starts at the root element. Comments and other node kinds are skipped but still separate text:
  // "x", a comment and "z" give "[x][z]", so a stream has to split its text at the same places.
  for (xml::Node child = node.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == xml::NODE_TEXT || child.nodeType() == xml::NODE_CDATA_SECTION) {
      out += "[" + xml::Utf8FromWide(child.nodeValue()) + "]";
    } else if (child.nodeType() == xml::NODE_ELEMENT) {
      out += "<" + xml::Utf8FromWide(child.nodeName());
      const xml::NamedNodeMap attributes = child.attributes();
      for (long i = 0; i < attributes.length(); ++i) {
        const std::string name = xml::Utf8FromWide(attributes.item(i).nodeName());
        // Declarations are no attributes to a stream.
        if (name != "xmlns" && name.rfind("xmlns:", 0) != 0)
          out += " " + name + "=" + xml::Utf8FromWide(attributes.item(i).nodeValue());
      }
      out += ">";
      TraceNode(child, out);
      out += "</>";
    }
  }
}

TEST(EventReaderTest, TellsWhatALoadedDocumentHolds) {
  // No expected strings are listed: the loaded document is the measure. The cases cover blanks
  // between elements, xml:space, CDATA, comments within text, entities, prefixes and letters
  // beyond ASCII.
  const char* cases[] = {
      "<a><b x=\"1\">one</b>\n  <c/>\n</a>",
      "<a>  <b>two words </b>  tail </a>",
      "<a xml:space=\"preserve\"> <b> </b><c xml:space=\"default\"> </c></a>",
      "<a><![CDATA[ ]]><!-- split --> <b>x<!-- y -->z</b></a>",
      "<!DOCTYPE a [<!ENTITY e \"ent text\"><!ENTITY far SYSTEM \"/etc/passwd\">]><a>&e; and &far;<b v=\"&e;\"/></a>",
      "<h:a xmlns:h=\"urn:x\" h:k=\"v\"><h:b>\xC3\xA9t\xC3\xA9 &#x263A;</h:b></h:a>",
  };
  xmltest::ScratchFolder folder;
  for (const char* markup : cases) {
    SCOPED_TRACE(markup);
    const auto file = folder.Write("doc.xml", markup);
    Trace stream;
    ASSERT_TRUE(xml::ReadFileEvents(xml::WideFromUtf8(file.string()), stream));
    xml::DOMDocument document;
    document.setResolveExternals(false);
    ASSERT_TRUE(document.load(xml::WideFromUtf8(file.string())));
    std::string loaded;
    TraceNode(document.node(), loaded);
    EXPECT_EQ(stream.text, loaded);
    // Equal traces would not show that both readers had expanded the external entity, so the
    // content of that file is looked for separately.
    EXPECT_EQ(stream.text.find("root:"), std::string::npos);
  }
}

// What a document holds as TraceNode gives it, loaded from its bytes or from its file.
std::string TraceOfBytes(const std::string& markup) {
  xml::DOMDocument document;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
  // string.
  EXPECT_TRUE(document.loadBytes(markup));
  std::string out;
  TraceNode(document.node(), out);
  return out;
}

std::string TraceOfFile(const std::filesystem::path& file) {
  xml::DOMDocument document;
  EXPECT_TRUE(document.load(xml::WideFromUtf8(file.string())));
  std::string out;
  TraceNode(document.node(), out);
  return out;
}

// Reads a file as events and, at its first element, loads another file whole.
class ReadsAnotherInside : public Trace {
 public:
  explicit ReadsAnotherInside(std::filesystem::path other) : m_other(std::move(other)) {}
  std::string inner;
  void StartElement(std::string_view name, const std::vector<xml::EventAttribute>& attributes) override {
    // An empty string means "not loaded yet", so the other file is read at the first element only.
    // This needs a file with at least one element; even "<t/>" gives "<t></>". The load runs
    // inside the callback, while the outer read is under way.
    if (inner.empty()) inner = TraceOfFile(m_other);
    Trace::StartElement(name, attributes);
  }

 private:
  std::filesystem::path m_other;
};

TEST(EventReaderTest, EachFileIsReadAsItselfWhateverWasReadBeforeOrMeanwhile) {
  // Files read whole and in pieces, larger and smaller than the one before, each with
  // its own text: nothing of one shows in the next.
  auto markup = [](char letter, int elements) {
    std::string text = "<a>";
    for (int i = 0; i < elements; ++i) text += "<b x=\"" + std::to_string(i) + "\">" + std::string(20, letter) + "</b>";
    return text + "</a>";
  };
  xmltest::ScratchFolder folder;
  // An element takes 32 bytes plus the digits of its number: 1500 of them make 52,897 bytes with
  // the root, 3000 make 106,897. If the size read at once leaves that range, the counts must
  // change with it.
  const std::pair<const char*, std::string> files[] = {
      {"whole.xml", markup('w', 1500)},   // under the size read at once
      {"small.xml", markup('s', 2)},      //
      {"pieces.xml", markup('p', 3000)},  // over it
      {"tiny.xml", "<t/>"},               //
      {"whole2.xml", markup('v', 1400)},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const auto file = folder.Write(name, text);
    EXPECT_EQ(TraceOfFile(file), TraceOfBytes(text));
    Trace stream;
    ASSERT_TRUE(xml::ReadFileEvents(xml::WideFromUtf8(file.string()), stream));
    EXPECT_EQ(stream.text, TraceOfBytes(text));
  }
  // A file loaded while another is still being read as events.
  for (const auto& [outer, inner] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 0}, std::pair{3, 4}}) {
    SCOPED_TRACE(std::string(files[outer].first) + " around " + files[inner].first);
    // Opens the files the loop above wrote, so it has to run after it.
    ReadsAnotherInside stream(folder.path() / files[inner].first);
    ASSERT_TRUE(xml::ReadFileEvents(xml::WideFromUtf8((folder.path() / files[outer].first).string()), stream));
    EXPECT_EQ(stream.text, TraceOfBytes(files[outer].second));
    EXPECT_EQ(stream.inner, TraceOfBytes(files[inner].second));
  }
}

TEST(EventReaderTest, RefusesWhatDoesNotParse) {
  xmltest::ScratchFolder folder;
  // The p element is still open when the end tag of body comes, which is not well-formed XML.
  const auto broken = folder.Write("broken.html", "<html><body><p>open</body></html>");
  Trace stream;
  xml::ParseError error;
  EXPECT_FALSE(xml::ReadFileEvents(xml::WideFromUtf8(broken.string()), stream, &error));
  EXPECT_NE(error.errorCode, 0);
  EXPECT_FALSE(error.reason.empty());
  // A path to nothing and a path to a folder must fail as well, not pass for an empty document.
  EXPECT_FALSE(xml::ReadFileEvents(xml::WideFromUtf8((folder.path() / "missing.xml").string()), stream, &error));
  EXPECT_FALSE(xml::ReadFileEvents(xml::WideFromUtf8(folder.path().string()), stream, &error));
}

}  // namespace
