/*
 * Records sound into the caller's buffers on one worker thread per device. The waveIn functions
 * change the queue, the recording flag or the generation under mutex_ and wake the worker. It
 * reads a slice from the input without that lock, copies it into the front buffer and raises
 * MM_WIM_DATA when the buffer is full. A generation that changed during the read means a stop,
 * start or reset came between, and the slice is thrown away.
 */
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pcm_stream.h"
#include "platform/audio/wave_device_common.h"

namespace audio {

class WaveInDevice {
 public:
  WaveInDevice(const WAVEFORMATEX& format, std::unique_ptr<PcmInput> input)
      : input_(std::move(input)), scratch_(SliceBytes(format)) {}

  void Start(WaveNotify notify) {
    notify_ = std::move(notify);
    // Sent before the worker exists, so it precedes any data notification.
    if (notify_) notify_(MM_WIM_OPEN, nullptr);
    worker_ = std::thread([this] { Run(); });
  }

  ~WaveInDevice() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // The worker is joined by now, so it no longer uses the input and the close notification comes
    // last.
    input_.reset();
    if (notify_) notify_(MM_WIM_CLOSE, nullptr);
  }

  MMRESULT Queue(WAVEHDR* h) {
    {
      std::lock_guard lock(mutex_);
      h->dwBytesRecorded = 0;
      h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
      queue_.push_back(h);
    }
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT SetRecording(bool recording) {
    {
      std::lock_guard lock(mutex_);
      // Starting twice must not raise the generation, which would discard the slice being read.
      if (recording == recording_) return MMSYSERR_NOERROR;
      recording_ = recording;
      ++generation_;
    }
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() {
    // Waits for a data notification in flight on the worker; afterwards the worker finds a new
    // generation and raises none for these buffers.
    std::lock_guard notifyLock(notifyMutex_);
    std::lock_guard lock(mutex_);
    recording_ = false;
    ++generation_;
    for (WAVEHDR* h : queue_) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    queue_.clear();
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

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    bool started = false;
    for (;;) {
      wake_.wait(lock, [this] { return closing_ || (recording_ && !queue_.empty()); });
      if (closing_) break;
      const unsigned long long generation = generation_;
      // With 400 bytes of scratch, a 1000-byte buffer fills in full reads of 400, 400 and 200; a
      // zero-length buffer skips the read and completes at once.
      const size_t room = queue_.front()->dwBufferLength - queue_.front()->dwBytesRecorded;
      const size_t want = std::min(room, scratch_.size());
      lock.unlock();
      if (!started) {
        input_->Start();
        started = true;
      }
      const AbortCheck aborted = [this, generation] {
        std::lock_guard check(mutex_);
        return closing_ || generation_ != generation;
      };
      const size_t got = want ? input_->Read(scratch_.data(), want, aborted) : 0;

      // Taken while mutex_ is free, as Reset takes the two in this order; the reverse could
      // deadlock.
      std::lock_guard notifyLock(notifyMutex_);
      lock.lock();
      if (generation_ != generation || queue_.empty()) {
        // A stop followed by a start before the worker gets here leaves the input running.
        if (!recording_ && started) {
          input_->Stop();
          started = false;
        }
        continue;
      }
      WAVEHDR* h = queue_.front();
      const size_t take = std::min<size_t>(got, h->dwBufferLength - h->dwBytesRecorded);
      std::memcpy(h->lpData + h->dwBytesRecorded, scratch_.data(), take);
      h->dwBytesRecorded += static_cast<DWORD>(take);
      if (h->dwBytesRecorded >= h->dwBufferLength) {
        queue_.pop_front();
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        // Popped, marked and unlocked before the call, so the callback can queue the same header
        // again: Queue takes mutex_, which is not recursive.
        lock.unlock();
        if (notify_) notify_(MM_WIM_DATA, h);
        lock.lock();
      }
    }
    lock.unlock();
    if (started) input_->Stop();
  }

  std::unique_ptr<PcmInput> input_;
  WaveNotify notify_;
  std::vector<BYTE> scratch_;
  // Recursive so that a callback on the worker, which already holds it, can call Reset.
  std::recursive_mutex notifyMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<WAVEHDR*> queue_;
  unsigned long long generation_ = 0;
  bool recording_ = false;
  bool closing_ = false;
  std::thread worker_;
};

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, WaveNotify notify) {
  return OpenWaveDevice(device, deviceId, format, std::move(notify), 0, &OpenPcmInput);
}

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                    DWORD flags) {
  // Without CALLBACK_WINDOW there is no notification at all, and completion shows only in the
  // header's flags.
  return OpenWaveDevice(device, deviceId, format, {}, (flags & CALLBACK_WINDOW) ? callback : 0, &OpenPcmInput);
}

MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
  return PrepareWaveHeader(device, header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
  return UnprepareWaveHeader(device, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size) { return QueueWaveHeader(device, header, size); }

MMRESULT waveInStart(HWAVEIN device) { return device ? device->SetRecording(true) : MMSYSERR_INVALHANDLE; }
MMRESULT waveInStop(HWAVEIN device) { return device ? device->SetRecording(false) : MMSYSERR_INVALHANDLE; }
MMRESULT waveInReset(HWAVEIN device) { return device ? device->Reset() : MMSYSERR_INVALHANDLE; }

MMRESULT waveInClose(HWAVEIN device) { return CloseWaveDevice(device); }

}  // namespace audio
