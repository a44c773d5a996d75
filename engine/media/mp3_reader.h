#pragma once
// Turns an MP3 file into 16-bit PCM through LAME's decoder: finds the first Layer III
// frame after any ID3v2 tag, drops the coder's start-up delay and end padding,
// interleaves stereo, keeps what does not fit the caller's buffer for the next read, and
// seeks to the frame that holds the wanted time.
//
// The file is mapped and its frames are indexed as far as reading or seeking needed:
// a frame is only taken where its header agrees with the stream's and, after damaged
// bytes, where the next headers chain on from it, so a seek never lands inside a frame
// and a bad stretch is skipped rather than taken for the end.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"

using audio::WAVEFORMATEX;

struct lame_global_struct;
struct hip_global_struct;

constexpr int MP3_ERR_LAME = 1025;
constexpr int MP3_ERR_CLOSE = 1026;
constexpr int MP3_ERR_CHANNELS = 1027;
constexpr int MP3_ERR_OPEN = 1028;
constexpr int MP3_ERR_NOT_OPEN = 1030;
constexpr int MP3_ERR_LAME_CHANNELS = 1031;
constexpr int MP3_ERR_SEEK = 1032;
constexpr int MP3_ERR_NO_FRAME = 1035;

class CMp3FileReader {
 public:
  static constexpr int kFrameSamples = 1152;
  static constexpr int kCarryBytes = 4608;

  CMp3FileReader() = default;
  ~CMp3FileReader();
  CMp3FileReader(const CMp3FileReader&) = delete;
  CMp3FileReader& operator=(const CMp3FileReader&) = delete;

  int Init();
  int Open(const std::string& fileName);
  // Bytes delivered; fewer than asked only at the end of the stream (the rest of the
  // buffer is then silence).
  int Read(void* buffer, int count);
  int Seek(double seconds);
  int Close();
  bool IsDecoding() const { return m_state == 1; }
  const WAVEFORMATEX& GetFormat() const { return m_format; }
  void Release();

  double GetDuration() const { return m_duration; }
  int GetBitRate() const { return m_header.bitrate; }
  long GetAudioStart() const { return m_audioStart; }
  // Where the frame being delivered starts in the file; -1 when no file is open.
  long GetFilePosition() const;

 private:
  struct Header {
    bool parsed = false;
    int channels = 0;
    int sampleRate = 0;
    int bitrate = 0;
    int mode = 0;
    int modeExtension = 0;
    int frameSize = 0;  // samples per frame
    unsigned long totalSamples = 0;
    int totalFrames = 0;
    int frameNumber = 0;
  };

  int OpenFile(const std::string& fileName);
  void UnmapFile();
  int ParseHeaders();
  void ReadLameTag(size_t frame, int length);
  // Frame length in bytes at `at` when a header of this stream starts there, else 0.
  int FrameAt(size_t at) const;
  bool ChainsOn(size_t at) const;
  // Indexes frames until `frame` is known or the stream ends; false when it does not exist.
  bool ScanTo(size_t frame);
  // Restarts the decoder so that the next delivered sample is `sample` of the decoded
  // stream (counted from the first audio frame), decoding some frames before it unheard.
  void Reposition(int64_t sample);
  int DecodeFrame();
  int FeedFrame(size_t frame);
  void ShutDecoder();
  void StartDecoder();
  // Writes decoded samples [from, to) interleaved.
  void Interleave(uint8_t* out, int from, int to) const;

  lame_global_struct* m_lame = nullptr;
  bool m_lameInitialised = false;
  hip_global_struct* m_hip = nullptr;

  // The mapped file.
  const uint8_t* m_data = nullptr;
  size_t m_fileSize = 0;
  bool m_open = false;
  long m_audioStart = 0;
  Header m_header;
  int m_version = 0;  // header version bits of the stream
  int m_rateIndex = 0;
  bool m_mono = false;

  // Frame index: offsets of the frames found so far; a Xing/Info frame, when there is
  // one, comes before the first audio frame.
  std::vector<uint32_t> m_frames;
  std::vector<uint16_t> m_lengths;
  size_t m_firstAudio = 0;
  size_t m_scanPos = 0;
  bool m_scanDone = false;

  int m_channels = 0;
  int m_skip = 0;
  int m_padding = -1;  // the encoder's end padding when the file's LAME tag gives it
  double m_decoded = 0;
  WAVEFORMATEX m_format{};
  uint8_t m_carry[kCarryBytes] = {};
  int m_carryBytes = 0;
  int m_state = 0;
  double m_duration = 0;

  size_t m_nextFrame = 0;   // the next frame to give the decoder
  size_t m_alignFrame = 0;  // the first frame whose samples are delivered
  int64_t m_position = 0;   // decoded-stream sample the next delivered sample is
  int m_drop = 0;           // samples of the align frame that come before the position
  bool m_aligned = false;
  // Decoded samples; [m_outFirst, m_outLast) are still to be delivered.
  std::vector<int16_t> m_left, m_right;
  int m_outFirst = 0;
  int m_outLast = 0;
};
