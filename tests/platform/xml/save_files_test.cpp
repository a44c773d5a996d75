// What a save killed half-way leaves beside the user's file goes at the next start, once
// the process that wrote it has ended; nothing that is not such a leftover is touched.
#include "platform/xml/save_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Makes the temporary file a save of the target makes; the child process that makes it
// ends without removing it, as a killed save would.
std::string LeftByAnEndedWriter(const std::string& target) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    std::string pattern = xml::SaveTempPattern(target);
    const int fd = ::mkstemp(pattern.data());
    const ssize_t written = fd >= 0 ? ::write(channel[1], pattern.data(), pattern.size()) : 0;
    ::_exit(written > 0 ? 0 : 1);
  }
  ::close(channel[1]);
  char buffer[4096];
  const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(SaveFiles, LeftoversOfEndedWritersGoAndNothingElse) {
  tgtest::TempFolder folder;
  const std::string target = (folder.Path() / "Library.xml").string();
  std::ofstream(target) << "<books/>";
  const std::string ended = LeftByAnEndedWriter(target);
  ASSERT_FALSE(ended.empty());
  std::string running = xml::SaveTempPattern(target);
  const int fd = ::mkstemp(running.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct Case {
    std::string path;
    bool stays;
    const char* what;
  };
  const std::string own = folder.Path().string() + "/";
  const Case cases[] = {
      {ended, false, "left by a writer that has ended"},
      {own + ".tg~" + std::to_string(::getpid()) + "-1-abcdef", false,
       "left by an ended writer whose process id runs again"},
      {running, true, "being written by a process that runs"},
      {target, true, "the user's file"},
      {own + "Library.xml.abcdef", true, "a name this writer does not make"},
      {own + ".tg~notes", true, "a user's file that looks alike"},
      {own + ".Library.xml.tg~12-34-abcdef", true, "not how the name starts"},
      {own + ".tg~12-34-abc!ef", true, "not the writer's random part"},
  };
  for (const Case& c : cases)
    if (!fs::exists(c.path)) std::ofstream(c.path) << "<books><book>";
  // A folder is never taken for a leftover.
  const fs::path folderAlike = own + ".tg~1-1-abcdef";
  fs::create_directory(folderAlike);
  EXPECT_EQ(xml::RemoveLeftSaveFiles(folder.Path().string()), 2);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.what;
  EXPECT_TRUE(fs::exists(folderAlike));
}

}  // namespace
