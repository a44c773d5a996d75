#pragma once
// The in-process synthesiser. The library keeps one global state, so the process shares
// one instance and only one synthesis runs at a time. A text is synthesised a piece
// (about a sentence) at a time and the engine is handed on in turn between pieces, so a
// voice reading a long text never holds up another voice for longer than one piece.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace speech {

// One installed voice as the synthesiser lists it.
struct VoiceToken {
  std::wstring description;   // the voice's display name
  std::string identifier;     // what selects it
  std::string languageTag;    // "en-us"; "" when the voice names none
  std::wstring languageAttr;  // the language number in hexadecimal ("409"); "1000" when it has none
  std::wstring vendorAttr;
};

struct SynthSettings {
  std::string voice;  // identifier; "" for the default voice
  int wordsPerMinute = 175;
  int pitch = 50;    // 0..100
  int volume = 100;  // 0..200
};

class SynthSink {
 public:
  virtual ~SynthSink() = default;
  // Asked each time the synthesiser is free for the text's next piece: false when the
  // text is no longer wanted.
  virtual bool Wanted() { return true; }
  // Returns false to abandon the text.
  virtual bool OnAudio(const int16_t* samples, size_t count) = 0;
  // A word at character `position` (from 0) of the text, `length` characters long,
  // starting `sample` samples after the start of the text's audio.
  virtual void OnWord(uint64_t sample, int position, int length) = 0;
};

class EspeakLibrary {
 public:
  static EspeakLibrary& Instance();

  bool Ready() const { return sampleRate_ > 0; }
  int SampleRate() const { return sampleRate_; }
  const std::vector<VoiceToken>& Voices() const { return voices_; }

  // Runs the whole text through the synthesiser, piece by piece, each piece with these
  // settings (another voice may have used others in between); false when it failed or
  // the sink abandoned it.
  bool Synthesize(const std::wstring& text, const SynthSettings& settings, SynthSink& sink);

 private:
  EspeakLibrary();
  int sampleRate_ = 0;
  std::vector<VoiceToken> voices_;
};

// A stretch of a text: `begin` and `length` in characters.
struct TextPiece {
  size_t begin = 0;
  size_t length = 0;
  bool operator==(const TextPiece&) const = default;
};

// The pieces a text is synthesised in, covering it in order: each ends after a sentence
// end (with the spaces behind it), or, where a sentence is longer than `limit`
// characters, at a clause mark or space before the limit. An abbreviation or an initial
// ("Mr. Smith", "J. Smith") does not end a sentence.
std::vector<TextPiece> SplitForSynthesis(std::wstring_view text, size_t limit = 200);

// The rate, pitch and volume scales our callers use, turned into the synthesiser's.
int WordsPerMinuteFromRate(long rate);       // -10..10, 0 normal
int SynthPitchFromPitch(int pitch);          // -10..10, 0 normal
int SynthVolumeFromVolume(unsigned volume);  // 0..100 percent

}  // namespace speech
