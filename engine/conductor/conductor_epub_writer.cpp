/*
 * Runs PrepareEpubPublication on a thread and passes its outcome on through a State that thread
 * and writer share. The thread fills `written`, sets `over`, then calls `tell` unless abandoned;
 * Take joins the thread before it moves the outcome out. One early writer can wait in g_early,
 * under g_earlyLock, until an open takes it or the program ends.
 */
#include "engine/conductor/conductor_epub_writer.h"

#include <sys/stat.h>

#include "engine/formats/epub/temp_folder.h"
#include "platform/win/utf8.h"

EpubDtbookConverter EpubDtbookConversion(const CXmlBookTransform& transform) {
  return [&transform](const std::wstring& dtbook) {
    std::shared_ptr<xml::MemoryStream> stream;
    return transform.ConvertDtbookToXhtml(&stream, dtbook);
  };
}

CEpubPageWriter::CEpubPageWriter(const std::wstring& epubPath, const CXmlBookTransform& transform,
                                 std::function<void()> over) {
  CXmlBookTransform own = transform;
  m_state->tell = std::move(over);
  m_thread = std::thread([state = m_state, epubPath, own = std::move(own)]() mutable {
    Written& written = *state->written;
    // Told on the owner's thread once the page is taken.
    own.SetOutsideReporter([&written](const std::wstring& path) { written.outside.push_back(path); });
    // The converter keeps only a reference to `own`, which lives in the thread's closure and so
    // lasts for the whole call.
    written.result = PrepareEpubPublication(epubPath, &written.prepared, EpubDtbookConversion(own), &state->abandoned);
    std::function<void()> tell;
    {
      // With `over` set and `tell` read under one lock, a TellWhenOver arriving now is either
      // picked up here or finds `over` set and calls its function itself, never both.
      std::lock_guard lock(state->telling);
      state->over.store(true);
      tell = state->tell;
    }
    if (!state->abandoned.load() && tell) tell();
  });
}

void CEpubPageWriter::TellWhenOver(std::function<void()> over) {
  {
    std::lock_guard lock(m_state->telling);
    if (!m_state->over.load()) {
      m_state->tell = std::move(over);
      return;
    }
  }
  if (!m_state->abandoned.load() && over) over();
}

CEpubPageWriter::~CEpubPageWriter() {
  Abandon();
  if (m_thread.joinable()) m_thread.join();
  // Take leaves `written` null, so a folder already handed over is kept.
  if (m_state->written && m_state->written->result == 0) RemoveEpubFolder(m_state->written->prepared.folder);
}

std::unique_ptr<CEpubPageWriter::Written> CEpubPageWriter::Take() {
  if (!IsOver()) return nullptr;
  // `over` is set before `tell` runs, so this may wait for that call to return; `tell` must not
  // call Take itself, or the thread would join itself.
  if (m_thread.joinable()) m_thread.join();
  return std::move(m_state->written);
}

namespace {

// The file as it was when its writing started: the same file, not changed since.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static bool Of(const std::wstring& path, FileIdentity* identity) {
    struct stat info {};
    if (::stat(win::Utf8FromWide(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return true;
  }
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct EarlyWriting {
  std::unique_ptr<CEpubPageWriter> writer;
  FileIdentity file;
  CXmlBookTransform transform;
};

std::mutex g_earlyLock;
EarlyWriting g_early;

}  // namespace

void StartEarlyEpubPage(const std::wstring& epubPath, const CXmlBookTransform& transform) {
  FileIdentity file;
  // Identified before the writing begins, so that a change made during it shows as a mismatch in
  // TakeEarlyEpubPage.
  if (!FileIdentity::Of(epubPath, &file)) return;
  std::lock_guard lock(g_earlyLock);
  if (g_early.writer) return;
  g_early = {std::make_unique<CEpubPageWriter>(epubPath, transform), file, transform};
}

EarlyEpubPage TakeEarlyEpubPage(const std::wstring& epubPath, const CXmlBookTransform& transform) {
  EarlyWriting early;
  {
    std::lock_guard lock(g_earlyLock);
    early = std::move(g_early);
    g_early = {};
  }
  if (!early.writer) return {};
  FileIdentity file;
  const bool matches =
      FileIdentity::Of(epubPath, &file) && file == early.file && early.transform.SameStylesheets(transform);
  return {std::move(early.writer), matches};
}

void EndEarlyEpubPage() {
  // Declared before the lock and so destroyed after its release: the wait for the writing thread
  // does not hold g_earlyLock.
  EarlyWriting early;
  std::lock_guard lock(g_earlyLock);
  early = std::move(g_early);
  g_early = {};
}
