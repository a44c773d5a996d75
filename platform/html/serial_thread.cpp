/*
 * Queues jobs under a lock and runs them in posting order on one detached thread, which the first
 * job starts.
 */
#include "platform/html/serial_thread.h"

#include <thread>

namespace html {

void SerialThread::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(job));
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
  }
  wake_.notify_one();
}

void SerialThread::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return !jobs_.empty(); });
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // The lock is free while the job runs and is destroyed, so either may call Post.
    guard.unlock();
    job();
    job = nullptr;
    guard.lock();
  }
}

}  // namespace html
