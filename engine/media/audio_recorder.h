#pragma once
// Records from the default wave-in device into a WAVE file (16-bit PCM, 22050 Hz mono
// unless told otherwise) and tells the notify window the recorded length after every
// filled buffer (zep.audiorec.rectime) and once more when it stops (zep.audiorec.done);
// lParam is the length in milliseconds. The recorder runs on the thread that makes it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/wave_file.h"
#include "platform/audio/wave_device.h"
#include "platform/win/win.h"

class CAudioRec {
 public:
  static constexpr int kBufferCount = 4;
  static constexpr uint32_t kBufferBytes = 0x4000;
  // Start's result when the device opened but the WAVE file could not be created.
  static constexpr int kFileNotCreated = 0x1000;

  // The hidden window that receives the device's notifications.
  class CAudioRecMsgWnd {
   public:
    explicit CAudioRecMsgWnd(CAudioRec* owner);
    ~CAudioRecMsgWnd();
    win::HWND GetSafeHwnd() const { return m_hwnd; }

   private:
    win::HWND m_hwnd = nullptr;
  };

  CAudioRec();
  ~CAudioRec();
  CAudioRec(const CAudioRec&) = delete;
  CAudioRec& operator=(const CAudioRec&) = delete;

  void SetFormat(uint32_t samplesPerSecond, uint16_t channels);
  void SetFileName(const std::string& fileName) { m_fileName = fileName; }
  void SetNotifyWindow(win::HWND window) { m_notify = window; }
  // 0 when recording started; 1 when the device did not open; kFileNotCreated when the
  // file could not be made (nothing is recorded then); otherwise the device's start result.
  int Start();
  void Stop();

  bool IsRecording() const { return m_device != nullptr; }
  uint64_t GetBytesRecorded() const { return m_bytesRecorded; }
  const WAVEFORMATEX& GetFormat() const { return m_format; }
  win::HWND GetMessageWindow() const { return m_window.GetSafeHwnd(); }

  void OnWaveInData(audio::WAVEHDR* header);

 private:
  void Store(audio::WAVEHDR& header, bool handBack);
  int LengthMs() const;
  void ResetHeaders();

  audio::HWAVEIN m_device = nullptr;
  WAVEFORMATEX m_format{};
  std::string m_fileName;
  std::array<std::vector<uint8_t>, kBufferCount> m_buffers;
  std::array<audio::WAVEHDR, kBufferCount> m_headers{};
  int m_lastBuffer = 0;
  uint64_t m_bytesRecorded = 0;
  win::HWND m_notify = nullptr;
  DaisyWriteIO m_writer;
  CAudioRecMsgWnd m_window;
};
