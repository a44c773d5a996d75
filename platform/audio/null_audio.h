#pragma once
// Controls of the null devices that stand in for a sound card on machines without one.
// The null output plays buffers in real time through a buffer as long as a sound card's
// (a tenth of a second), so that it has a card's delay; the null input produces silence
// (or what a test's source gives) in real time. Tests may run both faster than real time;
// at speed 0 the output plays at once, with no delay.

#include <cstddef>
#include <functional>

#include "platform/audio/wave_format.h"

namespace audio {

// True when devices must not use the sound card: TG_NULL_AUDIO=1 or ForceNullAudio(true).
bool NullAudioForced();
void ForceNullAudio(bool force);

// How many times faster than real time the null devices run; 0 means as fast as they
// can. The default is TG_NULL_AUDIO_SPEED, or 1.
void SetNullAudioSpeed(double factor);
double GetNullAudioSpeed();

// Sees every buffer the null output plays, on the device's thread, in play order.
using NullOutputObserver = std::function<void(const WAVEFORMATEX& format, const BYTE* data, size_t bytes)>;
void SetNullOutputObserver(NullOutputObserver observer);
// How often a null output threw away what it was given (a device reset), in all.
unsigned long NullOutputDropCount();

// Fills the null input's samples: writes at most `bytes` bytes and returns how many.
using NullInputSource = std::function<size_t(const WAVEFORMATEX& format, BYTE* data, size_t bytes)>;
void SetNullInputSource(NullInputSource source);

}  // namespace audio
