// Playback: Play and Stop, the drain of the synchronisation queue on the view's thread
// and the clip-end handler that advances the model.

#include <charconv>

#include "engine/conductor/conductor.h"
#include "engine/media/audio_player.h"
#include "engine/media/media_clip.h"
#include "engine/media/tts_facade.h"
#include "engine/synch/command_info_item.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_manager.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"

namespace {

// Moves playback between the synchronisation model, the players and the speech. Play and Stop
// change the model under m_synchLock, while a book read in the view goes straight to the speech.
// DispatchSynchQueue takes that lock and handles the queue from the front; an entry that needs a
// command answers DISPATCH_WAIT, and the lock stays held until ContinueDispatch has carried the
// drain to EndOfDrain. A clip's end advances the model and posts the next drain. While
// m_commandPending is up such ends are kept, and ProcessDeferredWork lowers it and replays them.
int PropertyInt(const CCommandInfoItem& command, const wchar_t* name) {
  const std::string text = ToNarrow(command.GetProperty(name));
  int value = -1;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Offsets are real seconds: a clip resumed in the middle must not start at the whole
// second before.
double PropertySeconds(const CCommandInfoItem& command, const wchar_t* name) {
  const std::string text = ToNarrow(command.GetProperty(name));
  double value = 0.0;
  // The decimal sign is a point whatever the locale: "12.75" gives 12.75. An absent or unreadable
  // value gives 0.0, the start of the clip.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : 0.0;
}

// Compares the characters of the exact class name, so the name must not be null.
bool IsClass(const CSynchInfoItem* item, const char* name) { return std::string(item->GetClassName()) == name; }

}  // namespace

bool CConductor::IsViewBook() const { return m_format && m_format->IsReadInView(); }

// Answers 0 when playback has started or will start by itself, otherwise 1 or the time-out code. A
// book in the view is spoken sentence by sentence; other books resume the model.
int CConductor::Play() {
  m_speechDone = false;
  if (m_videoPlaying) return 1;
  m_commandPending = true;
  // A pause met in the queue raises these stop flags. Until the deferred work or a new drain
  // lowers them, starting again is refused.
  if (!m_format || m_stopRequested || m_stopAfterSentence) {
    m_commandPending = false;
    return 1;
  }
  int result = 1;
  if (IsViewBook()) {
    if (m_playbackMode == 0) {
      ReportError(L"There is no audio items available in this host.", 1);
      m_commandPending = false;
      return 1;
    }
    m_lastWord.SetEnd(0);
    m_lastWord.m_tag = 0;
    // Drops the part of the sentence that is not to be read and adds its length to the offset: a
    // prefix of 6 in a text of 20 leaves 14 characters and moves the offset by 6. A longer prefix
    // empties the text. The prefix is cleared so that the next Play does not cut again.
    if (!m_sentencePrefix.empty()) {
      const size_t cut = std::min(m_sentencePrefix.size(), m_sentenceText.size());
      m_sentenceText.erase(0, cut);
      m_spokenOffset += static_cast<int>(cut);
      m_sentencePrefix.clear();
    }
    if (m_speech && !IsSpeakableSentence(m_sentenceText)) {
      // Nothing to read here: reading starts with the next sentence that has text,
      // as it goes on after a sentence that was read.
      m_playing = true;
      m_commandPending = false;
      PostCommand(CC_NEXT_ITEM_IN_VIEW, 0);
      return 0;
    }
    // Without a synthesiser the result stays 1 and m_playing is not raised.
    if (m_speech) result = SpeakText(m_sentenceText);
    if (result == 0) m_playing = true;
    m_commandPending = false;
    return result;
  }
  // In this mode the current section must have an audio or a video clip; one of either kind is
  // enough.
  if (m_playbackMode == 0) {
    const int host = m_synchManager ? m_synchManager->GetCurrentHostId() : -1;
    if (GetHostAudioClipCount(host) == 0 && GetHostVideoClipCount(host) == 0) {
      ReportError(L"There is no audio items available in this host.", 1);
      m_playing = false;
      m_continuePlaying = false;
      m_commandPending = false;
      return 1;
    }
  }
  if (!m_synchLock.Wait(0)) {
    if (m_drainHoldsLock) {
      // The drain (a pause just asked for, say) keeps the lock until a command it posts
      // to this thread has run here, which waiting for the lock would hold back until the
      // time limit. It starts playback itself as it ends.
      m_continuePlaying = true;
      // The drain may have let go since the first try; playback then resumes right here. Otherwise
      // EndOfDrain finds m_continuePlaying and posts CC_PLAY.
      if (!m_synchLock.Wait(0)) return 0;
    } else if (!m_synchLock.Wait(kSynchWaitMs)) {
      m_commandPending = false;
      return CONDUCTOR_E_SYNCH_TIMEOUT;
    }
  }
  result = m_synchManager->Resume();
  if (result == 0) {
    m_playing = true;
    // Lowered only after a successful start, so that EndOfDrain does not post another CC_PLAY for
    // the same request.
    m_continuePlaying = false;
  }
  m_synchLock.Release();
  // After a success the flag stays up until the deferred work lowers it, and clip ends arriving
  // meanwhile are kept. A failure lowers it at once.
  if (result != 0) m_commandPending = false;
  return result;
}

// Stops whichever is active: a video first, then the speech of a book read in the view, else the
// model through Pause. The last leaves m_commandPending up on success, as Play does.
int CConductor::Stop() {
  if (m_videoPlaying) {
    if (!m_videoPlayer) return 1;
    const int stopped = m_videoPlayer->Stop();
    if (stopped == 0) m_videoPlaying = false;
    // Posted whether or not the player could be stopped.
    PostCommand(CC_PAUSE_NOTICE, 0);
    return stopped;
  }
  m_commandPending = true;
  if (!m_format) {
    m_commandPending = false;
    return 1;
  }
  if (IsViewBook()) {
    m_playing = false;
    m_lastWord.SetEnd(0);
    // Without a synthesiser nothing speaks: stopping it cannot fail, and must not
    // block the next open.
    int result = 0;
    {
      CSemaphoreLock lock(m_mediaLock, win::INFINITE);
      if (m_speech) result = m_speech->Stop();
    }
    m_speaking = false;
    m_commandPending = false;
    return result;
  }
  int result = 1;
  {
    // After a time-out the model and the playing flags are as they were. The lock is given back at
    // the end of the block.
    CSemaphoreLock lock(m_synchLock, kSynchWaitMs);
    if (!lock.IsHeld()) {
      m_commandPending = false;
      return CONDUCTOR_E_SYNCH_TIMEOUT;
    }
    result = m_synchManager->Pause();
    if (result == 0) {
      m_playing = false;
      m_stopped = true;
      m_continuePlaying = false;
    }
  }
  if (result != 0) m_commandPending = false;
  return result;
}

// Turns "playing" into "to be continued": m_playing goes down and m_continuePlaying up, which
// makes EndOfDrain post CC_PLAY. When nothing plays, m_continuePlaying keeps its value.
void CConductor::ResetPendingState() {
  m_stopped = false;
  if (!m_findRunning) m_findShown = false;
  if (m_playing) {
    m_playing = false;
    m_continuePlaying = true;
  }
  // The elapsed time is measured from the new place, not from where the clips stopped.
  std::lock_guard<std::mutex> guard(m_playedMutex);
  m_playedPositions.clear();
}

int CConductor::DispatchSynchQueue() {
  // A drain still waiting for a command of the engine thread holds the lock, and only
  // this thread can carry it on: waiting here would sit out the time limit. That drain
  // goes on with whatever has been queued since.
  if (m_drainHoldsLock) return 0;
  // A time-out answers 0 as well. The caller can tell a finished drain by DISPATCH_DRAINED, which
  // EndOfDrain adds.
  if (!m_synchLock.Wait(kSynchWaitMs)) return 0;
  m_drainHoldsLock = true;
  // Stop requests of an earlier drain must not end this one. Raising m_commandPending keeps clip
  // ends back while the queue is being worked on.
  m_dispatchWaiting = false;
  m_stopRequested = false;
  m_stopAfterSentence = false;
  m_skipEmptySpeech = false;
  m_commandPending = true;
  if (!m_synchManager || !m_format) {
    m_drainHoldsLock = false;
    m_synchLock.Release();
    return 0;
  }
  m_reachedItems = 0;
  int bits = 0;
  // An entry waits, so the lock and m_drainHoldsLock stay as they are; releasing them is left to
  // EndOfDrain.
  if (DrainQueue(&bits) != 0) return bits;
  return EndOfDrain(bits, true);
}

// Called once the awaited command is done. The front entry is finished rather than started a
// second time, then the rest of the queue is drained under the lock still held.
int CConductor::ContinueDispatch() {
  if (!m_synchManager || !m_format) return 0;
  CSynchQueue& queue = m_synchManager->GetQueue();
  if (!queue.IsEmpty() && m_frontItemStarted) {
    // Copied out, because handling an entry can change the model and its queue, and a reference
    // into the queue might not survive that.
    const SynchQueueEntry front = queue.GetItems().front();
    const int finished = FinishSynchItem(front.first, front.second);
    if (finished & DISPATCH_POP) queue.PopFront();
    m_frontItemStarted = true;
    // The finished entry asked for another command, as speech does that needs first its voices and
    // then its settings. The lock stays held for one more round.
    if (finished & DISPATCH_WAIT) return 0;
  }
  m_dispatchWaiting = false;
  int bits = 0;
  if (DrainQueue(&bits) != 0) return bits;
  return EndOfDrain(bits, false);
}

// 1 when an entry waits (the lock stays held for command 5), else 0.
int CConductor::DrainQueue(int* bits) {
  // The two bits are independent: pop removes the entry, wait ends the loop, and speech answers
  // both. An entry answering neither would be dispatched again without end, so each handler has to
  // set at least one.
  CSynchQueue& queue = m_synchManager->GetQueue();
  while (!queue.IsEmpty()) {
    const SynchQueueEntry front = queue.GetItems().front();
    m_frontItemStarted = true;
    const int result = DispatchSynchItem(front.first, front.second);
    *bits |= result & (DISPATCH_WAIT | DISPATCH_END_OF_HOST);
    if (result & DISPATCH_POP) queue.PopFront();
    if (result & DISPATCH_WAIT) break;
  }
  // A speech entry popped as the last one leaves the queue empty, so the drain counts as finished
  // although its command is still pending.
  return queue.IsEmpty() ? 0 : 1;
}

// Runs once per completed drain. The lock is released before the deferred work, because replaying
// a clip's end needs that lock to advance the model.
int CConductor::EndOfDrain(int bits, bool sendDeferred) {
  if (m_reachedItems > 0) m_format->OnItemReached(nullptr, 2);
  m_reachedItems = 0;
  // Queued before the deferred work, which delivers the reports to the owner window.
  if (m_stopRequested || m_stopAfterSentence) QueueReport({m_stopAfterSentence ? 18 : 15, L"stop", L"", L"", L""});
  m_drainHoldsLock = false;
  m_synchLock.Release();
  bits |= DISPATCH_DRAINED;
  // Worked out beforehand, as the command sent below may change m_continuePlaying.
  const win::LPARAM goesOn = ((bits & DISPATCH_END_OF_HOST) || m_continuePlaying) ? 1 : 0;
  if (sendDeferred)
    SendCommand(CC_DEFERRED_WORK, goesOn);
  else
    PostCommand(CC_DEFERRED_WORK, goesOn);
  // Both commands come after the deferred work, which lowers the stop flags; a CC_PLAY handled
  // earlier would be refused while one of them is up.
  if (bits & DISPATCH_END_OF_HOST) PostCommand(CC_NEXT_SECTION, m_continuePlaying ? 1 : 0);
  if (m_continuePlaying) PostCommand(CC_PLAY, 0);
  m_sentencePlacedByUser = false;
  m_highlightFollowsPlayback = true;
  // While a command is awaited the page may not be ready for the reader, so the attachment is left
  // to a later drain.
  if (m_readerAttachPending && !m_dispatchWaiting) {
    m_readerAttachPending = false;
    if (CConductorView* view = FindView(m_currentView)) m_ttsHandler.AttachBrowser(view->GetViewer());
  }
  // Pages switched away from are let go only now, when the queue has been worked through.
  m_retiredPages.clear();
  return bits;
}

// Commands go their own way and are not announced to the format. Items are announced first and
// then handled by activation and class name.
int CConductor::DispatchSynchItem(CSynchInfoItem* item, int activation) {
  if (!item) return DISPATCH_POP;
  if (auto* command = dynamic_cast<CCommandInfoItem*>(item)) return DispatchCommandItem(command, false);
  if (m_format) {
    // The format gets a call with a null item and 1 before the first item of a drain, and one with
    // 2 from EndOfDrain. Three items thus make five calls, and a wait in between does not open a
    // new group.
    if (m_reachedItems == 0) m_format->OnItemReached(nullptr, 1);
    ++m_reachedItems;
    m_format->OnItemReached(item, activation);
  }
  const std::wstring src = item->GetSrc();
  const std::wstring id = item->GetId();
  switch (activation) {
    case SQK_START:
      if (IsClass(item, "CTextInfoItem")) return ShowTextItem(item, 0, 1);
      if (IsClass(item, "CAudioInfoItem")) {
        m_location.audioId = ToNarrow(id);
        QueueReport({0, src, L"audio", L"", L""});
        return DISPATCH_POP;
      }
      if (IsClass(item, "CImageInfoItem")) {
        QueueReport({0, src, L"image", id, L""});
        return DISPATCH_POP;
      }
      if (IsClass(item, "CVideoInfoItem")) return StartVideoItem(item);
      if (IsClass(item, "CTTSInfoItem")) return ShowDaisyTtsItem(item, 0, 1);
      if (IsClass(item, "CPauseSynchInfoItem") || IsClass(item, "CCustomSynchInfoItem"))
        return DispatchPause(item, false);
      return DISPATCH_POP;
    case SQK_STOP:
      if (IsClass(item, "CTextInfoItem")) return ShowTextItem(item, 0, 0);
      if (IsClass(item, "CTTSInfoItem")) return ShowDaisyTtsItem(item, 0, 0);
      if (IsClass(item, "CAudioInfoItem")) {
        // Only the clip still recorded is cleared: when B starts before A stops, the stop of A
        // leaves B in place.
        if (ToNarrow(id) == m_location.audioId) m_location.audioId.clear();
        QueueReport({1, src, L"audio", L"", L""});
      } else if (IsClass(item, "CImageInfoItem")) {
        QueueReport({1, src, L"image", id, L""});
      } else if (IsClass(item, "CVideoInfoItem")) {
        if (ToNarrow(id) == m_location.videoId) {
          m_location.videoId.clear();
          m_location.videoSrc.clear();
        }
        QueueReport({1, src, L"video", id, L""});
      }
      return DISPATCH_POP;
    case SQK_START_REPLACING:
      if (IsClass(item, "CVideoInfoItem")) {
        NoteVideoItem(item);
        // During playback the replacing video is noted but not reported.
        if (!m_playing) QueueReport({2, src, L"video", id, L""});
      } else if (item->IsVisualMedia()) {
        QueueReport({2, src, L"image", id, L""});
      }
      return DISPATCH_POP;
    case SQK_STOP_REPLACED:
      if (item->IsVisualMedia()) QueueReport({3, src, IsClass(item, "CImageInfoItem") ? L"image" : L"video", id, L""});
      return DISPATCH_POP;
    default: return DISPATCH_POP;
  }
}

// The second half of an entry that waited. Text and speech come with announceOnly set, so the page
// is not loaded again, and the format is not told twice of the item. Items of other classes have
// nothing left to do and are popped.
int CConductor::FinishSynchItem(CSynchInfoItem* item, int activation) {
  if (!item) return DISPATCH_POP;
  if (auto* command = dynamic_cast<CCommandInfoItem*>(item)) return DispatchCommandItem(command, true);
  if (activation == SQK_START) {
    if (IsClass(item, "CTextInfoItem")) return ShowTextItem(item, 1, 1);
    if (IsClass(item, "CTTSInfoItem")) return ShowDaisyTtsItem(item, 1, 1);
    if (IsClass(item, "CPauseSynchInfoItem") || IsClass(item, "CCustomSynchInfoItem")) return DispatchPause(item, true);
  } else if (activation == SQK_STOP) {
    if (IsClass(item, "CTextInfoItem")) return ShowTextItem(item, 1, 0);
    if (IsClass(item, "CTTSInfoItem")) return ShowDaisyTtsItem(item, 1, 0);
  }
  return DISPATCH_POP;
}

// Without a book the kind is kNone, and the entry is popped unshown.
int CConductor::ShowTextItem(CSynchInfoItem* item, int announceOnly, int phase) {
  switch (m_format ? m_format->GetTextItemPages() : TextItemPages::kNone) {
    case TextItemPages::kBookFiles: return ShowDaisyTextItem(item, announceOnly, phase);
    case TextItemPages::kTextMarkup: return ShowPlainTextItem(item, announceOnly, phase);
    case TextItemPages::kContentDocuments: return ShowNisoTextItem(item, announceOnly, phase);
    case TextItemPages::kEntryPage: return ShowDistInfoTextItem(item, announceOnly, phase);
    case TextItemPages::kNone: break;
  }
  return DISPATCH_POP;
}

// A number missing from the command reads as -1. A "play" is offered to an audio player first,
// then to the video, and to the speech last.
int CConductor::DispatchCommandItem(CCommandInfoItem* command, bool finishing) {
  const std::string name = command->GetCommand();
  const int listId = PropertyInt(*command, L"listid");
  const int typeId = PropertyInt(*command, L"typeid");
  const int hostId = PropertyInt(*command, L"hostid");
  if (name == "play") {
    // Speech that waited for voices or settings goes through its checks again here. A started
    // audio or video clip without a speech record is simply popped.
    if (finishing) return DispatchSpeechPlay(listId, typeId, hostId);
    {
      CSemaphoreLock lock(m_mediaLock, win::INFINITE);
      // The key has the type before the list, the reverse of the order in which they are passed to
      // DispatchSpeechPlay.
      if (CAudioPlayer* player = GetAudioPlayer(hostId, {typeId, listId})) {
        // Stored before the command is posted and under m_mediaLock, so the start is in the list
        // when CC_START_AUDIO is handled.
        m_pendingStarts.push_back(
            {player, ToNarrow(command->GetProperty(L"id")), PropertySeconds(*command, L"offsettime")});
        m_dispatchWaiting = true;
        PostCommand(CC_START_AUDIO, 0);
        return DISPATCH_WAIT;
      }
      if (m_videoPlayer && IsVideoChannel(hostId, {typeId, listId})) {
        // The section number is appended to the id: "clip3" in section 2 becomes "clip3_2".
        m_pendingVideoId = ToNarrow(command->GetProperty(L"id")) + "_" + std::to_string(hostId);
        m_pendingVideoTime = PropertySeconds(*command, L"offsettime");
        m_dispatchWaiting = true;
        PostCommand(CC_PLAY_PENDING_VIDEO, 0);
        return DISPATCH_WAIT;
      }
    }
    // The block above has released m_mediaLock, which DispatchSpeechPlay takes for itself.
    return DispatchSpeechPlay(listId, typeId, hostId);
  }
  // A waiting "pause" is finished once its players stopped: finishing it again would
  // stop them again and wait for ever.
  if (finishing) return DISPATCH_POP;
  if (name == "pause") {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    if (CAudioPlayer* player = GetAudioPlayer(hostId, {typeId, listId})) {
      m_playersToPause.push_back(player);
      m_dispatchWaiting = true;
      PostCommand(CC_PAUSE_AUDIO, 0);
      return DISPATCH_WAIT;
    }
    if (m_videoPlayer && IsVideoChannel(hostId, {typeId, listId})) {
      m_dispatchWaiting = true;
      PostCommand(CC_STOP_VIDEO, 0);
      return DISPATCH_WAIT;
    }
    // All three numbers must match, or the pause would stop speech belonging to another item.
    if (m_speechItemActive && m_currentSpeech.listId == listId && m_currentSpeech.typeId == typeId &&
        m_currentSpeech.hostId == hostId) {
      // Forgotten before the stop is posted, so that an end of this speech arriving late no longer
      // counts as current.
      m_currentSpeech = {};
      m_speechItemActive = false;
      m_dispatchWaiting = true;
      PostCommand(CC_STOP_SPEECH, 0);
      return DISPATCH_WAIT;
    }
    return DISPATCH_POP;
  }
  if (name == "hostdone") {
    m_location.audioId.clear();
    m_location.videoId.clear();
    m_location.videoSrc.clear();
    // The extra bit makes EndOfDrain post CC_NEXT_SECTION.
    return DISPATCH_POP | DISPATCH_END_OF_HOST;
  }
  return DISPATCH_POP;
}

// Takes one step per call: voices missing, wait; another voice set, wait; otherwise speak. The
// finishing call comes back here after each wait, so a first phrase may pass through three times.
int CConductor::DispatchSpeechPlay(int listId, int typeId, int hostId) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  CSynchHost* host = m_synchManager ? m_synchManager->GetCurrentHost() : nullptr;
  if (!host || !m_speech) return DISPATCH_POP;
  CSynchItem* synchItem = host->GetFirstItemOfKey(listId);
  CConductorSpeechEntry* record = FindSpeechRecord(listId, typeId, hostId, synchItem);
  if (!record || !record->item) return DISPATCH_POP;
  // The list must be the one ShowDaisyTtsItem gave the speech to, and nothing else may be
  // speaking. An item failing this is passed with PlayItem below, so the model does not wait for
  // it.
  if (!m_speechItemActive && listId == m_speechListId) {
    if (!m_speech->IsAvailable()) {
      m_dispatchWaiting = true;
      PostCommand(CC_ENSURE_VOICES, 0);
      return DISPATCH_WAIT;
    }
    if (m_speech->GetCurrentVoice() != m_voice) {
      m_dispatchWaiting = true;
      PostCommand(CC_APPLY_TTS_SETTINGS, 0);
      return DISPATCH_WAIT;
    }
    m_currentSpeech = {record->reference, record->text, L"", record->item, listId, typeId, hostId};
    m_speechItemActive = true;
    if (!record->text.empty() && record->text != L" ") {
      // The entry leaves the queue while its command is awaited. When DrainQueue made this call,
      // the lowered flag lets ContinueDispatch start the next entry instead of finishing it.
      m_frontItemStarted = false;
      m_dispatchWaiting = true;
      PostCommand(CC_SPEAK, 0);
      return DISPATCH_POP | DISPATCH_WAIT;
    }
    // With nothing to say no end of speech will come, so the deferred work advances past the item
    // instead.
    m_skipEmptySpeech = true;
    return DISPATCH_POP;
  }
  m_synchManager->PlayItem(synchItem);
  return DISPATCH_POP;
}

int CConductor::DispatchPause(CSynchInfoItem* item, bool finishing) {
  const bool isPause = IsClass(item, "CPauseSynchInfoItem");
  // The cast is made for both classes, but the pointer is used only when the item is not a pause.
  const auto* custom = static_cast<CCustomSynchInfoItem*>(item);
  // A pause acts when the setting is not 0, a custom item only when its text and id are both
  // empty. Others are popped without effect.
  const bool acts = isPause ? m_pauseAfterSentence != 0 : custom->GetCustomText().empty() && custom->GetId().empty();
  if (!acts || !m_synchManager) return DISPATCH_POP;
  // The players have stopped by now; any speech is stopped too, without holding the entry back for
  // it.
  if (finishing) {
    if (!m_speech) return DISPATCH_POP;
    m_currentSpeech = {};
    m_speechItemActive = false;
    m_dispatchWaiting = true;
    PostCommand(CC_STOP_SPEECH, 0);
    return DISPATCH_POP;
  }
  int result = DISPATCH_POP;
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    // Every player of the current section is paused, not just that of one list. Speech is looked
    // at only when there is no player.
    const auto host = m_players.find(m_synchManager->GetCurrentHostId());
    if (host != m_players.end())
      for (auto& [key, entry] : host->second)
        if (entry.player) m_playersToPause.push_back(entry.player.get());
    if (!m_playersToPause.empty()) {
      m_dispatchWaiting = true;
      PostCommand(CC_PAUSE_AUDIO, 0);
      // Replaces the pop: the entry has to stay at the front, so that FinishSynchItem can bring it
      // back here.
      result = DISPATCH_WAIT;
    } else if (m_speechItemActive) {
      m_speechItemActive = false;
      m_dispatchWaiting = true;
      PostCommand(CC_STOP_SPEECH, 0);
      result = DISPATCH_WAIT;
    }
  }
  m_stopped = false;
  // Otherwise EndOfDrain would post CC_PLAY and undo the pause.
  m_continuePlaying = false;
  // The two flags lead to different reports in EndOfDrain, 18 for m_stopAfterSentence and 15 for
  // m_stopRequested. Whether it was playing must be asked before m_playing is lowered below.
  if (isPause && m_pauseAfterSentence == 1) {
    if (m_playing) m_stopAfterSentence = true;
  } else {
    m_stopRequested = true;
  }
  m_playing = false;
  return result;
}

void CConductor::AdvancePastItem(CSynchItem* item) {
  m_synchManager->PlayItem(item);
  // Lowered for the moment so that ResetPendingState does not raise m_continuePlaying. Reading
  // simply goes on here, and a CC_PLAY would start it a second time.
  m_playing = false;
  ResetPendingState();
  m_playing = true;
}

int CConductor::OnAudioPlayerDone(win::WPARAM value, const CMediaClip* clip) {
  if (!m_synchManager) return 0;
  if (m_commandPending) {
    // A command runs: the notification is kept and replayed by the deferred work.
    if (clip) {
      std::lock_guard<std::mutex> guard(m_deferredMutex);
      // The clip is copied, since the caller's pointer need not outlast this call. A notification
      // without a clip is dropped while a command runs.
      m_deferredAudioDone.push_back({value, std::make_unique<CMediaClip>(*clip)});
    }
    return 0;
  }
  // A player goes on with its next clip by itself: that clip's item is the one playing
  // now, so that its own end, if it has to wait for a command, is not taken for stale.
  if (clip && value != CAudioPlayer::kLastClipDone)
    if (const CSynchItem* next = AudioItemAfter(*clip)) m_currentAudioItem = next;
  return AdvanceAfterClip(clip);
}

const CSynchItem* CConductor::AudioItemAfter(const CMediaClip& clip) const {
  // Players are made and changed on this thread only: no lock is needed to read them here.
  const auto nextIn = [&clip](const std::map<ChannelKey, PlayerEntry>& entries) -> const CSynchItem* {
    for (const auto& [key, entry] : entries) {
      if (!entry.player) continue;
      const std::vector<CMediaClip>& clips = entry.player->GetClips();
      // Clips are matched by the item kept as their user data: in A, B, C the end of A gives B.
      // The last clip has no successor, and the form of the condition also holds for an empty
      // list.
      for (size_t i = 0; i + 1 < clips.size(); ++i)
        if (clips[i].GetUserData() == clip.GetUserData())
          return reinterpret_cast<const CSynchItem*>(clips[i + 1].GetUserData());
    }
    return nullptr;
  };
  // The clip is nearly always the current section's: a book whose every section was
  // loaded (by a search) is not searched through at every phrase.
  const auto current = m_players.find(m_synchManager->GetCurrentHostId());
  if (current != m_players.end())
    if (const CSynchItem* next = nextIn(current->second)) return next;
  for (const auto& [host, entries] : m_players)
    if (const CSynchItem* next = nextIn(entries)) return next;
  return nullptr;
}

// The model moves on under the lock, and the drain showing the result is posted after the release,
// since it takes the same lock.
int CConductor::AdvanceAfterClip(const CMediaClip* clip) {
  m_commandPending = true;
  if (!m_synchLock.Wait(kSynchWaitMs)) {
    // The lock is not ours: nothing to release, nothing advanced.
    m_commandPending = false;
    ReportError(L"Synchronization semaphore timed out during playback.", 12);
    return 0;
  }
  auto* item = clip ? reinterpret_cast<CSynchItem*>(clip->GetUserData()) : nullptr;
  if (item) {
    AdvancePastItem(item);
  } else {
    ReportError(L"Missing synch data detected.\nSynchronization of media objects will fail.", 14);
    // Without an item the model cannot tell where to go on, so it is paused. The drain is posted
    // all the same, and its deferred work lowers m_commandPending.
    if (m_synchManager->Pause() == 0) m_playing = false;
  }
  m_synchLock.Release();
  PostCommand(CC_DISPATCH, 0);
  return 0;
}

bool CConductor::IsDeferredDoneCurrent(const CMediaClip& clip) const {
  // A clip without its item advances nothing: replayed, it reports the missing data.
  const auto* item = reinterpret_cast<const CSynchItem*>(clip.GetUserData());
  return !item || (IsPlaying() && item == m_currentAudioItem);
}

// A pause clears m_currentSpeech, so the end of speech it cut short no longer matches.
bool CConductor::IsDeferredSpeechEndCurrent(const CSynchItem* item) const {
  return IsPlaying() && item == m_currentSpeech.item;
}

size_t CConductor::GetDeferredAudioDoneCount() const {
  std::lock_guard<std::mutex> guard(m_deferredMutex);
  return m_deferredAudioDone.size();
}

// Delivers the reports, lowers the flags of the finished command and replays at most one audio
// end, one video end and one speech end. Further ends stay in their queues for the next call.
int CConductor::ProcessDeferredWork() {
  if (m_ownerWindow && win::IsWindow(m_ownerWindow)) {
    CConductorReport report;
    // The message is sent, not posted, so the copy on the stack lasts until the window has handled
    // it. Without a window the reports stay queued.
    while (PopReport(&report)) {
      CConductorReport copy = report;
      win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&copy), 0);
    }
  }
  m_stopRequested = false;
  m_stopAfterSentence = false;
  // Must come before the replay: with the flag still up OnAudioPlayerDone would put the clip back
  // into the queue.
  m_commandPending = false;
  if (win::GetCurrentThreadId() == m_threadId) FreeRetiredBook();

  DeferredDone done;
  DeferredDone videoDone;
  bool speechEnd = false;
  const CSynchItem* speechItem = nullptr;
  {
    // The entries are moved out and the mutex is released before anything is replayed, because
    // OnAudioPlayerDone may lock the same mutex and would block on it.
    std::lock_guard<std::mutex> guard(m_deferredMutex);
    if (!m_deferredAudioDone.empty()) {
      done = std::move(m_deferredAudioDone.front());
      m_deferredAudioDone.pop_front();
    }
    if (!m_deferredVideoDone.empty()) {
      videoDone = std::move(m_deferredVideoDone.front());
      m_deferredVideoDone.pop_front();
    }
    speechEnd = m_deferredSpeechEnd;
    speechItem = m_deferredSpeechItem;
    m_deferredSpeechEnd = false;
    m_deferredSpeechItem = nullptr;
  }
  // Replayed, a stale clip-done would move the reading past an item the user paused on
  // or left, and start playing again.
  if (done.clip && IsDeferredDoneCurrent(*done.clip))
    win::SendMessageW(m_hwnd, ZEP_AUDIOPLAYER_DONE, done.value, reinterpret_cast<win::LPARAM>(done.clip.get()));
  if (videoDone.clip) {
    // The message carries a CVideoClip while only the common part was kept, so that part is copied
    // into a fresh one.
    CVideoClip clip;
    static_cast<CMediaClip&>(clip) = *videoDone.clip;
    win::SendMessageW(m_hwnd, VIDEOPLAYER_CLIPDONE, videoDone.value, reinterpret_cast<win::LPARAM>(&clip));
  }
  if (speechEnd && !IsDeferredSpeechEndCurrent(speechItem)) {
    // The speech of the item did end: only the advance it would bring is stale.
    if (speechItem == m_currentSpeech.item) m_speaking = false;
    speechEnd = false;
  }
  if (speechEnd) {
    // The end is replayed with m_speaking raised and a word whose end is 0.
    CTTSWordInfo end;
    end.SetEnd(0);
    m_speaking = true;
    OnTtsDone(&end);
  }
  // Stands in for the end of speech that an empty text never brings; the drain posted here shows
  // the item after it.
  if (m_skipEmptySpeech) {
    if (m_currentSpeech.item && m_synchManager) {
      AdvancePastItem(m_currentSpeech.item);
      PostCommand(CC_DISPATCH, 0);
    }
    m_skipEmptySpeech = false;
  }
  return 0;
}
