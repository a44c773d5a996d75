/*
 * Turns the best audio stream of a file into interleaved 16-bit PCM and hands it out in whatever
 * sizes the caller asks for. Open builds the chain of demuxer, decoder and resampler, or seeks in
 * the one it already has. Read pulls packets through that chain, and the converted bytes wait in a
 * buffer that Read empties before it decodes more. A seek may land early, so the surplus samples
 * are counted off the first frames after it. Read fails until a file is open.
 */
#include "platform/media/audio_decoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/ffmpeg_calls.h"

namespace media {

struct AudioDecoder::State {
  // Set by the first open; nothing of FFmpeg was made before it.
  const FfmpegCalls* ff = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  std::string path;
  PcmFormat output;
  std::vector<uint8_t> pending;
  size_t pendingPos = 0;
  // Packets have run out, though the decoder may still hold frames; `ended` follows once those are
  // out too.
  bool demuxerDone = false;
  bool ended = false;
  // Time in the file of the next byte Read hands out, in ms; -1 with no file open.
  long long positionMs = -1;
  // Set to -1 by a seek, until the first converted frame shows how many there are.
  long long skipSamples = 0;  // decoded samples before the wanted start
  // The seek's target in samples per channel; -1 when the file plays from its beginning without a
  // seek.
  long long startSample = -1;
  int opens = 0;

  ~State() { Release(); }

  // Also clears up after an open that failed halfway: the FFmpeg calls accept null pointers and
  // null what they free, so it can run twice. `opens` is kept, as it counts over the decoder's
  // whole life.
  void Release() {
    if (ff) {
      ff->swr_free(&resampler);
      ff->avcodec_free_context(&codec);
      ff->avformat_close_input(&format);
      ff->av_packet_free(&packet);
      ff->av_frame_free(&frame);
    }
    stream = -1;
    path.clear();
    pending.clear();
    pendingPos = 0;
    demuxerDone = false;
    ended = false;
    positionMs = -1;
    startSample = -1;
  }

  // A failure returns with whatever was made so far still in the fields, and Open then calls
  // Release. `path` is set last, so it names only a file that opened completely.
  bool OpenFile(const std::string& file) {
    if (!ff) ff = Ffmpeg();
    if (!ff) return false;
    static std::once_flag quiet;
    // The log level belongs to the whole process, so one call serves all decoders.
    std::call_once(quiet, [this] { ff->av_log_set_level(AV_LOG_QUIET); });
    // Only the local file itself: a name must never make the demuxer reach the network
    // or read other files through a URL protocol.
    AVDictionary* options = nullptr;
    ff->av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + file;
    const int opened = ff->avformat_open_input(&format, url.c_str(), nullptr, &options);
    ff->av_dict_free(&options);
    if (opened < 0) return false;
    if (ff->avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = ff->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    codec = ff->avcodec_alloc_context3(decoder);
    if (!codec || ff->avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
    if (ff->avcodec_open2(codec, decoder, nullptr) < 0) return false;
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0) return false;
    output.channels = std::min(2, codec->ch_layout.nb_channels);
    output.sampleRate = codec->sample_rate;
    output.bitsPerSample = 16;
    packet = ff->av_packet_alloc();
    frame = ff->av_frame_alloc();
    if (!packet || !frame || !MakeResampler()) return false;
    path = file;
    ++opens;
    return true;
  }

  bool MakeResampler() {
    ff->swr_free(&resampler);
    AVChannelLayout outLayout{};
    ff->av_channel_layout_default(&outLayout, output.channels);
    AVChannelLayout inLayout{};
    // Some files give only a number of channels and not their arrangement; the usual layout for
    // that number is then taken as the input.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      ff->av_channel_layout_default(&inLayout, codec->ch_layout.nb_channels);
    } else {
      ff->av_channel_layout_copy(&inLayout, &codec->ch_layout);
    }
    const int made = ff->swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, output.sampleRate, &inLayout,
                                             codec->sample_fmt, codec->sample_rate, 0, nullptr);
    ff->av_channel_layout_uninit(&inLayout);
    ff->av_channel_layout_uninit(&outLayout);
    return made >= 0 && ff->swr_init(resampler) >= 0;
  }

  bool SeekTo(long long startMs) {
    const AVStream* s = format->streams[stream];
    // For example, 2500 ms in a time base of 1/44100 becomes 110250.
    const int64_t target = ff->av_rescale_q(startMs, AVRational{1, 1000}, s->time_base);
    // The target is also the upper limit, so the demuxer is asked to land at or before it: Convert
    // can drop surplus samples but cannot bring back missed ones.
    if (ff->avformat_seek_file(format, stream, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        ff->av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
      return false;
    }
    // Drops what the decoder holds from the old place, and lets one already drained at the end
    // take packets again.
    ff->avcodec_flush_buffers(codec);
    if (!MakeResampler()) return false;
    pending.clear();
    pendingPos = 0;
    demuxerDone = false;
    ended = false;
    positionMs = startMs;
    startSample = startMs * output.sampleRate / 1000;
    skipSamples = -1;  // known once the first frame's time is seen
    return true;
  }

  // Decodes the next frame into `pending`; false at the end of the stream.
  bool DecodeMore() {
    for (;;) {
      // Output is asked for before input, since one packet can give several frames; EAGAIN means
      // the decoder wants another packet.
      const int received = ff->avcodec_receive_frame(codec, frame);
      if (received == 0) {
        Convert();
        ff->av_frame_unref(frame);
        return true;
      }
      if (received != AVERROR(EAGAIN)) return false;
      if (demuxerDone) return false;
      const int read = ff->av_read_frame(format, packet);
      if (read < 0) {
        demuxerDone = true;
        // A null packet starts draining: the decoder gives out the frames it held back, then
        // reports the end.
        ff->avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped; the stream goes on with the next one.
        ff->avcodec_send_packet(codec, packet);
      }
      ff->av_packet_unref(packet);
    }
  }

  void Convert() {
    const int frameBytes = output.channels * 2;
    // An upper bound in samples per channel; swr_convert tells how many really came out.
    const int capacity = ff->swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity <= 0) return;
    std::vector<uint8_t> converted(static_cast<size_t>(capacity) * frameBytes);
    uint8_t* outPlanes[1] = {converted.data()};
    const int got = ff->swr_convert(resampler, outPlanes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
    if (got <= 0) return;
    size_t first = 0;
    if (startSample >= 0 && skipSamples < 0) {
      // A seek lands on or before the wanted time; samples before it are dropped.
      const AVStream* s = format->streams[stream];
      const int64_t pts = frame->best_effort_timestamp;
      long long frameStart = startSample;
      if (pts != AV_NOPTS_VALUE) {
        frameStart = ff->av_rescale_q(pts, s->time_base, AVRational{1, output.sampleRate});
        if (s->start_time != AV_NOPTS_VALUE) {
          frameStart -= ff->av_rescale_q(s->start_time, s->time_base, AVRational{1, output.sampleRate});
        }
      }
      // With 110250 wanted and a first frame of 1024 samples at 109568, 682 are dropped and 342
      // kept. A frame without a time counts as starting at the target, so nothing is dropped.
      skipSamples = std::max(0LL, startSample - frameStart);
    }
    if (skipSamples > 0) {
      // A count longer than this frame carries over to the next ones.
      const long long drop = std::min<long long>(skipSamples, got);
      skipSamples -= drop;
      first = static_cast<size_t>(drop);
    }
    if (pendingPos > 0) {
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(pendingPos));
      pendingPos = 0;
    }
    pending.insert(pending.end(), converted.begin() + static_cast<long>(first * frameBytes),
                   converted.begin() + static_cast<long>(got) * frameBytes);
  }
};

AudioDecoder::AudioDecoder() : m_state(std::make_unique<State>()) {}
AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::Open(const std::string& path, long long startMs) {
  State& s = *m_state;
  bool fresh = false;
  if (!s.format || path != s.path) {
    s.Release();
    if (!s.OpenFile(path)) {
      s.Release();
      return kFailed;
    }
    fresh = true;
  }
  if (startMs < 0) startMs = 0;
  if (fresh && startMs == 0) {
    s.positionMs = 0;
    s.startSample = -1;
    s.skipSamples = 0;
    return 0;
  }
  // Already at the wanted place with nothing buffered, so the decoder can simply go on.
  if (!fresh && startMs == s.positionMs && s.pending.empty()) return 0;
  return s.SeekTo(startMs) ? 0 : kFailed;
}

// The last bytes can arrive together with kEndOfStream: asked for 4096 with 1000 left, it delivers
// 1000 and reports the end. `delivered` may be null.
int AudioDecoder::Read(void* buffer, size_t bytes, size_t* delivered) {
  State& s = *m_state;
  size_t done = 0;
  int result = 0;
  if (!s.format) {
    result = kFailed;
  } else {
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < bytes) {
      if (s.pendingPos >= s.pending.size()) {
        s.pending.clear();
        s.pendingPos = 0;
        if (s.ended || !s.DecodeMore()) {
          s.ended = true;
          result = kEndOfStream;
          break;
        }
        // The new frame may have added nothing, if it lay wholly before the wanted start, so the
        // buffer is checked again.
        continue;
      }
      const size_t n = std::min(bytes - done, s.pending.size() - s.pendingPos);
      std::memcpy(out + done, s.pending.data() + s.pendingPos, n);
      s.pendingPos += n;
      done += n;
    }
    const long long bytesPerSecond = static_cast<long long>(s.output.sampleRate) * s.output.channels * 2;
    // At 44100 Hz in stereo a second is 176400 bytes, so 17640 bytes move the position by 100 ms.
    if (bytesPerSecond > 0) s.positionMs += static_cast<long long>(done) * 1000 / bytesPerSecond;
  }
  if (delivered) *delivered = done;
  return result;
}

PcmFormat AudioDecoder::GetFormat() const { return m_state->output; }
void AudioDecoder::Close() { m_state->Release(); }
bool AudioDecoder::IsOpen() const { return m_state->format != nullptr; }
const std::string& AudioDecoder::GetPath() const { return m_state->path; }
int AudioDecoder::GetOpenCount() const { return m_state->opens; }

}  // namespace media
