#include <alsa/asoundlib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/null_audio.h"
#include "platform/audio/pcm_stream.h"

namespace audio {

namespace {

void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenAlsa(const WAVEFORMATEX& format, snd_pcm_stream_t direction) {
  static std::once_flag quiet;
  // A machine without a card is normal here (we fall back to the null device), so
  // ALSA's own complaints on stderr are only noise.
  std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", direction, 0) < 0) return nullptr;
  const snd_pcm_format_t sampleFormat = format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels, format.nSamplesPerSec, 1,
                         100000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

class AlsaOutput final : public PcmOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, const WAVEFORMATEX& format) : pcm_(pcm), frameBytes_(format.nBlockAlign) {}
  ~AlsaOutput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  size_t Write(const BYTE* data, size_t bytes, const AbortCheck& aborted) override {
    // A buffer may end inside a frame; the split frame is completed by the next write
    // (and counts as taken, as it will be played with it).
    size_t taken = 0;
    if (!partial_.empty()) {
      const size_t take = std::min(bytes, frameBytes_ - partial_.size());
      partial_.insert(partial_.end(), data, data + take);
      data += take;
      bytes -= take;
      taken += take;
      if (partial_.size() < frameBytes_) return taken;
      WriteFrames(partial_.data(), 1, aborted);
      partial_.clear();
    }
    const size_t whole = bytes / frameBytes_ * frameBytes_;
    const size_t frames = WriteFrames(data, whole / frameBytes_, aborted);
    taken += frames * frameBytes_;
    if (frames * frameBytes_ == whole) {
      partial_.assign(data + whole, data + bytes);
      taken += bytes - whole;
    }
    return taken;
  }

  void PlayOut() override {
    // The stream starts by itself only once its buffer is full; a short sound with
    // nothing behind it would otherwise wait for ever.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
  }

  void Drop() override {
    partial_.clear();
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  // A split frame waiting for its other half is less than a sample and not counted, so
  // that a sound ending in one is still heard to its end.
  size_t Delay() override {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return 0;
    return static_cast<size_t>(delay) * frameBytes_;
  }

 private:
  // Returns the frames written: all unless aborted or the stream failed.
  size_t WriteFrames(const BYTE* data, size_t frames, const AbortCheck& aborted) {
    size_t done = 0;
    while (done < frames && !aborted()) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data + done * frameBytes_, frames - done);
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) break;
        continue;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  snd_pcm_t* pcm_;
  size_t frameBytes_;
  std::vector<BYTE> partial_;
};

class AlsaInput final : public PcmInput {
 public:
  AlsaInput(snd_pcm_t* pcm, const WAVEFORMATEX& format) : pcm_(pcm), frameBytes_(format.nBlockAlign) {}
  ~AlsaInput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  void Start() override {
    snd_pcm_prepare(pcm_);
    snd_pcm_start(pcm_);
  }

  size_t Read(BYTE* data, size_t bytes, const AbortCheck& aborted) override {
    const snd_pcm_uframes_t frames = bytes / frameBytes_;
    while (frames > 0 && !aborted()) {
      const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, data, frames);
      if (n >= 0) return static_cast<size_t>(n) * frameBytes_;
      if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return 0;
    }
    return 0;
  }

  void Stop() override { snd_pcm_drop(pcm_); }

 private:
  snd_pcm_t* pcm_;
  size_t frameBytes_;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenAlsaOutput(const WAVEFORMATEX& format) {
  snd_pcm_t* pcm = OpenAlsa(format, SND_PCM_STREAM_PLAYBACK);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaOutput>(pcm, format);
}

std::unique_ptr<PcmInput> OpenAlsaInput(const WAVEFORMATEX& format) {
  snd_pcm_t* pcm = OpenAlsa(format, SND_PCM_STREAM_CAPTURE);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaInput>(pcm, format);
}

std::unique_ptr<PcmOutput> OpenPcmOutput(const WAVEFORMATEX& format) {
  if (!NullAudioForced()) {
    if (auto card = OpenAlsaOutput(format)) return card;
  }
  return OpenNullOutput(format);
}

std::unique_ptr<PcmInput> OpenPcmInput(const WAVEFORMATEX& format) {
  if (!NullAudioForced()) {
    if (auto card = OpenAlsaInput(format)) return card;
  }
  return OpenNullInput(format);
}

}  // namespace audio
