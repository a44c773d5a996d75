#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/audio/null_audio.h"
#include "platform/audio/pcm_stream.h"

namespace audio {

namespace {

using Clock = std::chrono::steady_clock;

// As long as the sound card's buffer.
constexpr size_t kNullBufferMilliseconds = 100;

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

// Wakes the null streams' waits: a stream waits for room as a card's writer does, asleep
// until the sound has played far enough, and is woken early only when that time may
// have changed (the speed) or its caller may want it to stop (a reset).
struct Wakeups {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t count = 0;
};

Wakeups& StreamWakeups() {
  static Wakeups wakeups;
  return wakeups;
}

std::uint64_t WakeupCount() {
  Wakeups& w = StreamWakeups();
  std::lock_guard lock(w.mutex);
  return w.count;
}

void WakeStreams() {
  Wakeups& w = StreamWakeups();
  {
    std::lock_guard lock(w.mutex);
    ++w.count;
  }
  w.changed.notify_all();
}

// Sleeps until `until`, or until a wake that came after `seen` was read.
void SleepUntil(Clock::time_point until, std::uint64_t seen) {
  Wakeups& w = StreamWakeups();
  std::unique_lock lock(w.mutex);
  w.changed.wait_until(lock, until, [&] { return w.count != seen; });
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

// With TG_NULL_AUDIO_MARKS naming a file, the first buffer of every stream written to a
// null output appends one line there: "audio <CLOCK_MONOTONIC ns> <rate> <channels> <bits>".
// A benchmark outside the process times the way to the first sound with it; the program
// reads nothing back, and without the variable nothing is written.
void MarkFirstBuffer(const WAVEFORMATEX& format) {
  const char* const path = std::getenv("TG_NULL_AUDIO_MARKS");
  if (!path || !*path) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::string line = "audio " + std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) +
                           " " + std::to_string(format.nSamplesPerSec) + " " + std::to_string(format.nChannels) + " " +
                           std::to_string(format.wBitsPerSample) + "\n";
  // One write of an appended line, so that lines of several streams never interleave.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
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

// A sound card's output as the program sees it: a buffer of a fixed length that plays at
// the sample rate. A write waits while the buffer is full, and what was written but not
// yet played is the stream's delay, as with a card.
class NullOutput final : public PcmOutput {
 public:
  explicit NullOutput(const WAVEFORMATEX& format)
      : format_(format),
        bytesPerSecond_(format.nAvgBytesPerSec),
        capacity_(static_cast<size_t>(format.nAvgBytesPerSec) * kNullBufferMilliseconds / 1000) {}

  size_t Write(const BYTE* data, size_t bytes, const AbortCheck& aborted) override {
    {
      NullSettings& s = Settings();
      std::lock_guard lock(s.mutex);
      if (s.observer) s.observer(format_, data, bytes);
    }
    if (!marked_) {
      marked_ = true;
      MarkFirstBuffer(format_);
    }
    const auto now = Clock::now();
    // A stream that ran dry (or never ran) starts again with this write.
    if (PlayedBy(now) >= written_) Anchor(now);
    written_ += bytes;
    // The wake count is read before the abort check, so that an interrupt between the
    // two ends the sleep at once.
    for (std::uint64_t seen = WakeupCount(); !aborted(); seen = WakeupCount()) {
      const auto later = Clock::now();
      const uint64_t held = written_ - PlayedBy(later);
      if (held <= capacity_) break;
      SleepUntil(later + TimeToPlay(held - capacity_), seen);
    }
    return bytes;
  }

  void Interrupt() override { WakeStreams(); }

  void PlayOut() override {}

  void Drop() override {
    written_ = 0;
    marked_ = false;
    Anchor(Clock::now());
    NullSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    ++s.drops;
  }

  size_t Delay() override { return static_cast<size_t>(written_ - PlayedBy(Clock::now())); }

 private:
  // Bytes played by `now` at the speed the tests set; everything at speed 0.
  uint64_t PlayedBy(Clock::time_point now) {
    const double speed = GetNullAudioSpeed();
    if (speed <= 0 || bytesPerSecond_ <= 0) return written_;
    if (speed != anchorSpeed_) {
      // A change of speed keeps what was played so far.
      const uint64_t played = PlayedAt(now, anchorSpeed_);
      anchorTime_ = now;
      anchorPlayed_ = played;
      anchorSpeed_ = speed;
    }
    return PlayedAt(now, speed);
  }

  // How long `bytes` take to play at the present speed, rounded up by one byte's time so
  // that they have played once it is over.
  Clock::duration TimeToPlay(uint64_t bytes) const {
    const double rate = bytesPerSecond_ * GetNullAudioSpeed();
    if (rate <= 0) return {};
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes + 1) / rate));
  }

  uint64_t PlayedAt(Clock::time_point now, double speed) const {
    if (speed <= 0) return written_;
    const double seconds = std::chrono::duration<double>(now - anchorTime_).count();
    return std::min(written_, anchorPlayed_ + static_cast<uint64_t>(std::max(0.0, seconds) * bytesPerSecond_ * speed));
  }

  void Anchor(Clock::time_point now) {
    anchorTime_ = now;
    anchorPlayed_ = written_;
    anchorSpeed_ = GetNullAudioSpeed();
  }

  WAVEFORMATEX format_;
  double bytesPerSecond_;
  size_t capacity_;
  uint64_t written_ = 0;  // since the last drop
  uint64_t anchorPlayed_ = 0;
  Clock::time_point anchorTime_{};
  double anchorSpeed_ = 0;
  bool marked_ = false;  // this stream's first buffer was marked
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
  {
    NullSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    s.speed = factor < 0 ? 0 : factor;
    s.speedSet = true;
  }
  // Streams waiting for their sound to play at the old speed work out their wait again.
  WakeStreams();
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

std::unique_ptr<PcmOutput> OpenNullOutput(const WAVEFORMATEX& format) { return std::make_unique<NullOutput>(format); }

std::unique_ptr<PcmInput> OpenNullInput(const WAVEFORMATEX& format) { return std::make_unique<NullInput>(format); }

size_t SliceBytes(const WAVEFORMATEX& format, size_t perSecond) {
  const size_t frames = std::max<size_t>(1, format.nSamplesPerSec / std::max<size_t>(1, perSecond));
  return frames * std::max<size_t>(1, format.nBlockAlign);
}

}  // namespace audio
