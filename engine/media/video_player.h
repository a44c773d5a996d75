#pragma once
// Plays a list of video clips (stretches of video files) in a surface placed inside the
// owner window and tells the owner, by sending videoplayer.clipdone, when each clip has
// been seen: wParam 0 and a copy of the clip for every clip but the last, 255 after the
// last. Clips of one file that follow each other without a gap play as one run. The end
// of a clip is measured by the player's own timer from the moment the picture started,
// not from the backend's position reports, which come only every so often.
//
// The player is a hidden window on the thread that creates it; the picture itself is
// drawn on the GUI thread. A clip whose file is missing or cannot be played is reported
// once per file and passed over like one that ended at once.

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/media/media_clip.h"
#include "platform/win/win.h"

namespace media {
class VideoSurface;
}

class CVideoClip : public CMediaClip {};

class CVideoPlayer {
 public:
  static constexpr win::WPARAM kLastClipDone = 255;
  static constexpr int kStopped = 0;
  static constexpr int kPlaying = 2;
  static constexpr int kStopFailed = 3;
  static constexpr int kVideoFileMissing = 6;
  static constexpr int kVideoFileUnplayable = 7;

  CVideoPlayer();
  ~CVideoPlayer();
  CVideoPlayer(const CVideoPlayer&) = delete;
  CVideoPlayer& operator=(const CVideoPlayer&) = delete;

  // False when video cannot be shown in this process (no display): the caller then has
  // no video player.
  bool Create(win::HWND parent, win::UINT_PTR id);
  win::HWND GetSafeHwnd() const { return m_hwnd; }

  // The window the picture is shown in; it is asked for the picture's rectangle and told
  // of every finished clip. The second notify window hears the same when it differs.
  void SetOwnerWindow(win::HWND owner) { m_owner = owner; }
  void SetNotifyWindow(win::HWND window) { m_notify = window; }
  using ErrorReporter = std::function<void(const std::wstring& message, int code)>;
  void SetErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }

  int AddClip(const CVideoClip& clip);
  void ClearClips();
  // Plays the clip with that id (empty: the first clip) and the clips after it; 1 when
  // there is no such clip. The time is accepted but not used.
  int PlayClipAt(const std::string& clipId, double time);
  int PlayClip(const std::string& clipId) { return PlayClipAt(clipId, 0); }
  // Shows the clip's first frame without playing, when its file is not the loaded one.
  int CueClip(const std::string& clipId);
  int Run();
  int Stop();
  void Repaint();
  bool IsFullScreen() const;
  void SetFullScreen(bool on);

  int GetState() const { return m_state; }
  int GetCurrentClip() const { return m_current; }
  const std::vector<CVideoClip>& GetClips() const { return m_clips; }
  const std::string& GetLoadedFile() const { return m_loadedFile; }

 private:
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  int FindClip(const std::string& clipId) const;
  bool FollowsWithoutGap(size_t index) const;
  double ClipLength(size_t index) const;
  int PlayFrom(int index);
  // Loads the clip's file into the surface when it is not the loaded one; false (and the
  // file reported) when it cannot play.
  bool LoadFile(const std::string& file);
  void PlaceVideo(int width, int height);
  void ArmClipTimer(double seconds);
  void DisarmClipTimer();
  void NextClip();
  void OnSurfaceEvent(win::WPARAM event);
  void Report(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  void ReportUnusable(const std::string& file, const std::string& problem);

  win::HWND m_hwnd = nullptr;
  win::HWND m_owner = nullptr;
  win::HWND m_notify = nullptr;
  ErrorReporter m_reportError;
  std::unique_ptr<media::VideoSurface> m_surface;
  std::vector<CVideoClip> m_clips;
  int m_current = 0;
  std::string m_loadedFile;
  double m_mediaDuration = 0;
  int m_state = kStopped;
  // The running clip's timer: armed once the picture started, for what is left of it.
  bool m_awaitingStart = false;
  double m_clipLeft = 0;
  std::chrono::steady_clock::time_point m_armedAt;
  bool m_armed = false;
  std::set<std::string> m_reportedFiles;
  std::shared_ptr<std::string> m_failureText;
};
