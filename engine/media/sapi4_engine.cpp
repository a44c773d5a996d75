/*
 * Speaks text through the speech service and tells the owner window about each word and the end of
 * speech. The service's reports go into a locked queue and a posted notification has them drained
 * through the sinks, which call back into the engine to fill one shared word record and send it.
 * Reports left over from an earlier text are dropped by generation and by message number. Voices
 * have to be enumerated first, since that is what creates the service, the sinks and the notify
 * window.
 */
#include "engine/media/sapi4_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/media/speech_notify_window.h"
#include "engine/media/tts_voice_exclude_list.h"
#include "foundation/app_messages.h"
#include "platform/xml/utf8.h"

namespace {

constexpr int kDone = 0;
constexpr int kNotDone = 1;
constexpr int kFail = static_cast<int>(0x80004005u);

// Maps [low, normal, high] of the engine's unit onto the service's -100..100.
int ToServiceScale(double value, double low, double normal, double high) {
  // The two halves are scaled separately because the normal value need not be in the middle. With
  // speeds 70, 140 and 350, 105 gives -50 and 245 gives 50.
  value = std::clamp(value, low, high);
  const double scaled =
      value <= normal ? (value - normal) * 100.0 / (normal - low) : (value - normal) * 100.0 / (high - normal);
  return static_cast<int>(std::lround(scaled));
}

}  // namespace

int CTTSAttributes::SpeedSet(uint32_t speed) {
  // The clamped value is kept even when the service is absent or refuses it, so SpeedGet reports
  // it either way.
  m_speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  return m_service && m_service->SetRate(ToServiceScale(m_speed, kMinSpeed, kDefaultSpeed, kMaxSpeed)) ? kDone : kFail;
}

int CTTSAttributes::SpeedGet(uint32_t* speed) const {
  if (!speed) return kFail;
  *speed = m_speed;
  return kDone;
}

int CTTSAttributes::PitchSet(uint16_t pitch) {
  m_pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  return m_service && m_service->SetPitch(ToServiceScale(m_pitch, kMinPitch, kDefaultPitch, kMaxPitch)) ? kDone : kFail;
}

int CTTSAttributes::PitchGet(uint16_t* pitch) const {
  if (!pitch) return kFail;
  *pitch = m_pitch;
  return kDone;
}

int CTTSAttributes::VolumeSet(uint32_t volume) {
  // Only the low word, the left channel, is used: 0 maps to -100 and 0xFFFF to 100.
  const double left = (volume & 0xFFFF) / 65535.0;
  return m_service && m_service->SetVolume(static_cast<int>(std::lround(left * 200.0 - 100.0))) ? kDone : kFail;
}

void CBufNotify::TextDataDone() { m_engine->OnTextStarted(); }
void CBufNotify::TextDataStarted() { m_engine->OnTextStarted(); }
void CBufNotify::WordPosition(uint64_t, uint32_t byteOffset) { m_engine->OnWordPosition(byteOffset); }
void CNotify::AudioStop() { m_engine->OnAudioStop(); }

CTTSSAPI4::CTTSSAPI4() : CTTSSAPI4(ServiceFactory()) {}

CTTSSAPI4::CTTSSAPI4(ServiceFactory factory) : m_factory(std::move(factory)) {
  if (!m_factory) m_factory = speech::ConnectSpeechService;
}

CTTSSAPI4::~CTTSSAPI4() { ReleaseEngine(); }

uint32_t CTTSSAPI4::VolumeValue(uint16_t percent) {
  // 50 percent gives 32767 after rounding down, and the same value in both words makes 0x7FFF7FFF.
  const uint32_t v = static_cast<uint16_t>(std::floor(percent / 100.0 * 65535.0));
  return v + v * 65536u;
}

void CTTSSAPI4::ReleaseEngine() {
  // The handler is detached and the service destroyed before the window, because Queue posts to
  // that window. The attributes go before the service, as they hold a plain pointer to it.
  if (m_engine) m_engine->SetEventHandler({});
  m_attributes.reset();
  m_engine.reset();
  m_notifyWindow.reset();
  m_bufNotify.reset();
  m_notify.reset();
  std::lock_guard lock(m_eventsMutex);
  m_events.clear();
}

void CTTSSAPI4::ApplySettings() {
  if (!m_attributes) return;
  m_attributes->PitchSet(m_pitch);
  m_attributes->SpeedSet(m_speed);
  m_attributes->VolumeSet(VolumeValue(m_volume));
}

int CTTSSAPI4::EnumVoices(win::HWND owner) {
  m_voices.clear();
  m_modes.clear();
  m_voiceCount = 0;
  ReleaseEngine();
  std::unique_ptr<speech::SpeechService> service = m_factory();
  if (!service) {
    m_available = 0;
    return kFail;
  }
  const CTTSVoiceExcludeList excluded;
  int counter = 0;
  for (const auto& mode : service->ListVoices()) {
    CTTSVoiceInfo info;
    info.m_name = xml::WideFromUtf8(mode.name);
    info.m_engineKind = TTS_ENGINE_SAPI4;
    info.m_modeGuid = speech::GuidFromName(mode.module + "/" + mode.name);
    info.m_engineGuid = speech::GuidFromName(mode.module);
    // Counted before the exclusion test, so the index is the voice's place in the service's full
    // list, not in m_voices.
    info.m_tokenIndex = counter++;
    if (excluded.Contains(info)) continue;
    m_voices.push_back(std::move(info));
    // m_modes stays parallel to m_voices; SelectVoice uses one index for both.
    m_modes.push_back(mode);
  }
  m_voiceCount = static_cast<int>(m_voices.size());
  // Having no usable voice is not an error: the call returns kDone, the engine stays unavailable
  // and the local service is destroyed on return.
  if (m_voices.empty() || !service->SelectVoice(m_modes.front())) {
    m_available = 0;
    return kDone;
  }
  m_engine = std::move(service);
  m_attributes = std::make_unique<CTTSAttributes>(m_engine.get());
  ApplySettings();
  m_bufNotify = std::make_unique<CBufNotify>(this);
  m_notify = std::make_unique<CNotify>(this);
  m_notifyWindow = std::make_unique<CSpeechNotifyWindow>([this] { Drain(); });
  // Connected only after the sinks and the window exist, since a report may arrive as soon as the
  // handler is set.
  m_engine->SetEventHandler([this](const speech::ServiceEvent& e) { Queue(e); });
  m_owner = owner;
  m_currentVoice = 0;
  m_available = 1;
  return kDone;
}

int CTTSSAPI4::SelectVoice(unsigned int index) {
  if (index >= m_voices.size()) return kNotDone;
  if (!m_engine || !m_engine->SelectVoice(m_modes[index])) return kFail;
  m_currentVoice = static_cast<int>(index);
  return kDone;
}

int CTTSSAPI4::Speak(std::wstring text) {
  // Stays set until the Begin report of the new text clears it through OnTextStarted; word and end
  // reports handled before that are ignored.
  m_stopped = 1;
  if (!m_engine) return kNotDone;
  m_spokenText = ReplaceNoBreakSpaces(std::move(text));
  m_engine->Cancel();
  // Comes after Cancel so that reports queued up to and during the cancel are discarded too.
  NewGeneration();
  ApplySettings();
  return m_engine->Speak(m_spokenText) ? kDone : kFail;
}

int CTTSSAPI4::Stop() {
  if (!m_engine) return kNotDone;
  m_stopped = 1;
  const bool cancelled = m_engine->Cancel();
  NewGeneration();
  return cancelled ? kDone : kFail;
}

void CTTSSAPI4::NewGeneration() {
  std::lock_guard lock(m_eventsMutex);
  ++m_generation;
  m_events.clear();
}

void CTTSSAPI4::Queue(const speech::ServiceEvent& event) {
  {
    std::lock_guard lock(m_eventsMutex);
    m_events.push_back({event, m_generation});
  }
  // Posted after the lock is released, so the draining side does not have to wait for it.
  if (m_notifyWindow) m_notifyWindow->Post();
}

void CTTSSAPI4::Drain() {
  for (;;) {
    speech::ServiceEvent event;
    {
      // Held only while one entry is taken out. The sinks run unlocked because Send calls the
      // owner synchronously, and an owner that calls Speak or Stop from there would lock this same
      // non-recursive mutex again in NewGeneration.
      std::lock_guard lock(m_eventsMutex);
      if (m_events.empty()) return;
      const QueuedEvent queued = m_events.front();
      m_events.pop_front();
      if (queued.generation != m_generation) continue;
      event = queued.event;
    }
    // A report the service numbered for an earlier text is late, whenever it came.
    if (event.message != 0 && m_engine && event.message != m_engine->LastMessage()) continue;
    switch (event.kind) {
      case speech::ServiceEventKind::Begin:
        if (m_bufNotify) m_bufNotify->TextDataStarted();
        break;
      case speech::ServiceEventKind::WordMark:
        // The service's position is doubled into a byte offset, which OnWordPosition halves again.
        if (m_bufNotify) m_bufNotify->WordPosition(0, static_cast<uint32_t>(event.position) * 2);
        break;
      case speech::ServiceEventKind::End:
        if (m_notify) m_notify->AudioStop();
        break;
      case speech::ServiceEventKind::Cancel: break;
    }
  }
}

void CTTSSAPI4::Send() {
  // SendMessageW returns only after the owner has handled the message, so passing the address of
  // the reused m_word is enough; an owner that needs the word later must copy it.
  if (m_owner) win::SendMessageW(m_owner, ZEP_TTS_DONE, reinterpret_cast<win::WPARAM>(&m_word), 0);
}

void CTTSSAPI4::OnWordPosition(uint32_t byteOffset) {
  if (m_stopped) return;
  const size_t start = byteOffset / 2;
  // The word runs to the next space, or to the end of the text for the last one. In "the cat sat",
  // byte offset 8 gives start 4, end 7 and the word "cat".
  size_t end = start <= m_spokenText.size() ? m_spokenText.find(L' ', start) : std::wstring::npos;
  if (end == std::wstring::npos) end = m_spokenText.size();
  const long length = static_cast<long>(end) - static_cast<long>(start);
  if (length >= 0) m_word.m_word = m_spokenText.substr(start, static_cast<size_t>(length));
  m_word.m_start = static_cast<int>(start);
  m_word.m_length = static_cast<int>(length);
  m_word.m_tag = m_tag;
  Send();
}

void CTTSSAPI4::OnAudioStop() {
  if (m_stopped) return;
  m_word.SetEnd(m_tag);
  Send();
}
