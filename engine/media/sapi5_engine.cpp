/*
 * Speaks text through a synthesizer voice and sends the owner window a record for each word and
 * for the end of speech. The voice's notification posts to a hidden notify window, whose callback
 * reads the voice's event queue until it is empty. The stopped flag ties this together: while it
 * is set, events are read but not reported. Init has to run before a voice can be selected or text
 * spoken, and text is wrapped in pitch markup whose length is taken off the reported positions
 * again.
 */
#include "engine/media/sapi5_engine.h"

#include <cwctype>

#include "engine/media/speech_notify_window.h"
#include "engine/media/tts_voice_exclude_list.h"
#include "foundation/app_messages.h"
#include "platform/speech/language_ids.h"
#include "platform/speech/synth_voice.h"

namespace {

constexpr int kNoVoice = 1;
constexpr int kDefaultLanguage = 1033;

// The hexadecimal number at the start of a language attribute ("409;9" gives 0x409).
int ParseLanguageAttribute(const std::wstring& text) {
  int value = 0;
  for (wchar_t c : text) {
    int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                           : -1;
    if (digit < 0) break;
    // For "409" the value goes 4, 0x40, 0x409, which is 1033. The mask keeps the low 16 bits, and
    // text that does not start with a hexadecimal digit gives 0.
    value = (value * 16 + digit) & 0xFFFF;
  }
  return value;
}

}  // namespace

int CNotifyCallback::NotifyCallback() {
  m_engine->OnSpeechEvents();
  return 0;
}

CTTSSAPI5::CTTSSAPI5() : CTTSSAPI5(VoiceFactory()) {}

CTTSSAPI5::CTTSSAPI5(VoiceFactory factory) : m_factory(std::move(factory)) {
  if (!m_factory) m_factory = [] { return speech::SynthVoice::Create(); };
}

CTTSSAPI5::~CTTSSAPI5() { Release(); }

void CTTSSAPI5::Release() {
  if (m_voice) m_voice->SetNotify({});
  // The voice goes first: once it is gone nothing posts to the window any more.
  m_voice.reset();
  m_notifyWindow.reset();
  m_notify.reset();
}

int CTTSSAPI5::Init(win::HWND owner) {
  Release();
  m_voices.clear();
  m_stopped = true;
  m_voice = m_factory();
  // Without a voice the token list is still built and 0 is returned; SelectVoice, Speak and Stop
  // then answer kNoVoice.
  if (m_voice) {
    m_voice->SetOutput();
    m_initialised = true;
    m_notify = std::make_unique<CNotifyCallback>(this);
    m_notifyWindow = std::make_unique<CSpeechNotifyWindow>([this] {
      if (m_notify) m_notify->NotifyCallback();
    });
    if (!m_notifyWindow->Handle()) {
      // A voice whose events cannot reach us would leave its owner waiting for an end of
      // speech that never comes: the engine says it is unavailable instead.
      Release();
      m_initialised = false;
      return static_cast<int>(0x80004005u);
    }
    // The notification holds a plain pointer to the window, which is why Release clears it and
    // drops the voice before the window.
    CSpeechNotifyWindow* window = m_notifyWindow.get();
    m_voice->SetNotify([window] { window->Post(); });
  }
  m_owner = owner;

  const std::vector<speech::VoiceToken> tokens = speech::SynthVoice::EnumerateTokens();
  const CTTSVoiceExcludeList excluded;
  int counter = 0;
  for (const auto& token : tokens) {
    CTTSVoiceInfo info;
    info.m_name = token.description;
    info.m_engineKind = TTS_ENGINE_SAPI5;
    // Excluded tokens are counted as well. With the second of three tokens excluded, entry 1 of
    // m_voices carries token 2, and that is the number SelectVoice binds.
    info.m_tokenIndex = counter++;
    info.m_languageId = kDefaultLanguage;
    if (!token.languageAttr.empty()) info.m_languageId = ParseLanguageAttribute(token.languageAttr);
    info.m_languageName = speech::LanguageDisplayName(static_cast<uint16_t>(info.m_languageId));
    info.m_vendor = token.vendorAttr;
    if (!excluded.Contains(info)) m_voices.push_back(std::move(info));
  }
  return 0;
}

int CTTSSAPI5::SelectVoice(unsigned int index) {
  if (!m_voice) return kNoVoice;
  const size_t token = index < m_voices.size() ? static_cast<size_t>(m_voices[index].m_tokenIndex) : index;
  const int result = m_voice->SetVoice(token);
  // A voice that could not be bound leaves the current one as it was.
  if (result == 0) m_currentVoice = static_cast<int>(index);
  return result;
}

// Empties the voice's queue so that events of purged speech are not taken for those of the next
// text. The caller must have checked m_voice.
void CTTSSAPI5::DropQueuedEvents() {
  speech::SpeechEvent event;
  while (m_voice->GetEvent(event)) {
  }
}

int CTTSSAPI5::Speak(std::wstring text) {
  // Remembered because the flag is set straight away to silence the old text, while the purge
  // below is needed only if something was still being spoken.
  const bool wasStopped = m_stopped;
  m_stopped = true;
  if (!m_voice) return kNoVoice;
  m_spokenText = ReplaceNoBreakSpaces(std::move(text));
  m_voice->SetRate(m_rate);
  m_voice->SetVolume(m_volume);
  m_prefix.clear();
  m_suffix.clear();
  if (m_pitch != 0) {
    // Speak sends this in front of the text, so the voice counts its characters in word positions.
    // For a pitch of 5 it is 21 characters long.
    m_prefix = L"<pitch absmiddle=\"" + std::to_wstring(m_pitch) + L"\">";
    m_suffix = L"</pitch>";
  }
  m_voice->SetOutput();
  if (!wasStopped) {
    m_voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
    DropQueuedEvents();
  }
  // Cleared only after the old events are gone and before the asynchronous call, whose first
  // events may arrive at once.
  m_stopped = false;
  return m_voice->Speak(m_prefix + m_spokenText + m_suffix, speech::SPF_ASYNC | speech::SPF_IS_XML);
}

int CTTSSAPI5::Stop() {
  if (!m_voice) return kNoVoice;
  // Resumed first so that the purge is not given to a paused voice.
  m_voice->Resume();
  const int result = m_voice->Speak(L"", speech::SPF_PURGEBEFORESPEAK);
  DropQueuedEvents();
  m_stopped = true;
  return result;
}

void CTTSSAPI5::Send() {
  if (m_owner) win::SendMessageW(m_owner, ZEP_TTS_DONE, reinterpret_cast<win::WPARAM>(&m_word), 0);
}

void CTTSSAPI5::OnSpeechEvents() {
  if (!m_voice) return;
  speech::SpeechEvent event;
  // m_voice is tested again on every round because Send runs the owner's handler synchronously,
  // and that handler may release the voice.
  while (m_voice && m_voice->GetEvent(event)) {
    if (m_stopped) continue;
    if (event.kind == speech::SpeechEventKind::EndInputStream) {
      m_word.SetEnd(m_tag);
      // Set before Send, so an owner that starts the next text from its handler does not have the
      // flag overwritten afterwards, and that Speak skips the purge.
      m_stopped = true;
      Send();
    } else {
      const speech::VoiceStatus status = m_voice->GetStatus();
      // Turns a position in the marked-up string into one in m_spokenText: with a 21-character
      // prefix, 25 becomes 4.
      const int start = status.inputWordPos - static_cast<int>(m_prefix.size());
      const int length = status.inputWordLen;
      // A range outside the spoken text is still reported with its numbers, but with an empty
      // word, so substr is never given a bad start.
      if (start >= 0 && length >= 0 && static_cast<size_t>(start) + static_cast<size_t>(length) <= m_spokenText.size())
        m_word.m_word = m_spokenText.substr(static_cast<size_t>(start), static_cast<size_t>(length));
      else
        m_word.m_word.clear();
      m_word.m_start = start;
      m_word.m_length = length;
      m_word.m_tag = m_tag;
      Send();
    }
  }
}
