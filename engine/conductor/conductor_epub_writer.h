#pragma once
// An EPUB's one page written on a thread of its own: a large publication takes seconds to
// unpack and join, and the window, its keys and its voice go on meanwhile. The owner
// hears of the end on the writing thread and takes the page on its own.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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
  // The same with no one to tell yet: see TellWhenOver.
  CEpubPageWriter(const std::wstring& epubPath, const CXmlBookTransform& transform)
      : CEpubPageWriter(epubPath, transform, nullptr) {}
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
  // Whom to tell of the end from now on, for a writing started before its owner was
  // there; told at once, on this thread, when the writing is already over.
  void TellWhenOver(std::function<void()> over);

 private:
  struct State {
    std::atomic<bool> abandoned{false};
    std::atomic<bool> over{false};
    std::mutex telling;
    std::function<void()> tell;
    std::unique_ptr<Written> written = std::make_unique<Written>();
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::thread m_thread;
};

// The publication the reader opens at its start is written while the toolkit and the
// window are built, which takes about as long: the open that follows takes that writing
// over instead of starting its own.
void StartEarlyEpubPage(const std::wstring& epubPath, const CXmlBookTransform& transform);

// The writing started early, once: `matches` when it writes this same, unchanged file with
// the same stylesheets (the caller then takes it over), else the caller abandons it.
struct EarlyEpubPage {
  std::unique_ptr<CEpubPageWriter> writer;
  bool matches = false;
};
EarlyEpubPage TakeEarlyEpubPage(const std::wstring& epubPath, const CXmlBookTransform& transform);
// Abandons a writing started early that no open took over (at the program's end).
void EndEarlyEpubPage();
