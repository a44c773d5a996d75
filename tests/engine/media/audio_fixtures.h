#pragma once
// Audio made at test time: sines written with our own WAVE writer, speech from
// espeak-ng and MP3 from LAME's encoder, plus a message pump and a notify window that
// records what it is sent.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "test_wait.h"

namespace audiotest {

// A fresh folder under the temporary folder, removed with what it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<int16_t> Sine(double frequency, int rate, double seconds, int channels = 1, double amplitude = 12000);
// A PCM WAVE file of the samples (interleaved when channels is 2); tag 1 unless given.
bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels, uint16_t tag = 1);
// An ADPCM WAVE file (tag 0xDA01 or 0xDA03) of mono samples.
bool WriteAdpcmWave(const std::string& path, const std::vector<int16_t>& samples, int rate, uint16_t tag);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a program with an argument vector; true when it exited with 0.
bool Run(const std::vector<std::string>& argv);
bool HaveProgram(const std::string& name);
// lame with the given options from a WAVE file; false when lame is missing or failed.
bool EncodeMp3(const std::string& wave, const std::string& mp3, const std::vector<std::string>& options = {});
bool Speak(const std::string& text, const std::string& wave);

// Zero crossings per second over the samples of one channel.
double EstimateFrequency(const std::vector<int16_t>& samples, int rate, int channels = 1, int channel = 0);

using tgtest::PumpUntil;

// A window that keeps every message it is sent in the given range.
class MessageLog {
 public:
  struct Entry {
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    std::string clipId;  // for zep.audioplayer.done: the id of the clip sent
  };
  MessageLog();
  ~MessageLog();
  win::HWND Window() const { return hwnd_; }
  std::vector<Entry> entries;
  std::function<void(const Entry&)> onMessage;

 private:
  win::HWND hwnd_ = nullptr;
};

}  // namespace audiotest
