/*
 * Plays 16-bit mono samples through a wave device and keeps a clock of what was queued and what
 * was heard. Write copies the samples into a buffer of its own, which stays in inFlight_ while the
 * device uses it. The device's callback only notes finished headers in the shared DoneList, and
 * the next Write, Drop or the destructor releases them. Only that list is locked, so calls on one
 * sink must not overlap.
 */
#include "platform/speech/audio_sink.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include "platform/audio/wave_device.h"

namespace speech {

namespace {

// The device keeps the header's address while the buffer is queued, so each buffer has its own
// heap block; moving the unique_ptr into the list leaves that address unchanged.
struct QueuedBuffer {
  audio::WAVEHDR header;
  std::vector<int16_t> samples;
};

// Heard buffers, collected on the device's thread and released on ours. It outlives the
// sink because the device may still be closing when the sink is gone.
struct DoneList {
  std::mutex mutex;
  std::vector<audio::WAVEHDR*> headers;
};

class DeviceSink final : public AudioSink {
 public:
  DeviceSink(audio::HWAVEOUT device, std::shared_ptr<DoneList> done) : device_(device), done_(std::move(done)) {}

  ~DeviceSink() override {
    // The reset comes first so that the device gives its buffers back before they are unprepared
    // and freed; only then is it closed.
    audio::waveOutReset(device_);
    ReleaseFinished(true);
    audio::waveOutClose(device_);
  }

  bool Write(const int16_t* samples, size_t count) override {
    ReleaseFinished(false);
    if (count == 0) return true;
    auto buffer = std::make_unique<QueuedBuffer>();
    buffer->samples.assign(samples, samples + count);
    buffer->header.lpData = reinterpret_cast<char*>(buffer->samples.data());
    buffer->header.dwBufferLength = static_cast<audio::DWORD>(count * sizeof(int16_t));
    if (audio::waveOutPrepareHeader(device_, &buffer->header, sizeof(audio::WAVEHDR)) != audio::MMSYSERR_NOERROR)
      return false;
    if (audio::waveOutWrite(device_, &buffer->header, sizeof(audio::WAVEHDR)) != audio::MMSYSERR_NOERROR) {
      audio::waveOutUnprepareHeader(device_, &buffer->header, sizeof(audio::WAVEHDR));
      return false;
    }
    // Counted only once the device has accepted the buffer, so a failed write leaves the clock
    // alone.
    written_ += count;
    inFlight_.push_back(std::move(buffer));
    return true;
  }

  uint64_t Written() override { return written_; }

  uint64_t Played() override { return std::min<uint64_t>(DevicePosition(), written_); }

  void Drop() override {
    audio::waveOutReset(device_);
    ReleaseFinished(true);
    // What never reached the output leaves the clock, so that the next sample written is
    // the next one heard.
    written_ = std::min<uint64_t>(DevicePosition(), written_);
  }

 private:
  uint64_t DevicePosition() {
    unsigned long long bytes = 0;
    audio::waveOutGetBytePosition(device_, &bytes);
    // The device counts bytes and a mono sample takes two: 32000 bytes are 16000 samples.
    return bytes / sizeof(int16_t);
  }

  // After a reset every buffer is ours again; otherwise only those the device reported
  // heard.
  void ReleaseFinished(bool all) {
    std::vector<audio::WAVEHDR*> done;
    {
      std::lock_guard lock(done_->mutex);
      // The swap empties the shared list and keeps the lock short, so the device's thread need not
      // wait while buffers are unprepared.
      done.swap(done_->headers);
    }
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
      audio::WAVEHDR* h = &(*it)->header;
      if (all || std::find(done.begin(), done.end(), h) != done.end()) {
        audio::waveOutUnprepareHeader(device_, h, sizeof(audio::WAVEHDR));
        it = inFlight_.erase(it);
      } else {
        ++it;
      }
    }
  }

  audio::HWAVEOUT device_;
  std::shared_ptr<DoneList> done_;
  std::list<std::unique_ptr<QueuedBuffer>> inFlight_;
  uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> OpenDeviceSink(int sampleRate) {
  const audio::WAVEFORMATEX format = audio::MakePcmFormat(1, static_cast<audio::DWORD>(sampleRate), 16);
  auto done = std::make_shared<DoneList>();
  audio::HWAVEOUT device = nullptr;
  const audio::MMRESULT r =
      audio::waveOutOpen(&device, audio::WAVE_MAPPER, &format, [done](audio::UINT message, audio::WAVEHDR* header) {
        if (message != audio::MM_WOM_DONE || !header) return;
        std::lock_guard lock(done->mutex);
        done->headers.push_back(header);
      });
  if (r != audio::MMSYSERR_NOERROR || !device) return nullptr;
  return std::make_unique<DeviceSink>(device, std::move(done));
}

}  // namespace speech
