#include "platform/speech/espeak_library.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwctype>
#include <iterator>
#include <mutex>

#include "platform/speech/language_ids.h"
#include "platform/xml/utf8.h"

namespace speech {

namespace {

// Hands the engine out in the order it was asked for. A plain mutex would let the voice
// that just finished a piece take it straight back, however long another voice waited.
class EngineTurns {
 public:
  void Take() {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
  }
  void Give() {
    {
      std::lock_guard lock(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

EngineTurns& Turns() {
  static EngineTurns turns;
  return turns;
}

class EngineTurn {
 public:
  EngineTurn() { Turns().Take(); }
  ~EngineTurn() { Turns().Give(); }
  EngineTurn(const EngineTurn&) = delete;
  EngineTurn& operator=(const EngineTurn&) = delete;
};

// The piece being synthesised. The library's callback has no context of its own; only
// one piece is synthesised at a time, so this is enough. Written under the engine turn.
struct RunningPiece {
  SynthSink* sink = nullptr;
  int offset = 0;        // where the piece starts in the whole text
  uint64_t base = 0;     // samples of the text's earlier pieces
  uint64_t samples = 0;  // samples of this piece so far
  bool abandoned = false;
};
RunningPiece* g_piece = nullptr;

// The voice the library has loaded: loading one reads its files, so it is loaded again
// only when the engine passes to a voice that speaks with another.
std::string g_loadedVoice;

int OnSynth(short* wav, int count, espeak_EVENT* events) {
  RunningPiece* piece = g_piece;
  if (!piece) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD && e->text_position > 0) {
      piece->sink->OnWord(piece->base + static_cast<uint64_t>(std::max(e->sample, 0)),
                          piece->offset + e->text_position - 1, e->length);
    }
  }
  if (wav && count > 0) {
    piece->samples += static_cast<uint64_t>(count);
    if (!piece->sink->OnAudio(reinterpret_cast<const int16_t*>(wav), static_cast<size_t>(count))) {
      piece->abandoned = true;
      return 1;
    }
  }
  return 0;
}

// Puts the voice's own settings in place: the voice before it may have used others.
bool ApplySettings(const SynthSettings& settings) {
  const std::string& voice = settings.voice.empty() ? std::string(ESPEAKNG_DEFAULT_VOICE) : settings.voice;
  if (voice != g_loadedVoice) {
    g_loadedVoice.clear();
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
    g_loadedVoice = voice;
  }
  espeak_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
  espeak_SetParameter(espeakPITCH, settings.pitch, 0);
  espeak_SetParameter(espeakVOLUME, settings.volume, 0);
  return true;
}

bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) || c == L'\u00a0'; }

bool IsSentenceMark(wchar_t c) {
  return c == L'.' || c == L'!' || c == L'?' || c == L'\u2026' || c == L'\u3002' || c == L'\uff01' || c == L'\uff1f';
}

bool IsCloser(wchar_t c) {
  return c == L'"' || c == L'\'' || c == L')' || c == L']' || c == L'\u00bb' || c == L'\u201d' || c == L'\u2019';
}

bool IsClauseMark(wchar_t c) { return c == L',' || c == L';' || c == L':' || c == L'\u2014'; }

size_t SkipSpaces(std::wstring_view text, size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// False where the mark at `mark` does not end the sentence although spaces follow it:
// an initial, a common abbreviation, or a text that goes on in lower case.
bool EndsSentence(std::wstring_view text, size_t start, size_t mark, size_t next) {
  if (std::iswlower(static_cast<wint_t>(text[next]))) return false;
  if (text[mark] != L'.') return true;
  size_t word = mark;
  while (word > start && std::iswalpha(static_cast<wint_t>(text[word - 1]))) --word;
  const std::wstring_view before = text.substr(word, mark - word);
  static constexpr std::wstring_view kAbbreviations[] = {L"Mr", L"Mrs",  L"Ms", L"Dr", L"St", L"Jr",
                                                         L"Sr", L"Prof", L"Mt", L"No", L"vs", L"etc"};
  if (before.size() == 1) return false;
  return std::find(std::begin(kAbbreviations), std::end(kAbbreviations), before) == std::end(kAbbreviations);
}

size_t PieceEnd(std::wstring_view text, size_t start, size_t limit) {
  const size_t n = text.size();
  size_t clause = 0;
  size_t space = 0;
  size_t i = start;
  for (; i < n && i - start < limit; ++i) {
    const wchar_t c = text[i];
    if (IsSentenceMark(c)) {
      size_t after = i + 1;
      while (after < n && (IsSentenceMark(text[after]) || IsCloser(text[after]))) ++after;
      const size_t next = SkipSpaces(text, after);
      if (next == n) return n;
      // Full-width marks end a sentence with no space behind them.
      if ((next > after || c >= L'\u3000') && EndsSentence(text, start, i, next)) return next;
      i = after - 1;
    } else if (IsClauseMark(c) && i + 1 < n && IsSpace(text[i + 1])) {
      clause = SkipSpaces(text, i + 1);
    } else if (IsSpace(c) && i > start) {
      space = SkipSpaces(text, i);
    }
  }
  if (i == n) return n;
  // A clause mark early in the piece would leave a piece far shorter than it need be.
  if (clause > start + limit / 2) return clause;
  if (space) return space;
  return i;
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
  EngineTurn turn;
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
      // A voice whose language has no number gets the number of an unnamed language: an
      // empty attribute would be taken for the default language (US English) above.
      constexpr uint16_t kUnnamedLanguage = 0x1000;
      const uint16_t id = LanguageIdFromTag(token.languageTag);
      wchar_t hex[8];
      std::swprintf(hex, 8, L"%x", id ? id : kUnnamedLanguage);
      token.languageAttr = hex;
      token.vendorAttr = L"espeak-ng";
      voices_.push_back(std::move(token));
    }
  }
  sampleRate_ = rate;
}

bool EspeakLibrary::Synthesize(const std::wstring& text, const SynthSettings& settings, SynthSink& sink) {
  if (!Ready()) return false;
  RunningPiece running;
  running.sink = &sink;
  for (const TextPiece& piece : SplitForSynthesis(text)) {
    EngineTurn turn;
    if (!sink.Wanted() || !ApplySettings(settings)) return false;
    const std::wstring part = text.substr(piece.begin, piece.length);
    running.offset = static_cast<int>(piece.begin);
    running.samples = 0;
    g_piece = &running;
    const espeak_ERROR r = espeak_Synth(part.c_str(), (part.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                                        espeakCHARS_WCHAR, nullptr, nullptr);
    g_piece = nullptr;
    if (r != EE_OK || running.abandoned) return false;
    running.base += running.samples;
  }
  return true;
}

std::vector<TextPiece> SplitForSynthesis(std::wstring_view text, size_t limit) {
  limit = std::max<size_t>(limit, 1);
  std::vector<TextPiece> pieces;
  for (size_t start = 0; start < text.size();) {
    const size_t end = PieceEnd(text, start, limit);
    pieces.push_back({start, end - start});
    start = end;
  }
  return pieces;
}

int WordsPerMinuteFromRate(long rate) {
  // Each step of the caller's scale is a tenth of a tripling, as in common desktop speech.
  const double r = std::clamp<long>(rate, -10, 10);
  return std::clamp(static_cast<int>(std::lround(175.0 * std::pow(3.0, r / 10.0))), 80, 450);
}

int SynthPitchFromPitch(int pitch) { return std::clamp(50 + 5 * pitch, 0, 100); }

int SynthVolumeFromVolume(unsigned volume) { return static_cast<int>(std::min(volume, 100u)); }

}  // namespace speech
