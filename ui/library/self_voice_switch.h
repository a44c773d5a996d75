#pragma once
// What the open dialogs need of the self-voice hook beyond SelfVoiceSpeak: whether it is
// on, switching it off and on without an announcement, and a spoken prefix for the next
// announcement. The integrator connects it to the hook; until then self-voicing counts
// as on and switching does nothing.

#include <string>

class CSelfVoiceSwitch {
 public:
  virtual ~CSelfVoiceSwitch() = default;
  virtual bool IsOn() const = 0;
  virtual void SetOn(bool on) = 0;
};

// The process's switch; never null (a default that is always on).
CSelfVoiceSwitch& GetSelfVoiceSwitch();
// Not owned; null puts the default back.
void SetSelfVoiceSwitch(CSelfVoiceSwitch* selfVoiceSwitch);
