#pragma once
// The real main window with the services the program connects when it starts, for the GUI
// tests that drive it: a voice that records what self-voicing is asked to say, the GUI
// loop, images and language file set up once per test program, the settings and library
// in a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "ui/selfvoice/self_voice_hook.h"

class QWidget;

namespace tgtest {

// What the self-voicing was asked to say, spoken at once in the order the queue gives.
class RecordingVoice : public CSelfVoiceHook {
 public:
  RecordingVoice();
  // Speaks what waits, as the 300 ms timer and the ends of utterances would; what it said,
  // which is added to `spoken` too.
  std::vector<std::wstring> SpeakWaiting();
  // What is said from now on: `spoken` emptied, then what waits spoken.
  std::vector<std::wstring> DrainEach();
  // The same, joined by " | ".
  std::wstring Drain();

  std::vector<std::wstring> spoken;
  win::DWORD now = 1000;

 protected:
  void VoiceSpeak(const std::wstring& text) override { spoken.push_back(text); }
  void VoiceStop() override {}
};

std::wstring JoinSpoken(const std::vector<std::wstring>& parts);

// Once per test program: the GUI loop with the application's pre-translation (the frame's
// menu and Tab keys), the toolkit's images and the language file, as the program has them.
void PrepareProgramGui();

// Lets the toolkit handle what is queued, in rounds of up to 10 ms.
void Settle(int rounds = 5);

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { PrepareProgramGui(); }
  void TearDown() override;

  // The program's services with a recording voice, the settings and library under
  // `dataHome`; `voiceOnAtOnce` turns the voice on as it is made, before the window is.
  void ConnectServices(const std::filesystem::path& dataHome, bool voiceOnAtOnce = false);
  // The main window made; problems it meets on the way are shown only when asked.
  void MakeFrame(bool showProblems = false);
  // Shown at the size, laid out and made the active window.
  void ShowFrame(int width = 1100, int height = 760);
  // The window destroyed (the settings are not written); the services stay.
  void DestroyFrame();
  // The dialog the main window opened, once it is the active window; null when none came.
  QWidget* OpenedDialog();

  std::unique_ptr<CMainFrame> frame;
  RecordingVoice* voice = nullptr;

 private:
  bool m_connected = false;
};

}  // namespace tgtest
