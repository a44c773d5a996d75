#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pcm_stream.h"
#include "platform/audio/wave_device_common.h"

namespace audio {

bool IsSupportedDeviceFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 192000 &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

namespace {

// While handed buffers wait to be heard, the output's delay is looked at again once the
// first of them should have been heard, but not sooner than this, nor later than the
// longest wait (a card's delay may jump).
constexpr auto kHeardPoll = std::chrono::milliseconds(5);
constexpr auto kHeardLongestWait = std::chrono::milliseconds(100);

// Slices of the sound handed to the output at once, a second: each half the buffer of a
// card (a tenth of a second), so that the device's thread wakes twenty times a second
// while it plays, and the heard position it reports is never more than this behind. A
// reset does not wait for a slice to be taken: the output's write looks at the abort
// check while it waits for room.
constexpr size_t kHandedSlicesPerSecond = 20;

void ApplyVolume(BYTE* data, size_t bytes, const WAVEFORMATEX& format, DWORD volume) {
  if (volume == 0xFFFFFFFFu) return;
  const double left = (volume & 0xFFFF) / 65535.0;
  const double right = (volume >> 16) / 65535.0;
  const int channels = format.nChannels;
  if (format.wBitsPerSample == 16) {
    const size_t count = bytes / 2;
    for (size_t i = 0; i < count; ++i) {
      int16_t s;
      std::memcpy(&s, data + 2 * i, 2);
      const double g = (channels == 2 && (i & 1)) ? right : left;
      s = static_cast<int16_t>(s * g);
      std::memcpy(data + 2 * i, &s, 2);
    }
  } else {
    for (size_t i = 0; i < bytes; ++i) {
      const double g = (channels == 2 && (i & 1)) ? right : left;
      data[i] = static_cast<BYTE>(128 + static_cast<int>((data[i] - 128) * g));
    }
  }
}

}  // namespace

class WaveOutDevice {
 public:
  WaveOutDevice(const WAVEFORMATEX& format, std::unique_ptr<PcmOutput> output)
      : format_(format), output_(std::move(output)), scratch_(SliceBytes(format, kHandedSlicesPerSecond)) {}

  // The notification is set after construction because the window variant needs the
  // device's handle; the worker starts only then.
  void Start(WaveNotify notify) {
    notify_ = std::move(notify);
    if (notify_) notify_(MM_WOM_OPEN, nullptr);
    worker_ = std::thread([this] { Run(); });
  }

  ~WaveOutDevice() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    output_->Interrupt();
    if (worker_.joinable()) worker_.join();
    output_.reset();
    if (notify_) notify_(MM_WOM_CLOSE, nullptr);
  }

  MMRESULT Queue(WAVEHDR* h) {
    {
      std::lock_guard lock(mutex_);
      h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
      queue_.push_back(h);
    }
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() {
    unsigned long long generation = 0;
    {
      std::lock_guard notifyLock(notifyMutex_);
      std::lock_guard lock(mutex_);
      generation = ++generation_;
      for (WAVEHDR* h : queue_) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      queue_.clear();
      ends_.clear();
      handed_ = 0;
      offset_ = 0;
      paused_ = false;
      wake_.notify_all();
    }
    output_->Interrupt();
    // The output drops what it holds on every reset, the queue empty or not, and
    // before this returns: a stop is silent at once. (Not waited for on the device's own
    // thread, which does the dropping.)
    if (std::this_thread::get_id() != worker_.get_id()) {
      std::unique_lock lock(mutex_);
      dropped_.wait(lock, [&] { return closing_ || droppedGeneration_ >= generation; });
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT Pause(bool paused) {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
    }
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  bool Busy() {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
  }

  bool Queued(const WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    return std::find(queue_.begin(), queue_.end(), h) != queue_.end();
  }

  void SetVolume(DWORD v) {
    std::lock_guard lock(mutex_);
    volume_ = v;
  }
  DWORD Volume() {
    std::lock_guard lock(mutex_);
    return volume_;
  }
  // What has been heard: what was handed to the output less what it still holds.
  unsigned long long Position() {
    std::lock_guard lock(mutex_);
    return HeardLocked();
  }

 private:
  // Hands the queue to the output a slice at a time, and raises each buffer's done once
  // its last sample has been heard: the output holds up to its latency of sound, and a
  // done raised when the buffer was handed over would come that much too early.
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (closing_) {
        dropped_.notify_all();
        return;
      }
      if (generation_ != droppedGeneration_) {
        DropOutput(lock);
        continue;
      }
      if (!paused_ && handed_ < queue_.size()) {
        HandSlice(lock);
        continue;
      }
      if (handed_ > 0) {
        // Everything queued is with the output: it plays out, and the dones follow it.
        if (!playingOut_) {
          lock.unlock();
          output_->PlayOut();
          lock.lock();
          playingOut_ = true;
        }
        UpdateDelay(lock);
        if (RaiseHeard(lock)) continue;
        wake_.wait_for(lock, UntilHeard(), [this] { return MoreToDo(); });
        continue;
      }
      wake_.wait(lock, [this] { return MoreToDo(); });
    }
  }

  bool MoreToDo() const {
    return closing_ || generation_ != droppedGeneration_ || (!paused_ && handed_ < queue_.size());
  }

  void DropOutput(std::unique_lock<std::mutex>& lock) {
    const unsigned long long generation = generation_;
    // What a reset threw away must not be heard after it, nor count as heard.
    lock.unlock();
    const size_t unheard = output_->Delay();
    output_->Drop();
    lock.lock();
    position_ -= std::min<unsigned long long>(position_, unheard);
    delay_ = 0;
    droppedGeneration_ = generation;
    dropped_.notify_all();
  }

  // Hands the output what is queued, up to a slice, running on into the buffers after the
  // first: a program that queues sound in small buffers (a synthesiser's) still hands it
  // over in whole slices, and the device wakes once a slice rather than once a buffer.
  void HandSlice(std::unique_lock<std::mutex>& lock) {
    const unsigned long long generation = generation_;
    // The slice is copied under the lock: once Reset has returned, the buffer belongs to
    // its owner again and is never read here.
    size_t n = 0;
    while (handed_ < queue_.size() && n < scratch_.size()) {
      const WAVEHDR* h = queue_[handed_];
      const size_t take =
          std::min<size_t>(scratch_.size() - n, h->dwBufferLength - std::min<size_t>(offset_, h->dwBufferLength));
      if (take) std::memcpy(scratch_.data() + n, h->lpData + offset_, take);
      offset_ += take;
      n += take;
      if (offset_ < h->dwBufferLength) break;
      // Its done is due once the output has played up to here.
      ends_.push_back(position_ + n);
      ++handed_;
      offset_ = 0;
    }
    playingOut_ = false;
    const DWORD volume = volume_;
    lock.unlock();

    size_t taken = 0;
    if (n) {
      ApplyVolume(scratch_.data(), n, format_, volume);
      taken = output_->Write(scratch_.data(), n, [this, generation] {
        std::lock_guard check(mutex_);
        return closing_ || generation_ != generation;
      });
    }
    const size_t delay = output_->Delay();
    lock.lock();
    // Counted even when a reset came meanwhile: the reset's drop takes off what the
    // output still holds.
    position_ += taken;
    delay_ = delay;
    RaiseHeard(lock);
  }

  void UpdateDelay(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const size_t delay = output_->Delay();
    lock.lock();
    delay_ = delay;
  }

  // Raises the done of every handed buffer the output has played to its end; true when
  // it raised any.
  bool RaiseHeard(std::unique_lock<std::mutex>& lock) {
    if (handed_ == 0 || ends_.front() > HeardLocked()) return false;
    lock.unlock();
    std::lock_guard notifyLock(notifyMutex_);
    lock.lock();
    bool raised = false;
    while (handed_ > 0 && generation_ == droppedGeneration_ && !closing_ && ends_.front() <= HeardLocked()) {
      WAVEHDR* h = queue_.front();
      queue_.pop_front();
      ends_.pop_front();
      --handed_;
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      raised = true;
      lock.unlock();
      if (notify_) notify_(MM_WOM_DONE, h);
      lock.lock();
    }
    return raised;
  }

  unsigned long long HeardLocked() const { return position_ - std::min<unsigned long long>(position_, delay_); }

  // How long, at the stream's rate, until the first handed buffer has been heard.
  std::chrono::milliseconds UntilHeard() const {
    const unsigned long long heard = HeardLocked();
    const unsigned long long left = handed_ > 0 && ends_.front() > heard ? ends_.front() - heard : 0;
    const auto ms = std::chrono::milliseconds(
        format_.nAvgBytesPerSec ? static_cast<long long>(left * 1000 / format_.nAvgBytesPerSec + 1) : 0);
    return std::clamp<std::chrono::milliseconds>(ms, kHeardPoll, kHeardLongestWait);
  }

  const WAVEFORMATEX format_;
  std::unique_ptr<PcmOutput> output_;
  WaveNotify notify_;
  std::vector<BYTE> scratch_;
  // Taken before mutex_ whenever both are held; held while a done notification is
  // delivered so that Reset waits for one in flight.
  std::recursive_mutex notifyMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Buffers not yet done, in order: the first `handed_` are wholly with the output, their
  // ends (in bytes since the device opened) in `ends_`; `offset_` is how far the next has
  // been handed over.
  std::deque<WAVEHDR*> queue_;
  size_t handed_ = 0;
  std::deque<unsigned long long> ends_;
  size_t offset_ = 0;
  bool playingOut_ = false;
  unsigned long long generation_ = 0;
  unsigned long long droppedGeneration_ = 0;
  std::condition_variable dropped_;
  unsigned long long position_ = 0;
  size_t delay_ = 0;
  DWORD volume_ = 0xFFFFFFFFu;
  bool paused_ = false;
  bool closing_ = false;
  std::thread worker_;
};

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, WaveNotify notify) {
  return OpenWaveDevice(device, deviceId, format, std::move(notify), 0, &OpenPcmOutput);
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                     DWORD flags) {
  return OpenWaveDevice(device, deviceId, format, {}, (flags & CALLBACK_WINDOW) ? callback : 0, &OpenPcmOutput);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return PrepareWaveHeader(device, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return UnprepareWaveHeader(device, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) { return QueueWaveHeader(device, header, size); }

MMRESULT waveOutReset(HWAVEOUT device) { return device ? device->Reset() : MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPause(HWAVEOUT device) { return device ? device->Pause(true) : MMSYSERR_INVALHANDLE; }
MMRESULT waveOutRestart(HWAVEOUT device) { return device ? device->Pause(false) : MMSYSERR_INVALHANDLE; }

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->SetVolume(volume);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = device->Volume();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetBytePosition(HWAVEOUT device, unsigned long long* bytes) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!bytes) return MMSYSERR_INVALPARAM;
  *bytes = device->Position();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) { return CloseWaveDevice(device); }

}  // namespace audio
