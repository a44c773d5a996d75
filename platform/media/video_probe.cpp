#include "platform/media/video_surface.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

VideoProbe ProbeVideoFile(const std::string& path) {
  VideoProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
    probe.problem = "the file does not open as a media file";
    return probe;
  }
  if (avformat_find_stream_info(format, nullptr) < 0) {
    probe.problem = "the file's streams cannot be read";
  } else {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
      probe.problem = "the file holds no video stream";
    } else {
      const AVStream* stream = format->streams[index];
      const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
      probe.width = stream->codecpar->width;
      probe.height = stream->codecpar->height;
      if (format->duration > 0) probe.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
      if (rate.num <= 0 || rate.den <= 0)
        probe.problem = "the video stream has no frame rate";
      else if (probe.width <= 0 || probe.height <= 0)
        probe.problem = "the video stream has no picture size";
      else
        probe.playable = true;
    }
  }
  avformat_close_input(&format);
  return probe;
}

}  // namespace media
