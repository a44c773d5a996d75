/*
 * Puts the platform decoder behind a wave format and a position in milliseconds, which Open sets
 * and Read moves on by what was delivered.
 */
#include "engine/media/dshow_decoder.h"

#include "foundation/text_functions.h"

int CDecodeAudio::Open(const std::wstring& fileName, long long startMs) {
  // The same name keeps the decoder open, so that the call below can just reposition it.
  if (fileName != m_fileName) Close();
  if (m_decoder.Open(ToNarrow(fileName), startMs) != 0) {
    Close();
    return 1;
  }
  const media::PcmFormat f = m_decoder.GetFormat();
  m_format = audio::MakePcmFormat(static_cast<audio::WORD>(f.channels), static_cast<audio::DWORD>(f.sampleRate), 16);
  m_fileName = fileName;
  m_opened = true;
  m_position = startMs < 0 ? 0 : startMs;
  return 0;
}

int CDecodeAudio::Read(void* buffer, uint32_t* bytes) {
  if (!bytes) return 1;
  if (!m_opened) {
    *bytes = 0;
    return 1;
  }
  size_t delivered = 0;
  const int result = m_decoder.Read(buffer, *bytes, &delivered);
  *bytes = static_cast<uint32_t>(delivered);
  // At 88200 bytes a second, 44100 delivered bytes add 500 ms; a zero rate would divide by zero.
  if (m_format.nAvgBytesPerSec) m_position += static_cast<long long>(delivered) * 1000 / m_format.nAvgBytesPerSec;
  if (result == media::AudioDecoder::kEndOfStream) return DECODE_END_OF_STREAM;
  return result;
}

void CDecodeAudio::Close() {
  m_decoder.Close();
  m_opened = false;
  m_position = -1;
  m_fileName.clear();
}
