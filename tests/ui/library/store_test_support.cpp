/*
 * Forks child processes that save without end and ends them with SIGKILL, so that a test can see
 * what an interrupted save leaves on disk. One helper kills a single child after a fixed delay;
 * the other first times two saves in the parent, then repeats fork, random wait, kill and check. A
 * last helper returns a file's raw bytes for comparison.
 */
#include "store_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <fstream>
#include <random>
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
  // With WNOHANG, waitpid answers 0 while the child still runs; a child that crashed inside a save
  // gives its pid instead.
  const bool alive = ::waitpid(child, &status, WNOHANG) == 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return alive;
}

void KillWriterAtRandomPoints(const std::function<void(int round)>& save, const std::function<void(int round)>& check,
                              int kills, unsigned seed) {
  // How long one save takes here, so that the kills spread over whole saves on a fast
  // machine and a loaded one alike.
  const auto begin = std::chrono::steady_clock::now();
  save(0);
  save(1);
  const auto twoSaves = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, std::max<long>(twoSaves.count(), 1));
  for (int round = 0; round < kills; ++round) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      for (int n = 0;; ++n) {
        if (n == 0) {
          const char started = 1;
          (void)!::write(ready[1], &started, 1);
        }
        save(n);
      }
    }
    ::close(ready[1]);
    if (child < 0) {
      ::close(ready[0]);
      return;
    }
    char started = 0;
    // A signal may interrupt the read, so it is retried. If the child dies before writing its
    // byte, the read returns 0, because the parent has closed its own write end.
    while (::read(ready[0], &started, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    int status = 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // The writer has been reaped by now, so nothing changes the file while it is checked.
    check(round);
  }
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(ToNarrow(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tgtest
