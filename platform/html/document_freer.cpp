#include <memory>

#include "platform/html/document.h"
#include "platform/html/serial_thread.h"

namespace html {

// One thread frees the documents put aside, one after another: a page can hold hundreds
// of thousands of nodes, and a thread for each would have several of them competing with
// the parse of the next page when books are opened in quick succession.
void FreeDocumentAside(std::shared_ptr<Document> document) {
  // Never destroyed: its thread may still be freeing while the program ends.
  static SerialThread* freer = new SerialThread();
  if (document) freer->Post([document = std::move(document)]() mutable { document.reset(); });
}

}  // namespace html
