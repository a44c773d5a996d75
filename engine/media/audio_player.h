#pragma once
// Plays a list of clips (stretches of audio files) one after the other on the wave-out
// device and tells the notify window, by sending zep.audioplayer.done, when each clip has
// been heard: wParam 0 and the clip's address for every clip but the last, wParam 255
// and the last clip's address when the whole list has been heard. The player lives on
// the thread that creates its window; the device's notifications reach it there.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/media/dshow_decoder.h"
#include "engine/media/media_clip.h"
#include "engine/media/mp3_reader.h"
#include "engine/media/sample_conversion.h"
#include "engine/media/speed_changer.h"
#include "engine/media/wave_file.h"
#include "platform/audio/wave_device.h"
#include "platform/win/win.h"

class CAudioPlayer {
 public:
  static constexpr int kBufferCount = 12;
  static constexpr uint32_t kBufferBytes = 0x8000;
  static constexpr uint32_t kBufferLimit = 0x4000;
  static constexpr uint32_t kStagingBytes = 0x18000;
  static constexpr win::WPARAM kLastClipDone = 255;

  enum SourceKind { kNoSource = 0, kWaveSource = 1, kDecoderSource = 2, kMp3Source = 3 };

  CAudioPlayer();
  ~CAudioPlayer();
  CAudioPlayer(const CAudioPlayer&) = delete;
  CAudioPlayer& operator=(const CAudioPlayer&) = delete;

  // The hidden window that receives the device's notifications; the calling thread owns
  // the player from then on. The conductor makes it a child with id 1234.
  bool Create(win::HWND parent = nullptr, win::UINT_PTR id = 1234);
  win::HWND GetSafeHwnd() const { return m_hwnd; }

  void SetNotifyWindow(win::HWND window) { m_notify = window; }
  // Told once per file when a clip's file is missing or no reader can play it (the clip
  // is then passed over like one that ended at once): a message and a code.
  using ErrorReporter = std::function<void(const std::wstring& message, int code)>;
  void SetErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }
  static constexpr int kAudioFileMissing = 4;
  static constexpr int kAudioFileUnplayable = 5;
  void AddClip(CMediaClip clip);
  void Play(const std::string& clipId, double time);
  void PlayAt(double time) { Play(std::string(), time); }
  void Resume() { Play(std::string(), -1); }
  void Stop();
  double GetClipPosition() const;
  void SetSpeed(short percent) { m_speedPercent = percent; }
  void SetRatePercent(short percent) { m_ratePercent = percent; }
  void SetGain(short percent) { m_gain = percent / 100.0; }
  double GetGain() const { return m_gain; }
  short GetSpeed() const { return m_speedPercent; }
  void SetOutputFormat(const WAVEFORMATEX& format);

  int FindClipAtTime(double time, double* offset) const;
  int FindClipById(const std::string& clipId, double* begin) const;

  const std::vector<CMediaClip>& GetClips() const { return m_clips; }
  double GetResumeTime() const { return m_resumeTime; }
  bool IsPlaying() const { return m_device != nullptr; }
  const WAVEFORMATEX& GetOutputFormat() const { return m_outputFormat; }
  const WAVEFORMATEX& GetDeviceFormat() const { return m_deviceFormat; }
  SourceKind GetSourceKind() const { return m_sourceKind; }
  // How often a source was opened since the player was made.
  int GetSourceOpenCount() const { return m_sourceOpens; }
  uint32_t GetBufferBytes() const { return m_bufferSize; }

 private:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  // Opens the file as the source; a file that does not open is reported.
  bool OpenSource(const std::string& file, double start);
  bool OpenSourceOf(const std::string& file, double start);
  void ReportUnusable(const std::string& file);
  // The format of the first clip from `index` on whose file opens; the last output
  // format (or 22050 Hz mono) when none does.
  WAVEFORMATEX FormatOfLaterClip(size_t index);
  bool SeekWave(double start);
  void CloseSources();
  WAVEFORMATEX GetSourceFormat() const;
  void ReadSource();
  void FillBuffer(int index);
  void OnWaveOutDone(audio::WAVEHDR* header);
  void OnWaveOutClose();
  void SendDone(win::WPARAM code, const CMediaClip* clip);
  int64_t ToBytes(double seconds) const;
  void ReleaseBuffers();

  win::HWND m_hwnd = nullptr;
  win::HWND m_notify = nullptr;
  ErrorReporter m_reportError;
  std::set<std::string> m_reportedFiles;
  std::vector<CMediaClip> m_clips;
  WAVEFORMATEX m_sourceFormat{};
  WAVEFORMATEX m_outputFormat{};
  WAVEFORMATEX m_deviceFormat{};

  std::array<std::vector<uint8_t>, kBufferCount> m_buffers;
  std::array<audio::WAVEHDR, kBufferCount> m_headers{};
  std::array<uint32_t, kBufferCount> m_taken{};
  audio::HWAVEOUT m_device = nullptr;
  uint32_t m_bufferSize = 0;

  std::vector<uint8_t> m_staging;
  std::vector<uint8_t> m_sourceBuffer;
  // The speed changer and its input are set up at the first play: a book makes a player
  // for every section it loads (a search loads them all) and most are never played.
  std::vector<int16_t> m_speedInput;
  uint32_t m_stagedBytes = 0;
  uint32_t m_stagedLeft = 0;

  int m_readClip = 0;
  int m_playedClip = 0;
  int64_t m_readPos = 0;
  int64_t m_clipEnd = 0;
  int64_t m_playedBytes = 0;
  double m_resumeTime = 0;
  bool m_endFlag = false;
  // Changes whenever playback stops or starts, so that a handler can tell that the
  // receiver of a done message stopped or restarted the player meanwhile.
  unsigned m_playSerial = 0;

  SourceKind m_sourceKind = kNoSource;
  bool m_sourceOpen = false;
  int m_sourceOpens = 0;
  DaisyReadIO m_wave;
  CDecodeAudio m_decoder;
  CMp3FileReader m_mp3;
  bool m_mp3Ready = false;
  CConvertAudioFile m_converter;
  std::unique_ptr<CITC> m_itc;

  short m_speedPercent = 100;
  short m_ratePercent = 100;
  double m_gain = 1.0;
};
