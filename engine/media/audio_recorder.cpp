/*
 * Records by cycling a fixed ring of buffers through the wave-in device. Start opens the device
 * and the file and queues every buffer; the device then reports each filled one to the hidden
 * window, whose handler has it written to the file, queued again and the new length sent on. Stop
 * takes the device down first and then stores what the buffers still hold. A non-null device
 * handle is what marks a recording as running.
 */
#include "engine/media/audio_recorder.h"

#include <cstring>

#include "engine/media/audio_player_window.h"
#include "foundation/app_messages.h"

CAudioRec::CAudioRecMsgWnd::CAudioRecMsgWnd(CAudioRec* owner) {
  m_hwnd = CreateHiddenMediaWindow(L"CAudioRecMsgWnd", L"CAudioRec Window", nullptr, 0,
                                   [owner](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                     if (message == audio::MM_WIM_DATA) {
                                       owner->OnWaveInData(reinterpret_cast<audio::WAVEHDR*>(lParam));
                                       return win::LRESULT{0};
                                     }
                                     return win::DefWindowProcW(hwnd, message, wParam, lParam);
                                   });
}

CAudioRec::CAudioRecMsgWnd::~CAudioRecMsgWnd() {
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
}

// The window is the last member declared, so it is made after the state its handler uses and
// destroyed before it.
CAudioRec::CAudioRec() : m_window(this) {
  SetFormat(22050, 1);
  for (size_t i = 0; i < m_buffers.size(); ++i) m_buffers[i].assign(kBufferBytes, 0);
  ResetHeaders();
}

CAudioRec::~CAudioRec() { Stop(); }

void CAudioRec::SetFormat(uint32_t samplesPerSecond, uint16_t channels) {
  m_format = audio::MakePcmFormat(channels, samplesPerSecond, 16);
}

void CAudioRec::ResetHeaders() {
  for (size_t i = 0; i < m_headers.size(); ++i) {
    m_headers[i] = audio::WAVEHDR{};
    m_headers[i].lpData = reinterpret_cast<char*>(m_buffers[i].data());
    m_headers[i].dwBufferLength = kBufferBytes;
    m_headers[i].dwUser = i;
  }
}

int CAudioRec::LengthMs() const {
  // Two bytes per sample: at 22050 Hz mono that is 44100 bytes a second, so one full buffer of
  // 16384 bytes gives 371 ms.
  const double perSecond = static_cast<double>(m_format.nSamplesPerSec) * 2 * m_format.nChannels;
  if (perSecond <= 0) return 0;
  return static_cast<int>(static_cast<double>(m_bytesRecorded) / perSecond * 1000);
}

int CAudioRec::Start() {
  if (m_device) return 0;
  const win::HWND window = m_window.GetSafeHwnd();
  if (!window || audio::waveInOpen(&m_device, audio::WAVE_MAPPER, &m_format, reinterpret_cast<audio::DWORD_PTR>(window),
                                   0, audio::CALLBACK_WINDOW) != audio::MMSYSERR_NOERROR) {
    m_device = nullptr;
    return 1;
  }
  // Without a file the note would be lost while the user believes it is being kept.
  m_writer.SetFormat(m_format);
  if (!m_writer.CreateWave(m_fileName)) {
    audio::waveInClose(m_device);
    m_device = nullptr;
    return kFileNotCreated;
  }
  ResetHeaders();
  for (size_t i = 0; i < m_headers.size(); ++i) {
    std::memset(m_buffers[i].data(), 0, kBufferBytes);
    audio::waveInPrepareHeader(m_device, &m_headers[i], sizeof(audio::WAVEHDR));
    audio::waveInAddBuffer(m_device, &m_headers[i], sizeof(audio::WAVEHDR));
  }
  m_bytesRecorded = 0;
  m_lastBuffer = 0;
  const audio::MMRESULT started = audio::waveInStart(m_device);
  if (started != audio::MMSYSERR_NOERROR) {
    audio::waveInReset(m_device);
    audio::waveInClose(m_device);
    m_device = nullptr;
    m_writer.Close();
    ResetHeaders();
    return static_cast<int>(started);
  }
  return 0;
}

void CAudioRec::Store(audio::WAVEHDR& header, bool handBack) {
  // Rounded down to an even count, since a sample takes two bytes.
  const uint32_t bytes = header.dwBytesRecorded & ~1u;
  if (bytes > 0) {
    m_bytesRecorded += bytes;
    m_writer.WriteData(header.lpData, static_cast<long>(bytes));
  }
  // Zero marks the data as written; Stop relies on this to pass over buffers already stored.
  header.dwBytesRecorded = 0;
  if (handBack) audio::waveInAddBuffer(m_device, &header, sizeof(audio::WAVEHDR));
  if (m_notify && ZEP_AUDIOREC_RECTIME) {
    win::SendMessageW(m_notify, ZEP_AUDIOREC_RECTIME, 0, static_cast<win::LPARAM>(LengthMs()));
  }
}

void CAudioRec::OnWaveInData(audio::WAVEHDR* header) {
  if (!header) return;
  // A pointer before the array becomes a huge index in the cast, so the one comparison below
  // rejects both sides.
  const size_t index = static_cast<size_t>(header - m_headers.data());
  if (index >= m_headers.size()) return;
  m_lastBuffer = static_cast<int>(index);
  if (m_device && header->dwBytesRecorded > 0 && (header->dwFlags & audio::WHDR_DONE)) Store(*header, true);
}

void CAudioRec::Stop() {
  if (!m_device) return;
  audio::waveInReset(m_device);
  audio::waveInClose(m_device);
  // Cleared before the rest is stored, so that a notification arriving from here on finds no
  // device and does not store a buffer twice.
  m_device = nullptr;
  // The buffers after the last one handed back hold the newest data, oldest first.
  for (int k = 1; k <= kBufferCount; ++k) {
    // With buffer 2 handed back last, the order is 3, 0, 1, 2.
    audio::WAVEHDR& h = m_headers[static_cast<size_t>((m_lastBuffer + k) % kBufferCount)];
    if (h.dwBytesRecorded > 0) Store(h, false);
  }
  ResetHeaders();
  m_writer.Close();
  if (m_notify && ZEP_AUDIOREC_DONE) {
    win::SendMessageW(m_notify, ZEP_AUDIOREC_DONE, 0, static_cast<win::LPARAM>(LengthMs()));
  }
}
