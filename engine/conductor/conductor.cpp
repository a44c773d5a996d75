/*
 * Ties a book's format, synchronisation manager, players and views to the owner window by way of a
 * window of its own. Players, speech and views report to that window; OnMessage calls a handler or
 * passes the matter to the owner as a command. Texts for the owner wait in a report queue with its
 * own mutex, and a posted command tells the owner to look. Create comes before views and clips are
 * added, since both are given the window's handle. A book is opened under m_synchLock, while the
 * clip and speech tables, filed by host and then by channel and timeline key, are changed under
 * m_mediaLock.
 */
#include "engine/conductor/conductor.h"
#include "engine/conductor/conductor_epub_writer.h"
#include "engine/view/html_viewer_event.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "engine/formats/epub/temp_folder.h"
#include "engine/formats/icu_library.h"
#include "engine/media/audio_player.h"
#include "engine/media/media_clip.h"
#include "engine/media/tts_facade.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tidy.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"

namespace {

constexpr const wchar_t* kConductorClass = L"CConductor";
constexpr win::UINT_PTR kPlayerControlId = 1234;

// The class is registered once for the process, with the procedure of the first call; later
// conductors make their windows from the same class.
void RegisterConductorClass(win::WNDPROC procedure) {
  static std::once_flag once;
  std::call_once(once, [procedure] {
    win::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = kConductorClass;
    win::RegisterClassW(&windowClass);
  });
}

// The document reader cleans files that are not well-formed (many NCCs are plain HTML)
// and detects encodings through these; the engine starts with the first conductor.
void InstallDocumentServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    InstallTidyCleaner();
    InstallEncodingLibrary();
  });
}

}  // namespace

CConductor::CConductor()
    : m_synchManager(std::make_unique<CSynchManager>()), m_reader(std::make_unique<CXMLReaderBase>()) {
  InstallDocumentServices();
  m_synchManager->SetPauseAfter(false);
  m_documentComplete = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
  m_transform.SetOutsideReporter([this](const std::wstring& path) { TellOutsideBook(path); });
}

// The window is destroyed last, because the players, the clipboard handler and the speech handler
// were given its handle. Messages sent during its destruction are below WM_USER, so WindowProc
// leaves them to the default procedure.
CConductor::~CConductor() {
  // A page still being written stops at its next chapter; its folder goes with it.
  m_epubWriter.reset();
  m_abandonedEpubWriters.clear();
  // The format and the players point into the manager's hosts; they go first.
  m_ttsHandler.ReleaseInterfaces();
  FreeRetiredBook();
  m_format.reset();
  // m_session has a format, a manager and a folder of its own, and they go in the same order:
  // format and held media first, then the manager, then the folder on disk.
  m_session.format.reset();
  m_heldMedia = {};
  m_session.synchManager.reset();
  if (!m_session.epubFolder.empty()) RemoveEpubFolder(m_session.epubFolder);
  if (!m_epubFolder.empty()) RemoveEpubFolder(m_epubFolder);
  m_players.clear();
  m_videoPlayer.reset();
  if (m_documentComplete) win::CloseHandle(m_documentComplete);
  m_speechItems.clear();
  m_synchManager.reset();
  m_clipboard.reset();
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
}

bool CConductor::Create(win::HWND owner) {
  m_commandPending = true;
  RegisterConductorClass(&CConductor::WindowProc);
  m_hwnd = win::CreateWindowExW(0, kConductorClass, L"CConductor Window", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  if (!m_hwnd) return false;
  // Messages sent while the window is being created find no user data and get the default
  // handling; from here on WindowProc finds this object.
  win::SetWindowLongPtrW(m_hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
  m_threadId = win::GetCurrentThreadId();
  m_ownerWindow = owner;
  m_ttsHandler.SetNotifyWindow(m_hwnd);
  CreateVideoPlayer();
  auto clipboard = std::make_unique<CClipboardHandler>();
  // A clipboard handler that cannot be created does not fail the conductor: m_clipboard stays
  // empty and Create still returns true.
  if (clipboard->Create(m_hwnd)) m_clipboard = std::move(clipboard);
  m_commandPending = false;
  return true;
}

// A handle that is no window is refused with 1, and the former owner stays.
int CConductor::SetOwnerWindow(win::HWND owner) {
  if (!win::IsWindow(owner)) return 1;
  m_ownerWindow = owner;
  return 0;
}

win::LRESULT CConductor::WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  auto* self = reinterpret_cast<CConductor*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  if (self && message >= win::WM_USER) return self->OnMessage(message, wParam, lParam);
  if (self && message == win::WM_TIMER && wParam == kPageWaitTimer) {
    // A window timer repeats until it is killed. It is killed before the handler runs, so that a
    // wait which the handler starts anew is not cancelled here.
    win::KillTimer(hwnd, kPageWaitTimer);
    self->OnPageWaitExpired();
    return 0;
  }
  // Not killed here: this timer goes on ticking until kSelectionTimerMessage arrives with a zero
  // wParam.
  if (self && message == win::WM_TIMER && wParam == kSelectionTimer) {
    self->SendCommand(CC_SELECTION_TIMER_TICK, 0);
    return 0;
  }
  return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The message number alone decides which type wParam and lParam are cast to, so a sender must pass
// exactly the type its branch expects. Messages that no branch takes go to the default procedure.
win::LRESULT CConductor::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_AUDIOPLAYER_DONE) return OnAudioPlayerDone(wParam, reinterpret_cast<const CMediaClip*>(lParam));
  if (message == VIDEOPLAYER_CLIPDONE) return OnVideoClipDone(wParam, reinterpret_cast<const CVideoClip*>(lParam));
  if (message == VIDEOPLAYER_SIZEQUERY) {
    if (lParam && m_ownerWindow && win::IsWindow(m_ownerWindow))
      win::SendMessageW(m_ownerWindow, message, wParam, lParam);
    return 0;
  }
  if (message == ZEP_TTS_DONE) return OnTtsDone(reinterpret_cast<const CTTSWordInfo*>(wParam));
  if (message == ZEP_TTSHANDLER_SENT)
    return OnSentenceSent(reinterpret_cast<const char*>(wParam), reinterpret_cast<const html::TxtRange*>(lParam));
  if (message == ZEP_HTMLVIEWER_DOCCOMPLETE) return OnDocumentComplete();
  if (message == ZEP_HTMLVIEWER_LINK)
    return OnLinkClicked(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const CHtmlViewerLink*>(lParam));
  if (message == ZEP_HTMLVIEWER_CLK) return OnClickInDocument(reinterpret_cast<const char*>(wParam));
  if (message == ZEP_HTMLVIEWER_FIND)
    return OnFindInView(reinterpret_cast<const char*>(wParam), reinterpret_cast<const html::TxtRange*>(lParam));
  if (message == ZEP_HTMLVIEWER_DBLCLK || message == ZEP_HTMLVIEWER_LBDOWN || message == ZEP_HTMLVIEWER_LBUP ||
      message == ZEP_HTMLVIEWER_MOUSEMOVE) {
    const auto* event = reinterpret_cast<const CHtmlViewerEvent*>(wParam);
    // The record lives on the stack. That holds only because SendCommand returns after the owner
    // has dealt with it; a posted command would arrive with a dead pointer.
    CConductorMouseRecord record{event, ViewIndexOfEvent(event)};
    const ConductorCommand command = message == ZEP_HTMLVIEWER_DBLCLK   ? CC_DOUBLE_CLICK_IN_VIEW
                                     : message == ZEP_HTMLVIEWER_LBDOWN ? CC_MOUSE_DOWN_IN_VIEW
                                     : message == ZEP_HTMLVIEWER_LBUP   ? CC_MOUSE_UP_IN_VIEW
                                                                        : CC_MOUSE_MOVE_IN_VIEW;
    SendCommand(command, reinterpret_cast<win::LPARAM>(&record));
    return 0;
  }
  if (message == ZEP_HTMLVIEWER_SIZE) return OnViewResized();
  // A window's timer has to be set on the thread that owns the window. Asking by message brings
  // the start and the stop onto that thread, whichever thread asks.
  if (message == kSelectionTimerMessage) {
    if (wParam)
      win::SetTimer(m_hwnd, kSelectionTimer, kSelectionTimerMs);
    else
      win::KillTimer(m_hwnd, kSelectionTimer);
    return 0;
  }
  if (message == ZEP_CONDUCTOR_TTSCOMMAND) return RunTtsCommand(reinterpret_cast<const CConductorTtsCommand*>(lParam));
  if (message == ZEP_TTSHANDLER_STOP) return 0;
  if (message == ZEP_HTMLVIEWER_KEYDOWN || message == ZEP_HTMLVIEWER_TABBINGOUT) {
    // The owner decides what a key of the view does, and where the focus goes on.
    if (!m_ownerWindow || !win::IsWindow(m_ownerWindow)) return 0;
    return win::SendMessageW(m_ownerWindow, message, wParam, lParam);
  }
  if (message == ZEP_HTMLVIEWER_SCROLL) return OnViewScroll();
  if (message == ZEP_HTMLVIEWER_CONTEXTMENU) return OnViewContextMenu();
  if (message == ZEP_TTSHANDLER_CHANGESENT) return OnReaderLeftSentence();
  if (message == ZEP_TTSHANDLER_WORDPOSCHANGE)
    return OnReaderWordPosition(reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam));
  if (message == ZEP_TTSHANDLER_NAVITEM)
    return OnReaderNavItem(reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam));
  if (message == kApplyAudioSettingsMessage) {
    ApplyAudioSettings();
    return 0;
  }
  if (message == kBookShownMessage) {
    // The exchange lets one message act for each time the flag is set: a second message still in
    // the queue finds false and does nothing.
    if (m_bookShownPending.exchange(false)) BookShown();
    return 0;
  }
  if (message == kArmPageWaitMessage) {
    // The wait may be over by the time this message arrives, so the timer is set only if a page
    // load is still awaited.
    if (m_pageLoadWaits) win::SetTimer(m_hwnd, kPageWaitTimer, m_documentWaitMs);
    return 0;
  }
  return win::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

// Returns the view's position in m_views, 0 for the first, which is the number FindView and
// IsOnViewThread take; a null view gives -1. The conductor keeps a plain pointer and does not own
// the view. The viewer's reporter captures this conductor, so it must not be called once the
// conductor is gone.
int CConductor::AddView(CConductorView* view, win::DWORD threadId) {
  if (!view) return -1;
  view->SetNotifyWindow(m_hwnd);
  view->GetViewer()->SetOwnerWindow(m_hwnd);
  view->GetViewer()->SetOutsideReporter([this](const std::wstring& path) { TellOutsideBook(path); });
  m_views.push_back({view, threadId});
  return static_cast<int>(m_views.size()) - 1;
}

CConductorView* CConductor::FindView(int index) const {
  if (index < 0 || index >= static_cast<int>(m_views.size())) return nullptr;
  return m_views[static_cast<size_t>(index)].view;
}

// An unknown index counts as being on the right thread, so only a known view with another thread
// id gives false.
bool CConductor::IsOnViewThread(int viewIndex) const {
  if (viewIndex < 0 || viewIndex >= static_cast<int>(m_views.size())) return true;
  return m_views[static_cast<size_t>(viewIndex)].threadId == win::GetCurrentThreadId();
}

// Returns 1 for a null format, the time-out code when the lock is not got in time, and otherwise
// what the format's Open or OpenAt returns. The first two leave the present book untouched. The
// lock is held until the format has finished opening.
int CConductor::OpenFormat(std::unique_ptr<CFormatBase> format, const std::wstring& path,
                           const std::wstring& position) {
  if (!format) return 1;
  CSemaphoreLock lock(m_synchLock, kSynchWaitMs);
  if (!lock.IsHeld()) return CONDUCTOR_E_SYNCH_TIMEOUT;
  // Must come before the format is stored: it empties m_format and replaces the manager, and the
  // new format has to be given the new one.
  StartNewBook();
  m_format = std::move(format);
  m_format->SetSynchManager(m_synchManager.get());
  m_format->SetOwner(this);
  m_format->SetReader(m_reader.get());
  m_synchManager->SetHostFlag(true);
  return position.empty() ? m_format->Open(path) : m_format->OpenAt(path, position);
}

void CConductor::StartNewBook() {
  // The old book's format and players point into its manager's hosts: they go first.
  // The new manager keeps the reading settings the owner gave the old one.
  m_format.reset();
  // The returned tables are dropped at once, which destroys the old players while the old manager
  // still exists. TakeMediaTables has given up m_mediaLock by then, so they are not destroyed
  // under it.
  TakeMediaTables();
  auto fresh = std::make_unique<CSynchManager>();
  fresh->SetSkipMask(m_synchManager->GetSkipMask());
  fresh->SetPlayMode(m_synchManager->GetPlayMode());
  fresh->SetHostFlag(m_synchManager->GetHostFlag());
  fresh->SetPauseAfter(m_synchManager->GetPauseAfter());
  m_synchManager = std::move(fresh);
}

// Moves the book's players, speech items and counts out as one bundle and leaves the members
// empty, ready for another book. PutMediaTables takes the same bundle back. Totals and tables must
// travel together, because OnHostReleased subtracts from the totals what it finds in the tables.
CConductor::MediaTables CConductor::TakeMediaTables() {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  MediaTables tables;
  tables.players = std::move(m_players);
  tables.hostsWithAudio = std::move(m_hostsWithAudio);
  tables.audioClipCount = std::exchange(m_audioClipCount, 0);
  tables.speechItems = std::move(m_speechItems);
  tables.speechWithAudio = std::exchange(m_speechWithAudio, 0);
  tables.speechWithoutAudio = std::exchange(m_speechWithoutAudio, 0);
  // A container that has been moved from is valid but not certain to be empty, hence the explicit
  // clearing.
  m_players.clear();
  m_hostsWithAudio.clear();
  m_speechItems.clear();
  TakeVideoTables(tables);
  return tables;
}

// Replaces what the members hold and merges nothing: players still in m_players are destroyed
// here, under the lock.
void CConductor::PutMediaTables(MediaTables tables) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  m_players = std::move(tables.players);
  m_hostsWithAudio = std::move(tables.hostsWithAudio);
  m_audioClipCount = tables.audioClipCount;
  m_speechItems = std::move(tables.speechItems);
  m_speechWithAudio = tables.speechWithAudio;
  m_speechWithoutAudio = tables.speechWithoutAudio;
  PutVideoTables(tables);
}

// Takes the lock because OnTtsItemRegistered tests m_speech under it. While the pointer is null,
// speech items are refused.
void CConductor::SetSpeech(std::unique_ptr<CTTS> speech) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  m_speech = std::move(speech);
}

// Only stores the report. Whoever needs the owner to look soon posts a command afterwards, as
// ReportError does.
void CConductor::QueueReport(CConductorReport report) {
  std::lock_guard<std::mutex> guard(m_reportMutex);
  m_reports.push_back(std::move(report));
}

// Returns without waiting for the owner, so lParam must not point to anything that ends with the
// caller; SendCommand is the one for that.
void CConductor::PostCommand(win::WPARAM command, win::LPARAM lParam) {
  if (m_ownerWindow) win::PostMessageW(m_ownerWindow, ZEP_CONDUCTOR_INTERTHREADCOMMAND, command, lParam);
}

// Waits for the owner and returns its answer. Without a living owner window the result is 1.
win::LRESULT CConductor::SendCommand(win::WPARAM command, win::LPARAM lParam) {
  if (!m_ownerWindow || !win::IsWindow(m_ownerWindow)) return 1;
  return win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_INTERTHREADCOMMAND, command, lParam);
}

// Hands out the oldest report first. With an empty queue or a null target it returns false and
// removes nothing.
bool CConductor::PopReport(CConductorReport* report) {
  std::lock_guard<std::mutex> guard(m_reportMutex);
  if (m_reports.empty() || !report) return false;
  *report = std::move(m_reports.front());
  m_reports.pop_front();
  return true;
}

size_t CConductor::GetReportCount() const {
  std::lock_guard<std::mutex> guard(m_reportMutex);
  return m_reports.size();
}

int CConductor::ReportFromFormat(int formatKind, const std::wstring& text1, const std::wstring& text2,
                                 const std::wstring& text3, const std::wstring& text4) {
  // Indexed by the format's kind, 0 to 5: kind 3 becomes report kind 12. A new kind needs both an
  // entry here and a wider range check below.
  static const int kReportKinds[] = {4, 5, 6, 12, 13, 14};
  if (formatKind < 0 || formatKind > 5) return 1;
  // The format reports its position under the lock, at the end of every run of reached items.
  if (formatKind == FRK_NAV_POSITION && text2 == L"AbsolutePosition") KeepPosition(text1);
  // Queued before the command is posted, so the report is already there when the owner comes to
  // fetch it. Kinds other than 3 and 4 wait until the owner next looks.
  QueueReport({kReportKinds[formatKind], text1, text2, text3, text4});
  // A link out of the book must reach the user even when no playback follows.
  if (formatKind == 3 || formatKind == 4) PostCommand(1, 1);
  return 0;
}

void CConductor::TellOutsideBook(const std::wstring& path) {
  // The insertion succeeds only for a path not yet in the set, so a file asked for ten times gives
  // one error report.
  if (m_toldOutside.insert(path).second) ReportError(kFileOutsideBookMessage + path, FORMAT_ERROR_BOOK_FILE);
}

int CConductor::ReportError(const std::wstring& message, int code) {
  QueueReport({CRK_ERROR, message, ToWide(std::to_string(code)), L"", L""});
  PostCommand(1, 0);
  return 0;
}

// Takes back what RegisterAudioClip and AddTtsEntry recorded for the host, so that the totals keep
// matching the tables. With 500 clips in all and 12 in this host, 488 remain. A host with nothing
// registered changes nothing, and the result is 0 either way.
int CConductor::OnHostReleased(int hostId) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  m_players.erase(hostId);
  const auto counted = std::find_if(m_hostsWithAudio.begin(), m_hostsWithAudio.end(),
                                    [&](const auto& entry) { return entry.first == hostId; });
  if (counted != m_hostsWithAudio.end()) {
    // The section's clips are registered again when it is read again: they count once.
    m_audioClipCount -= counted->second;
    m_hostsWithAudio.erase(counted);
  }
  if (const auto speech = m_speechItems.find(hostId); speech != m_speechItems.end()) {
    for (const auto& [key, entries] : speech->second)
      for (const auto& entry : entries) --(entry.hasAudio ? m_speechWithAudio : m_speechWithoutAudio);
    m_speechItems.erase(speech);
  }
  return 0;
}

int CConductor::PeekMessages(int wParam, int lParam) {
  if (!m_ownerWindow) return 0;
  // Asked at every file and hit of a long search: each ask waits for the window's thread,
  // and the window's commands reach the engine thread while it waits. A few times a
  // second is soon enough for them.
  const auto now = std::chrono::steady_clock::now();
  if (m_lastPeek && now - *m_lastPeek < kPeekInterval) return 0;
  // Noted before the send: an ask that comes in while this one waits finds the time fresh and
  // returns 0, as long as the interval has not passed.
  m_lastPeek = now;
  return static_cast<int>(win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_PEEKMESSAGE, static_cast<win::WPARAM>(wParam),
                                            static_cast<win::LPARAM>(lParam)));
}

int CConductor::OnAudioClipRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                      double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                                      CSynchItem* item) {
  if (!clipBegin || !clipEnd) return 1;
  return RegisterAudioClip(hostId, channelKey, timelineKey, itemId, *clipBegin, *clipEnd, fullPath, item);
}

// Keeps one player for each pair of channel and timeline key within a host. The first clip of a
// pair creates the player, later ones are added to it. The counts rise only at the end, so a clip
// refused with 1 is not counted.
int CConductor::RegisterAudioClip(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double begin,
                                  double end, const std::wstring& fullPath, CSynchItem* item) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  CMediaClip clip;
  clip.SetBegin(begin);
  clip.SetEnd(end);
  // A plain pointer back to the synch item, which the clip does not own. This is why the players
  // must be gone before the manager that holds the item.
  clip.SetUserData(reinterpret_cast<uintptr_t>(item));
  clip.SetFile(ToNarrow(fullPath));
  clip.SetId(ToNarrow(itemId));

  auto& host = m_players[hostId];
  const ChannelKey key{channelKey, timelineKey};
  auto found = host.find(key);
  if (found != host.end()) {
    if (!found->second.player) return 1;
    found->second.player->AddClip(std::move(clip));
  } else {
    auto player = std::make_unique<CAudioPlayer>();
    if (!player->Create(m_hwnd, kPlayerControlId)) return 1;
    player->SetNotifyWindow(m_hwnd);
    player->SetErrorReporter([this](const std::wstring& message, int code) { ReportError(message, code); });
    // The audio volume is taken as a percentage of the master volume: 80 and 50 give a gain of 40.
    // A player made in the middle of a book so starts with the settings in force at that moment.
    player->SetGain(static_cast<short>(m_audioVolume * m_masterVolume / 100));
    player->SetSpeed(static_cast<short>(m_audioSpeed));
    player->SetRatePercent(100);
    player->AddClip(std::move(clip));
    host[key] = PlayerEntry{std::move(player), false};
  }
  // A host's clips come one after another as its file is walked: the host counted last
  // is nearly always the one, and a book of thousands of sections is not searched for it.
  auto counted = !m_hostsWithAudio.empty() && m_hostsWithAudio.back().first == hostId
                     ? std::prev(m_hostsWithAudio.end())
                     : std::find_if(m_hostsWithAudio.begin(), m_hostsWithAudio.end(),
                                    [&](const auto& entry) { return entry.first == hostId; });
  if (counted == m_hostsWithAudio.end())
    m_hostsWithAudio.emplace_back(hostId, 1);
  else
    ++counted->second;
  ++m_audioClipCount;
  return 0;
}

int CConductor::OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                    CSynchItem* item, unsigned char hasAudio) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  // Without a speech engine the item is refused and not counted, so SetSpeech has to come before
  // the opening of a book whose speech items are to be registered.
  if (!m_speech) return 1;
  return AddTtsEntry(timelineKey, channelKey, hostId, ToNarrow(itemId), item, hasAudio != 0);
}

// Takes no lock itself; the caller must hold m_mediaLock. The three keys are all plain integers
// and come as timeline, channel, host, while the table's key is channel, then timeline: a swapped
// call would compile and file the entry in the wrong place.
int CConductor::AddTtsEntry(int timelineKey, int channelKey, int hostId, const std::string& text, CSynchItem* item,
                            bool hasAudio) {
  m_speechItems[hostId][{channelKey, timelineKey}].push_back({text, std::wstring(), item, hasAudio});
  ++(hasAudio ? m_speechWithAudio : m_speechWithoutAudio);
  return 0;
}

// Looks up with find, since the index operator would add an empty entry for an unknown host. The
// table keeps ownership, so the pointer is good only until the host is released or the tables are
// taken. Null means no player for that pair.
CAudioPlayer* CConductor::GetAudioPlayer(int hostId, ChannelKey key) const {
  const auto host = m_players.find(hostId);
  if (host == m_players.end()) return nullptr;
  const auto entry = host->second.find(key);
  return entry == host->second.end() ? nullptr : entry->second.player.get();
}

// A host without clips has no entry in the list and gives 0.
int CConductor::GetHostAudioClipCount(int hostId) const {
  for (const auto& [host, count] : m_hostsWithAudio)
    if (host == hostId) return count;
  return 0;
}

// Points into the table itself: releasing the host ends the list's life, and a further AddTtsEntry
// for the same keys may move its elements. Null means that nothing was registered under these
// keys.
const std::vector<CConductorSpeechEntry>* CConductor::GetSpeechEntries(int hostId, ChannelKey key) const {
  const auto host = m_speechItems.find(hostId);
  if (host == m_speechItems.end()) return nullptr;
  const auto entry = host->second.find(key);
  return entry == host->second.end() ? nullptr : &entry->second;
}
