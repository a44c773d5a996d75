#include "platform/speech/espeak_library.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/speech/language_ids.h"
#include "platform/xml/utf8.h"

namespace speech {

namespace {

std::mutex& LibraryMutex() {
  static std::mutex m;
  return m;
}

// The library's callback has no context of its own; only one synthesis runs at a time,
// so the sink of the running one is enough.
SynthSink* g_sink = nullptr;
bool g_abandoned = false;

int OnSynth(short* wav, int count, espeak_EVENT* events) {
  if (!g_sink) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD && e->text_position > 0) {
      g_sink->OnWord(static_cast<uint64_t>(std::max(e->sample, 0)), e->text_position - 1, e->length);
    }
  }
  if (wav && count > 0 && !g_sink->OnAudio(reinterpret_cast<const int16_t*>(wav), static_cast<size_t>(count))) {
    g_abandoned = true;
    return 1;
  }
  return 0;
}

std::string FirstLanguage(const char* languages) {
  // A list of (priority byte, NUL-terminated name) pairs.
  if (!languages || !languages[0]) return {};
  return std::string(languages + 1);
}

}  // namespace

EspeakLibrary& EspeakLibrary::Instance() {
  static EspeakLibrary library;
  return library;
}

EspeakLibrary::EspeakLibrary() {
  std::lock_guard lock(LibraryMutex());
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, 0);
  if (rate <= 0) return;
  espeak_SetSynthCallback(OnSynth);
  if (const espeak_VOICE** list = espeak_ListVoices(nullptr)) {
    for (; *list; ++list) {
      const espeak_VOICE* v = *list;
      if (!v->name || !v->identifier) continue;
      VoiceToken token;
      token.description = xml::WideFromUtf8(v->name);
      token.identifier = v->identifier;
      token.languageTag = FirstLanguage(v->languages);
      if (uint16_t id = LanguageIdFromTag(token.languageTag)) {
        wchar_t hex[8];
        std::swprintf(hex, 8, L"%x", id);
        token.languageAttr = hex;
      }
      token.vendorAttr = L"espeak-ng";
      voices_.push_back(std::move(token));
    }
  }
  sampleRate_ = rate;
}

bool EspeakLibrary::Synthesize(const std::wstring& text, const SynthSettings& settings, SynthSink& sink) {
  if (!Ready()) return false;
  std::lock_guard lock(LibraryMutex());
  if (!sink.Wanted()) return false;
  if (!settings.voice.empty() && espeak_SetVoiceByName(settings.voice.c_str()) != EE_OK) return false;
  espeak_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
  espeak_SetParameter(espeakPITCH, settings.pitch, 0);
  espeak_SetParameter(espeakVOLUME, settings.volume, 0);
  g_sink = &sink;
  g_abandoned = false;
  const espeak_ERROR r = espeak_Synth(text.c_str(), (text.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                                      espeakCHARS_WCHAR, nullptr, nullptr);
  g_sink = nullptr;
  return r == EE_OK && !g_abandoned;
}

int WordsPerMinuteFromRate(long rate) {
  // Each step of the caller's scale is a tenth of a tripling, as in common desktop speech.
  const double r = std::clamp<long>(rate, -10, 10);
  return std::clamp(static_cast<int>(std::lround(175.0 * std::pow(3.0, r / 10.0))), 80, 450);
}

int SynthPitchFromPitch(int pitch) { return std::clamp(50 + 5 * pitch, 0, 100); }

int SynthVolumeFromVolume(unsigned volume) { return static_cast<int>(std::min(volume, 100u)); }

}  // namespace speech
