/*
 * Checks the prompt store with small XML files written to a scratch folder, and once with the
 * language file in the resources folder. A test loads a file and then asks for prompts by
 * language, entry and item, or for data items by language and name. A failed prompt lookup shows
 * as the default passed by the caller, a failed data item lookup as empty text. The store keeps
 * texts it has already looked up, so several tests repeat a lookup after an unload or another
 * load.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "foundation/file_scratch_support.h"
#include "foundation/prompts.h"

namespace {

// Language 44 comes first and no language has an empty code, so a lookup that falls back to the
// first language shows up as the text of 44.
const char* kFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<prompts version=\"3\">\n"
    "  <language lang=\"44\">\n"
    "    <entry name=\"selfvoice\">\n"
    "      <item name=\"selfvoiceOff\">  Self voicing\n off </item>\n"
    "      <item name=\"empty\"></item>\n"
    "      <item name=\"it's\">apostrophe</item>\n"
    "    </entry>\n"
    "    <entry name=\"o'clock\"><item name=\"hour\">quoted entry</item></entry>\n"
    "  </language>\n"
    "  <language lang=\"7\"><entry name=\"selfvoice\"><item name=\"selfvoiceOff\">seven</item></entry></language>\n"
    "  <language lang=\"it's\"><entry name=\"selfvoice\"><item name=\"selfvoiceOff\">quoted</item></entry>"
    "</language>\n"
    "  <dataitem lang=\"\" name=\"Help\"><![CDATA[<b>help</b>]]></dataitem>\n"
    "  <dataitem lang=\"44\" name=\"Info\"><![CDATA[not found: lang 44]]></dataitem>\n"
    "  <dataitem lang=\"\" name=\"Plain\">plain text</dataitem>\n"
    "  <dataitem lang=\"\" name=\"Mixed\">x<!--c--><![CDATA[second]]></dataitem>\n"
    "</prompts>\n";

}  // namespace

TEST(Prompts, WithoutAFileEverythingIsTheDefault) {
  CPrompts store;
  EXPECT_EQ(store.GetPrompt("", "selfvoice", "selfvoiceOff", L"Off"), L"Off");
  EXPECT_EQ(store.GetDataItem("", "Help"), L"");
  EXPECT_EQ(store.GetCurrentLanguage(), L"0");
  EXPECT_EQ(store.GetVersion(), 0);
  ScratchFolder folder;
  // A failed load returns 1 and leaves the store answering as it did before any load.
  EXPECT_EQ(store.Load(folder.wpath("missing.xml")), 1);
  EXPECT_EQ(store.GetPrompt("", "selfvoice", "selfvoiceOff", L"Off"), L"Off");
  EXPECT_EQ(store.GetDefaultLanguage(), 0);
  EXPECT_EQ(store.GetVersion(), 0);
  // The entry object is handed no store here, so the key is one that no language file is expected
  // to hold.
  CPromptAccessEntry entry("selfvoice");
  EXPECT_EQ(entry.GetPrompt("unknown-key-of-no-file", L"Default"), L"Default");
}

TEST(Prompts, LooksUpItemsDataItemsVersionAndLanguage) {
  ScratchFolder folder;
  folder.Write("TGLang.xml", kFile);
  CPrompts store;
  ASSERT_EQ(store.Load(folder.wpath("TGLang.xml")), 0);
  EXPECT_EQ(store.GetLoadedPath(), folder.wpath("TGLang.xml"));
  EXPECT_EQ(store.GetVersion(), 3);
  // The default language is the lang code of the first language element, and the current one is
  // the same number as text.
  EXPECT_EQ(store.GetDefaultLanguage(), 44);
  EXPECT_EQ(store.GetCurrentLanguage(), L"44");

  // An item with empty text gives the default, just as a missing one does, so a caller cannot tell
  // the two apart.
  struct Case {
    std::string language, entry, item;
    std::wstring expected;
  } cases[] = {
      {"", "selfvoice", "selfvoiceOff", L"  Self voicing\n off "},  // blanks as written
      {"7", "selfvoice", "selfvoiceOff", L"seven"},
      {"99", "selfvoice", "selfvoiceOff", L"  Self voicing\n off "},  // unknown language: the first
      {"", "selfvoice", "missing", L"default"},
      {"", "nosuchentry", "selfvoiceOff", L"default"},
      {"", "selfvoice", "empty", L"default"},
      // A name with an apostrophe never matches, as the language files expect.
      {"", "selfvoice", "it's", L"default"},
      {"", "o'clock", "hour", L"default"},
      {"it's", "selfvoice", "selfvoiceOff", L"  Self voicing\n off "},
      {"", "selfvoice", "'] | //item[@name='x", L"default"},
  };
  // Asked twice: the second answer comes from the texts kept since the first.
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases)
      EXPECT_EQ(store.GetPrompt(c.language, c.entry, c.item, L"default"), c.expected) << c.item << " round " << round;

  // Data items have no fallback between languages: the lang value must match exactly, empty
  // included.
  EXPECT_EQ(store.GetDataItem("", "Help"), L"<b>help</b>");
  EXPECT_EQ(store.GetDataItem("", "Info"), L"") << "found only with an empty lang";
  EXPECT_EQ(store.GetDataItem("44", "Info"), L"not found: lang 44");
  EXPECT_EQ(store.GetDataItem("", "Plain"), L"") << "plain text is not a CDATA section";
  // Here a text and a comment stand before the CDATA section, so the search has to go past the
  // first child node.
  EXPECT_EQ(store.GetDataItem("", "Mixed"), L"second");

  // The lookup below was already answered twice from the file. If Unload dropped the document but
  // not the kept texts, it would still return the old prompt instead of Off.
  store.Unload();
  EXPECT_EQ(store.GetPrompt("", "selfvoice", "selfvoiceOff", L"Off"), L"Off");
}

TEST(Prompts, ALanguageWithAnEmptyCodeWinsOverTheFirst) {
  ScratchFolder folder;
  folder.Write("a.xml",
               "<prompts><language lang=\"1\"><entry name=\"e\"><item name=\"i\">first</item></entry></language>"
               "<language lang=\"\"><entry name=\"e\"><item name=\"i\">empty code</item></entry></language></prompts>");
  folder.Write("b.xml", "<prompts version=\"x\"><language lang=\"abc\"/></prompts>");
  CPrompts store;
  ASSERT_EQ(store.Load(folder.wpath("a.xml")), 0);
  EXPECT_EQ(store.GetPrompt("", "e", "i", L"d"), L"empty code");
  // A missing version gives 0, and so does one that is not a number, as in b.xml.
  EXPECT_EQ(store.GetVersion(), 0);
  ASSERT_EQ(store.Load(folder.wpath("b.xml")), 0) << "a second load replaces the document";
  // The same lookup gave "empty code" a moment ago, so this also proves that the second load
  // clears the kept texts.
  EXPECT_EQ(store.GetPrompt("", "e", "i", L"d"), L"d");
  EXPECT_EQ(store.GetDefaultLanguage(), 0);
  EXPECT_EQ(store.GetVersion(), 0);
}

TEST(Prompts, MalformedFilesGiveTheDefaults) {
  ScratchFolder folder;
  // The texts are a truncated document, an empty file, plain words and a well-formed document
  // without languages. The result of Load is not checked, because the last one differs from the
  // others in being valid XML.
  for (const char* bytes : {"<prompts><language lang=\"1\">", "", "not xml at all", "<prompts version=\"2\"/>"}) {
    folder.Write("bad.xml", bytes);
    CPrompts store;
    store.Load(folder.wpath("bad.xml"));
    EXPECT_EQ(store.GetPrompt("", "e", "i", L"d"), L"d") << bytes;
    EXPECT_EQ(store.GetDataItem("", "Help"), L"");
    EXPECT_EQ(store.GetDefaultLanguage(), 0);
  }
}

TEST(Prompts, ALoadThatDoesNotCompleteInTimeFailsButFinishesLater) {
  ScratchFolder folder;
  auto fifo = folder.path() / "slow.xml";
  // Opening a pipe for reading blocks until someone opens it for writing, which makes a load that
  // is certain to hang without needing a huge file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CPrompts store;
  store.SetLoadTimeout(50);
  EXPECT_EQ(store.Load(folder.wpath("slow.xml")), 1);
  EXPECT_EQ(store.GetPrompt("", "e", "i", L"d"), L"d");
  // Let the reader of the pipe finish: the load completes, the document stays attached.
  int fd = ::open(fifo.c_str(), O_WRONLY);
  // The open above waits until the pipe has a reader, so getting past it shows that the load given
  // up on is still running.
  ASSERT_GE(fd, 0);
  const char text[] = "<prompts><language><entry name=\"e\"><item name=\"i\">late</item></entry></language></prompts>";
  // The terminating zero is left out, as it is not part of the XML. The text is far smaller than a
  // pipe's buffer, so one write takes it whole; closing the descriptor then gives the reader its
  // end of file.
  ASSERT_EQ(::write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  ::close(fd);
  std::wstring prompt;
  // Polls for up to 2000 times 5 ms, about ten seconds. The default answers given meanwhile must
  // not be kept as the prompt, or "late" would never appear.
  for (int i = 0; i < 2000 && prompt != L"late"; ++i) {
    prompt = store.GetPrompt("", "e", "i", L"d");
    if (prompt != L"late") ::usleep(5000);
  }
  EXPECT_EQ(prompt, L"late");
}

TEST(Prompts, TheShippedLanguageFileLoads) {
  CPrompts store;
  // The empty wide literal in front makes the joined literal wide, whatever the macro holds.
  ASSERT_EQ(store.Load(L"" TG_FIXTURES_DIR "/../../resources/TGLang.xml"), 0);
  EXPECT_GT(store.GetVersion(), 0);
  EXPECT_EQ(store.GetPrompt("", "Main", "BtnCloseDilaog", L"?"), L"Close");
  EXPECT_FALSE(store.GetDataItem("", "Help").empty());
}
