/*
 * Keeps one pointer to the self-voice switch in use, starting at a built-in one so that callers
 * have an object from the outset.
 */
#include "ui/library/self_voice_switch.h"

namespace {

class AlwaysOn : public CSelfVoiceSwitch {
 public:
  bool IsOn() const override { return true; }
  void SetOn(bool) override {}
};

AlwaysOn g_default;
CSelfVoiceSwitch* g_switch = &g_default;

}  // namespace

CSelfVoiceSwitch& GetSelfVoiceSwitch() { return *g_switch; }
void SetSelfVoiceSwitch(CSelfVoiceSwitch* selfVoiceSwitch) {
  g_switch = selfVoiceSwitch ? selfVoiceSwitch : &g_default;
}
