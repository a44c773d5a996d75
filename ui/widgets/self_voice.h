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

// A text worked out only when its turn to be spoken comes: of several waiting, the newest
// alone is worked out, so a burst of changes is described once, as a whole.
using SelfVoiceDescriber = std::function<std::wstring()>;

struct SelfVoiceBackend {
  std::function<void(const std::wstring& text, int priority)> speak;
  std::function<void()> stop;
};

// Queues a described text; set by the self-voicing layer beside the backend. Without one,
// described texts are worked out at once and spoken as texts.
using SelfVoiceDescribedSpeaker = std::function<void(SelfVoiceDescriber describe, int priority)>;
void SetSelfVoiceDescribedSpeaker(SelfVoiceDescribedSpeaker speaker);

// Speaks a lead text and then the control with the focus, as one announcement; set by the
// self-voicing layer beside the backend.
using SelfVoiceFocusAnnouncer = std::function<void(const std::wstring& lead, int priority)>;
void SetSelfVoiceFocusAnnouncer(SelfVoiceFocusAnnouncer announcer);

// Replaces the backend; returns the previous one (so a test can put it back).
SelfVoiceBackend SetSelfVoiceBackend(SelfVoiceBackend backend);

// Queues a text for the self-voicing voice; nothing when self-voicing is off.
void SelfVoiceSpeak(const std::wstring& text, int priority);
void SelfVoiceSpeakDescribed(SelfVoiceDescriber describe, int priority);
// Empties the queue and stops the voice.
void SelfVoiceStop();
// Queues the lead text followed by the description of the control that has the focus, so a
// window that opens (a wizard page) is heard with its heading and where the focus landed.
// Without a focus announcer only the lead is spoken.
void SelfVoiceAnnounceFocus(const std::wstring& lead, int priority);
