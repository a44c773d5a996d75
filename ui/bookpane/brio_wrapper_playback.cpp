// The wrapper's playback state: play, stop, the synchronous stop and play, automatic
// start, the book limits, the pause after a sentence, and the conductor's reports.

#include "ui/bookpane/brio_wrapper.h"

#include <sys/stat.h>

#include <memory>

#include "engine/conductor/conductor_factory.h"
#include "engine/media/audio_player.h"
#include "foundation/app_messages.h"
#include "foundation/message_records.h"
#include "foundation/number_text.h"
#include "foundation/path_functions.h"
#include "foundation/prompts.h"
#include "foundation/text_functions.h"
#include "ui/bookpane/bounded_wait.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/outside_link.h"
#include "ui/bookpane/short_sound.h"

namespace {

// A synchronous stop or play waits at most this long for the engine; it never hangs the
// program when the engine does not answer.
constexpr win::DWORD kSynchronousWaitMs = 10000;
// A cue sound longer than this is cut.
constexpr double kLongestCueSeconds = 5.0;

}  // namespace

bool CBRIOWrapper::CancelPauseTimer() {
  if (!m_pauseTimerRunning) return false;
  win::KillTimer(m_hwnd, kPauseTimer);
  m_pauseTimerRunning = false;
  Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
  return true;
}

void CBRIOWrapper::SyncVoice() {
  if (m_conductor && Faces().settings.GetVoiceIndex() != m_voiceIndex) Faces().settings.SetVoice(m_voiceIndex);
}

std::wstring CBRIOWrapper::StartInView() {
  std::wstring id;
  if (Faces().view.GetVisibleElementId(&id)) {
    // A page the view shows without a sentence of the reader on it yet is read from the
    // first word the user sees.
    if (IsViewBook() && !Faces().view.IsReaderPlaced()) Faces().navigation.OnLinkNavigation(std::wstring());
    return {};
  }
  // The user has scrolled away from the reader: reading starts at the top of what is shown.
  // In a web page that is the first word in sight, which the view on this thread tells at
  // once (the page's element ids mean nothing to its reader); the other books go to the
  // phrase of the element on the engine thread.
  if (!id.empty() && !IsViewBook()) return id;
  Faces().navigation.OnLinkNavigation(std::wstring());
  // The reader has moved: the end of the speech at its old place is nothing to pass over.
  Faces().engine.SetSpeechDoneFlag(false);
  return {};
}

bool CBRIOWrapper::PostPlay(const std::wstring& startId) {
  if (!m_thread->TryTakeBusy()) return false;
  m_lastEngineCommand = EC_PLAY;
  auto start = startId.empty() ? nullptr : std::make_unique<std::wstring>(startId);
  if (!start && Faces().engine.GetSpeechDoneFlag()) {
    // The item's speech has ended: playing goes on from the next item.
    m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, EC_NEXT_ITEM, 0);
    Faces().engine.SetSpeechDoneFlag(false);
  }
  // The engine thread frees the start text once the command arrives.
  if (!m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, EC_PLAY, reinterpret_cast<win::LPARAM>(start.get()))) {
    m_thread->SetBusy(false);
    m_lastEngineCommand = 0;
    return false;
  }
  start.release();
  return true;
}

int CBRIOWrapper::Play() {
  if (!m_conductor || !m_thread) return 0;
  if (m_thread->IsBusy()) {
    // Asked for while the engine finishes a command (the stop a change of voice asks
    // for, say): kept and started the moment the engine is free, as a held move is.
    if (HasOpenBook()) {
      m_heldPlay = true;
      win::SetTimer(m_hwnd, kHeldMoveTimer, kHeldMoveMs, nullptr);
    }
    return 0;
  }
  SyncVoice();
  PostPlay(StartInView());
  return 0;
}

int CBRIOWrapper::Stop() {
  m_heldPlay = false;
  if (!m_conductor || !m_thread) return 0;
  if (CancelPauseTimer()) return 0;
  if (m_thread->TryTakeBusy()) {
    m_lastEngineCommand = EC_STOP;
    if (!m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, EC_STOP, 0)) m_thread->SetBusy(false);
  }
  return 0;
}

int CBRIOWrapper::PlayPause() {
  if (!m_conductor) return 0;
  if (Faces().media.IsPlaying()) return Stop();
  if (CancelPauseTimer()) return 0;
  return Play();
}

int CBRIOWrapper::StopAndWait() {
  if (!EngineReady()) return 1;
  if (!Faces().media.IsPlaying()) return CancelPauseTimer() ? 0 : 1;
  m_stopWaiter = true;
  m_stopWaiterResult = 1;
  win::ResetEvent(m_stoppedEvent);
  win::ResetEvent(m_settledEvent);
  if (!m_thread->TryTakeBusy()) return 1;
  m_lastEngineCommand = EC_STOP;
  if (!m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, EC_STOP, 0)) {
    m_thread->SetBusy(false);
    m_stopWaiter = false;
    m_lastEngineCommand = 0;
    win::SetEvent(m_settledEvent);
    return 1;
  }
  win::SetEvent(m_settledEvent);
  m_busy.store(true);
  const bool stopped = WaitWithMessagePumpFor(m_stoppedEvent, kSynchronousWaitMs) == WaitOutcome::Signalled;
  if (stopped) WaitWithMessagePumpFor(m_settledEvent, kSynchronousWaitMs);
  m_busy.store(false);
  m_lastEngineCommand = 0;
  if (!stopped) {
    m_stopWaiter = false;
    return 1;
  }
  return m_stopWaiterResult;
}

int CBRIOWrapper::PlayAndWait() {
  if (!EngineReady() || Faces().media.IsPlaying()) return 1;
  SyncVoice();
  m_playWaiter = true;
  m_playWaiterResult = 1;
  win::ResetEvent(m_startedEvent);
  win::ResetEvent(m_settledEvent);
  if (m_pauseTimerRunning) CancelPauseTimer();
  if (!PostPlay(StartInView())) {
    m_playWaiter = false;
    win::SetEvent(m_settledEvent);
    return 1;
  }
  win::SetEvent(m_settledEvent);
  m_busy.store(true);
  const bool started = WaitWithMessagePumpFor(m_startedEvent, kSynchronousWaitMs) == WaitOutcome::Signalled;
  if (started) WaitWithMessagePumpFor(m_settledEvent, kSynchronousWaitMs);
  m_busy.store(false);
  m_playWaiter = false;
  return started ? m_playWaiterResult : 1;
}

win::LRESULT CBRIOWrapper::OnSynchStopPlay() {
  if (!m_conductor || !((Faces().media.IsPlaying() && !m_stopPlaySequence) || m_pauseTimerRunning)) return 0;
  m_stopPlaySequence = true;
  if (m_pauseTimerRunning) {
    win::KillTimer(m_hwnd, kPauseTimer);
    m_pauseTimerRunning = false;
    PlayAndWait();
  } else if (StopAndWait() == 0) {
    PlayAndWait();
  }
  m_stopPlaySequence = false;
  return 0;
}

void CBRIOWrapper::PostPlayRequest() {
  // One request waiting in the queue is enough.
  win::MSG waiting{};
  if (win::PeekMessageW(&waiting, m_hwnd, ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD,
                        win::PM_NOREMOVE) &&
      waiting.lParam == 16)
    return;
  win::PostMessageW(m_hwnd, ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, 0, 16);
}

void CBRIOWrapper::OnAudioPlaybackCommand(int kind) {
  if (kind == 16) {
    if (!m_pauseRequested) {
      Notify(ZEP_DO_SELFVOICE_MUTE);
      // A start that keeps failing is given up after a few tries instead of being
      // asked for again for ever.
      if (PlayAndWait() != 0 && m_conductor && !Faces().media.IsPlaying()) {
        if (++m_playRetries <= kMaxPlayRetries) PostPlayRequest();
      } else {
        m_playRetries = 0;
      }
    }
    if (m_listsDueAfterStart) PostBookListsDue();
  } else if (kind == 17) {
    StopAndWait();
  }
  m_lastInterResultKind = -1;
}

void CBRIOWrapper::OnTimer(win::UINT_PTR id) {
  if (id == kHeldMoveTimer) {
    SendHeldMove();
    return;
  }
  if (id == kHeldErrorsTimer) {
    win::KillTimer(m_hwnd, kHeldErrorsTimer);
    TellHeldErrors();
    return;
  }
  if (id != kPauseTimer) return;
  win::KillTimer(m_hwnd, kPauseTimer);
  m_pauseTimerRunning = false;
  if (m_conductor && !Faces().media.IsPlaying()) Play();
}

void CBRIOWrapper::OnReport(const CConductorReport& report) {
  const std::wstring& variant = report.text2;
  auto popup = [&](bool show, bool keep) {
    CZEPMaterialItemInfo record;
    if (variant == L"image") {
      record.m_nCommand = CZEPMaterialItemInfo::kImagePopup;
      record.m_strFirstText = report.text1;
      record.m_bFirstShow = show;
      record.m_bFirstKeep = keep;
      Notify(ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, reinterpret_cast<win::WPARAM>(&record));
    } else if (variant == L"video") {
      record.m_nCommand = CZEPMaterialItemInfo::kVideoPopup;
      record.m_strSecondText = report.text1;
      record.m_bSecondShow = show;
      record.m_bSecondKeep = keep;
      Notify(ZEP_ON_BRIOWRAPPER_SHOWPOPUPVIDEO, reinterpret_cast<win::WPARAM>(&record));
    }
  };
  switch (report.kind) {
    case 0:
      popup(true, false);
      if (variant == L"svg") PlayCueSound(true);
      break;
    case 1: popup(false, false); break;
    case 2: popup(true, true); break;
    case 3: popup(false, true); break;
    case CRK_BOOK_LIMIT: OnBookLimit(report); break;
    case CRK_NAV_POSITION: OnPositionReport(report); break;
    case CRK_OTHER_VOLUME:
      if (m_conductor && Faces().media.IsPlaying())
        StopAndWait();
      else
        CancelPauseTimer();
      Notify(ZEP_ON_BRIOWRAPPER_SHOWVOLUMEANNOUNCEMENT, 0, reinterpret_cast<win::LPARAM>(&report));
      break;
    case 8: Notify(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS); break;
    case 9:
      if (variant == L"text") {
        if (m_pageLoadedEvent) win::SetEvent(m_pageLoadedEvent);
        if (m_conductor) Faces().view.ApplyViewStyles();
      }
      Notify(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS);
      break;
    case 10: Notify(ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU); break;
    case CRK_ERROR:
      if (!TellReadingError(report)) OnErrorReport(report);
      break;
    case CRK_EXTERNAL_LINK: OnOutsideLink(report.text1); break;
    case 15:
      m_pauseRequested = true;
      Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
      break;
    case CRK_NAV_ITEM_REACHED:
      if (variant == L"navitem") PlayCueSound(report.text3 == L"svg");
      break;
    case 18:
      m_pauseRequested = true;
      win::SetTimer(m_hwnd, kPauseTimer, static_cast<win::UINT>(m_pauseDelaySeconds) * 1000);
      m_pauseTimerRunning = true;
      break;
    default: break;
  }
  m_lastReportKind = report.kind;
}

void CBRIOWrapper::OnBookLimit(const CConductorReport& report) {
  if (m_busy.load() || !m_thread || !m_conductor || Faces().engine.IsCommandPending()) return;
  if (!m_thread->IsBusy()) {
    const bool end = report.text1 == L"true";
    Notify(ZEP_ON_BRIOWRAPPER_BOOKLIMIT, end ? 1 : 0);
    m_limitPending = true;
    m_limitDirection = end ? 1 : 0;
    m_lastEngineCommand = end ? EC_GO_TO_LAST : EC_GO_TO_TOP;
    if (!m_stopPlaySequence) Notify(ZEP_ON_BRIOWRAPPER_PAUSE);
  }
  if (m_lastEngineCommand != 0 && m_thread->TryTakeBusy()) {
    if (!m_thread->PostThreadMessage(ZEP_MATERIALVIEW_CMD, static_cast<win::WPARAM>(m_lastEngineCommand), 0))
      m_thread->SetBusy(false);
  }
}

void CBRIOWrapper::OnPositionReport(const CConductorReport& report) {
  if (m_conductor) Faces().engine.SetSpeechDoneFlag(false);
  if (report.text2 == L"NavList") {
    Notify(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<win::WPARAM>(report.text3.c_str()),
           reinterpret_cast<win::LPARAM>(report.text1.c_str()));
  } else if (report.text2 == L"AbsolutePosition") {
    const std::wstring& position = report.text1;
    m_history.Add(position);
    m_pauseRequested = false;
    if (m_firstPositionSeen) {
      if (position != m_lastAbsolutePosition && !m_ownSentenceNavigation) {
        if (m_autoStart) Notify(ZEP_DO_SELFVOICE_MUTE);
        const bool sameItemAfterSpeech = (m_formatKind == BFK_DAISY || m_formatKind == BFK_NISO) &&
                                         m_lastInterResultKind == CC_STOP_SPEECH && m_lastReportKind == 0;
        if ((m_autoStart || m_pauseTimerRunning) && !m_limitPending && m_conductor && !Faces().media.IsPlaying() &&
            !sameItemAfterSpeech)
          PostPlayRequest();
      }
    } else {
      m_firstPositionSeen = true;
    }
    m_lastAbsolutePosition = position;
    m_ownSentenceNavigation = false;
    if (positionReached) positionReached(position);
  }
  if (m_limitPending && report.text2 == L"AbsolutePosition") {
    Notify(ZEP_ON_BRIOWRAPPER_LEAVEBOOKLIMIT, static_cast<win::WPARAM>(m_limitDirection));
    m_limitPending = false;
    m_limitDirection = 0;
  }
}

void CBRIOWrapper::OnErrorReport(const CConductorReport& report) {
  // Without a word the part of the book the file holds would pass in silence, as if it
  // had been read.
  const int code = StringToInt(ToNarrow(report.text2));
  if (code != CAudioPlayer::kAudioFileMissing && code != CAudioPlayer::kAudioFileUnplayable) return;
  // The player names the file after its own English sentence.
  const size_t colon = report.text1.find(L": ");
  const std::wstring file = colon == std::wstring::npos ? report.text1 : report.text1.substr(colon + 2);
  if (!tellProblem || !m_toldSoundFiles.insert(file).second) return;
  const std::wstring text =
      code == CAudioPlayer::kAudioFileMissing
          ? CPrompts::Instance().GetPrompt("", "BrioWindow", "msgSoundFileMissing",
                                           L"A sound file of this book could not be found, so its part is silent:")
          : CPrompts::Instance().GetPrompt("", "BrioWindow", "msgSoundFileUnplayable",
                                           L"A sound file of this book could not be played, so its part is silent:");
  tellProblem(text + L"\n" + file);
}

void CBRIOWrapper::PlayCueSound(bool picture) {
  const std::wstring& path = picture ? m_imageSound : m_hyperlinkSound;
  if (!m_linkSounds || m_muted || path.empty()) return;
  if (playCueSound) {
    playCueSound(path);
    return;
  }
  PlayShortSound(m_cuePlayer, path, kLongestCueSeconds);
}

bool CBRIOWrapper::TellReadingError(const CConductorReport& report) {
  // The files a book names are checked while it opens, before its path is the wrapper's.
  const std::wstring folder = m_bookPath.empty() ? std::wstring() : GetFolderPath(m_bookPath);
  struct stat info {};
  if (!folder.empty() && ::stat(ToNarrow(folder).c_str(), &info) != 0) {
    // Every file of a book whose folder is gone fails; the folder is told once instead.
    if (m_folderGoneTold == m_bookPath || !tellProblem) return true;
    m_folderGoneTold = m_bookPath;
    tellProblem(CPrompts::Instance().GetPrompt("", "BrioWindow", "msgBookFolderGone",
                                               L"The book's folder is gone; it cannot be read on: ") +
                folder);
    return true;
  }
  if (report.text1.rfind(kFileOutsideBookMessage, 0) != 0) return false;
  if (!tellProblem) return true;
  // Told while the book opens, it would be cut short by the book's own announcements.
  if (m_openInProgress.load() || m_bookJustLoaded)
    m_heldErrors.push_back(report.text1);
  else
    tellProblem(report.text1);
  return true;
}

void CBRIOWrapper::TellHeldErrors() {
  std::vector<std::wstring> held = std::move(m_heldErrors);
  m_heldErrors.clear();
  if (tellProblem)
    for (const std::wstring& text : held) tellProblem(text);
}

void CBRIOWrapper::OnOutsideLink(const std::wstring& target) {
  if (target.empty()) return;
  if (m_conductor && Faces().media.IsPlaying())
    Stop();
  else
    CancelPauseTimer();
  OpenOutsideLink(target, m_linkOpener);
}
