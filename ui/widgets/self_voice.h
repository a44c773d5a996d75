#pragma once
// Speech requests of the user interface. Any window may ask for a text to be spoken; the
// self-voicing layer, once installed, queues it by priority and speaks it with the
// self-voicing voice. Before that (and in tests) requests go nowhere, or to whatever a
// test installs.
//
// Priorities: 1 value changes, 2 focus changes, activations and the repeat key, 3 the key
// describer's texts and the self-voicing keys' descriptions.

#include <functional>
#include <string>

struct SelfVoiceBackend {
  std::function<void(const std::wstring& text, int priority)> speak;
  std::function<void()> stop;
};

// Replaces the backend; returns the previous one (so a test can put it back).
SelfVoiceBackend SetSelfVoiceBackend(SelfVoiceBackend backend);

// Queues a text for the self-voicing voice; nothing when self-voicing is off.
void SelfVoiceSpeak(const std::wstring& text, int priority);
// Empties the queue and stops the voice.
void SelfVoiceStop();
