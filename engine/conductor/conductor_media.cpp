// The media side: the engine-thread commands that start and stop players and speech,
// the speech loop of books the view reads, and the voice settings.

#include <algorithm>

#include "engine/conductor/conductor.h"
#include "engine/formats/html/format_html.h"
#include "engine/media/audio_player.h"
#include "engine/media/tts_facade.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"

// Takes ownership of the speech facade and sets it up under the media lock: lists the voices,
// selects voice 0, then takes that voice's own speed and pitch as the starting settings. Without a
// facade or a voice, or when voice 0 cannot be selected, it queues a report and returns 1, leaving
// the kept voice, pitch and speed as they were.
int CConductor::InitSpeech(std::unique_ptr<CTTS> speech, int engines) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  m_speech = std::move(speech);
  if (!m_speech) {
    QueueReport({CRK_ERROR, L"Unable to create TTS.", L"16", L"", L""});
    return 1;
  }
  m_speech->EnumVoices(m_hwnd, engines);
  if (m_speech->GetVoiceCount() <= 0 || m_speech->SelectVoice(0) != 0) {
    QueueReport({CRK_ERROR, L"Unable to initialize TTS.", L"6", L"", L""});
    return 1;
  }
  m_voice = 0;
  FillVoiceLimits(0, true);
  // A slot is the limit type less one: values[3] is type 4, the default speed, and values[0] is
  // type 1, the default pitch.
  m_ttsSpeed = m_voiceLimits.empty() ? m_speech->GetSpeed() : m_voiceLimits[0].values[3];
  m_ttsPitch = m_voiceLimits.empty() ? m_speech->GetPitch() : m_voiceLimits[0].values[0];
  return 0;
}

// Reads the six limits of one voice into m_voiceLimits, once each; a later call finds them known
// and leaves the facade alone. The caller holds the media lock, and passes selected as true when
// the voice is already the facade's current one. Returns 1 without a facade or for an index out of
// range.
int CConductor::FillVoiceLimits(int voice, bool selected) {
  if (!m_speech || voice < 0 || voice >= m_speech->GetVoiceCount()) return 1;
  if (m_voiceLimits.empty()) m_voiceLimits.resize(static_cast<size_t>(m_speech->GetVoiceCount()));
  if (voice >= static_cast<int>(m_voiceLimits.size())) return 1;
  CVoiceLimits& limits = m_voiceLimits[static_cast<size_t>(voice)];
  // The defaults first: they are the voice's values right after it was selected.
  static const int kOrder[] = {4, 1, 3, 2, 6, 5};
  for (int type : kOrder) {
    const size_t slot = static_cast<size_t>(type - 1);
    if (limits.known[slot]) continue;
    // Selecting waits until a value is really missing. It changes the facade's current voice but
    // not m_voice, so SpeakText and ApplyTtsSettings compare the two before they use the facade.
    if (!selected) {
      m_speech->SelectVoice(static_cast<unsigned>(voice));
      selected = true;
    }
    switch (type) {
      case 1: limits.values[slot] = m_speech->GetPitch(); break;
      case 2: limits.values[slot] = m_speech->GetMaxPitch(); break;
      case 3: limits.values[slot] = m_speech->GetMinPitch(); break;
      case 4: limits.values[slot] = m_speech->GetSpeed(); break;
      case 5: limits.values[slot] = m_speech->GetMaxSpeed(); break;
      default: limits.values[slot] = m_speech->GetMinSpeed(); break;
    }
    limits.known[slot] = true;
  }
  return 0;
}

// Type runs from 1 to 6, as in FillVoiceLimits. A call from another thread goes through the owner
// window and waits for the answer; -1 means that no value could be had.
int CConductor::GetVoiceLimit(int type, int voice) {
  int result = -1;
  if (win::GetCurrentThreadId() != m_threadId) {
    // The command and its result live in this stack frame, which works because SendMessageW
    // returns only after the message was handled.
    CConductorTtsCommand command{type, voice, &result};
    if (m_ownerWindow && win::IsWindow(m_ownerWindow))
      win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_TTSCOMMAND, 0, reinterpret_cast<win::LPARAM>(&command));
    return result;
  }
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  if (FillVoiceLimits(voice, false) == 0 && voice < static_cast<int>(m_voiceLimits.size())) {
    const CVoiceLimits& limits = m_voiceLimits[static_cast<size_t>(voice)];
    if (limits.known[type - 1]) result = limits.values[type - 1];
  }
  return result;
}

// The speech setters do not wait for the media lock: while it is held the facade is being
// set up for speech, which takes the kept values anyway.
int CConductor::SetTtsVolume(int volume) {
  // Kept before the lock is tried, so a return of 1 means only that the facade did not get the
  // value now; SpeakText and ApplyTtsSettings send the kept one later.
  m_ttsVolume = volume;
  CSemaphoreLock lock(m_mediaLock, 0);
  if (!lock.IsHeld() || !m_speech || !m_speech->IsAvailable()) return 1;
  m_speech->SetVolume(GetHeardTtsVolume());
  return 0;
}

int CConductor::SetTtsPitch(int pitch) {
  m_ttsPitch = pitch;
  CSemaphoreLock lock(m_mediaLock, 0);
  if (!lock.IsHeld() || !m_speech || !m_speech->IsAvailable()) return 1;
  m_speech->SetPitch(pitch);
  return 0;
}

int CConductor::SetTtsSpeed(int speed) {
  m_ttsSpeed = speed;
  CSemaphoreLock lock(m_mediaLock, 0);
  if (!lock.IsHeld() || !m_speech || !m_speech->IsAvailable()) return 1;
  m_speech->SetSpeed(speed);
  return 0;
}

// Runs both kept volumes through their setters again, since what is heard depends on the master
// volume too. The result is that of the audio side; a facade that is busy or absent does not show
// in it.
int CConductor::SetMasterVolume(int volume) {
  m_masterVolume = volume;
  SetTtsVolume(m_ttsVolume);
  return SetAudioVolume(m_audioVolume);
}

int CConductor::SetAudioVolume(int volume) {
  m_audioVolume = volume;
  // The players are windows of the conductor's thread and play there.
  if (win::GetCurrentThreadId() == m_threadId)
    ApplyAudioSettings();
  else if (m_hwnd)
    win::PostMessageW(m_hwnd, kApplyAudioSettingsMessage, 0, 0);
  return 0;
}

int CConductor::SetAudioSpeed(int speed) {
  m_audioSpeed = speed;
  if (win::GetCurrentThreadId() == m_threadId)
    ApplyAudioSettings();
  else if (m_hwnd)
    win::PostMessageW(m_hwnd, kApplyAudioSettingsMessage, 0, 0);
  return 0;
}

void CConductor::ApplyAudioSettings() {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  // Whole-number percent: audio volume 80 under master volume 50 gives 80 * 50 / 100 = 40, and 5
  // under 10 gives 0.
  const auto gain = static_cast<short>(m_audioVolume * m_masterVolume / 100);
  for (auto& [host, entries] : m_players)
    for (auto& [key, entry] : entries)
      if (entry.player) {
        entry.player->SetGain(gain);
        entry.player->SetSpeed(static_cast<short>(m_audioSpeed));
      }
}

// The synchronisation manager learns only on or off; the mode itself picks the report in
// OnTtsDone, 18 for mode 1 and 15 for other nonzero modes.
void CConductor::SetPauseAfterSentence(int mode) {
  m_pauseAfterSentence = mode;
  if (m_synchManager) m_synchManager->SetPauseAfter(mode != 0);
}

void CConductor::SetPlaybackMode(int mode) {
  m_playbackMode = mode;
  // With this cleared, StartPendingAudio plays pending clips from their own offsets instead of
  // resuming the players.
  m_stopped = false;
  if (m_synchManager) m_synchManager->SetPlayMode(mode);
}

// Changes the voice on the conductor's thread; other threads are marshalled there and get 0 or 1.
// If the facade refuses the voice, its code is returned and m_voice keeps the old index.
int CConductor::SetVoice(int index) {
  if (win::GetCurrentThreadId() != m_threadId) {
    // Marshalled: the answer stays a failure unless the conductor's thread ran it.
    int result = -1;
    CConductorTtsCommand command{0, index, &result};
    if (!m_ownerWindow) return 1;
    win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_TTSCOMMAND, 0, reinterpret_cast<win::LPARAM>(&command));
    return result == 0 ? 0 : 1;
  }
  if (index == m_voice) return 0;
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  if (!m_speech || index < 0 || index >= m_speech->GetVoiceCount()) return 1;
  const int selected = m_speech->SelectVoice(static_cast<unsigned>(index));
  if (selected != 0) return selected;
  m_voice = index;
  // Has to follow the selection directly: the defaults are read from the facade's current pitch
  // and speed, so setting either one first would record the wrong values.
  FillVoiceLimits(index, true);
  // What the old voice allowed may be out of the new one's range.
  if (index < static_cast<int>(m_voiceLimits.size())) {
    const CVoiceLimits& limits = m_voiceLimits[static_cast<size_t>(index)];
    // Slots 2 and 1 hold the lowest and highest pitch, 5 and 4 the lowest and highest speed. A
    // kept pitch of 80 under a maximum of 60 becomes 60. Only the kept values change here;
    // SpeakText or ApplyTtsSettings hands them to the facade.
    if (limits.known[2] && m_ttsPitch < limits.values[2]) m_ttsPitch = limits.values[2];
    if (limits.known[1] && m_ttsPitch > limits.values[1]) m_ttsPitch = limits.values[1];
    if (limits.known[5] && m_ttsSpeed < limits.values[5]) m_ttsSpeed = limits.values[5];
    if (limits.known[4] && m_ttsSpeed > limits.values[4]) m_ttsSpeed = limits.values[4];
  }
  return 0;
}

// Type 0 selects a voice, 1 to 6 ask for a limit, and other types answer 1. The return value says
// only that there was a command; the answer itself goes through the result pointer.
int CConductor::RunTtsCommand(const CConductorTtsCommand* command) {
  if (!command) return 1;
  int answer = 1;
  if (command->type == 0) {
    answer = SetVoice(command->argument);
  } else if (command->type >= 1 && command->type <= 6) {
    answer = GetVoiceLimit(command->type, command->argument);
  }
  if (command->result) *command->result = answer;
  return 0;
}

// Speaks with the conductor's voice and settings; the caller holds no media lock.
int CConductor::SpeakText(const std::wstring& text) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  if (!m_speech) return 1;
  if (m_speech->GetCurrentVoice() != m_voice) m_speech->SelectVoice(static_cast<unsigned>(m_voice));
  // Sent before every utterance, which picks up values a setter could only keep because the media
  // lock was taken.
  m_speech->SetPitch(m_ttsPitch);
  m_speech->SetSpeed(m_ttsSpeed);
  m_speech->SetVolume(GetHeardTtsVolume());
  const int result = m_speech->Speak(text);
  if (result == 0) m_speaking = true;
  return result;
}

// Turns angle brackets into blanks and a run of line breaks into one blank, or none if a blank is
// already there: "a\r\nb" becomes "a b". The result can be shorter than the source, so word
// positions count in the prepared text.
std::wstring CConductor::PrepareSpeechText(std::wstring text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'<' || c == L'>') c = L' ';
    if (c == L'\r' || c == L'\n') {
      if (out.empty() || out.back() != L' ') out.push_back(L' ');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// The inner key is type before list, the reverse of the parameters. The pointer leads into
// m_speechItems, so it must not be kept across changes to that map; nullptr means no such record.
CConductorSpeechEntry* CConductor::FindSpeechRecord(int listId, int typeId, int hostId, CSynchItem* item) {
  const auto host = m_speechItems.find(hostId);
  if (host == m_speechItems.end()) return nullptr;
  const auto entries = host->second.find({typeId, listId});
  if (entries == host->second.end()) return nullptr;
  for (auto& entry : entries->second)
    if (entry.item == item) return &entry;
  return nullptr;
}

// Starts the players queued in m_pendingStarts. Each is looked up by address in m_players, so a
// start whose player has left the map is dropped without being dereferenced.
int CConductor::StartPendingAudio() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    {
      std::lock_guard<std::mutex> guard(m_deferredMutex);
      m_deferredAudioDone.clear();
    }
    for (const PendingStart& start : m_pendingStarts) {
      for (auto& [host, entries] : m_players)
        for (auto& [key, entry] : entries) {
          if (entry.player.get() != start.player) continue;
          if (m_stopped) {
            entry.player->Resume();
          } else {
            entry.player->Play(start.clipId, start.offset);
            for (const CMediaClip& clip : entry.player->GetClips())
              if (clip.GetId() == start.clipId)
                m_currentAudioItem = reinterpret_cast<const CSynchItem*>(clip.GetUserData());
          }
          entry.started = true;
        }
    }
    m_pendingStarts.clear();
  }
  // Posted once the media lock is released, and whatever the outcome, so that a waiting dispatch
  // goes on.
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

// Stops the players in m_playersToPause and notes where each started one stood. Clearing started
// keeps a second stop from noting the channel again before it is restarted.
int CConductor::CollectReachedAudio() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    for (CAudioPlayer* player : m_playersToPause)
      for (auto& [host, entries] : m_players)
        for (auto& [key, entry] : entries) {
          if (entry.player.get() != player) continue;
          player->Stop();
          // Where the clip stopped counts for the elapsed time until the next move.
          if (entry.started) {
            const std::pair<int, ChannelKey> channel{host, key};
            const double position = player->GetClipPosition();
            std::lock_guard<std::mutex> guard(m_playedMutex);
            // One position per channel: a newer stop replaces the older value instead of adding a
            // second entry.
            auto found = std::find_if(m_playedPositions.begin(), m_playedPositions.end(),
                                      [&](const auto& played) { return played.first == channel; });
            if (found != m_playedPositions.end())
              found->second = position;
            else
              m_playedPositions.emplace_back(channel, position);
            entry.started = false;
          }
        }
    m_playersToPause.clear();
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

int CConductor::EnsureTtsVoices() {
  int result = 0;
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    if (m_speech && !m_speech->IsAvailable()) result = m_speech->EnumVoices(m_hwnd, 3);
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return result;
}

// Brings the facade to the kept voice and settings without speaking. The voice comes first, and
// its limits are read before pitch and speed are set; if selecting fails, the settings are not
// sent and the code is returned.
int CConductor::ApplyTtsSettings() {
  int result = 0;
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    if (m_speech && m_speech->IsAvailable()) {
      int selected = 0;
      if (m_speech->GetCurrentVoice() != m_voice) {
        selected = m_speech->SelectVoice(static_cast<unsigned>(m_voice));
        if (selected == 0) FillVoiceLimits(m_voice, true);
      }
      if (selected == 0) {
        m_speech->SetPitch(m_ttsPitch);
        m_speech->SetSpeed(m_ttsSpeed);
        m_speech->SetVolume(GetHeardTtsVolume());
      }
      result = selected;
    }
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return result;
}

// Speaks the current item from where it was left. With "One two three" and a spoken prefix of four
// characters, "two three" is spoken and m_spokenOffset grows by 4, which keeps word positions
// relative to the whole text.
int CConductor::ApplyVoiceAndSpeak() {
  m_lastWord.SetEnd(0);
  std::wstring text = PrepareSpeechText(m_currentSpeech.text);
  if (!m_currentSpeech.spokenPrefix.empty()) {
    const size_t cut = std::min(m_currentSpeech.spokenPrefix.size(), text.size());
    text.erase(0, cut);
    m_spokenOffset += static_cast<int>(cut);
    // Cleared so that the same prefix is not cut off again next time.
    m_currentSpeech.spokenPrefix.clear();
  }
  SpeakText(text);
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

int CConductor::StopSpeech() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    if (m_speech) m_speech->Stop();
    // Events that still arrive now move nothing in OnTtsDone; they only lead to its report to the
    // owner.
    m_speaking = false;
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

// Receives each word the voice reaches, and the end of speech as a word with start and length both
// -1. In a view book the end leads to the next sentence or a pause; in other books it advances
// past the spoken item and posts a dispatch.
int CConductor::OnTtsDone(const CTTSWordInfo* word) {
  if (!word) return 0;
  const bool end = word->m_start == -1 && word->m_length == -1;
  if (m_format && m_speaking) {
    if (m_commandPending) {
      // Handled after the command: playback must not stall on a lost end.
      if (end) {
        std::lock_guard<std::mutex> guard(m_deferredMutex);
        m_deferredSpeechEnd = true;
        m_deferredSpeechItem = m_currentSpeech.item;
      }
      return 0;
    }
    if (IsViewBook()) {
      if (!m_lastWord.m_word.empty())
        m_sentencePrefix = m_sentenceText.substr(
            0, std::min(m_sentenceText.size(), static_cast<size_t>(m_lastWord.m_start + m_lastWord.m_length)));
      // A repeated word is no progress; the end always is. A sentence the voice finds
      // no word in ("”", "…", a dash line) ends without a word before it, and its end
      // then looks like the last word as Play and a new sentence reset it.
      const bool changed = end || word->m_word != m_lastWord.m_word || word->m_start != m_lastWord.m_start ||
                           word->m_length != m_lastWord.m_length;
      if (changed) {
        m_lastWord = *word;
        if (end) {
          m_speaking = false;
          SendCommand(CC_SHOW_SENTENCE, 0);
          if (m_pauseAfterSentence != 0 && m_playing) {
            m_speechDone = true;
            Stop();
            QueueReport({m_pauseAfterSentence == 1 ? 18 : 15, L"stop", L"", L"", L""});
            PostCommand(CC_DEFERRED_WORK, 0);
          } else if (m_playing) {
            PostCommand(CC_NEXT_ITEM_IN_VIEW, 0);
          }
        } else {
          SendCommand(CC_SENTENCE_REACHED_IN_VIEW, 0);
        }
      }
    } else {
      m_lastWord = *word;
      if (end) {
        m_speaking = false;
        if (m_playing) m_currentSpeech.spokenPrefix.clear();
        if (m_synchManager && m_currentSpeech.item) {
          // While this is set, a further end is deferred instead of handled in the middle of the
          // advance. The timeout path has to clear it again; otherwise it stays set as the
          // dispatch is posted.
          m_commandPending = true;
          if (!m_synchLock.Wait(kSynchWaitMs)) {
            m_commandPending = false;
            ReportError(L"Synchronization semaphore timed out during playback.", 12);
            return 0;
          }
          // A player goes on with the next clip of its channel by itself; speech ends
          // with its item. The item's channel is let go, so that the next item of the
          // same timeline (the next sentence of a text book) starts speech of its own.
          m_speechItemActive = false;
          if (CSynchItemLists* timeline = m_currentSpeech.item->GetOwner()) timeline->SetActiveChannel(-1);
          AdvancePastItem(m_currentSpeech.item);
          m_synchLock.Release();
          PostCommand(CC_DISPATCH, 0);
        }
      }
    }
  }
  if (!m_speaking && m_ownerWindow) {
    CConductorReport report{16, end ? L"true" : L"false", end ? L"" : word->m_word, L"", L""};
    // Sent, not posted, because the report is a local that must outlive its handling.
    win::SendMessageW(m_ownerWindow, ZEP_CONDUCTOR_REPORT, reinterpret_cast<win::WPARAM>(&report), 0);
  }
  return 0;
}

// Takes a new sentence from the view's reader: stores it, announces it as reached, has it marked,
// and speaks it if the book is playing.
int CConductor::OnSentenceSent(const char* text, const html::TxtRange* range) {
  if (!IsViewBook() || !text || !range) return 0;
  m_sentencePrefix.clear();
  m_spokenOffset = 0;
  m_highlightRefreshPending = true;
  // Stored before the test below, since NextItemInView and PrevItemInView look at this text to
  // decide whether to step on.
  m_sentenceText = PrepareSpeechText(ToWide(text));
  if (!IsSpeakableSentence(m_sentenceText)) return 0;
  m_location.currentText = m_sentenceText;
  CHtmlInfoItem reached;
  reached.SetRange(*range);
  CConductorReachedItem record{&reached, 1};
  SendCommand(CC_ITEM_REACHED, reinterpret_cast<win::LPARAM>(&record));
  const std::wstring position = m_format->GetPosition();
  const size_t hash = position.rfind(L'#');
  // The id is what follows the last "#": "ch1.html#s12" gives "s12", and a position without one
  // gives an empty id.
  m_location.currentTextId = hash == std::wstring::npos ? std::string() : ToNarrow(position.substr(hash + 1));
  PostCommand(CC_MARK_SENTENCE, 0);
  if (!m_playing && m_highlightFollowsPlayback) PostCommand(CC_SENTENCE_REACHED_IN_VIEW, 0);
  // Must come before SpeakText, or OnTtsDone would drop the new sentence's words as arriving
  // during a command.
  m_commandPending = false;
  if (m_playing) {
    m_lastWord.SetEnd(0);
    SpeakText(m_sentenceText);
  }
  return 0;
}

int CConductor::MarkCurrentSentence() {
  CConductorView* view = FindView(m_currentTextView);
  if (!view) return 1;
  CTTSHandler::Range range;
  if (m_ttsHandler.GetSentenceRange(&range) != 0 || !range) return 1;
  long end = 0;
  const long start = view->GetViewer()->GetRangeMarkupPositions(&*range, &end);
  // A sentence that is a picture has no text to mark, so its element is highlighted by id instead.
  if (html::Element* image = m_ttsHandler.GetImageElementAtRange(*range)) {
    bool svg = false;
    view->HighlightElementById(ToNarrow(image->id()), true, &svg, m_findShown);
  } else {
    view->HighlightRange(start, end);
  }
  // Kept as "start:end" in markup positions, such as "120:164".
  m_location.sentencePositions = std::to_string(start) + ":" + std::to_string(end);
  return 1;
}
