#pragma once
// Where a synthesiser's samples go: 16-bit mono PCM queued to an output device, with a
// sample clock so that word events can be raised as their audio is heard.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace speech {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Queues samples behind those written before.
  virtual bool Write(const int16_t* samples, size_t count) = 0;
  // Samples queued since the sink was made, less those a Drop threw away.
  virtual uint64_t Written() = 0;
  // Samples heard so far; never more than Written().
  virtual uint64_t Played() = 0;
  // Silences the output at once and throws away everything queued.
  virtual void Drop() = 0;
};

// The program's audio output (a null device when there is no sound card); null when the
// device does not open.
std::unique_ptr<AudioSink> OpenDeviceSink(int sampleRate);

}  // namespace speech
