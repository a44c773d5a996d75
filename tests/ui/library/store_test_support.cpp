#include "store_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/text_functions.h"

namespace tgtest {

bool KillChildDuringSaves(const std::function<void()>& save, int delayMs) {
  pid_t child = ::fork();
  if (child == 0) {
    for (;;) save();
  }
  if (child < 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  int status = 0;
  const bool alive = ::waitpid(child, &status, WNOHANG) == 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return alive;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(ToNarrow(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tgtest
