// Opening a book: the view preparation on the view's thread, the opener on the engine
// thread (books the view reads open on the view's thread), and the previous book kept
// aside until the new one is known to open.

#include <algorithm>
#include <chrono>

#include "engine/conductor/conductor.h"
#include "engine/conductor/conductor_epub_writer.h"
#include "engine/conductor/conductor_page_preload.h"
#include "engine/formats/book_finder.h"
#include "engine/formats/epub/book_page.h"
#include "engine/formats/epub/temp_folder.h"
#include "engine/formats/text/format_text.h"
#include "engine/media/audio_player.h"
#include "engine/synch/format_xml_document.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"

namespace {

// A text book reaches its view's document through this.
class ViewTextBrowser : public TextBookBrowser {
 public:
  explicit ViewTextBrowser(CConductorView* view) : m_view(view) {}
  html::Document* GetShownDocument() override {
    m_document = m_view ? m_view->GetViewer()->GetDocument() : nullptr;
    return m_document.get();
  }

 private:
  CConductorView* m_view;
  std::shared_ptr<html::Document> m_document;
};

}  // namespace

CBookPathParts CConductor::SplitBookPath(const std::wstring& path) {
  CBookPathParts parts;
  const size_t slash = path.find_last_of(L'/');
  std::wstring fileName = path;
  if (slash != std::wstring::npos && slash + 1 < path.size()) {
    parts.folder = path.substr(0, slash + 1);
    fileName = path.substr(slash + 1);
  }
  parts.fileName = fileName;
  const size_t dot = fileName.find_last_of(L'.');
  if (dot != std::wstring::npos && dot + 1 < fileName.size()) {
    parts.extension = LowerAscii(fileName.substr(dot));
    parts.baseName = LowerAscii(fileName.substr(0, dot));
  } else {
    parts.baseName = LowerAscii(fileName);
  }
  return parts;
}

BookFormatRowPtr CConductor::DecideBookFormat(const CBookPathParts& parts, const std::wstring& fullPath) {
  return FindBookFormat(parts, fullPath);
}

std::wstring CConductor::GetFullBookPath() const { return m_bookParts.folder + m_bookParts.fileName; }

bool CConductor::IsOwnTemporaryFile(const std::wstring& path) const {
  return std::find(m_ownTemporaryFiles.begin(), m_ownTemporaryFiles.end(), path) != m_ownTemporaryFiles.end();
}

void CConductor::ResetForNewBook() {
  m_pagePreload.Drop();
  m_toldOutside.clear();
  {
    std::lock_guard<std::mutex> guard(m_positionMutex);
    m_knownPosition.clear();
    m_knownPositionFormat = nullptr;
  }
  m_keptElapsed.store(0.0);
  m_ttsHandler.ReleaseInterfaces();
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    m_pendingStarts.clear();
    m_playersToPause.clear();
    m_currentSpeech = {};
    m_speechItemActive = false;
    m_speechListId = -1;
  }
  {
    std::lock_guard<std::mutex> guard(m_deferredMutex);
    m_deferredAudioDone.clear();
    m_deferredSpeechEnd = false;
    m_deferredSpeechItem = nullptr;
  }
  m_currentAudioItem = nullptr;
  m_playing = false;
  m_stopped = false;
  m_continuePlaying = false;
  m_sentencePlacedByUser = false;
  m_linkNavigationPending = false;
  m_mouseDragged = false;
  m_highlightFollowsPlayback = true;
  m_currentTextView = -1;
  m_framesFound = false;
  m_bookPath.clear();
  m_location = {};
  m_location.pageFileName.clear();
  m_location.pageLocation.clear();
  m_sentenceText.clear();
  m_sentencePrefix.clear();
}

int CConductor::StopForOpen() {
  m_retiredPages.clear();
  m_commandPending = true;
  if (m_format && m_synchManager) {
    const int stopped = Stop();
    if (stopped != 0) {
      // A failed stop must not leave the conductor refusing every later command.
      m_commandPending = false;
      return stopped;
    }
  }
  return 0;
}

void CConductor::PutBookAside() {
  AbandonEpubPage();
  // The previous book waits in the session; the one held from an earlier open that
  // was never concluded is freed first.
  CloseMediaPlayers();
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    m_session.format = std::move(m_format);
    // Host ids are numbered afresh in every manager: whatever the book aside still
    // releases must not reach the players of the book that opens meanwhile.
    if (m_session.format) m_session.format->SetOwner(nullptr);
    m_session.synchManager = std::move(m_synchManager);
    m_session.reader = std::move(m_reader);
    m_session.path = m_bookParts;
    m_session.textBrowser = std::move(m_textBrowser);
    m_session.location = m_location;
    m_session.currentView = m_currentView;
    m_session.epubFolder = std::move(m_epubFolder);
    m_session.epubOpfPath = std::move(m_epubOpfPath);
    m_session.epubPagePath = std::move(m_epubPagePath);
    m_session.nimasDtbookPath = std::move(m_nimasDtbookPath);
    m_session.speech = m_currentSpeech;
    m_session.speechListId = m_speechListId;
    m_session.currentTextView = m_currentTextView;
    m_epubFolder.clear();
    m_epubOpfPath.clear();
    m_epubPagePath.clear();
    m_nimasDtbookPath.clear();
    m_session.held = true;
  }
  m_heldMedia = TakeMediaTables();
  ResetForNewBook();
  auto fresh = std::make_unique<CSynchManager>();
  if (m_session.synchManager) {
    fresh->SetSkipMask(m_session.synchManager->GetSkipMask());
    fresh->SetPauseAfter(m_session.synchManager->GetPauseAfter());
  }
  fresh->SetPauseAfter(m_pauseAfterSentence != 0);
  fresh->SetPlayMode(m_playbackMode);
  fresh->SetHostFlag(true);
  m_synchManager = std::move(fresh);
}

int CConductor::OpenBookSync(const std::wstring& path, int viewIndex) {
  StartupMark("open asked");
  if (const int stopped = StopForOpen(); stopped != 0) return stopped;
  PutBookAside();

  m_bookParts = SplitBookPath(path);
  ServeBookFolder();
  m_currentView = viewIndex;
  const BookFormatRowPtr format = DecideBookFormat(m_bookParts, path);
  TakeEarlyPage(path);
  int result = 0;
  bool waitsForPage = false;
  m_bookShownPending = false;
  bool readsAtOnce = false;
  // A path no format opens waits for no page: its reading fails at once.
  switch (format ? format->showing : BookShowing::kPage) {
    case BookShowing::kTalkingBook:
      // A talking book is read from its own files, never from the empty page shown while
      // it opens: it is read while the view takes that page in (at the program's start the
      // view's first page waits for the web engine's page process), and its first page
      // follows. Whichever comes first, the message or the page, goes on with the open.
      result = PrepareFillerView(viewIndex);
      readsAtOnce = true;
      break;
    case BookShowing::kBlankPage:
      result = PrepareFillerView(viewIndex);
      waitsForPage = true;
      break;
    case BookShowing::kPage:
      if (!format) break;
      result = PreparePageView(path, viewIndex);
      waitsForPage = true;
      break;
    case BookShowing::kPublication:
      result = StartEpubPage(path, viewIndex);
      waitsForPage = true;
      break;
    case BookShowing::kConvertedPackage:
      if (!CXmlBookTransform::IsNimasPackage(path, m_nimasDtbookPath) || m_nimasDtbookPath.empty()) {
        result = 1;
        break;
      }
      result = PrepareDtbookView(m_nimasDtbookPath, viewIndex);
      waitsForPage = true;
      break;
    case BookShowing::kConvertedDtbook:
      result = PrepareDtbookView(path, viewIndex);
      waitsForPage = true;
      break;
  }
  // Not taken over: this open was of another book, or failed before its page was asked for.
  if (m_earlyEpubWriter) {
    m_earlyEpubWriter->Abandon();
    m_abandonedEpubWriters.push_back(std::move(m_earlyEpubWriter));
  }
  m_commandPending = false;
  // A view that loads a page says so with its document-complete, on the engine thread
  // and maybe before this line: only a book that waits for no page is shown from here,
  // or the book would be read twice.
  if (result == 0 && readsAtOnce)
    win::PostMessageW(m_hwnd, kBookShownMessage, 0, 0);
  else if (result == 0 && !waitsForPage)
    PostCommand(CC_BOOK_SHOWN, 0);
  return result;
}

void CConductor::ServeBookFolder() {
  // An EPUB's chapters refer to pictures and styles anywhere in the unpacked book.
  const std::wstring folder = m_epubFolder.empty() ? m_bookParts.folder : m_epubFolder;
  for (const auto& entry : m_views) entry.view->GetViewer()->SetBookFolder(folder);
}

void CConductor::RetireShownPage(CConductorView* view) {
  // A large page takes long to free: it goes once the next page is shown.
  if (auto document = view->GetViewer()->GetDocument()) m_retiredPages.push_back(std::move(document));
}

int CConductor::BindSentenceReader(int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  m_ttsHandler.SetNotifyWindow(m_hwnd);
  if (!view) return 1;
  m_currentTextView = viewIndex;
  m_ttsHandler.AttachBrowser(view->GetViewer());
  return 0;
}

int CConductor::PrepareFillerView(int viewIndex, bool bookShown) {
  CConductorView* view = FindView(viewIndex);
  if (!view) return 1;
  m_bookShownPending = bookShown;
  std::shared_ptr<html::Document> previous = view->GetViewer()->GetDocument();
  const int result = view->NavigateBlank();
  // Bound to the page now shown: binding first would walk the page going away. The
  // reader lets go of its places in the previous page before that page is freed.
  BindSentenceReader(viewIndex);
  html::FreeDocumentAside(std::move(previous));
  if (result != 0) m_bookShownPending = false;
  return result;
}

int CConductor::PreparePageView(const std::wstring& path, int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  if (!view) return 1;
  m_bookShownPending = true;
  QueueReport({9, path, L"text", L"", L""});
  std::shared_ptr<html::Document> previous = view->GetViewer()->GetDocument();
  const int result = view->Navigate(path, IsOwnTemporaryFile(path));
  BindSentenceReader(viewIndex);
  html::FreeDocumentAside(std::move(previous));
  if (result != 0) m_bookShownPending = false;
  return result;
}

int CConductor::PrepareDtbookView(const std::wstring& path, int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  if (!view) return 1;
  m_bookShownPending = true;
  QueueReport({9, path, L"text", L"", L""});
  std::shared_ptr<xml::MemoryStream> stream;
  const std::wstring page = m_transform.ConvertDtbookToXhtml(&stream, path);
  int result = 1;
  if (!page.empty()) {
    // The converted page is ours: the view deletes it when it moves on.
    AdoptTemporaryFile(page);
    RetireShownPage(view);
    result = view->Navigate(page, true);
  }
  BindSentenceReader(viewIndex);
  if (result != 0) m_bookShownPending = false;
  return result;
}

int CConductor::OnDocumentComplete() {
  StartupMark("page complete");
  if (m_bookShownPending.exchange(false)) {
    StartupMark("prepared view complete");
    BookShown();
  }
  if (m_clipboardOpenPending.exchange(false)) PostCommand(CC_OPEN_CLIPBOARD, 0);
  // A new document: the reader's sentence belongs to the one that went.
  m_highlightRefreshPending = false;
  win::SetEvent(m_documentComplete);
  if (m_dispatchWaiting && m_pageLoadWaits.exchange(false)) {
    win::KillTimer(m_hwnd, kPageWaitTimer);
    PostCommand(CC_CONTINUE_DISPATCH, 9);
  }
  if (m_pageLoadPending) {
    m_pageLoadPending = false;
    PostCommand(CC_UPDATE_HIGHLIGHT, 0);
  }
  return 0;
}

void CConductor::BookShown() {
  if (SendCommand(CC_CHECK_FRAMES, 0) == 0) {
    CConductorReport report;
    if (m_ownerWindow && PopReport(&report))
      win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&report), 0);
  }
  PostCommand(CC_BOOK_SHOWN, 0);
}

void CConductor::OnPageWaitExpired() {
  if (!m_dispatchWaiting || !m_pageLoadWaits.exchange(false)) return;
  // The page never completed: the reading goes on without it rather than stall.
  ReportError(L"The HTML file could not be loaded.", 2);
  PostCommand(CC_CONTINUE_DISPATCH, 9);
}

int CConductor::CheckFrames() {
  CConductorView* view = FindView(m_currentView);
  // An EPUB chapter with a frame is still read: only an HTML book made of frames holds
  // its text elsewhere.
  if (m_framesFound || !view || !m_epubFolder.empty()) return 0;
  const auto document = view->GetViewer()->GetDocument();
  const size_t frames = document ? document->framesLength() : 0;
  if (frames == 0) return 0;
  m_framesFound = true;
  ReportError(L"Frames in html files are not supported.", 13);
  return static_cast<int>(frames);
}

int CConductor::ConnectFormat(std::unique_ptr<CFormatBase> format, std::unique_ptr<CXMLReaderBase> reader) {
  m_reader = std::move(reader);
  m_format = std::move(format);
  m_format->SetSynchManager(m_synchManager.get());
  m_format->SetOwner(this);
  m_format->SetReader(m_reader.get());
  return 0;
}

int CConductor::OpenBook(const std::wstring& position, int start) {
  StartupMark("book reading");
  m_commandPending = true;
  m_bookShownPending = false;
  int result = 1;
  if (m_synchManager && !m_format && !m_reader && !m_framesFound) {
    const std::wstring fullPath = GetFullBookPath();
    m_openingFormat = DecideBookFormat(m_bookParts, fullPath);
    const BookFormatRowPtr format = m_openingFormat;
    CSemaphoreLock lock(m_synchLock, kSynchWaitMs);
    if (!lock.IsHeld()) {
      result = CONDUCTOR_E_SYNCH_TIMEOUT;
    } else if (!format) {
      result = 1;
    } else if (format->showing == BookShowing::kTalkingBook || format->showing == BookShowing::kBlankPage) {
      result = OpenReadBook(format, fullPath, position, start);
    } else {
      // The view's thread opens these; the lock stays with this thread meanwhile.
      const ConductorCommand command = format->showing == BookShowing::kPage          ? CC_OPEN_HTML
                                       : format->showing == BookShowing::kPublication ? CC_OPEN_EPUB
                                                                                      : CC_OPEN_DTBOOK;
      if (IsOnViewThread(m_currentView))
        result = command == CC_OPEN_HTML   ? OpenHtml(position, start)
                 : command == CC_OPEN_EPUB ? OpenEpub(position, start)
                                           : OpenDtbook(position, start);
      else
        result = static_cast<int>(SendCommand(command, 0));
    }
    m_openingFormat = nullptr;
  }
  if (result == 0) m_bookPath = GetFullBookPath();
  m_commandPending = false;
  StartupMark("book read");
  return result;
}

bool CConductor::HasClipboardText() const {
  return m_clipboard && (m_clipboard->IsFormatAvailable("unicode text") || m_clipboard->IsFormatAvailable("ansi text"));
}

int CConductor::OpenClipboardSync(int viewIndex) {
  if (const int stopped = StopForOpen(); stopped != 0) return stopped;
  if (!HasClipboardText()) {
    // Nothing to read: the open book stays as it is.
    m_commandPending = false;
    return 1;
  }
  PutBookAside();
  m_bookParts = {};
  ServeBookFolder();
  m_currentView = viewIndex;
  m_bookShownPending = false;
  // Set first: the filler page's document-complete may arrive before the next line.
  m_clipboardOpenPending = true;
  const int result = PrepareFillerView(viewIndex, false);
  if (result != 0) m_clipboardOpenPending = false;
  m_commandPending = false;
  return result;
}

int CConductor::OpenClipboardText(int start) {
  m_commandPending = true;
  m_clipboardOpenPending = false;
  int result = 1;
  CClipboardHandler::Stream stream;
  if (m_synchManager && !m_format && !m_reader && !m_framesFound && HasClipboardText() &&
      m_clipboard->GetContentStream(&stream) == 0 && stream) {
    CSemaphoreLock lock(m_synchLock, kSynchWaitMs);
    if (!lock.IsHeld()) {
      result = CONDUCTOR_E_SYNCH_TIMEOUT;
    } else {
      stream->Seek(0, xml::MemoryStream::Origin::Begin);
      auto format = std::make_unique<CFormatText>();
      format->SetFormatKind(BFK_TEXT);
      CFormatText* text = format.get();
      ConnectFormat(std::move(format), nullptr);
      text->Prepare(FormatSurroundings({}));
      result = start ? text->OpenStreamAndPlay(stream.get()) : text->OpenStream(stream.get());
    }
  }
  if (result == 0) {
    m_location.pageFileName.clear();
    m_location.pageLocation.clear();
    m_location.lastHighlightedText.clear();
    m_location.lastHighlightedId.clear();
  }
  m_commandPending = false;
  return result;
}

CFormatSurroundings CConductor::FormatSurroundings(const std::wstring& packagePath) {
  CConductorView* view = FindView(m_currentView);
  CFormatSurroundings surroundings;
  surroundings.bookPath = GetFullBookPath();
  surroundings.packagePath = packagePath;
  surroundings.viewer = view ? view->GetViewer() : nullptr;
  surroundings.sentenceReader = &m_ttsHandler;
  surroundings.textBrowser = [this, view] {
    m_textBrowser = std::make_unique<ViewTextBrowser>(view);
    return m_textBrowser.get();
  };
  // Content documents become pages through the XHTML stylesheet (ours, or the built-in
  // copy-through sheet when none is set).
  surroundings.applyXhtmlStylesheet = [this](CXMLReaderBase& reader) {
    std::optional<xml::DOMDocument> stylesheet;
    if (m_transform.GetXhtmlStylesheet(stylesheet) == 0 && stylesheet) reader.SetDocument(&*stylesheet);
  };
  surroundings.readAhead = [this](std::function<std::wstring()> findPage) { m_pagePreload.Start(std::move(findPage)); };
  surroundings.distInfoDefaultSource = m_distInfoDefaultSource;
  return surroundings;
}

int CConductor::OpenReadBook(const BookFormatRowPtr& row, const std::wstring& fullPath, const std::wstring& position,
                             int start) {
  std::unique_ptr<CFormatBase> format = MakeBookFormat(row);
  if (!format) return 1;
  const bool readsXml = format->UsesXmlReader();
  ConnectFormat(std::move(format), readsXml ? std::make_unique<CXMLReaderBase>() : nullptr);
  m_format->Prepare(FormatSurroundings({}));
  return m_format->OpenForReading(fullPath, position, start != 0);
}

int CConductor::OpenViewBook(const std::wstring& document, const std::wstring& packagePath,
                             const std::wstring& position, int start) {
  // Made by the row the engine thread found; opened on its own, by its file's name.
  const BookFormatRowPtr row = m_openingFormat ? m_openingFormat : DecideBookFormat(m_bookParts, GetFullBookPath());
  std::unique_ptr<CFormatBase> format = MakeBookFormat(row);
  if (!format) return 1;
  ConnectFormat(std::move(format), std::make_unique<CXMLReaderBase>());
  CConductorView* view = FindView(m_currentView);
  if (!view || !view->GetViewer()->HasBrowser() || !m_format->IsReadInView()) return 1;
  BindSentenceReader(m_currentView);
  m_format->Prepare(FormatSurroundings(packagePath));
  const int result = m_format->OpenForReading(document, position, start != 0);
  if (result == 0) {
    m_location.pageFileName = m_bookParts.baseName + m_bookParts.extension;
    m_location.pageLocation = document;
  }
  return result;
}

int CConductor::OpenHtml(const std::wstring& position, int start) {
  return OpenViewBook(GetFullBookPath(), L"", position, start);
}

int CConductor::OpenEpub(const std::wstring& position, int start) {
  // The publication's page could not be written: the open fails here, where the user
  // hears of it.
  if (m_epubPagePath.empty()) return 1;
  // The book reads the page it is shown as; its key and information come from the
  // publication.
  return OpenViewBook(m_epubPagePath, m_epubOpfPath, position, start);
}

int CConductor::OpenDtbook(const std::wstring& position, int start) { return OpenDtbookDocument(position, start, L""); }

int CConductor::OpenDtbookDocument(const std::wstring& position, int start, const std::wstring&) {
  const bool nimas = !m_nimasDtbookPath.empty();
  return OpenViewBook(nimas ? m_nimasDtbookPath : GetFullBookPath(), nimas ? GetFullBookPath() : L"", position, start);
}

int CConductor::CloseMediaPlayers() {
  if (!m_session.held) return 0;
  {
    // A clip of the previous book that ended during the open points into its
    // manager: it is never dispatched.
    std::lock_guard<std::mutex> guard(m_deferredMutex);
    m_deferredAudioDone.clear();
  }
  // Freeing a large book takes long: the new book's first phrase is shown first, and
  // the previous book goes with the deferred work that follows it.
  FreeRetiredBook();
  m_retiredBook = std::make_unique<RetiredBook>();
  m_retiredBook->session = std::move(m_session);
  m_retiredBook->media = std::move(m_heldMedia);
  m_session = CConductorSession{};
  m_heldMedia = {};
  return 0;
}

void CConductor::FreeRetiredBook() {
  if (!m_retiredBook) return;
  const auto book = std::move(m_retiredBook);
  // The format and the players point into the manager's hosts: they go first.
  book->session.format.reset();
  book->media = {};
  book->session.synchManager.reset();
  book->session.reader.reset();
  book->session.textBrowser.reset();
  if (!book->session.epubFolder.empty()) RemoveEpubFolder(book->session.epubFolder);
}

int CConductor::RestorePreviousBook() {
  // Nothing was put aside (an open that ended before it began): the open book stays.
  if (!m_session.held) {
    m_commandPending = false;
    return 0;
  }
  m_commandPending = true;
  m_pagePreload.Drop();
  {
    CSemaphoreLock lock(m_synchLock, win::INFINITE);
    StartNewBook();
  }
  m_textBrowser.reset();
  if (!m_epubFolder.empty()) RemoveEpubFolder(m_epubFolder);
  m_epubFolder.clear();
  m_epubOpfPath.clear();
  m_epubPagePath.clear();
  m_nimasDtbookPath.clear();
  int result = 0;
  if (m_session.held) {
    m_format = std::move(m_session.format);
    if (m_format) m_format->SetOwner(this);
    m_synchManager = std::move(m_session.synchManager);
    PutMediaTables(std::move(m_heldMedia));
    m_heldMedia = {};
    m_reader = std::move(m_session.reader);
    m_textBrowser = std::move(m_session.textBrowser);
    m_bookParts = m_session.path;
    m_location = m_session.location;
    m_currentView = m_session.currentView;
    m_epubFolder = m_session.epubFolder;
    m_epubOpfPath = m_session.epubOpfPath;
    m_epubPagePath = m_session.epubPagePath;
    m_nimasDtbookPath = m_session.nimasDtbookPath;
    ServeBookFolder();
    {
      // The speech of the restored book starts idle, from its item's whole text.
      CSemaphoreLock lock(m_mediaLock, win::INFINITE);
      m_currentSpeech = m_session.speech;
      m_currentSpeech.spokenPrefix.clear();
      m_speechListId = m_session.speechListId;
    }
    m_speaking = false;
    m_sentenceText = m_currentSpeech.text;
    m_sentencePrefix.clear();
    m_spokenOffset = 0;
    m_currentTextView = m_session.currentTextView;
    m_session = CConductorSession{};
    if (m_format) m_bookPath = GetFullBookPath();
    result = IsOnViewThread(m_currentView) ? LoadPage(m_currentView)
                                           : static_cast<int>(SendCommand(CC_LOAD_PAGE, m_currentView));
    // The sentence reader walks the restored page again.
    if (CConductorView* textView = FindView(m_currentTextView)) m_ttsHandler.AttachBrowser(textView->GetViewer());
  }
  m_commandPending = false;
  return result;
}

int CConductor::LoadPage(int viewIndex) {
  CConductorView* view = FindView(viewIndex);
  const std::wstring page = m_location.pageLocation;
  const bool noPage = !view || page.empty() || page == L"about:blank";
  if (!m_format) {
    if (noPage) return 1;
    m_pageLoadPending = true;
    if (view->Navigate(page, IsOwnTemporaryFile(page)) == 0) return FORMAT_E_PENDING;
    m_pageLoadPending = false;
    ReportError(L"The HTML file could not be loaded.", 2);
    return 1;
  }
  if (noPage) return 0;
  m_pageLoadPending = true;
  m_bookShownPending = false;
  win::ResetEvent(m_documentComplete);
  int started = 1;
  const TextItemPages pages = m_format->GetTextItemPages();
  const BookShowing showing = m_format->GetShowing();
  if (pages == TextItemPages::kTextMarkup) {
    started = view->LoadHtmlText(TextPageMarkup(*m_format), page);
  } else if (pages == TextItemPages::kContentDocuments) {
    CFormatXMLDocument* content = m_format->GetContentDocument();
    started = content && FileExists(page) ? LoadContentDocument(*content, view, page) : 1;
  } else if (showing == BookShowing::kConvertedDtbook || showing == BookShowing::kConvertedPackage) {
    // The converted page went when the view moved on: the book is converted again.
    std::shared_ptr<xml::MemoryStream> stream;
    const std::wstring converted = m_transform.ConvertDtbookToXhtml(&stream, page);
    if (!converted.empty()) {
      AdoptTemporaryFile(converted);
      started = view->Navigate(converted, true);
    }
  } else if (showing == BookShowing::kPublication) {
    if (!FileExists(m_epubPagePath)) {
      EpubPreparedBook prepared;
      if (PrepareEpubPublication(GetFullBookPath(), &prepared, EpubDtbookConversion(m_transform)) == 0) {
        if (!m_epubFolder.empty()) RemoveEpubFolder(m_epubFolder);
        m_epubFolder = prepared.folder;
        m_epubOpfPath = prepared.opfPath;
        m_epubPagePath = prepared.pagePath;
        AdoptTemporaryFile(prepared.pagePath);
        ServeBookFolder();
      }
    }
    if (FileExists(m_epubPagePath)) started = view->Navigate(m_epubPagePath, true);
  } else if (FileExists(page)) {
    // The page shown before is the user's own file unless this conductor made it;
    // only its own pages are handed to the view as temporary (deleted when it moves on).
    started = view->Navigate(page, IsOwnTemporaryFile(page));
  }
  if (started == 0) return FORMAT_E_PENDING;
  m_pageLoadPending = false;
  ReportError(L"The HTML file could not be loaded.", 2);
  return 1;
}

namespace {

// Waits for the handle at most `ms`, serving the thread's messages meanwhile (the engine
// thread may send to this one); true when it was signalled.
bool WaitServingMessages(win::HANDLE handle, win::DWORD ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    const win::DWORD result = win::MsgWaitForMultipleObjects(
        1, &handle, win::FALSE, static_cast<win::DWORD>(std::max<long long>(left, 0)), win::QS_ALLINPUT);
    if (result == win::WAIT_OBJECT_0) return true;
    if (result != win::WAIT_OBJECT_0 + 1) return false;
    win::MSG msg{};
    while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
      if (msg.message == win::WM_QUIT) {
        win::PostQuitMessage(static_cast<int>(msg.wParam));
        return win::WaitForSingleObject(handle, 0) == win::WAIT_OBJECT_0;
      }
      win::DispatchMessageW(&msg);
    }
  }
}

}  // namespace

int CConductor::ShowBlankPage(int viewIndex) {
  m_commandPending = true;
  int result = 1;
  if (!m_views.empty()) {
    CConductorView* view = FindView(viewIndex);
    if (!view) view = FindView(0);
    win::ResetEvent(m_documentComplete);
    result = view->NavigateBlank();
    if (result == 0 && !WaitServingMessages(m_documentComplete, m_documentWaitMs)) {
      ReportError(L"The HTML file could not be loaded.", 2);
      result = 1;
    }
  }
  m_commandPending = false;
  return result;
}
