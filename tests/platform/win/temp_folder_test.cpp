// The tests' own temporary folders: what a crashed or killed test program left behind
// goes with the next folder of the same kind, and nothing of a live program does.
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(TempFolder, SweepsOnlyTheFoldersOfProgramsThatAreGone) {
  const std::string prefix = "tg_sweep_\u00e4_";
  const fs::path temp = fs::temp_directory_path();
  struct Case {
    std::string name;
    bool stays;
  };
  const Case cases[] = {
      {prefix + std::to_string(GonePid()) + "_abcdef", false},
      {prefix + std::to_string(::getpid()) + "_abcdef", true},      // ours, still alive
      {prefix + std::to_string(::getppid()) + "_abcdef", true},     // the parent, alive
      {prefix + "abcdef", true},                                    // not made by us
      {"tg_other_" + std::to_string(GonePid()) + "_abcdef", true},  // another prefix
  };
  for (const Case& c : cases) fs::create_directories(temp / c.name / "inhalt");
  {
    tgtest::TempFolder folder(prefix.c_str());
    ASSERT_FALSE(folder.Path().empty());
    EXPECT_EQ(folder.Path().filename().string().rfind(prefix + std::to_string(::getpid()) + "_", 0), 0u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp / c.name), c.stays) << c.name;
  }
  for (const Case& c : cases) fs::remove_all(temp / c.name);
}

}  // namespace
