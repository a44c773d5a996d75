/*
 * Tests the loading of the ICU detection library and the answers drawn from it. The CEncodingDll
 * tests load a table of their own and call it directly. The SharedLibrary tests go through the one
 * table the whole process shares, which is bound on demand, dropped by a release, and reached by
 * the XML reader through installed hooks. Candidate list, shared table and hooks are global state,
 * so those tests need the fixture to put them back.
 */
#include "engine/formats/icu_library.h"

#include "engine/synch/text_encoding_library.h"
#include "engine/synch/xml_reader_base.h"
#include "platform/encoding/convert.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The detector is handed the file's bytes and two zero bytes behind them.
std::string WithTerminator(std::string bytes) { return bytes.append(2, '\0'); }

// size() counts the two added zero bytes, so the tests pass a length that includes them.
const std::string kUtf8Russian = WithTerminator(
    "\xD0\x9A\xD0\xB0\xD0\xB6\xD0\xB4\xD0\xBE\xD0\xB5 \xD1\x83\xD1\x82\xD1\x80\xD0\xBE "
    "\xD0\xB1\xD0\xB8\xD0\xB1\xD0\xBB\xD0\xB8\xD0\xBE\xD1\x82\xD0\xB5\xD0\xBA\xD0\xB0\xD1\x80\xD1\x8C");
// The literal is cut after \xFC because a hex escape takes every hex digit that follows: the "c"
// of "cher" would become part of the number. A lone 0xFC byte cannot occur in UTF-8.
const std::string kLatin1 = WithTerminator(
    "Die B\xFC"
    "cher wurden fr\xFC"
    "her von Hand gebunden, sagte sie.");

class SharedLibrary : public ::testing::Test {
 protected:
  void TearDown() override {
    // An empty list brings back the default search. It is set before the release, so whatever
    // binds next no longer uses a path left by the test.
    SetEncodingLibraryCandidates({});
    ReleaseSharedEncodingLibrary();
    SetTextEncodingLibraryHooks({});
  }
};

TEST(CEncodingDll, BindsTheSystemLibraryWithEveryEntryPoint) {
  auto library = CEncodingDll::Load();
  ASSERT_NE(library, nullptr);
  // The enumerators are walked as numbers from 0, and the index is printed to show which entry
  // failed to bind.
  for (int e = 0; e < CEncodingDll::kExportCount; ++e)
    EXPECT_TRUE(library->HasExport(static_cast<CEncodingDll::Export>(e))) << e;
  const TextEncodingResult utf8 = library->GetTextEncoding(kUtf8Russian.data(), kUtf8Russian.size());
  EXPECT_EQ(std::u16string(utf8.encodingName), u"UTF-8");
  EXPECT_GT(utf8.confidence, 0);
  const TextEncodingResult latin = library->GetTextEncoding(kLatin1.data(), kLatin1.size());
  // Only UTF-8 is ruled out; whichever single-byte encoding the detector names is accepted.
  EXPECT_NE(std::u16string(latin.encodingName), u"UTF-8");
}

TEST(CEncodingDll, CandidatesPutTheVersionedLibraryFirst) {
  const auto candidates = FindEncodingLibraryCandidates();
  ASSERT_FALSE(candidates.empty());
  // The dot after "so" demands a version suffix, so a plain libicui18n.so in front would fail.
  EXPECT_NE(candidates.front().find("libicui18n.so."), std::string::npos) << candidates.front();
}

TEST(CEncodingDll, MissingLibraryGivesNoTable) {
  EXPECT_EQ(CEncodingDll::Load({"/nonexistent/libicui18n.so.99"}), nullptr);
  // Here an empty list means nothing to load, unlike an empty list given to
  // SetEncodingLibraryCandidates.
  EXPECT_EQ(CEncodingDll::Load(std::vector<std::string>{}), nullptr);
}

TEST(CEncodingDll, LibraryWithoutTheEntryLeavesTheRecordZeroed) {
  // zlib loads but has no detection entry, which gives a table whose export is absent. The call
  // must then return a record of zeros, checked byte by byte so that no field is left out.
  auto library = CEncodingDll::Load({"libz.so.1"});
  ASSERT_NE(library, nullptr);
  EXPECT_FALSE(library->HasExport(CEncodingDll::kGetTextEncoding));
  const TextEncodingResult result = library->GetTextEncoding(kUtf8Russian.data(), kUtf8Russian.size());
  const auto* raw = reinterpret_cast<const unsigned char*>(&result);
  EXPECT_TRUE(std::all_of(raw, raw + sizeof result, [](unsigned char b) { return b == 0; }));
}

TEST_F(SharedLibrary, AnswersUtf8OnlyForUtf8) {
  // Starts at a value other than 0 to show that a negative answer leaves the caller's code page
  // untouched; a positive one writes 65001, the Windows number for UTF-8.
  uint32_t codePage = 1252;
  EXPECT_FALSE(IsUtf8ByEncodingLibrary(kLatin1.data(), kLatin1.size(), &codePage));
  EXPECT_EQ(codePage, 1252u);
  EXPECT_TRUE(IsUtf8ByEncodingLibrary(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
  EXPECT_EQ(codePage, 65001u);
}

TEST_F(SharedLibrary, MissingLibraryIsTriedAgainOnTheNextQuestion) {
  SetEncodingLibraryCandidates({"/nonexistent/libicui18n.so.99"});
  // Drops a table that may already be bound, since it would go on answering without a look at the
  // new path.
  ReleaseSharedEncodingLibrary();
  uint32_t codePage = 0;
  EXPECT_FALSE(IsUtf8ByEncodingLibrary(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
  EXPECT_EQ(SharedEncodingLibrary(), nullptr);
  // No release follows: the failed load must not have been remembered.
  SetEncodingLibraryCandidates({});
  EXPECT_TRUE(IsUtf8ByEncodingLibrary(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
}

TEST_F(SharedLibrary, ReleaseMakesANewTableAndKeepsTheOldOneForItsHolder) {
  const auto first = SharedEncodingLibrary();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SharedEncodingLibrary(), first);
  ReleaseSharedEncodingLibrary();
  const auto second = SharedEncodingLibrary();
  ASSERT_NE(second, nullptr);
  // The first table is still held here, so the new one cannot have been given the same address.
  EXPECT_NE(second, first);
  EXPECT_EQ(std::u16string(first->GetTextEncoding(kUtf8Russian.data(), kUtf8Russian.size()).encodingName), u"UTF-8");
}

TEST_F(SharedLibrary, ReleaseWhileOtherThreadsAskIsSafe) {
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t)
    askers.emplace_back([] {
      // Each thread has its own result variable; only the shared table is contended. All 600
      // questions must get a yes, whether they meet a bound table or have to load one.
      uint32_t codePage = 0;
      for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(IsUtf8ByEncodingLibrary(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
    });
  for (int i = 0; i < 200; ++i) ReleaseSharedEncodingLibrary();
  // Joining comes before the end of the test, as destroying a running std::thread ends the process
  // and TearDown would otherwise reset the globals under the askers.
  for (auto& t : askers) t.join();
}

TEST_F(SharedLibrary, InstalledForTheXmlReader) {
  uint32_t codePage = 0;
  // Without hooks the reader's question gets a no, so the later yes can only come from the
  // installation.
  SetTextEncodingLibraryHooks({});
  EXPECT_FALSE(AskTextEncodingLibraryIsUtf8(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
  InstallEncodingLibrary();
  EXPECT_TRUE(AskTextEncodingLibraryIsUtf8(kUtf8Russian.data(), kUtf8Russian.size(), &codePage));
  EXPECT_EQ(codePage, 65001u);
  // Holding the old table makes the comparison after the release meaningful, as in the release
  // test above.
  const auto before = SharedEncodingLibrary();
  ReleaseTextEncodingLibrary();
  EXPECT_NE(SharedEncodingLibrary(), before);
}

// With the library missing, an HTML load falls through to the reader's own detection; the
// next load binds the library again.
TEST_F(SharedLibrary, ReaderWorksWithAndWithoutTheLibrary) {
  namespace fs = std::filesystem;
  tgtest::TempFolder folder("tg_icureader_");
  ASSERT_FALSE(folder.Path().empty());
  const fs::path dir = folder.Path();
  std::ifstream in(std::string(TG_FIXTURES_DIR) + "/encoding/koi8r.html", std::ios::binary);
  // The temporary stream closes at the end of the statement, so the copy is complete before the
  // reader opens it.
  std::ofstream(dir / "koi8r.html", std::ios::binary) << in.rdbuf();
  const std::wstring path = (dir / "koi8r.html").wstring();

  InstallEncodingLibrary();
  // Takes effect without a release because no shared table is bound yet at this point.
  SetEncodingLibraryCandidates({"/nonexistent/libicui18n.so.99"});
  {
    CXMLReaderBase reader;
    std::shared_ptr<html::Document> document;
    ASSERT_EQ(reader.LoadHtmlIntoDocument(path, &document), 0);
    // The word is found only if the KOI8-R bytes were decoded as such; a wrong code page would
    // give other letters.
    EXPECT_NE(document->body()->innerText().find(L"библиотекарь"), std::wstring::npos);
  }
  EXPECT_EQ(SharedEncodingLibrary(), nullptr);
  SetEncodingLibraryCandidates({});
  {
    CXMLReaderBase reader;
    std::shared_ptr<html::Document> document;
    ASSERT_EQ(reader.LoadHtmlIntoDocument(path, &document), 0);
    EXPECT_NE(document->body()->innerText().find(L"библиотекарь"), std::wstring::npos);
    EXPECT_NE(SharedEncodingLibrary(), nullptr);
  }
}

}  // namespace
