// The self-voice hook that writes what it says to a file: announcements keep coming after
// the first one even when no voice can speak them, as they do with a voice.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app_messages.h"
#include "platform/speech/synth_voice.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"
#include "test_wait.h"
#include "ui/selfvoice/logging_self_voice_hook.h"
#include "ui/selfvoice/self_voicing.h"

namespace {

int g_endsHeard = 0;

// The main frame's part: the timer and the end of each text go to self-voicing; the
// voice's record comes in wParam.
win::LRESULT FrameProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_TTS_DONE && lParam == 0) lParam = static_cast<win::LPARAM>(wParam);
  if (message == ZEP_TTS_DONE) ++g_endsHeard;
  win::LRESULT result = 0;
  if (HandleSelfVoicingFrameMessage(window, message, wParam, lParam, &result)) return result;
  return win::DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LoggingHook : public ::testing::Test {
 protected:
  void SetUp() override {
    win::WNDCLASSW cls;
    cls.lpszClassName = L"TGLoggingHookFrame";
    cls.lpfnWndProc = FrameProc;
    win::RegisterClassW(&cls);
    frame = win::CreateWindowExW(0, L"TGLoggingHookFrame", L"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
    log = temp.Path() / "Ansagen ö.log";
  }
  void TearDown() override {
    UninstallSelfVoicing();
    win::DestroyWindow(frame);
  }
  CLoggingSelfVoiceHook* Install(CTTSSAPI5::VoiceFactory voices) {
    auto* hook = new CLoggingSelfVoiceHook(win::WideFromUtf8(log.string()), std::move(voices));
    hook->Init(frame);
    SelfVoicingSetup setup;
    setup.selfVoiceHook = hook;
    setup.globalKeys = false;
    InstallSelfVoicing(frame, setup);
    hook->SetOn(true);
    return hook;
  }

  tgtest::TempFolder temp{"tg_selfvoice_log_"};
  std::filesystem::path log;
  win::HWND frame = nullptr;
};

TEST_F(LoggingHook, EveryAnnouncementReachesTheLogAfterAHighPriorityOne) {
  // No voice at all, as on a machine without speech; and the voice itself where one runs.
  struct Voice {
    const char* name;
    CTTSSAPI5::VoiceFactory make;
  };
  const Voice voices[] = {{"no voice", [] { return std::unique_ptr<speech::SynthVoice>(); }}, {"synthesiser", {}}};
  // The window title first (priority 2), then what focus and tab moves announce.
  const std::pair<const wchar_t*, int> announcements[] = {{L"Tomeglider", 2},
                                                          {L"Überschriften, Registerkarte", 1},
                                                          {L"Play, button", 1},
                                                          {L"Searching done.", 2},
                                                          {L"Bookmarks, tab", 1}};
  for (const Voice& voice : voices) {
    SCOPED_TRACE(voice.name);
    std::filesystem::remove(log);
    CLoggingSelfVoiceHook* hook = Install(voice.make);
    std::vector<std::string> expected;
    for (const auto& [text, priority] : announcements) {
      hook->EnqueueText(text, priority);
      expected.push_back(win::Utf8FromWide(text));
      EXPECT_TRUE(tgtest::PumpUntil([&] { return Lines(log) == expected; })) << win::Utf8FromWide(text);
      // The text is over before the next one comes, as a person waits for it.
      tgtest::PumpUntil([&] { return hook->GetCurrentPriority() == 0; });
    }
    EXPECT_EQ(Lines(log), expected);
    UninstallSelfVoicing();
  }
}

// A stop silences the text and, as with a voice, no end is reported for it afterwards.
TEST_F(LoggingHook, AStoppedTextReportsNoEnd) {
  CLoggingSelfVoiceHook* hook = Install([] { return std::unique_ptr<speech::SynthVoice>(); });
  hook->EnqueueText(L"Tomeglider", 2);
  g_endsHeard = 0;
  // Spoken and stopped at once, before the loop could report its end.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(hook->SpeakNext(false));
  ASSERT_EQ(Lines(log).size(), 1u);
  hook->StopSpeaking();
  tgtest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(g_endsHeard, 0);
  hook->EnqueueText(L"Play, button", 1);
  ASSERT_TRUE(tgtest::PumpUntil([&] { return Lines(log).size() == 2; }));
  EXPECT_TRUE(tgtest::PumpUntil([] { return g_endsHeard == 1; }));
}

}  // namespace
