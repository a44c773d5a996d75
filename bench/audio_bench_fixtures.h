#pragma once
// Audio the audio benchmarks share, made when they start: speech from espeak-ng (or a
// sweep when it is missing) and its MP3 from LAME's encoder.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/media/wave_file.h"

extern char** environ;

namespace audiobench {

// A folder of the run's own, removed with what is in it when the program ends.
struct BenchFolder {
  std::string path;
  bool made = false;
  BenchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tgaudiobenchXXXXXX";
    made = mkdtemp(pattern.data()) != nullptr;
    path = made ? pattern : std::filesystem::temp_directory_path().string();
  }
  ~BenchFolder() {
    std::error_code error;
    if (made) std::filesystem::remove_all(path, error);
  }
};

inline std::string WorkFolder() {
  static const BenchFolder folder;
  return folder.path;
}

inline bool Run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 16-bit mono samples at 22050 Hz, about `seconds` long.
inline std::vector<int16_t> Speech(double seconds) {
  const std::string wave = WorkFolder() + "/speech.wav";
  std::vector<int16_t> out;
  if (Run({"espeak-ng", "-w", wave,
           "This is a talking book. Each phrase is a clip of recorded narration, and the reader may "
           "listen faster or slower without the voice changing its pitch."})) {
    DaisyReadIO reader;
    if (reader.OpenWave(wave) && reader.Format().nSamplesPerSec == 22050 && reader.Format().nChannels == 1) {
      std::vector<int16_t> once(reader.GetDataSize() / 2);
      reader.ReadData(once.data(), static_cast<long>(once.size() * 2));
      while (!once.empty() && out.size() < seconds * 22050) out.insert(out.end(), once.begin(), once.end());
    }
  }
  if (out.empty()) {
    for (int i = 0; i < seconds * 22050; ++i) {
      const double t = i / 22050.0;
      out.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * (120 + 40 * std::sin(t)) * t)));
    }
  }
  return out;
}

inline std::string WriteWave(const std::string& name, const std::vector<int16_t>& samples, int rate) {
  const std::string path = WorkFolder() + "/" + name;
  DaisyWriteIO writer;
  writer.SetFormat(audio::MakePcmFormat(1, static_cast<uint32_t>(rate), 16));
  writer.CreateWave(path);
  writer.WriteSamples(samples.data(), static_cast<long>(samples.size() * 2));
  writer.Close();
  return path;
}

// An MP3 of the speech; empty when LAME's encoder is missing.
inline std::string SpeechMp3(double seconds) {
  static const std::string path = [seconds] {
    const std::string wave = WriteWave("speech_for_mp3.wav", Speech(seconds), 22050);
    const std::string mp3 = WorkFolder() + "/speech.mp3";
    return Run({"lame", "--quiet", "-b", "64", wave, mp3}) ? mp3 : std::string();
  }();
  return path;
}

}  // namespace audiobench
