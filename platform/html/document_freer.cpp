#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/html/document.h"

namespace html {

namespace {

// One thread frees the documents put aside, one after another: a page can hold hundreds
// of thousands of nodes, and a thread for each would have several of them competing with
// the parse of the next page when books are opened in quick succession.
class DocumentFreer {
 public:
  void Put(std::shared_ptr<Document> document) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      documents_.push_back(std::move(document));
      if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return !documents_.empty(); });
      std::shared_ptr<Document> document = std::move(documents_.front());
      documents_.pop_front();
      guard.unlock();
      document.reset();
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Document>> documents_;
  bool started_ = false;
};

}  // namespace

void FreeDocumentAside(std::shared_ptr<Document> document) {
  // Never destroyed: its thread may still be freeing while the program ends.
  static DocumentFreer* freer = new DocumentFreer();
  if (document) freer->Put(std::move(document));
}

}  // namespace html
