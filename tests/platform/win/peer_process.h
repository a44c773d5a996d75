// Runs a test of this same program in a child process, for checks that need two processes.
// The child test is selected by its gtest filter and sees TG_PEER_ROLE set to the role.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tgtest {

class PeerProcess {
 public:
  PeerProcess(const std::string& filter, const std::string& role) {
    ::setenv("TG_PEER_ROLE", role.c_str(), 1);
    std::string filterArg = "--gtest_filter=" + filter;
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe"), filterArg.data(), nullptr};
    if (::posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::unsetenv("TG_PEER_ROLE");
  }
  ~PeerProcess() {
    if (pid_ > 0) Wait();
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The child's exit status: 0 when its test passed.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  pid_t pid_ = -1;
};

// The role this process was started for, or empty in a normal test run.
inline std::string PeerRole() {
  const char* role = std::getenv("TG_PEER_ROLE");
  return role ? role : "";
}

// A private runtime folder for the test's lifetime, so that no other program's windows or
// message names are met; removed (it and only it) at the end.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_ = old;
    char pattern[] = "/tmp/tgwin-XXXXXX";
    if (const char* folder = ::mkdtemp(pattern)) {
      path_ = folder;
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
    }
  }
  ~PrivateRuntimeFolder() {
    if (previous_)
      ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};

}  // namespace tgtest
