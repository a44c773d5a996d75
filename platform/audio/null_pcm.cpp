#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/null_audio.h"
#include "platform/audio/pcm_stream.h"

namespace audio {

namespace {

using Clock = std::chrono::steady_clock;

struct NullSettings {
  std::mutex mutex;
  bool forced = false;
  bool speedSet = false;
  double speed = 1.0;
  NullOutputObserver observer;
  unsigned long drops = 0;
  NullInputSource source;
};

NullSettings& Settings() {
  static NullSettings settings;
  return settings;
}

bool EnvFlag(const char* name) {
  const char* value = std::getenv(name);
  return value && std::string(value) == "1";
}

// Waits until `until` in short steps, so that an abort is seen within a few ms.
void WaitUntil(Clock::time_point until, const AbortCheck& aborted) {
  while (!aborted()) {
    const auto now = Clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(5)));
  }
}

// Keeps the stream's own clock, so that waits add up to real time however the work
// between them is spread.
class StreamClock {
 public:
  explicit StreamClock(const WAVEFORMATEX& format) : bytesPerSecond_(format.nAvgBytesPerSec) {}

  void Advance(size_t bytes, const AbortCheck& aborted) {
    const double speed = GetNullAudioSpeed();
    if (speed <= 0 || bytesPerSecond_ == 0) return;
    const auto now = Clock::now();
    // After a pause (nothing queued for a while) the stream starts again from now.
    if (next_ < now - std::chrono::milliseconds(100)) next_ = now;
    next_ += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_ / speed));
    WaitUntil(next_, aborted);
  }

  void Restart() { next_ = Clock::time_point{}; }

 private:
  double bytesPerSecond_;
  Clock::time_point next_{};
};

class NullOutput final : public PcmOutput {
 public:
  explicit NullOutput(const WAVEFORMATEX& format) : format_(format), clock_(format) {}

  void Write(const BYTE* data, size_t bytes, const AbortCheck& aborted) override {
    {
      NullSettings& s = Settings();
      std::lock_guard lock(s.mutex);
      if (s.observer) s.observer(format_, data, bytes);
    }
    clock_.Advance(bytes, aborted);
  }

  void Drain(const AbortCheck&) override {}
  void Drop() override {
    clock_.Restart();
    NullSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    ++s.drops;
  }

 private:
  WAVEFORMATEX format_;
  StreamClock clock_;
};

class NullInput final : public PcmInput {
 public:
  explicit NullInput(const WAVEFORMATEX& format) : format_(format), clock_(format) {}

  void Start() override { clock_.Restart(); }

  size_t Read(BYTE* data, size_t bytes, const AbortCheck& aborted) override {
    if (aborted()) return 0;
    size_t produced = bytes;
    {
      NullSettings& s = Settings();
      std::lock_guard lock(s.mutex);
      if (s.source) {
        produced = std::min(bytes, s.source(format_, data, bytes));
      } else {
        std::memset(data, format_.wBitsPerSample == 8 ? 128 : 0, bytes);
      }
    }
    if (produced == 0) {
      // A source with nothing to give must not make the device's thread spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return 0;
    }
    clock_.Advance(produced, aborted);
    return aborted() ? 0 : produced;
  }

  void Stop() override {}

 private:
  WAVEFORMATEX format_;
  StreamClock clock_;
};

}  // namespace

bool NullAudioForced() {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  return s.forced || EnvFlag("TG_NULL_AUDIO");
}

void ForceNullAudio(bool force) {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  s.forced = force;
}

void SetNullAudioSpeed(double factor) {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  s.speed = factor < 0 ? 0 : factor;
  s.speedSet = true;
}

double GetNullAudioSpeed() {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  if (!s.speedSet) {
    s.speedSet = true;
    if (const char* value = std::getenv("TG_NULL_AUDIO_SPEED")) {
      double parsed = 0;
      const auto read = std::from_chars(value, value + std::strlen(value), parsed);
      if (read.ec == std::errc() && parsed >= 0) s.speed = parsed;
    }
  }
  return s.speed;
}

void SetNullOutputObserver(NullOutputObserver observer) {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  s.observer = std::move(observer);
}

unsigned long NullOutputDropCount() {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  return s.drops;
}

void SetNullInputSource(NullInputSource source) {
  NullSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  s.source = std::move(source);
}

std::unique_ptr<PcmOutput> OpenNullOutput(const WAVEFORMATEX& format) {
  return std::make_unique<NullOutput>(format);
}

std::unique_ptr<PcmInput> OpenNullInput(const WAVEFORMATEX& format) {
  return std::make_unique<NullInput>(format);
}

size_t SliceBytes(const WAVEFORMATEX& format) {
  const size_t frames = std::max<size_t>(1, format.nSamplesPerSec / 50);
  return frames * std::max<size_t>(1, format.nBlockAlign);
}

}  // namespace audio
