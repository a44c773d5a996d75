// The program's version record and the child-process runner.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/child_process.h"
#include "app/version_info.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its own statement, before
// the path goes back to a caller that opens the file at once. Writing to a name used before
// replaces the old content.
std::wstring WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return win::WideFromPath(path);
}

TEST(VersionInfo, ReadsTheRecordOfAFile) {
  tgtest::TempFolder folder("tg_version_\u00e9t\u00e9_");
  const std::string marker = VersionRecordMarker();
  struct Case {
    const char* name;
    std::string bytes;
    // Load gives 1 when it took a record and 0 otherwise. After 0 the getters answer with the
    // defaults: zeros for the version and language, 1252 for the code page.
    int loaded;
    const wchar_t* formatted;  // with the suffix "Build"
    int language, codePage;
  } cases[] = {
      {"record among other bytes", std::string(70000, 'x') + marker + "5.0.2.17" + std::string(1, '\0') + "tail", 1,
       L"5.0.2 Build 017", 0, 1252},
      {"with a translation", marker + "1.2.3.4 1033 1200" + std::string(1, '\0'), 1, L"1.2.3 Build 004", 1033, 1200},
      {"the marker alone (the search text)", "abc" + marker + std::string(1, '\0'), 0, L"0.0.0 Build 000", 0, 1252},
      {"no record", "just text", 0, L"0.0.0 Build 000", 0, 1252},
      {"numbers too large", marker + "70000.1.1.1" + std::string(1, '\0'), 0, L"0.0.0 Build 000", 0, 1252},
  };
  // The part 70000 needs more than 16 bits. The whole record is refused, where cutting it to size
  // would give 4464.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CZEPVersionInfo info;
    // Each case overwrites the same file but loads it into a new object, so the defaults expected
    // after a failure cannot be left over from the case before.
    EXPECT_EQ(info.Load(WriteFile(folder.Path() / "programm.bin", c.bytes)), c.loaded);
    EXPECT_EQ(info.FormatVersion(L"Build"), c.formatted);
    EXPECT_EQ(info.GetLanguage(), c.language);
    EXPECT_EQ(info.GetCodePage(), c.codePage);
  }
  CZEPVersionInfo missing;
  EXPECT_EQ(missing.Load(win::WideFromPath(folder.Path() / "fehlt.bin")), 0);
}

TEST(VersionInfo, EmptySuffixLeavesTwoBlanksAndTheRunningProgramHasAVersion) {
  tgtest::TempFolder folder("tg_version_");
  CZEPVersionInfo info;
  // No zero byte follows the number here: the end of the file ends the record too.
  ASSERT_EQ(info.Load(WriteFile(folder.Path() / "a", std::string(VersionRecordMarker()) + "5.0.2.17")), 1);
  EXPECT_EQ(info.FormatVersion(L""), L"5.0.2  017");
  // The text without a suffix has 10 characters and 263 are expected, so 253 of the 300 letters
  // are kept.
  EXPECT_EQ(info.FormatVersion(std::wstring(300, L'w')).size(), std::wstring(L"5.0.2  017").size() + 253);
  // This test program links the version record as the real one does.
  CZEPVersionInfo self;
  EXPECT_EQ(self.Load(ExecutablePath()), 1);
  EXPECT_FALSE(ProgramVersionText(L"Build").empty());
}

TEST(ChildProcess, ParametersSplitAtBlanksAndQuotesGroup) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"", {}},
      {L"a b", {L"a", L"b"}},
      {L"\"/tmp/mit Leerzeichen/ä.xml\" /HWND 42", {L"/tmp/mit Leerzeichen/ä.xml", L"/HWND", L"42"}},
      {L"\"\"  x", {L"", L"x"}},
  };
  // Quotes can make an empty argument, but a run of blanks cannot: two quotes, two blanks and x
  // give an empty argument and x, with nothing between them.
  for (const auto& c : cases) EXPECT_EQ(CZEPProcess::SplitParameters(c.text), c.arguments) << c.text;
}

TEST(ChildProcess, StartsOnceRunsToItsEndAndCanBeStoppedAtOnce) {
  tgtest::TempFolder folder("tg_prozess_ü_");
  // The blank and the ü matter: if the path were split or re-encoded on its way to touch, a file
  // of another name would appear and the check for this one would fail.
  const std::filesystem::path marker = folder.Path() / "ran ü";
  CZEPProcess quick;
  quick.SetProgramPath(L"/bin/sh");
  // The argument vector reaches the program as it is: no shell reads the blanks.
  quick.SetArguments({L"-c", L"touch \"$1\"", L"sh", win::WideFromPath(marker)});
  ASSERT_TRUE(quick.Start());
  // Waits in steps of 10 ms, about 10 seconds at most, and goes on as soon as the child has ended.
  for (int i = 0; i < 1000 && quick.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(quick.IsRunning());
  EXPECT_TRUE(std::filesystem::exists(marker));

  CZEPProcess slow;
  slow.SetProgramPath(L"/bin/sleep");
  slow.SetParameters(L"30");
  ASSERT_TRUE(slow.Start());
  EXPECT_TRUE(slow.IsRunning());
  EXPECT_FALSE(slow.Start()) << "one process at a time";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(slow.Stop());
  // The child would sleep for 30 seconds, so staying below 5 shows that Stop ends it and does not
  // wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(slow.IsRunning());
  // After its end the runner can start its program again.
  EXPECT_TRUE(slow.Start());
  EXPECT_TRUE(slow.Stop());

  CZEPProcess missing;
  missing.SetProgramPath(L"/kein/solches/programm");
  // A program that cannot be run has to show in the result of Start itself, not only as a child
  // that ends early.
  EXPECT_FALSE(missing.Start());
  EXPECT_FALSE(missing.IsRunning());
}

}  // namespace
