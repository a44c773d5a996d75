#pragma once
// The FFmpeg functions the decoders call, looked up in the libraries when a file is first
// decoded or probed. Linked at start, FFmpeg and the eighty libraries it pulls in (codecs,
// network protocols, TLS) were mapped and relocated before the reader's first line ran,
// although a talking book's WAVE and MP3 files never reach it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace media {

#define TG_FFMPEG_FUNCTIONS(F)     \
  F(av_channel_layout_copy)        \
  F(av_channel_layout_default)     \
  F(av_channel_layout_uninit)      \
  F(av_dict_free)                  \
  F(av_dict_set)                   \
  F(av_find_best_stream)           \
  F(av_frame_alloc)                \
  F(av_frame_free)                 \
  F(av_frame_unref)                \
  F(av_log_set_level)              \
  F(av_packet_alloc)               \
  F(av_packet_free)                \
  F(av_packet_unref)               \
  F(av_read_frame)                 \
  F(av_rescale_q)                  \
  F(av_seek_frame)                 \
  F(avcodec_alloc_context3)        \
  F(avcodec_flush_buffers)         \
  F(avcodec_free_context)          \
  F(avcodec_open2)                 \
  F(avcodec_parameters_to_context) \
  F(avcodec_receive_frame)         \
  F(avcodec_send_packet)           \
  F(avformat_close_input)          \
  F(avformat_find_stream_info)     \
  F(avformat_open_input)           \
  F(avformat_seek_file)            \
  F(swr_alloc_set_opts2)           \
  F(swr_convert)                   \
  F(swr_free)                      \
  F(swr_get_out_samples)           \
  F(swr_init)

struct FfmpegCalls {
#define TG_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  TG_FFMPEG_FUNCTIONS(TG_FFMPEG_MEMBER)
#undef TG_FFMPEG_MEMBER
};

// Loads the libraries on the first call. Null when they or one of the functions are
// missing: the file is then one that cannot be decoded, as a damaged one is.
const FfmpegCalls* Ffmpeg();

}  // namespace media
