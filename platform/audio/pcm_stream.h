#pragma once
// The sound streams under the wave devices: the sound card through ALSA, or the null
// streams. Used by the devices' worker threads only.

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/audio/wave_format.h"

namespace audio {

// Returns true once the caller no longer wants the operation to go on.
using AbortCheck = std::function<bool()>;

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // Blocks about as long as the samples take to play (less by the stream's latency).
  // Returns the bytes taken: all of them unless aborted.
  virtual size_t Write(const BYTE* data, size_t bytes, const AbortCheck& aborted) = 0;
  // Nothing more follows for now: what was written plays even if it is less than the
  // stream waits for before it starts.
  virtual void PlayOut() = 0;
  // Throws away what was written but not heard.
  virtual void Drop() = 0;
  // Bytes written but not yet heard (the stream's latency); 0 once all was heard.
  virtual size_t Delay() = 0;
  // Called from another thread once the abort check of a Write may have changed: a
  // Write waiting for room looks at it again now. A card's write waits no longer than a
  // period; a stream whose wait may be longer ends it here.
  virtual void Interrupt() {}
};

class PcmInput {
 public:
  virtual ~PcmInput() = default;
  virtual void Start() = 0;
  // Blocks until some samples have been recorded (a few milliseconds' worth at most
  // `bytes`); returns the count, 0 when aborted or on an error.
  virtual size_t Read(BYTE* data, size_t bytes, const AbortCheck& aborted) = 0;
  virtual void Stop() = 0;
};

std::unique_ptr<PcmOutput> OpenAlsaOutput(const WAVEFORMATEX& format);
std::unique_ptr<PcmInput> OpenAlsaInput(const WAVEFORMATEX& format);
std::unique_ptr<PcmOutput> OpenNullOutput(const WAVEFORMATEX& format);
std::unique_ptr<PcmInput> OpenNullInput(const WAVEFORMATEX& format);

// The sound card unless null audio is forced or the card does not open.
std::unique_ptr<PcmOutput> OpenPcmOutput(const WAVEFORMATEX& format);
std::unique_ptr<PcmInput> OpenPcmInput(const WAVEFORMATEX& format);

// Slice of the stream handed over at once, `perSecond` of them a second: by default
// 20 ms, so that a reset is noticed quickly.
size_t SliceBytes(const WAVEFORMATEX& format, size_t perSecond = 50);

}  // namespace audio
