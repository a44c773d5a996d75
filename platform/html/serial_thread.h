// A thread of its own for one kind of work, running the jobs given to it one after
// another for as long as the program runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace html {

class SerialThread {
 public:
  // The job runs, and is destroyed, on the thread.
  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

}  // namespace html
