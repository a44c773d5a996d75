#pragma once
// Where video is shown: a surface placed inside a host window that plays one file at a
// time. Any thread may call it; the work is done on the GUI thread and the calls return
// at once. What happens comes back through the listener, called on the GUI thread:
//   auto surface = media::CreateVideoSurface();       // null without a display
//   surface->SetListener([](media::VideoEvent e, const std::string& text) { ... });
//   surface->Place(host, {0, 0, 320, 240});
//   surface->Play("/book/clip.mp4", 2.5);              // kStarted once frames flow
//
// Before a file reaches the surface, ProbeVideoFile checks that it holds a video stream
// the backend can be given: a stream without a frame rate or a size has crashed a
// backend, so such files never get that far.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/win.h"

namespace media {

struct VideoProbe {
  bool playable = false;
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds; 0 when the container does not say
  std::string problem;  // why it is not playable
};

VideoProbe ProbeVideoFile(const std::string& path);

enum class VideoEvent {
  kStarted,  // the file plays from the asked position
  kFailed,   // the backend gave up on the file; the text says why
  kEnded,    // the file played to its end
};

class VideoSurface {
 public:
  using Listener = std::function<void(VideoEvent event, const std::string& text)>;
  virtual ~VideoSurface() = default;

  virtual void SetListener(Listener listener) = 0;
  // Shows the surface at the rectangle in the host's client area; a host without a widget
  // of its own (or none) gets a window of the surface's own.
  virtual void Place(win::HWND host, const win::RECT& rect) = 0;
  // Loads the file when it is not the loaded one and plays it from `begin` seconds. The
  // position is set only once the file's duration is known: seeking earlier is lost.
  virtual void Play(const std::string& path, double begin) = 0;
  // Loads the file and shows the frame at `begin` without playing.
  virtual void Cue(const std::string& path, double begin) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Repaint() = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  virtual void Hide() = 0;
};

// Null when video cannot be shown in this process (no GUI application).
std::unique_ptr<VideoSurface> CreateVideoSurface();

}  // namespace media
