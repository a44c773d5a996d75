/*
 * Builds the audio that the media tests play and observes what the code under test sends back.
 * Samples come from Sine as interleaved 16-bit values, go through DaisyWriteIO into a file, and
 * can then be turned into MP3 by an external program that Run starts. Both external tools are
 * looked up with HaveProgram first, so a caller can skip a test where they are not installed.
 * MessageLog is the receiving end: its window procedure stores the audio messages and then calls
 * the test's hook.
 */
#include "engine/media/audio_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/media/media_clip.h"
#include "engine/media/wave_file.h"
#include "foundation/app_messages.h"
#include "test_wait.h"

// POSIX leaves this declaration to the program; Run passes it on so the child inherits the
// environment.
extern char** environ;

namespace audiotest {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X characters, so it needs a mutable buffer. On
  // failure path_ stays empty, and the destructor then removes nothing.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/tgaudioXXXXXX";
  if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<int16_t> Sine(double frequency, int rate, double seconds, int channels, double amplitude) {
  const size_t frames = static_cast<size_t>(std::llround(rate * seconds));
  std::vector<int16_t> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    // The phase comes from the index rather than a running sum, so rounding does not build up. The
    // amplitude must stay within 32767 for the cast to hold.
    const auto v = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels, uint16_t tag) {
  DaisyWriteIO writer;
  WAVEFORMATEX f = audio::MakePcmFormat(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16);
  f.wFormatTag = tag;
  writer.SetFormat(f);
  if (!writer.CreateWave(path)) return false;
  // Two bytes per sample. An empty vector skips the write and still produces a file without
  // samples.
  const long bytes = static_cast<long>(samples.size() * 2);
  if (bytes && writer.WriteSamples(samples.data(), bytes) != bytes) return false;
  return writer.Close() == 1;
}

bool WriteAdpcmWave(const std::string& path, const std::vector<int16_t>& samples, int rate, uint16_t tag) {
  DaisyWriteIO writer;
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = 1;
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  // Four bits per sample is half a byte, so 22050 samples per second give 11025 bytes per second.
  f.nAvgBytesPerSec = static_cast<uint32_t>(rate / 2);
  f.nBlockAlign = tag == WAVE_TAG_ADPCM_BLOCKS ? 1152 : 1;
  f.wBitsPerSample = 4;
  f.cbSize = tag == WAVE_TAG_ADPCM_BLOCKS ? 2 : 0;
  writer.SetFormat(f);
  if (!writer.CreateWave(path)) return false;
  const long bytes = static_cast<long>(samples.size() * 2);
  if (bytes && writer.WriteSamples(samples.data(), bytes) != bytes) return false;
  return writer.Close() == 1;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; they point into argv's strings, which outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  // A child ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // With "/bin:" the last start equals the size; that empty entry is skipped and the loop ends.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool EncodeMp3(const std::string& wave, const std::string& mp3, const std::vector<std::string>& options) {
  if (!HaveProgram("lame")) return false;
  std::vector<std::string> argv = {"lame", "--quiet"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(wave);
  argv.push_back(mp3);
  return Run(argv);
}

bool Speak(const std::string& text, const std::string& wave) {
  if (!HaveProgram("espeak-ng")) return false;
  return Run({"espeak-ng", "-w", wave, text});
}

double EstimateFrequency(const std::vector<int16_t>& samples, int rate, int channels, int channel) {
  size_t crossings = 0;
  size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t i = 1; i < frames; ++i) {
    const int a = samples[(i - 1) * channels + channel];
    const int b = samples[i * channels + channel];
    // Only upward crossings count, one per period. A quarter second of samples therefore resolves
    // steps of about 4 Hz, which is why callers allow a few hertz.
    if (a < 0 && b >= 0) ++crossings;
  }
  return frames ? static_cast<double>(crossings) * rate / static_cast<double>(frames) : 0;
}

MessageLog::MessageLog() {
  // A class name can be registered once per process, while tests create many logs.
  static const bool registered = [] {
    win::WNDCLASSW wc;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = L"AudioTestMessageLog";
    win::RegisterClassW(&wc);
    return true;
  }();
  (void)registered;
  hwnd_ = win::CreateWindowExW(0, L"AudioTestMessageLog", L"", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
  win::SetWindowProc(hwnd_, [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == ZEP_AUDIOPLAYER_DONE || message == ZEP_AUDIOREC_RECTIME || message == ZEP_AUDIOREC_DONE) {
      Entry e{message, wParam, lParam, {}};
      // The id is copied while the message is handled, so the entry does not depend on the clip
      // living on.
      if (message == ZEP_AUDIOPLAYER_DONE && lParam) e.clipId = reinterpret_cast<const CMediaClip*>(lParam)->GetId();
      // Stored before the hook runs, so the hook finds its own message in entries. It gets a
      // reference into the vector and must not grow or clear it while using that reference.
      entries.push_back(e);
      if (onMessage) onMessage(entries.back());
      return win::LRESULT{0};
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
  });
}

MessageLog::~MessageLog() {
  if (hwnd_ && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
}

}  // namespace audiotest
