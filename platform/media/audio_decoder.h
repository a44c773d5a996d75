#pragma once
// Decodes any audio file FFmpeg knows to interleaved 16-bit PCM, from a start time:
//   media::AudioDecoder d;
//   if (d.Open("/path/file.ogg", 2500) == 0) {      // start 2.5 s in
//     d.GetFormat();                                  // channels (1 or 2) and rate
//     d.Read(buffer, bytes, &delivered);              // 0, or kEndOfStream at the end
//   }
// More than two channels are mixed down to stereo; the sample rate is the file's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace media {

struct PcmFormat {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 16;
};

class AudioDecoder {
 public:
  static constexpr int kEndOfStream = 0x40003;
  static constexpr int kFailed = 1;

  AudioDecoder();
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // 0 on success. Opening the file that is already open only seeks.
  int Open(const std::string& path, long long startMs);
  // Fills up to `bytes` bytes; *delivered receives the count. Returns 0 while the stream
  // goes on, kEndOfStream once it has ended, or kFailed.
  int Read(void* buffer, size_t bytes, size_t* delivered);
  PcmFormat GetFormat() const;
  void Close();
  bool IsOpen() const;
  const std::string& GetPath() const;
  // How often the container was opened (a seek within the open file does not count).
  int GetOpenCount() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace media
