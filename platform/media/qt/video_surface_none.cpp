// Builds without the GUI show no video: the player reports that it cannot be made.
#include "platform/media/video_surface.h"

namespace media {

std::unique_ptr<VideoSurface> CreateVideoSurface() { return nullptr; }

}  // namespace media
