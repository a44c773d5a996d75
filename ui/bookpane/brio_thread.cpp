/*
 * Runs a book's engine on its own thread and answers the wrapper window with posted results. The
 * creator hands over events and the wrapper before the start; the thread then builds the
 * conductor, gives it to the wrapper and signals that it is ready. Routed messages are sorted into
 * engine commands, inter-thread commands and speech commands, each of which calls the conductor
 * and usually posts a reply. Arguments travel beside the messages in fields guarded by one mutex,
 * and the busy flag keeps a second sender from replacing them too early. Shutting down detaches
 * the wrapper first, because the conductor is destroyed on this thread.
 */
#include "ui/bookpane/brio_thread.h"

#include "engine/conductor/conductor_factory.h"
#include "engine/media/tts_facade.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/startup_trace.h"
#include "foundation/text_functions.h"
#include "ui/bookpane/bounded_wait.h"
#include "ui/bookpane/brio_wrapper.h"

namespace {

// Heap texts that travel in lParam of codes 2 and 25; this thread frees them.
std::wstring TakeHeapText(win::LPARAM lParam) {
  // Ownership passes here with the first read, so the text is freed on each way out, and the same
  // lParam must not be taken twice. A zero lParam yields an empty text.
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
  return text ? *text : std::wstring();
}

}  // namespace

CBRIOThread::CBRIOThread() = default;

CBRIOThread::~CBRIOThread() {
  if (IsRunning()) Stop();
}

MessageSubscriptions CBRIOThread::GetSubscriptions() {
  // The router addresses a thread target by its id, so the thread must already be running when it
  // is added to the router. The three messages are posted, which makes their handlers run on this
  // thread and not on the sender's.
  m_dwTargetThreadId = GetThreadId();
  return {{ZEP_CONDUCTOR_INTERTHREADCOMMAND, DELIVERY_POST},
          {ZEP_CONDUCTOR_TTSCOMMAND, DELIVERY_POST},
          {ZEP_MATERIALVIEW_CMD, DELIVERY_POST}};
}

void CBRIOThread::ClearArguments() {
  std::lock_guard<std::mutex> guard(m_argumentLock);
  m_arguments = {};
  m_openArguments = {};
}

void CBRIOThread::SetCommandArguments(EngineArgument first, EngineArgument second) {
  std::lock_guard<std::mutex> guard(m_argumentLock);
  m_arguments = {std::move(first), std::move(second)};
}

void CBRIOThread::SetOpenCommand(int kind, EngineArgument first, EngineArgument second) {
  std::lock_guard<std::mutex> guard(m_argumentLock);
  m_openKind = kind;
  m_openArguments = {std::move(first), std::move(second)};
}

int CBRIOThread::GetOpenCommandKind() const {
  std::lock_guard<std::mutex> guard(m_argumentLock);
  return m_openKind;
}

EngineArgument CBRIOThread::GetOpenCommandArgument() const {
  std::lock_guard<std::mutex> guard(m_argumentLock);
  return m_openArguments[0];
}

bool CBRIOThread::PostEngineCommand(int code, EngineArgument first, win::LPARAM lParam) {
  // The flag is taken before the arguments are stored. In the other order, a caller that is about
  // to be turned away would first overwrite the arguments of a command still waiting in the queue.
  if (!TryTakeBusy()) return false;
  SetCommandArguments(std::move(first));
  if (!PostThreadMessage(ZEP_MATERIALVIEW_CMD, static_cast<win::WPARAM>(code), lParam)) {
    // No handler will run for a message that was not posted, so the flag is given back here. An
    // lParam pointing to heap text is not freed on either false return and stays the caller's to
    // release.
    SetBusy(false);
    return false;
  }
  return true;
}

// Runs on the new thread before it takes messages. Each false return leaves the start event
// unsignalled and ends the thread, so the creator must watch the thread handle as well as the
// event.
bool CBRIOThread::InitInstance() {
  ClearArguments();
  if (!m_startEvent || !m_wrapper) return false;
  // The handle is kept apart from the wrapper pointer, so replies can be posted without touching
  // the wrapper object from this thread.
  m_wrapperWindow = m_wrapper->GetSafeHwnd();
  CConductorPtr conductor = MakeConductor();
  const CConductorFaces faces = FacesOf(*conductor);
  if (!faces.engine.Create(m_wrapperWindow)) return false;
  if (m_engines != 0) faces.media.InitSpeech(std::make_unique<CTTS>(), m_engines);
  m_conductor = std::move(conductor);
  m_wrapper->SetEngine(m_conductor.get(), this);
  // Signalled last: the creator asks the wrapper for its conductor as soon as its wait returns, so
  // SetEngine must be done by then.
  win::SetEvent(m_startEvent);
  return true;
}

// Players are stopped and closed while the conductor still exists. The window handle is read
// before the reset, as it cannot be asked for afterwards, and IsWindow covers the case that the
// conductor's end already took the window with it.
win::DWORD CBRIOThread::ExitInstance() {
  if (m_conductor) {
    Faces().media.Stop();
    Faces().state.CloseMediaPlayers();
    const win::HWND window = Faces().engine.GetSafeHwnd();
    m_conductor.reset();
    if (win::IsWindow(window)) win::DestroyWindow(window);
  }
  m_wrapper = nullptr;
  ClearArguments();
  return win::MessageThread::ExitInstance();
}

// Called from another thread, normally the GUI thread. Leaving the router comes first so that no
// new routed work is queued behind the quit. On false the thread may still be running, and it has
// not been joined.
bool CBRIOThread::Shutdown(win::DWORD ms) {
  if (!IsRunning()) return true;
  CMessageRouter::GetRouter().RemoveTarget(this);
  // The conductor is freed on this thread's way out while the wrapper's thread keeps
  // handling queued results: the wrapper lets go of it first.
  if (m_wrapper) m_wrapper->DetachEngine();
  PostThreadMessage(win::WM_QUIT, 0, 0);
  // A thread handle is signalled when its thread ends. The pumping wait matters because this
  // thread may be inside a SendMessage to a window of the caller, and a plain wait would then hold
  // both threads.
  const bool ended = WaitWithMessagePumpFor(GetThreadHandle(), ms) == WaitOutcome::Signalled;
  if (ended) Join();
  return ended;
}

void CBRIOThread::OnThreadMessage(const win::MSG& msg) {
  if (msg.message == ZEP_MATERIALVIEW_CMD)
    OnEngineCommand(static_cast<int>(msg.wParam), msg.lParam);
  else if (msg.message == ZEP_CONDUCTOR_INTERTHREADCOMMAND)
    OnInterThreadCommand(static_cast<int>(msg.wParam), msg.lParam);
  else if (msg.message == ZEP_CONDUCTOR_TTSCOMMAND)
    OnTtsCommand(msg.lParam);
  if (m_conductor) Faces().engine.KeepElapsedTime();
}

bool CBRIOThread::PreTranslateMessage(win::MSG&) {
  // The players move on with the messages of this thread (a buffer played, a clip done),
  // so the elapsed time is kept fresh here for the questions of the GUI thread.
  if (m_conductor) Faces().engine.KeepElapsedTime();
  return false;
}

void CBRIOThread::ReplyCommand(int code, int result) {
  win::PostMessageW(m_wrapperWindow, ZEP_MATERIALVIEW_CMDRES, static_cast<win::WPARAM>(code), result);
}

void CBRIOThread::ReplyInterCommand(int code, int result) {
  win::PostMessageW(m_wrapperWindow, ZEP_MATERIALVIEW_INTERCMDRES, static_cast<win::WPARAM>(code), result);
}

// The common end of the moves. Busy is cleared before the reply is posted, so the wrapper can post
// its next command while handling the answer. For example, a move that returns 1 during playback
// is reported as 0 if Stop returns 0; with nothing playing, the 1 is passed on after the deferred
// work has run.
void CBRIOThread::FinishMove(int code, int result) {
  SetBusy(false);
  if (result != 0) {
    if (Faces().media.IsPlaying()) {
      if (Faces().media.Stop() == 0) result = 0;
    } else {
      Faces().engine.ProcessDeferredWork();
    }
  }
  ReplyCommand(code, result);
}

void CBRIOThread::OnEngineCommand(int code, win::LPARAM lParam) {
  if (!m_conductor || !m_wrapper) {
    // These two codes own heap text in lParam, which has to be freed even when there is no engine
    // to use it.
    if (code == EC_PLAY || code == EC_SPEAK_TEST) TakeHeapText(lParam);
    return;
  }
  EngineArgument first;
  {
    // The argument is copied out and the lock released before the conductor is called, since a
    // move or a search may take long and other threads need the same lock to store or read
    // arguments.
    std::lock_guard<std::mutex> guard(m_argumentLock);
    first = m_arguments[0];
  }
  const CConductorFaces conductor = Faces();
  const std::wstring text = ArgumentText(first);
  switch (code) {
    case EC_PLAY: {
      // A link followed or an element chosen is where reading starts.
      const std::wstring target = TakeHeapText(lParam);
      if (!target.empty()) conductor.navigation.OnLinkNavigation(target);
      const int result = conductor.media.Play();
      SetBusy(false);
      ReplyCommand(code, result);
      return;
    }
    case EC_STOP: {
      const int result = conductor.media.Stop();
      SetBusy(false);
      ReplyCommand(code, result);
      return;
    }
    case EC_NEXT_ITEM: FinishMove(code, conductor.navigation.NextItem()); return;
    case EC_PREV_ITEM: FinishMove(code, conductor.navigation.PrevItem()); return;
    case EC_GO_TO_LAST: FinishMove(code, conductor.navigation.GoToLast(1)); return;
    case EC_GO_TO_TOP: FinishMove(code, conductor.navigation.GoToTop(1)); return;
    case EC_NEXT_HEADING: FinishMove(code, conductor.navigation.NextHeading()); return;
    case EC_PREV_HEADING: FinishMove(code, conductor.navigation.PrevHeading()); return;
    case EC_NEXT_PAGE: FinishMove(code, conductor.navigation.NextPage()); return;
    case EC_PREV_PAGE: FinishMove(code, conductor.navigation.PrevPage()); return;
    // An empty argument counts as a failed move with result 1 and still goes through FinishMove,
    // so busy is cleared and a reply is posted as for a real failure.
    case EC_NAV_ITEM: FinishMove(code, text.empty() ? 1 : conductor.navigation.GoToNavItem(ToNarrow(text))); return;
    case EC_POSITION: FinishMove(code, text.empty() ? 1 : conductor.navigation.GoToPosition(text)); return;
    case EC_TIME_IN_BOOK: FinishMove(code, conductor.navigation.GoToTimeInBook(ArgumentNumber(first))); return;
    case EC_CONTENT_ID:
    case EC_RESYNC_CONTENT_ID: FinishMove(code, text.empty() ? 1 : conductor.navigation.GoToContentId(text)); return;
    case EC_SEARCH: {
      // The wrapper's record; it is not read there until this answer arrives.
      const int result = conductor.navigation.Search(reinterpret_cast<CZEPSearchItemInfo*>(lParam), 2);
      SetBusy(false);
      ReplyCommand(code, result);
      return;
    }
    case EC_SPEAK_TEST: {
      const std::wstring spoken = TakeHeapText(lParam);
      // The test is heard as the reading would be: the chosen voice at the page's speed,
      // pitch and volume.
      if (CTTS* speech = conductor.media.GetTTS(); speech && !spoken.empty()) {
        speech->SetPitch(conductor.settings.GetTtsPitch());
        speech->SetSpeed(conductor.settings.GetTtsSpeed());
        speech->SetVolume(conductor.settings.GetHeardTtsVolume());
        speech->Speak(spoken);
      }
      return;
    }
    default: return;
  }
}

// Settles whether the newly read book or the previous one stays. A failed read brings the previous
// book back at once. Otherwise a start position is run: success or E_PENDING closes the old book's
// players, while any other result restores the old book and flushes the deferred work.
int CBRIOThread::PositionAfterOpen(int openResult) {
  const CConductorFaces conductor = Faces();
  if (openResult != 0) {
    conductor.state.RestorePreviousBook();
    return openResult;
  }
  StartupMark("book positioning");
  // Sent and not posted, so this thread waits until the wrapper has handled it. An open command
  // the wrapper stores meanwhile is then in place when it is read below. The wrapper's thread must
  // be taking messages at this point, or the open stalls.
  win::SendMessageW(m_wrapperWindow, kPrepareBookStart, 0, 0);
  StartupMark("book start prepared");
  int result = 0;
  if (!GetExplicitStart()) {
    int kind = 0;
    std::array<EngineArgument, 2> arguments;
    {
      std::lock_guard<std::mutex> guard(m_argumentLock);
      kind = m_openKind;
      arguments = m_openArguments;
    }
    result = RunOpenCommand(kind, arguments[0], arguments[1]);
    // A stored position that no longer exists starts the book at its top.
    if (result != 0 && result != win::E_PENDING && kind != OCK_TOP) result = RunOpenCommand(OCK_TOP, {}, {});
  } else {
    // The flag serves one open only, so the next book uses its stored position again. An explicit
    // start takes its place and kind from the ordinary command arguments, not from those stored
    // for opening.
    SetExplicitStart(false);
    std::array<EngineArgument, 2> arguments;
    {
      std::lock_guard<std::mutex> guard(m_argumentLock);
      arguments = m_arguments;
    }
    result = RunOpenCommand(OCK_BY_KIND, arguments[0], arguments[1]);
  }
  StartupMark("book positioned");
  // A start that is still under way has begun the new book: the previous one goes.
  if (result == 0 || result == win::E_PENDING) {
    if (m_wrapper) m_wrapper->StoreBookFacts(conductor.book.GetFormat());
    // When positioning gave 0, the result of closing the players becomes the answer, so a failure
    // there is still reported. A pending start keeps its E_PENDING.
    const int closed = conductor.state.CloseMediaPlayers();
    return result == 0 ? closed : result;
  }
  conductor.state.RestorePreviousBook();
  conductor.engine.ProcessDeferredWork();
  return result;
}

// Handles work queued for this thread by code rather than by argument fields. Busy is neither
// taken nor cleared here. Open, next section and play answer as command results, several others as
// inter-command results, and loading a page, ensuring voices and applying speech settings send no
// answer.
void CBRIOThread::OnInterThreadCommand(int code, win::LPARAM lParam) {
  if (!m_conductor || !m_wrapper) return;
  const CConductorFaces conductor = Faces();
  switch (code) {
    case CC_BOOK_SHOWN: ReplyCommand(kBookOpenedReply, PositionAfterOpen(conductor.book.OpenBook(L"", 0))); return;
    case CC_DEFERRED_WORK: ReplyInterCommand(code, conductor.engine.ProcessDeferredWork()); return;
    case CC_LOAD_PAGE: conductor.state.RestorePreviousBook(); return;
    case CC_OPEN_CLIPBOARD:
      ReplyCommand(kBookOpenedReply, PositionAfterOpen(conductor.book.OpenClipboardText(0)));
      return;
    case CC_NEXT_SECTION: {
      const int result = conductor.navigation.NextSection();
      // With no next section entered yet, or one still loading, the queued work is run now, before
      // the reply tells the wrapper the outcome.
      if (result == win::E_PENDING || result == 1) conductor.engine.ProcessDeferredWork();
      ReplyCommand(kNextSectionReply, result);
      return;
    }
    case CC_PLAY: ReplyCommand(EC_PLAY, conductor.media.Play()); return;
    case CC_PAUSE_AUDIO: ReplyInterCommand(code, conductor.media.CollectReachedAudio()); return;
    case CC_START_AUDIO: ReplyInterCommand(code, conductor.media.StartPendingAudio()); return;
    case CC_STOP_VIDEO: ReplyInterCommand(code, conductor.media.ApplyVideoSettings()); return;
    case CC_PLAY_PENDING_VIDEO: ReplyInterCommand(code, conductor.media.PlayPendingVideo()); return;
    case CC_PLAY_VIDEO: ReplyInterCommand(code, conductor.media.PlayCurrentVideoClip()); return;
    case CC_ENSURE_VOICES: conductor.media.EnsureTtsVoices(); return;
    case CC_APPLY_TTS_SETTINGS: conductor.media.ApplyTtsSettings(); return;
    case CC_SPEAK: ReplyInterCommand(code, conductor.media.ApplyVoiceAndSpeak()); return;
    case CC_STOP_SPEECH: ReplyInterCommand(code, conductor.media.StopSpeech()); return;
    default: (void)lParam; return;
  }
}

void CBRIOThread::OnTtsCommand(win::LPARAM lParam) {
  const auto* command = reinterpret_cast<const CConductorTtsCommand*>(lParam);
  // The command is read in place and belongs to the sender, who keeps it alive by waiting for the
  // event set below.
  if (m_conductor && command) Faces().media.RunTtsCommand(command);
  // Always: the GUI thread waits on it.
  if (m_speechEvent) win::SetEvent(m_speechEvent);
}

int CBRIOThread::RunOpenCommand(int kind, const EngineArgument& first, const EngineArgument& second) {
  // Returns 1, the same value as a failed move, when the engine is still busy with a command.
  // PositionAfterOpen then tries the top and, if that is refused too, goes back to the previous
  // book.
  if (!m_conductor || Faces().engine.IsCommandPending()) return 1;
  const CConductorFaces conductor = Faces();
  const std::wstring text = ArgumentText(first);
  switch (kind) {
    case OCK_PAGE: return conductor.navigation.GoToPage(text);
    case OCK_NEXT_PAGE: return conductor.navigation.NextPage();
    case OCK_PREV_PAGE: return conductor.navigation.PrevPage();
    case OCK_NEXT_ITEM: return conductor.navigation.NextItem();
    case OCK_PREV_ITEM: return conductor.navigation.PrevItem();
    case OCK_NEXT_HEADING: return conductor.navigation.NextHeading();
    case OCK_PREV_HEADING: return conductor.navigation.PrevHeading();
    case OCK_NAV_ITEM: return conductor.navigation.GoToNavItem(ToNarrow(text));
    // The two stored arguments change places here: the second one is passed first, as wide text,
    // and the first one follows as the narrow id.
    case OCK_NAV_ITEM_EX: return conductor.navigation.GoToNavItemEx(ArgumentText(second), ToNarrow(text));
    case OCK_TIME: return conductor.navigation.GoToTimeInBook(ArgumentNumber(first));
    case OCK_LAST: return conductor.navigation.GoToLast(ArgumentFlag(first, true) ? 1 : 0);
    case OCK_POSITION: return text.empty() ? 1 : conductor.navigation.GoToPosition(text);
    case OCK_TOP: return conductor.navigation.GoToTop(ArgumentFlag(first, true) ? 1 : 0);
    case OCK_ESCAPE: return conductor.navigation.EscapeStructure(ArgumentFlag(first, false) ? 1 : 0);
    case OCK_BY_KIND:
      // The next volume names where to start and what kind of place that is ("abspos",
      // "last", "top", "reference", ...): the book's format reads the kind.
      return conductor.navigation.GoToByKind(text, ArgumentText(second));
    default: return 1;
  }
}
