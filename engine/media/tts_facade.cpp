/*
 * Joins three speech engines behind one voice index and one set of controls. EnumVoices starts the
 * engines named by the flags and gathers their voices. SelectVoice stops the speech in progress,
 * turns the common index into the engine's own and records the engine in m_currentKind. Speak,
 * Stop and the speed and pitch queries follow that kind, which is SAPI 4 until a selection changes
 * it, while the setters do not depend on it.
 */
#include "engine/media/tts_facade.h"

namespace {
constexpr int kNotDone = 1;
}

CTTS::CTTS() : CTTS(CTTSSAPI4::ServiceFactory(), CTTSSAPI5::VoiceFactory()) {}

CTTS::CTTS(CTTSSAPI4::ServiceFactory services, CTTSSAPI5::VoiceFactory voices)
    : m_sapi4(std::make_unique<CTTSSAPI4>(std::move(services))),
      m_sapi5(std::make_unique<CTTSSAPI5>(std::move(voices))),
      m_voxSentence(std::make_unique<CTTSVOXSentence>()),
      m_vox(m_voxSentence.get()) {}

CTTS::~CTTS() {
  // m_vox only points at the object m_voxSentence owns, so it is cleared before that object goes.
  m_vox = nullptr;
  m_voxSentence.reset();
  m_sapi5.reset();
  m_sapi4.reset();
}

// An engine that answers below zero adds no voices. The result is that of the last engine asked,
// or 1 if the flags name none.
int CTTS::EnumVoices(win::HWND owner, int flags) {
  m_voices.clear();
  int result = 1;
  if (flags & TTS_ENGINE_SAPI4) {
    result = m_sapi4->EnumVoices(owner);
    if (result >= 0) m_voices.insert(m_voices.end(), m_sapi4->GetVoices().begin(), m_sapi4->GetVoices().end());
  }
  if (flags & TTS_ENGINE_SAPI5) {
    result = m_sapi5->Init(owner);
    if (result >= 0) m_voices.insert(m_voices.end(), m_sapi5->GetVoices().begin(), m_sapi5->GetVoices().end());
  }
  if (flags & TTS_ENGINE_VOX) {
    result = m_vox->EnumVoices(owner, TTS_ENGINE_VOX);
    if (result >= 0)
      m_voices.insert(m_voices.end(), m_voxSentence->GetVoices().begin(), m_voxSentence->GetVoices().end());
  }
  return result;
}

int CTTS::GetVoiceCount() {
  int count = 0;
  if (m_sapi4->IsAvailable()) count += static_cast<int>(m_sapi4->GetVoices().size());
  if (m_sapi5->IsAvailable()) count += static_cast<int>(m_sapi5->GetVoices().size());
  if (m_vox->IsAvailable()) count += m_vox->GetVoiceCount();
  return count;
}

bool CTTS::IsAvailable() { return m_sapi4->IsAvailable() || m_sapi5->IsAvailable() || m_vox->IsAvailable(); }

int CTTS::SelectVoice(unsigned int index) {
  // The engine in use is noted as the previous one first, so that the stop below reaches it; its
  // speech ends even if the selection then fails.
  m_previousKind = m_currentKind;
  StopPreviousEngine();
  if (!IsAvailable()) return kNotDone;
  const auto c4 = static_cast<unsigned int>(m_sapi4->GetVoices().size());
  const auto c5 = static_cast<unsigned int>(m_sapi5->GetVoices().size());
  int result = kNotDone;
  // The index runs over the engines' own lists, not m_voices. With 2 SAPI 4 and 3 SAPI 5 voices,
  // index 4 is SAPI 5 voice 2, and index 5 matches nothing and gives kNotDone. Each subtraction
  // follows a test that keeps the unsigned value from wrapping.
  if (index < c4) {
    result = m_sapi4->SelectVoice(index);
    if (result == 0) m_currentKind = TTS_ENGINE_SAPI4;
  } else if (index - c4 < c5) {
    result = m_sapi5->SelectVoice(index - c4);
    if (result == 0) m_currentKind = TTS_ENGINE_SAPI5;
  } else if (index - c4 - c5 < static_cast<unsigned int>(m_vox->GetVoiceCount())) {
    result = m_voxSentence->SelectVoice(index - c4 - c5);
    m_currentKind = TTS_ENGINE_VOX;
  }
  // A voice that could not be selected leaves the current one as it was, so that callers
  // comparing it with the voice they want try again instead of trusting a failed choice.
  if (result == 0) m_currentVoice = static_cast<int>(index);
  return result;
}

int CTTS::Speak(std::wstring text) {
  if (!IsAvailable()) return kNotDone;
  switch (m_currentKind) {
    case TTS_ENGINE_SAPI4: return m_sapi4->Speak(std::move(text));
    case TTS_ENGINE_SAPI5: return m_sapi5->Speak(std::move(text));
    case TTS_ENGINE_VOX: return m_vox->Speak(text);
    default: return kNotDone;
  }
}

int CTTS::StopKind(int kind) {
  if (!IsAvailable()) return kNotDone;
  switch (kind) {
    case TTS_ENGINE_SAPI4: return m_sapi4->Stop();
    case TTS_ENGINE_SAPI5: return m_sapi5->Stop();
    case TTS_ENGINE_VOX: return m_vox->Stop(0);
    default: return kNotDone;
  }
}

int CTTS::Stop() { return StopKind(m_currentKind); }

// m_previousKind changes only in SelectVoice, so after a switch this stops the engine that was
// left.
int CTTS::StopPreviousEngine() { return StopKind(m_previousKind); }

// Every engine gets the value, unscaled, so one selected later already has it.
void CTTS::SetSpeed(int value) {
  m_sapi4->m_speed = static_cast<uint32_t>(value);
  m_sapi5->SetRate(value);
  m_voxSentence->SetRate(static_cast<uint16_t>(value));
}

void CTTS::SetPitch(int value) {
  m_sapi4->m_pitch = static_cast<uint16_t>(value);
  m_sapi5->SetPitch(static_cast<int16_t>(value));
  m_voxSentence->SetPitch(static_cast<uint16_t>(value));
}

void CTTS::SetVolume(int value) {
  m_sapi4->m_volume = static_cast<uint16_t>(value);
  m_sapi5->SetVolume(static_cast<uint16_t>(value));
  m_voxSentence->SetVolume(static_cast<uint16_t>(value));
}

void CTTS::SetTag(int tag) {
  m_sapi4->m_tag = tag;
  m_sapi5->SetTag(tag);
}

// Only SAPI 4 is asked. For the other kinds the answer is 0, the middle of their -10 to 10 range,
// whatever was set.
int CTTS::GetSpeed() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return 0;
  uint32_t speed = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) a->SpeedGet(&speed);
  return static_cast<int>(speed);
}

// The limit is found by writing the lowest value and reading back what the engine made of it.
// Asking therefore writes to the engine's attribute, though not to the stored m_speed. Without
// attributes the result is 0.
int CTTS::GetMinSpeed() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return -10;
  uint32_t speed = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) {
    a->SpeedSet(0);
    a->SpeedGet(&speed);
  }
  return static_cast<int>(speed);
}

int CTTS::GetMaxSpeed() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return 10;
  uint32_t speed = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) {
    a->SpeedSet(0xFFFFFFFFu);
    a->SpeedGet(&speed);
  }
  return static_cast<int>(speed);
}

int CTTS::GetPitch() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return 0;
  uint16_t pitch = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) a->PitchGet(&pitch);
  return pitch;
}

// Probes the limit as GetMinSpeed does, but with a 16-bit value.
int CTTS::GetMinPitch() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return -10;
  uint16_t pitch = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) {
    a->PitchSet(0);
    a->PitchGet(&pitch);
  }
  return pitch;
}

int CTTS::GetMaxPitch() {
  if (m_currentKind != TTS_ENGINE_SAPI4) return 10;
  uint16_t pitch = 0;
  if (CTTSAttributes* a = m_sapi4->GetAttributes()) {
    a->PitchSet(0xFFFF);
    a->PitchGet(&pitch);
  }
  return pitch;
}
