/*
 * Plays a list of clips, each a time range of an audio file, through a ring of buffers queued at
 * the wave output device. Play opens the first source and queues the buffers; each done message
 * then brings OnWaveOutDone to count what was heard, report a finished clip and refill that
 * buffer. Reading runs ahead of the sound, so m_readClip and m_readPos are kept apart from
 * m_playedClip and m_playedBytes. Data passes from the source through gain and conversion into a
 * staging area, and from there in chunks to the buffers, changed in speed on the way if asked.
 */
#include "engine/media/audio_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "engine/media/audio_player_window.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"

namespace {

// Gives "mp3" for "a/Song.MP3", and an empty string when there is no dot, only a leading one, or
// nothing after it.
std::string LowerExtension(const std::string& file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= file.size()) return std::string();
  std::string ext = file.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The second modulo keeps the remainder positive, so negative values also round down: -3 with
// align 4 gives -4. The minimum of 2 keeps 16-bit samples whole and rules out a division by zero.
int64_t AlignDown(int64_t bytes, int align) {
  if (align < 2) align = 2;
  return bytes - ((bytes % align) + align) % align;
}

}  // namespace

CAudioPlayer::CAudioPlayer() = default;

CAudioPlayer::~CAudioPlayer() {
  // Destroying the window calls back into WindowProc, so it has to happen while the members are
  // still alive. The release that follows then finds no device and does no harm.
  if (m_hwnd && win::IsWindow(m_hwnd)) win::DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  ReleaseBuffers();
  CloseSources();
  m_mp3.Release();
}

bool CAudioPlayer::Create(win::HWND parent, win::UINT_PTR id) {
  if (m_hwnd) return true;
  m_hwnd = CreateHiddenMediaWindow(L"CAudioPlayerWnd", L"", parent, id,
                                   [this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                     return WindowProc(message, wParam, lParam);
                                   });
  if (!m_hwnd) return false;
  // The decoder is set up when the first MP3 is opened: a book makes a player for every
  // section it loads, and most are never played (a search loads them all).
  return true;
}

win::LRESULT CAudioPlayer::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  switch (message) {
    case audio::MM_WOM_DONE:
      // A message left over from a device closed earlier must not refill buffers of the current
      // one.
      if (reinterpret_cast<audio::HWAVEOUT>(wParam) == m_device && m_device) {
        OnWaveOutDone(reinterpret_cast<audio::WAVEHDR*>(lParam));
      }
      return 0;
    case audio::MM_WOM_CLOSE: OnWaveOutClose(); return 0;
    case win::WM_DESTROY: ReleaseBuffers(); return 0;
    default: return win::DefWindowProcW(m_hwnd, message, wParam, lParam);
  }
}

void CAudioPlayer::ReleaseBuffers() {
  if (m_device) {
    // The device will not close while buffers are queued; the reset returns them, and their memory
    // goes only after the close.
    audio::waveOutReset(m_device);
    audio::waveOutClose(m_device);
    m_device = nullptr;
  }
  // The swap really frees the memory, and Play takes an empty first buffer as the sign to allocate
  // again.
  for (auto& buffer : m_buffers) std::vector<uint8_t>().swap(buffer);
}

void CAudioPlayer::AddClip(CMediaClip clip) {
  if (!m_clips.empty()) {
    const CMediaClip& last = m_clips.back();
    // List offsets add up clip lengths, not file positions: after a first clip at offset 0 running
    // from 2 s to 5 s, the next gets offset 3.
    clip.SetListOffset(last.GetListOffset() + (last.GetEnd() - last.GetBegin()));
  }
  m_clips.push_back(std::move(clip));
}

// With clips of 3 s and 4 s, time 5 gives index 1 and offset 2. A time past the list, such as 9,
// gives the last clip with offset 6, beyond its end, so that nothing of it is left to play.
int CAudioPlayer::FindClipAtTime(double time, double* offset) const {
  if (m_clips.empty()) return -1;
  double sum = 0;
  size_t i = 0;
  for (; i < m_clips.size(); ++i) {
    const double length = m_clips[i].GetEnd() - m_clips[i].GetBegin();
    if (time < sum + length) break;
    sum += length;
  }
  if (i == m_clips.size()) {
    i = m_clips.size() - 1;
    sum -= m_clips[i].GetEnd() - m_clips[i].GetBegin();
  }
  if (offset) *offset = time - sum;
  return static_cast<int>(i);
}

int CAudioPlayer::FindClipById(const std::string& clipId, double* begin) const {
  for (size_t i = 0; i < m_clips.size(); ++i) {
    if (m_clips[i].GetId() == clipId) {
      if (begin) *begin = m_clips[i].GetBegin();
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CAudioPlayer::SetOutputFormat(const WAVEFORMATEX& format) {
  m_outputFormat = format;
  m_converter.SetOutputFormat(format);
}

// Counts finished buffers only, so it moves in buffer-sized steps. It stays in the clip's own time
// at any speed or rate, since m_playedBytes holds the bytes taken from the clip, not those
// produced.
double CAudioPlayer::GetClipPosition() const {
  if (!m_outputFormat.nAvgBytesPerSec) return 0;
  return static_cast<double>(m_playedBytes) / m_outputFormat.nAvgBytesPerSec;
}

// Depends on m_outputFormat being set. At 176400 bytes per second with 4-byte frames, 0.10001 s
// gives 17641, cut to 17640.
int64_t CAudioPlayer::ToBytes(double seconds) const {
  const double bytes = std::floor(seconds * m_outputFormat.nAvgBytesPerSec);
  return AlignDown(static_cast<int64_t>(bytes), m_outputFormat.nBlockAlign);
}

// A time of -1 means none given. Without a clip id the time counts along the whole list and
// defaults to the resume time; with an id it counts from that clip's begin.
void CAudioPlayer::Play(const std::string& clipId, double time) {
  if (!m_hwnd) return;
  // Stop also records the resume time, so a call with neither id nor time carries on from where
  // the sound was.
  if (m_device) Stop();
  ++m_playSerial;
  m_stagedLeft = 0;
  m_stagedBytes = 0;
  m_endFlag = false;

  int index = -1;
  double start = 0;
  if (clipId.empty()) {
    double offset = 0;
    index = FindClipAtTime(time != -1 ? time : m_resumeTime, &offset);
    if (index >= 0) start = m_clips[static_cast<size_t>(index)].GetBegin() + offset;
  } else {
    double begin = 0;
    index = FindClipById(clipId, &begin);
    start = time != -1 ? begin + time : begin;
  }
  if (index < 0) return;

  m_readClip = m_playedClip = index;
  const CMediaClip& clip = m_clips[static_cast<size_t>(index)];
  // A clip whose file cannot be played is passed over with its done message, as it is
  // in the middle of the list: the device still runs, in the format of a clip to come.
  WAVEFORMATEX output =
      OpenSource(clip.GetFile(), start) ? GetSourceFormat() : FormatOfLaterClip(static_cast<size_t>(index) + 1);
  // The speed change works on single 16-bit samples, so the converter is made to deliver mono.
  if (m_speedPercent != 100) {
    output.nChannels = 1;
    output.nBlockAlign = 2;
    output.nAvgBytesPerSec = output.nSamplesPerSec * 2;
  }
  SetOutputFormat(output);

  // About 0.19 s of sound in any format, up to the limit: 176400 bytes per second gives 32768
  // bytes. The product is taken in 64 bits because high rates overflow 32.
  m_bufferSize = static_cast<uint32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(output.nAvgBytesPerSec) * 8192 / 44100, kBufferLimit));
  m_bufferSize = static_cast<uint32_t>(AlignDown(m_bufferSize, output.nBlockAlign));
  // With a size of zero FillBuffer would take nothing and never advance.
  if (m_bufferSize == 0) m_bufferSize = std::max<uint32_t>(2, output.nBlockAlign);

  if (!m_itc) {
    m_itc = std::make_unique<CITC>();
    m_speedInput.resize(kBufferLimit / 2);
  }
  m_itc->Init(m_speedPercent, output);

  // Positions are bytes of the output format, so they can be worked out only after
  // SetOutputFormat. m_playedBytes starts at the offset into the clip, not at zero.
  m_readPos = ToBytes(start);
  m_clipEnd = ToBytes(clip.GetEnd());
  m_playedBytes = m_readPos - ToBytes(clip.GetBegin());

  m_deviceFormat = output;
  // Only the device is told the changed rate: 22050 Hz at 150 percent opens as 33075.
  // m_outputFormat stays, which keeps positions in clip time.
  if (m_ratePercent != 100) {
    m_deviceFormat.nSamplesPerSec =
        static_cast<audio::DWORD>(std::floor(static_cast<double>(output.nSamplesPerSec) * m_ratePercent / 100));
    m_deviceFormat.nAvgBytesPerSec = m_deviceFormat.nBlockAlign * m_deviceFormat.nSamplesPerSec;
  }
  if (audio::waveOutOpen(&m_device, audio::WAVE_MAPPER, &m_deviceFormat, reinterpret_cast<audio::DWORD_PTR>(m_hwnd), 0,
                         audio::CALLBACK_WINDOW) != audio::MMSYSERR_NOERROR) {
    // A null handle is what the other methods take to mean that nothing is playing.
    m_device = nullptr;
    return;
  }

  if (m_buffers[0].empty()) {
    for (auto& buffer : m_buffers) buffer.assign(kBufferBytes, 0);
  }
  if (m_staging.empty()) m_staging.assign(kStagingBytes, 0);
  const int clipCount = static_cast<int>(m_clips.size());
  for (int i = 0; i < kBufferCount; ++i) {
    audio::WAVEHDR& h = m_headers[static_cast<size_t>(i)];
    std::memset(m_buffers[static_cast<size_t>(i)].data(), 0, kBufferBytes);
    h = audio::WAVEHDR{};
    h.lpData = reinterpret_cast<char*>(m_buffers[static_cast<size_t>(i)].data());
    h.dwBufferLength = kBufferBytes;
    h.dwUser = static_cast<audio::DWORD_PTR>(i);
    // Prepared once for the whole run at full length; FillBuffer later sets how much of it each
    // one really holds.
    audio::waveOutPrepareHeader(m_device, &h, sizeof h);
  }
  // A list shorter than the twelve buffers leaves the rest unqueued: a buffer past the
  // list's end would count as the end of a clip that does not exist.
  for (int i = 0; i < kBufferCount && m_readClip < clipCount; ++i) {
    FillBuffer(i);
    audio::waveOutWrite(m_device, &m_headers[static_cast<size_t>(i)], sizeof(audio::WAVEHDR));
  }
}

void CAudioPlayer::Stop() {
  if (m_device) {
    if (!m_clips.empty() && m_outputFormat.nAvgBytesPerSec) {
      // After the last clip has ended m_playedClip stands one past the list, so it is held to the
      // last index.
      const size_t played = std::min(static_cast<size_t>(std::max(m_playedClip, 0)), m_clips.size() - 1);
      m_resumeTime =
          m_clips[played].GetListOffset() + static_cast<double>(m_playedBytes) / m_outputFormat.nAvgBytesPerSec;
    }
    audio::waveOutReset(m_device);
    for (size_t i = 0; i < m_headers.size(); ++i) {
      audio::waveOutUnprepareHeader(m_device, &m_headers[i], sizeof(audio::WAVEHDR));
      std::memset(m_buffers[i].data(), 0, m_buffers[i].size());
    }
    audio::waveOutClose(m_device);
    m_device = nullptr;
    // Tells an OnWaveOutDone that is still waiting on its notification that playback has changed
    // under it.
    ++m_playSerial;
    win::MSG msg;
    // The reset posts a done message for each queued buffer. They are removed here because a
    // device opened next may get the same handle and would take them for its own.
    while (win::PeekMessageW(&msg, m_hwnd, audio::MM_WOM_DONE, audio::MM_WOM_DONE, win::PM_REMOVE)) {
    }
  }
  CloseSources();
}

bool CAudioPlayer::OpenSource(const std::string& file, double start) {
  if (OpenSourceOf(file, start)) return true;
  ReportUnusable(file);
  return false;
}

bool CAudioPlayer::OpenSourceOf(const std::string& file, double start) {
  const std::string ext = LowerExtension(file);
  // Cleared first, so that after a failure ReadSource delivers nothing and the clip passes as
  // ended.
  m_sourceOpen = false;
  if (ext == "wav") {
    m_mp3.Close();
    m_decoder.Close();
    const uint16_t tag = m_wave.OpenWave(file);
    if (!tag) return false;
    if (start > 0 && !SeekWave(start)) {
      m_wave.Close();
      return false;
    }
    m_sourceKind = kWaveSource;
  } else if (ext == "mp3") {
    m_wave.Close();
    // Tried again at each MP3 until it succeeds; until then the other decoder takes the file.
    if (!m_mp3Ready) m_mp3Ready = m_mp3.Init() == 0;
    if (m_mp3Ready && m_mp3.Open(file) == 0) {
      m_decoder.Close();
      if (start != 0) m_mp3.Seek(start);
      // This decoder takes its start in whole milliseconds, so 1.2345 s becomes 1234.
      m_sourceKind = kMp3Source;
    } else if (m_decoder.Open(ToWide(file), static_cast<long long>(std::floor(start * 1000))) == 0) {
      m_sourceKind = kDecoderSource;
    } else {
      return false;
    }
  } else {
    return false;
  }
  // Must follow the choice of m_sourceKind, which GetSourceFormat switches on.
  m_sourceFormat = GetSourceFormat();
  m_sourceOpen = true;
  ++m_sourceOpens;
  return true;
}

void CAudioPlayer::ReportUnusable(const std::string& file) {
  // A clip without a file is one the book may not name (outside its folder): the reader
  // has told of it already.
  if (!m_reportError || file.empty() || !m_reportedFiles.insert(file).second) return;
  const bool missing = ::access(file.c_str(), F_OK) != 0;
  m_reportError(
      (missing ? L"The audio file could not be found: " : L"The audio file could not be played: ") + ToWide(file),
      missing ? kAudioFileMissing : kAudioFileUnplayable);
}

// Takes the format of the first later clip that opens, else the last output format, else 22050 Hz
// mono.
WAVEFORMATEX CAudioPlayer::FormatOfLaterClip(size_t index) {
  WAVEFORMATEX format = m_outputFormat.nAvgBytesPerSec ? m_outputFormat : audio::MakePcmFormat(1, 22050, 16);
  for (; index < m_clips.size(); ++index) {
    if (OpenSource(m_clips[index].GetFile(), 0)) {
      format = GetSourceFormat();
      break;
    }
  }
  // The clip being started has to read as empty; FillBuffer opens the later one when its turn
  // comes.
  CloseSources();
  return format;
}

bool CAudioPlayer::SeekWave(double start) {
  const WAVEFORMATEX& f = m_wave.Format();
  const uint16_t tag = m_wave.GetFormatTag();
  long placed = 0;
  if (tag == WAVE_TAG_ADPCM_BLOCKS) {
    const double divisor = f.nBlockAlign * 4.0 - 14;
    if (divisor <= 0) return false;
    // Decoding can start only at a block header, so the start is cut to a whole block: 1 s of
    // 22050 Hz mono in 1152-byte blocks gives 44100 / 4594 = 9.6, hence block 9.
    placed = m_wave.SeekBlock(static_cast<long>(std::floor(f.nSamplesPerSec * start * 2 * f.nChannels / divisor)));
  } else {
    long offset = static_cast<long>(std::floor(static_cast<double>(f.nAvgBytesPerSec) * start));
    if (tag == WAVE_TAG_PCM || tag == WAVE_TAG_PLAIN) {
      // On a frame boundary: an odd sample offset would swap a stereo file's channels.
      offset = static_cast<long>(AlignDown(offset, std::max<int>(2, f.nChannels * 2)));
    } else if (offset & 1) {
      ++offset;
    }
    placed = m_wave.SeekBytes(offset);
  }
  // A start past the end of the data plays nothing rather than the file's beginning.
  if (!placed) m_wave.SeekBytes(static_cast<long>(m_wave.GetDataSize()));
  return true;
}

void CAudioPlayer::CloseSources() {
  m_wave.Close();
  m_mp3.Close();
  m_decoder.Close();
  m_sourceOpen = false;
  m_sourceKind = kNoSource;
}

// Describes the samples that reading delivers, so a wave file counts as 16-bit whatever it stores.
WAVEFORMATEX CAudioPlayer::GetSourceFormat() const {
  switch (m_sourceKind) {
    case kWaveSource: {
      const WAVEFORMATEX& f = m_wave.Format();
      return audio::MakePcmFormat(f.nChannels, f.nSamplesPerSec, 16);
    }
    case kMp3Source: return m_mp3.GetFormat();
    case kDecoderSource: return m_decoder.GetFormat();
    default: return WAVEFORMATEX{};
  }
}

// Refills the staging area from its start, so it may be called only once the old contents are used
// up or dropped. Both counts stay zero when nothing comes, which FillBuffer takes as the end of
// the clip.
void CAudioPlayer::ReadSource() {
  m_stagedBytes = 0;
  m_stagedLeft = 0;
  if (!m_sourceOpen) return;
  std::memset(m_staging.data(), 0, m_staging.size());
  const WAVEFORMATEX& src = m_sourceFormat;
  // Asks for as much source data as fills the staging area once converted, cut to whole source
  // frames.
  long need = m_converter.GetSourceBytes(src, static_cast<long>(kStagingBytes));
  need = static_cast<long>(AlignDown(need, std::max<int>(2, src.nBlockAlign)));
  if (need <= 0) return;
  if (m_sourceBuffer.size() < static_cast<size_t>(need)) m_sourceBuffer.resize(static_cast<size_t>(need));
  long got = 0;
  switch (m_sourceKind) {
    case kWaveSource: got = m_wave.ReadSamples(m_sourceBuffer.data(), need); break;
    case kMp3Source: got = m_mp3.IsDecoding() ? m_mp3.Read(m_sourceBuffer.data(), static_cast<int>(need)) : 0; break;
    case kDecoderSource: {
      uint32_t bytes = static_cast<uint32_t>(need);
      m_decoder.Read(m_sourceBuffer.data(), &bytes);
      got = static_cast<long>(bytes);
      break;
    }
    default: break;
  }
  // A negative result counts as nothing read, and an odd last byte is dropped.
  got = std::max(0L, got) & ~1L;
  if (m_gain != 1.0) {
    // Samples are held to the 16-bit range: a gain above 1 must not wrap loud parts
    // round to the opposite sign.
    for (long i = 0; i + 1 < got; i += 2) {
      int16_t s;
      std::memcpy(&s, &m_sourceBuffer[static_cast<size_t>(i)], 2);
      const double v = std::trunc(s * m_gain);
      s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
      std::memcpy(&m_sourceBuffer[static_cast<size_t>(i)], &s, 2);
    }
  }
  long converted = 0;
  const uint8_t* block = m_converter.Convert(m_sourceBuffer.data(), got, src, &converted);
  converted = std::min<long>(converted, kStagingBytes);
  converted = static_cast<long>(AlignDown(converted, m_outputFormat.nBlockAlign));
  if (converted > 0) std::memcpy(m_staging.data(), block, static_cast<size_t>(converted));
  m_stagedBytes = m_stagedLeft = static_cast<uint32_t>(converted);
}

// Takes at most m_bufferSize bytes of the current clip and, once the clip is used up, moves
// reading on to the next. With 10000 bytes of the clip left and 4000 staged, this buffer takes the
// 4000 and the next one refills and takes 6000 with the end mark.
void CAudioPlayer::FillBuffer(int index) {
  audio::WAVEHDR& h = m_headers[static_cast<size_t>(index)];
  uint8_t* out = m_buffers[static_cast<size_t>(index)].data();
  // Signed: a start beyond the clip's end leaves nothing to play in it.
  const int64_t remaining = std::max<int64_t>(0, m_clipEnd - m_readPos);
  bool endsClip = false;
  uint32_t chunk = m_bufferSize;
  if (remaining <= static_cast<int64_t>(m_bufferSize)) {
    chunk = static_cast<uint32_t>(AlignDown(remaining, m_outputFormat.nBlockAlign));
    endsClip = true;
  }
  if (m_stagedLeft < chunk) {
    if (m_stagedLeft > 0) {
      // The clip goes on in the next buffer, after the refill.
      chunk = m_stagedLeft;
      endsClip = false;
    } else {
      // After a short read the rest of the chunk is silence, because ReadSource clears the staging
      // area first.
      ReadSource();
    }
  }
  // Nothing could be read, so the clip ends early; its empty buffer is still queued to carry the
  // end mark.
  if (m_stagedBytes == 0) {
    chunk = 0;
    endsClip = true;
  }
  const uint8_t* from = m_staging.data() + (m_stagedBytes - m_stagedLeft);
  uint32_t length = chunk;
  if (chunk > 0) {
    if (m_speedPercent == 100) {
      std::memcpy(out, from, chunk);
    } else {
      std::memcpy(m_speedInput.data(), from, chunk);
      length = static_cast<uint32_t>(
          m_itc->Process(reinterpret_cast<int16_t*>(out), m_speedInput.data(), static_cast<int>(chunk / 2)));
    }
  }
  // Counts what was taken from the clip, which at another speed differs from the length written
  // out.
  m_taken[static_cast<size_t>(index)] = chunk;
  m_readPos += chunk;
  // A short read may stage less than the chunk, and the unsigned difference must not wrap.
  m_stagedLeft = m_stagedLeft >= chunk ? m_stagedLeft - chunk : 0;
  h.dwBufferLength = length & ~1u;
  h.dwUser = static_cast<audio::DWORD_PTR>(index);
  if (!endsClip) return;

  // Marks the buffer as a clip's last by raising its number by the buffer count, 3 becoming 15;
  // OnWaveOutDone tests for this and takes it off again.
  h.dwUser += kBufferCount;
  const CMediaClip& finished = m_clips[static_cast<size_t>(m_readClip)];
  ++m_readClip;
  if (m_readClip >= static_cast<int>(m_clips.size())) return;
  const CMediaClip& next = m_clips[static_cast<size_t>(m_readClip)];
  // A clip that carries on where the last one ended in the same file keeps the open source and the
  // staged data, so there is no gap. Otherwise the staged rest belongs to the old clip and is
  // dropped.
  if (next.GetFile() != finished.GetFile() || std::fabs(next.GetBegin() - finished.GetEnd()) > 0.00001) {
    OpenSource(next.GetFile(), next.GetBegin());
    m_stagedLeft = 0;
  } else if (m_sourceKind == kWaveSource && m_wave.GetFormatTag() == WAVE_TAG_ADPCM_BLOCKS) {
    // Blocks restart the decoder at their headers, so the next clip starts at its own.
    SeekWave(next.GetBegin());
    m_stagedLeft = 0;
  }
  m_clipEnd = ToBytes(next.GetEnd());
  m_readPos = ToBytes(next.GetBegin());
}

// The send returns only when the receiver has handled it, and the receiver may call Play or Stop
// meanwhile. The clip pointer leads into m_clips and holds only while that list is unchanged.
void CAudioPlayer::SendDone(win::WPARAM code, const CMediaClip* clip) {
  if (m_notify && ZEP_AUDIOPLAYER_DONE) {
    win::SendMessageW(m_notify, ZEP_AUDIOPLAYER_DONE, code, reinterpret_cast<win::LPARAM>(clip));
  }
}

void CAudioPlayer::OnWaveOutDone(audio::WAVEHDR* header) {
  const size_t index = static_cast<size_t>(header - m_headers.data());
  // A header before the array also fails this test, as its negative index becomes a huge unsigned
  // one.
  if (index >= m_headers.size()) return;
  m_playedBytes += m_taken[index];
  if (header->dwUser >= static_cast<audio::DWORD_PTR>(kBufferCount)) {
    header->dwUser -= kBufferCount;
    ++m_playedClip;
    if (m_playedClip >= static_cast<int>(m_clips.size())) {
      // Set before Stop closes the device: the last clip's done message is sent from the close
      // message, when the device is already gone.
      m_endFlag = true;
      Stop();
      return;
    }
    m_playedBytes = 0;
    const unsigned serial = m_playSerial;
    SendDone(0, &m_clips[static_cast<size_t>(m_playedClip - 1)]);
    // If the receiver stopped or restarted playback, this header is no longer ours to queue, and
    // writing it again could queue it twice.
    if (serial != m_playSerial || !m_device) return;
  }
  // Once all clips are read, returned buffers stay idle while the queued ones play out.
  if (m_readClip < static_cast<int>(m_clips.size())) {
    FillBuffer(static_cast<int>(index));
    audio::waveOutWrite(m_device, header, sizeof(audio::WAVEHDR));
  }
}

void CAudioPlayer::OnWaveOutClose() {
  // A close that came from an ordinary Stop sends nothing.
  if (!m_endFlag) return;
  // Cleared before sending, since the receiver may start playback again.
  m_endFlag = false;
  if (!m_clips.empty()) SendDone(kLastClipDone, &m_clips.back());
}
