// The XML reader's clean-up fallback with HTML Tidy behind it.
#include "engine/synch/xml_reader_base.h"
#include "engine/view/tidy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and installs the cleaner, which works for the
// whole process and so has to be taken out again afterwards.
class TidyReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tg_tidyreader_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "tmp");
    const char* old = std::getenv("TMPDIR");
    hadTmp_ = old != nullptr;
    // The value is copied because the pointer from getenv may no longer hold after setenv.
    oldTmp_ = old ? old : "";
    // Temporary files of the clean-up now go to an empty folder, where any left behind would be
    // seen.
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    InstallTidyCleaner();
  }
  void TearDown() override {
    SetDocumentCleaner(nullptr);
    // A variable that was unset must be unset again, not left as an empty string.
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }
  std::wstring Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).wstring();
  }
  bool TemporaryFolderEmpty() const { return fs::is_empty(dir_ / "tmp"); }

  fs::path dir_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  CXMLReaderBase reader_;
};

TEST_F(TidyReader, MalformedXmlIsRepaired) {
  xml::DOMDocument document;
  // The text element is never closed, so plain XML parsing fails and 0 can only come after the
  // repair.
  ASSERT_EQ(reader_.LoadDocument(
                document, Write("smil.xml", "<smil><body><par id=\"p1\"><text src=\"a#b\"></par></body></smil>")),
            0);
  EXPECT_TRUE(document.selectSingleNode(L"//par[@id='p1']/text"));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(TidyReader, HtmlBecomesXmlOrXhtml) {
  const std::wstring path =
      Write("page.html", "<html><head><title>Page</title></head><body><p>caf&eacute;<br>next<p>two</body></html>");
  xml::DOMDocument asXml;
  ASSERT_EQ(reader_.LoadHtmlDocument(asXml, path), 0);
  // Both paragraphs are found by plain name, though neither was closed; the XHTML load below puts
  // its root in a namespace.
  EXPECT_EQ(asXml.selectNodes(L"//p").length(), 2);
  EXPECT_NE(asXml.selectSingleNode(L"//p").text().find(L"caf\u00e9"), std::wstring::npos);

  xml::DOMDocument asXhtml;
  ASSERT_EQ(reader_.LoadXhtmlDocument(asXhtml, path), 0);
  EXPECT_EQ(asXhtml.documentElement().baseName(), L"html");
  EXPECT_EQ(asXhtml.documentElement().namespaceURI(), L"http://www.w3.org/1999/xhtml");
  EXPECT_TRUE(TemporaryFolderEmpty());
}

}  // namespace
