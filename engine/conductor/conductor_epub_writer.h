#pragma once
// An EPUB's one page written on a thread of its own: a large publication takes seconds to
// unpack and join, and the window, its keys and its voice go on meanwhile. The owner
// hears of the end on the writing thread and takes the page on its own.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/conductor/xml_book_transform.h"
#include "engine/formats/epub/book_page.h"

// The DTBook documents of an EPUB's spine join its page as our XHTML view of them.
EpubDtbookConverter EpubDtbookConversion(const CXmlBookTransform& transform);

class CEpubPageWriter {
 public:
  // What the writing gave, once it is over.
  struct Written {
    int result = 1;
    EpubPreparedBook prepared;
    // Style sheets the DTBook documents of the spine name outside the book.
    std::vector<std::wstring> outside;
  };

  // Starts writing the page of the publication; `over` runs on the writing thread when it
  // is over (not when the writing was abandoned first). The transform turns DTBook
  // documents of the spine into XHTML; the writer works on a copy of it.
  CEpubPageWriter(const std::wstring& epubPath, const CXmlBookTransform& transform, std::function<void()> over);
  // Abandons the writing and waits for its thread; a page written and never taken is
  // removed with its folder.
  ~CEpubPageWriter();
  CEpubPageWriter(const CEpubPageWriter&) = delete;
  CEpubPageWriter& operator=(const CEpubPageWriter&) = delete;

  bool IsOver() const { return m_state->over.load(); }
  // The outcome, once it is over (else null); the caller then owns the folder.
  std::unique_ptr<Written> Take();
  // Stops the writing at the next chapter; what was written goes when the writer does.
  void Abandon() { m_state->abandoned.store(true); }

 private:
  struct State {
    std::atomic<bool> abandoned{false};
    std::atomic<bool> over{false};
    std::unique_ptr<Written> written = std::make_unique<Written>();
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::thread m_thread;
};
