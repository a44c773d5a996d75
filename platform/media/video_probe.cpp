/*
 * Checks, without decoding a picture for the caller, whether a file holds a video stream with a
 * frame rate and a size, and reports either its measures or the reason it cannot be played.
 */
#include "platform/media/video_surface.h"

#include "platform/media/ffmpeg_calls.h"

namespace media {

VideoProbe ProbeVideoFile(const std::string& path) {
  VideoProbe probe;
  const FfmpegCalls* ff = Ffmpeg();
  if (!ff) {
    probe.problem = "the system's media decoding libraries cannot be loaded";
    return probe;
  }
  AVFormatContext* format = nullptr;
  // A failed open frees the context itself, so returning here leaves nothing to close.
  if (ff->avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
    probe.problem = "the file does not open as a media file";
    return probe;
  }
  if (ff->avformat_find_stream_info(format, nullptr) < 0) {
    probe.problem = "the file's streams cannot be read";
  } else {
    const int index = ff->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
      probe.problem = "the file holds no video stream";
    } else {
      const AVStream* stream = format->streams[index];
      // The average rate has a zero numerator when unknown; the stream's base rate then stands in.
      const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
      probe.width = stream->codecpar->width;
      probe.height = stream->codecpar->height;
      // The container counts in microseconds: 12500000 gives 12.5 seconds.
      if (format->duration > 0) probe.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
      if (rate.num <= 0 || rate.den <= 0)
        probe.problem = "the video stream has no frame rate";
      else if (probe.width <= 0 || probe.height <= 0)
        probe.problem = "the video stream has no picture size";
      else
        probe.playable = true;
    }
  }
  ff->avformat_close_input(&format);
  return probe;
}

}  // namespace media
