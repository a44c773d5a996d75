// The program's arguments, and which application message each global key stands for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_frame.h"
#include "app/tomeglider_app.h"
#include "foundation/app_messages.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"

namespace {

// Runs the argument parser, the key mapping and the window placement on literal inputs, without
// opening a main window. In the parsing tests ParseCommandLine fills a CTGCmdLine, and its getters
// are then compared with the expected book path, unknown options or help request. Two tables of
// such cases share this record: one parses without a start folder, the other with a folder holding
// real files. The remaining tests call one function for each table row or assertion and compare
// its result.
struct ArgumentsCase {
  std::vector<std::wstring> arguments;
  std::wstring bookPath;
  std::vector<std::wstring> unknownOptions;
};

// The first path wins: in {"relative/книга.opf", "second"} the second argument is dropped without
// being reported as unknown. A lone "-" is a path, and after "--" a leading dash no longer makes
// an option. "-h" is known, so it is not listed as unknown either.
TEST(CommandLine, EveryArgumentThatIsNoOptionIsAPathKeptExactly) {
  const ArgumentsCase cases[] = {
      {{}, L"", {}},
      {{L"/home/léa/Bücher/ncc.html"}, L"/home/léa/Bücher/ncc.html", {}},
      {{L"/media/two  spaces/book.epub"}, L"/media/two  spaces/book.epub", {}},
      {{L" leading and trailing "}, L" leading and trailing ", {}},
      {{L"-x", L"/abs/book.txt"}, L"/abs/book.txt", {L"-x"}},
      {{L"/abs/book.txt", L"--strange", L"other"}, L"/abs/book.txt", {L"--strange"}},
      {{L"--", L"-dash-first.txt"}, L"-dash-first.txt", {}},
      {{L"-"}, L"-", {}},
      {{L"relative/книга.opf", L"second"}, L"relative/книга.opf", {}},
      {{L"-h", L"/b"}, L"/b", {}},
  };
  for (const ArgumentsCase& c : cases) {
    CTGCmdLine line;
    ParseCommandLine(line, c.arguments);
    // The first row has no arguments, and front() on an empty vector is undefined, so that row
    // gets a label of its own.
    const std::wstring shown = c.arguments.empty() ? L"(none)" : c.arguments.front();
    EXPECT_EQ(line.GetBookPath(), c.bookPath) << shown;
    EXPECT_EQ(line.GetUnknownOptions(), c.unknownOptions) << shown;
  }
}

// A book's name may start with a dash: an argument that is no option of ours but names an
// existing file (from the start folder) is that book, not an unknown option.
TEST(CommandLine, ANameWithALeadingDashOpensWhenSuchAFileExists) {
  tgtest::TempFolder folder;
  for (const char* name : {"-Kapitel eins.txt", "--notes.txt", "-h"})
    std::ofstream(folder.Path() / name) << "Ein Satz.";
  const std::wstring start = win::WideFromPath(folder.Path());
  const ArgumentsCase cases[] = {
      {{L"-Kapitel eins.txt"}, L"-Kapitel eins.txt", {}},
      {{L"--notes.txt"}, L"--notes.txt", {}},
      {{start + L"/-Kapitel eins.txt"}, start + L"/-Kapitel eins.txt", {}},
      {{L"-missing.txt", L"--notes.txt"}, L"--notes.txt", {L"-missing.txt"}},
      // Our own options win over a file of their name; "--" reaches such a file.
      {{L"-h"}, L"", {}},
      {{L"--", L"-h"}, L"-h", {}},
  };
  for (const ArgumentsCase& c : cases) {
    // The start folder is where a dashed name is looked up. The path still comes back as it was
    // typed, not made absolute.
    CTGCmdLine line(start);
    ParseCommandLine(line, c.arguments);
    EXPECT_EQ(line.GetBookPath(), c.bookPath) << win::Utf8FromWide(c.arguments.front());
    EXPECT_EQ(line.GetUnknownOptions(), c.unknownOptions) << win::Utf8FromWide(c.arguments.front());
  }
}

// Arguments are file names: bytes that are not UTF-8 come back as they were given, so the
// file they name is found.
TEST(CommandLine, ArgumentsThatAreNotUtf8NameTheFileTheyWereGivenFor) {
  tgtest::TempFolder folder;
  // In UTF-8 the byte E9 must be followed by two continuation bytes. Here a dot follows, so the
  // name cannot be decoded as UTF-8.
  const std::string name = (folder.Path() / "caf\xE9.txt").string();
  std::ofstream(name) << "Ein Satz.";
  std::string program = "tomeglider", argument = name;
  // Like the array main gets, this one ends in a null pointer that the count of 2 leaves out. The
  // program's name is not returned, so one argument remains.
  char* argv[] = {program.data(), argument.data(), nullptr};
  const std::vector<std::wstring> arguments = CommandLineArguments(2, argv);
  ASSERT_EQ(arguments.size(), 1u);
  EXPECT_EQ(win::Utf8FromWide(arguments[0]), name);
  CTGCmdLine line;
  ParseCommandLine(line, arguments);
  EXPECT_TRUE(std::filesystem::is_regular_file(win::PathFromWide(line.GetBookPath())));
}

TEST(CommandLine, HelpIsAskedForByEitherSpelling) {
  for (const wchar_t* option : {L"-h", L"--help"}) {
    CTGCmdLine line;
    ParseCommandLine(line, {option});
    EXPECT_TRUE(line.WantsHelp()) << option;
  }
  CTGCmdLine after;
  // After "--" even a help option is only a file name.
  ParseCommandLine(after, {L"--", L"--help"});
  EXPECT_FALSE(after.WantsHelp());
  EXPECT_EQ(after.GetBookPath(), L"--help");
}

// Joining to the root gives "/b", not "//b". An empty path stays empty instead of turning into the
// start folder.
TEST(CommandLine, RelativePathsAreTakenFromTheStartFolder) {
  EXPECT_EQ(AbsoluteBookPath(L"b/ncc.html", L"/home/ü"), L"/home/ü/b/ncc.html");
  EXPECT_EQ(AbsoluteBookPath(L"b", L"/"), L"/b");
  EXPECT_EQ(AbsoluteBookPath(L"/abs", L"/home"), L"/abs");
  EXPECT_EQ(AbsoluteBookPath(L"", L"/home"), L"");
}

// The value 10 is 2 and 8 together; either bit alone gives 0 for key 0x22, meaning no message. Key
// 0x41 gives 0 even with both bits.
TEST(GlobalKeys, MediaKeysAlwaysAndNavigationKeysOnlyWithBothFlags) {
  struct Case {
    win::WPARAM flags;
    win::LPARAM vk;
    unsigned int message;
  };
  const Case cases[] = {
      {0, 0xB3, ZEP_GUI_PLAYPAUSE},
      {0, 0xB0, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT},
      {0, 0xB1, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV},
      {0, 0xB2, ZEP_ON_BRIOWRAPPER_PAUSE},
      {2, 0x22, 0},
      {8, 0x22, 0},
      {10, 0x22, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE},
      {10, 0x21, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE},
      {10, 0x24, ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP},
      {10, 0x77, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP},
      {10, 0xB3, ZEP_GUI_PLAYPAUSE},
      {10, 0x41, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMainFrame::GlobalKeyMessage(c.flags, c.vk), c.message) << "flags " << c.flags << " key " << c.vk;
}

TEST(WindowPlace, AStoredRectangleOffEveryScreenOrEmptyFallsBack) {
  const std::vector<win::RECT> screens{{0, 0, 1920, 1080}};
  const win::RECT fallback{0, 0, 1020, 740};
  struct Case {
    win::RECT stored;
    win::RECT expected;
  };
  // The second rectangle starts at 3000, right of the screen's edge at 1920. The third lies on the
  // screen but has no width, as left and right are both 10.
  for (const Case& c : {Case{{100, 50, 900, 650}, {100, 50, 900, 650}}, Case{{3000, 0, 3800, 600}, fallback},
                        Case{{10, 10, 10, 500}, fallback}}) {
    const win::RECT chosen = ChooseWindowRect(c.stored, screens);
    EXPECT_EQ(chosen.left, c.expected.left);
    EXPECT_EQ(chosen.right, c.expected.right);
    EXPECT_EQ(chosen.bottom, c.expected.bottom);
  }
}

}  // namespace
