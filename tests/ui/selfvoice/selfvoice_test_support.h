// Shared by the self-voicing tests: a self-voice hook whose voice writes down what it is
// asked to say, windows that record what is posted to them, and keys fed through the
// hook chains as the input layer feeds them.
#pragma once

#include <string>
#include <vector>

#include "platform/win/input.h"
#include "ui/selfvoice/self_voicing.h"

namespace selfvoice_test {

class RecordingSelfVoiceHook : public CSelfVoiceHook {
 public:
  RecordingSelfVoiceHook() : CSelfVoiceHook(nullptr, win::GetCurrentThreadId()) {
    // Time stands still unless a test moves it.
    Queue().SetClock([this] { return now; });
  }
  std::vector<std::wstring> spoken;
  int stops = 0;
  win::DWORD now = 1000;
  // Lets the queue settle and speaks what the timer would.
  bool Serve(bool resetCurrent = false) {
    now += 150;
    return SpeakNext(resetCurrent);
  }

 protected:
  void VoiceSpeak(const std::wstring& text) override { spoken.push_back(text); }
  void VoiceStop() override { ++stops; }
};

struct Posted {
  win::HWND hwnd;
  win::UINT message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

// A hidden window of the calling thread; what is posted to it is read with TakePosted.
win::HWND MakeWindow(const wchar_t* className = L"TGSelfVoiceTestTarget", win::HWND parent = nullptr,
                     win::DWORD style = 0);
std::vector<Posted> TakePosted();

// Presses (or releases) a key with the modifiers held (Shift 1, Ctrl 2, Alt 4); true when
// a hook ate it.
bool Key(int modifiers, int vk, bool up);

}  // namespace selfvoice_test
