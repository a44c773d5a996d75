// Opening an EPUB: its one page is written on a thread of its own (a large publication
// takes seconds to unpack and join) while the view shows an empty page and the window,
// its keys and its voice go on; the page is shown when written and the open goes on from
// its document-complete, as for any page.

#include "engine/conductor/conductor.h"
#include "engine/conductor/conductor_epub_writer.h"
#include "engine/formats/epub/package.h"
#include "engine/formats/epub/temp_folder.h"
#include "foundation/startup_trace.h"

int CConductor::StartEpubPage(const std::wstring& path, int viewIndex) {
  // A file that is no EPUB at all is refused now, as every other book that cannot open.
  if (CEpubPackage(path).CheckContainer() != 0) return 1;
  // The page of the book opened before goes now, and with it the sentence reader's hold on it.
  const int shown = PrepareFillerView(viewIndex, false);
  if (shown != 0) return shown;
  std::erase_if(m_abandonedEpubWriters, [](const auto& writer) { return writer->IsOver(); });
  m_epubWriterView = viewIndex;
  StartupMark("page writing");
  // The page is shown on the view's thread, whichever thread this conductor's window
  // belongs to.
  auto show = [this] { PostCommand(CC_SHOW_EPUB_PAGE, 0); };
  if (m_earlyEpubWriter) {
    m_epubWriter = std::move(m_earlyEpubWriter);
    m_epubWriter->TellWhenOver(std::move(show));
  } else {
    m_epubWriter = std::make_unique<CEpubPageWriter>(path, m_transform, std::move(show));
  }
  return 0;
}

void CConductor::TakeEarlyPage(const std::wstring& path) {
  EarlyEpubPage early = TakeEarlyEpubPage(path, m_transform);
  if (!early.writer) return;
  if (early.matches) {
    m_earlyEpubWriter = std::move(early.writer);
    return;
  }
  early.writer->Abandon();
  m_abandonedEpubWriters.push_back(std::move(early.writer));
}

void CConductor::ShowWrittenEpubPage() {
  if (!m_epubWriter || !m_epubWriter->IsOver()) return;
  const std::unique_ptr<CEpubPageWriter::Written> written = m_epubWriter->Take();
  m_epubWriter.reset();
  StartupMark("page written");
  EpubPreparedBook& prepared = written->prepared;
  for (const std::wstring& refused : prepared.refused) TellOutsideBook(refused);
  for (const std::wstring& outside : written->outside) TellOutsideBook(outside);
  if (!prepared.refusal.empty()) ReportError(prepared.refusal, FORMAT_ERROR_BOOK_FILE);
  if (written->result == 0) {
    // Only our own folder is ever removed, on every path.
    m_epubFolder = prepared.folder;
    m_epubOpfPath = prepared.opfPath;
    m_epubPagePath = prepared.pagePath;
    AdoptTemporaryFile(prepared.pagePath);
    ServeBookFolder();
    if (PreparePageView(prepared.pagePath, m_epubWriterView) == 0) return;
    RemoveEpubFolder(m_epubFolder);
    m_epubFolder.clear();
    m_epubOpfPath.clear();
    m_epubPagePath.clear();
    ServeBookFolder();
  }
  // The engine's open finds no page and fails, which the user is told of as any open
  // that fails.
  PostCommand(CC_BOOK_SHOWN, 0);
}

void CConductor::AbandonEpubPage() {
  if (!m_epubWriter) return;
  m_epubWriter->Abandon();
  m_abandonedEpubWriters.push_back(std::move(m_epubWriter));
}
