#pragma once
// Test helpers of the speech engines: an owner window on the test's thread that keeps
// every zep.tts.done record, a message pump, and a scratch per-user folder whose
// registry file the engines read.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/media/tts_records.h"
#include "foundation/app_messages.h"
#include "platform/audio/null_audio.h"
#include "platform/win/win.h"
#include "test_wait.h"

class SpeechTestOwner {
 public:
  SpeechTestOwner() {
    static const bool registered = [] {
      win::WNDCLASSW wc;
      wc.lpfnWndProc = win::DefWindowProcW;
      wc.lpszClassName = L"TgSpeechTestOwner";
      win::RegisterClassW(&wc);
      return true;
    }();
    (void)registered;
    hwnd_ = win::CreateWindowExW(0, L"TgSpeechTestOwner", L"", 0, 0, 0, 0, 0, win::HWND_MESSAGE, 0, nullptr);
    win::SetWindowProc(hwnd_, [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
      if (m == ZEP_TTS_DONE && w) {
        records.push_back(*reinterpret_cast<const CTTSWordInfo*>(w));
        return 0;
      }
      return win::DefWindowProcW(h, m, w, l);
    });
  }
  ~SpeechTestOwner() { win::DestroyWindow(hwnd_); }

  win::HWND hwnd() const { return hwnd_; }

  int Ends() const {
    int n = 0;
    for (const auto& r : records) n += r.m_start == -1 && r.m_length == -1;
    return n;
  }

  // Pumps this thread's messages until `ends` ends of speech arrived; a generous bound
  // turns a missing end into a failure instead of a hang.
  bool PumpUntilEnds(int ends, int maxMilliseconds = 30000) {
    return tgtest::PumpUntil([&] { return Ends() >= ends; }, maxMilliseconds);
  }

  // Pumps for a while, to see that nothing more arrives.
  void Pump(int milliseconds) {
    tgtest::PumpUntil([] { return false; }, milliseconds);
  }

  std::vector<CTTSWordInfo> records;

 private:
  win::HWND hwnd_ = nullptr;
};

// A per-user folder of the test's own, so the registry file is the test's.
class ScratchUserFolder {
 public:
  ScratchUserFolder() {
    char pattern[] = "/tmp/tg-speech-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("TG_COMMON_APPDATA", (root_ / "common").c_str(), 1);
    std::filesystem::create_directories(root_ / "Brennix" / "Tomeglider");
    std::filesystem::create_directories(root_ / "common" / "Brennix");
    audio::ForceNullAudio(true);
    audio::SetNullAudioSpeed(4.0);
  }
  ~ScratchUserFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path Root() const { return root_; }
  std::filesystem::path CommonExcludeList() const { return root_ / "common" / "Brennix" / "ttsExcludeList.xml"; }

  void Write(const std::filesystem::path& file, const std::string& text) const {
    std::ofstream(file, std::ios::binary) << text;
  }
  // Sets HKLM\Software\Brennix\ttsExcludePath.
  void SetExcludePath(const std::string& path) const {
    Write(root_ / "Brennix" / "Tomeglider" / "registry.xml",
          "<registry><key root=\"HKEY_LOCAL_MACHINE\" path=\"Software\\Brennix\">"
          "<value name=\"ttsExcludePath\">" +
              path + "</value></key></registry>");
  }

 private:
  std::filesystem::path root_;
};
