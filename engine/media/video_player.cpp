/*
 * Moves a playlist forward through window messages. PlayFrom loads a clip's file and starts the
 * surface, whose listener posts notices to the hidden window; the started notice arms the clip
 * timer, and the timer, an early end of the media or a failure leads to NextClip. NextClip lets
 * the picture run on, posts a request for the next clip or stops, and then reports the finished
 * clip. m_current, m_clipLeft, m_awaitingStart and m_armed carry the progress from one message to
 * the next.
 */
#include "engine/media/video_player.h"

#include <unistd.h>

#include <cmath>
#include <mutex>

#include "engine/media/audio_player_window.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/media/video_surface.h"

namespace {

constexpr win::UINT_PTR kClipTimer = 1;
// Clips closer than this count as following each other without a gap.
constexpr double kJoinTolerance = 0.01;
// The surface's events, as the wParam of videoplayer.internal.notications; the text of a
// failure waits in the player's failure text.
enum SurfaceNotice : win::WPARAM { kNoticeStarted = 1, kNoticeFailed, kNoticeEnded, kNoticeUnplayable };

// The end of the media counts as the clip's end only when the clip's own timer still had
// this long to run; nearer than that, the timer ends the clip itself.
constexpr double kEarlyEndMargin = 0.25;

}  // namespace

namespace {
// Guards the failure texts the GUI thread leaves for the players.
std::mutex g_mailboxMutex;
}  // namespace

CVideoPlayer::CVideoPlayer() = default;

CVideoPlayer::~CVideoPlayer() {
  if (m_hwnd && win::IsWindow(m_hwnd)) {
    DisarmClipTimer();
    win::DestroyWindow(m_hwnd);
  }
  if (m_surface) {
    m_surface->SetListener(nullptr);
    m_surface->Hide();
  }
}

bool CVideoPlayer::Create(win::HWND parent, win::UINT_PTR id) {
  if (m_hwnd) return true;
  auto surface = media::CreateVideoSurface();
  if (!surface) return false;
  m_hwnd = CreateHiddenMediaWindow(L"CVideoPlayerWnd", L"", parent, id,
                                   [this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                     return WindowProc(message, wParam, lParam);
                                   });
  if (!m_hwnd) return false;
  m_surface = std::move(surface);
  // The surface speaks on the GUI thread; its news reaches the player on its own thread.
  const win::HWND self = m_hwnd;
  // The text is shared so that the listener can still write to it if the player has gone first.
  auto failure = std::make_shared<std::string>();
  m_failureText = failure;
  m_surface->SetListener([self, failure](media::VideoEvent event, const std::string& text) {
    win::WPARAM notice = kNoticeStarted;
    if (event == media::VideoEvent::kFailed) {
      std::lock_guard lock(g_mailboxMutex);
      *failure = text;
      notice = kNoticeFailed;
    } else if (event == media::VideoEvent::kEnded) {
      notice = kNoticeEnded;
    }
    win::PostMessageW(self, VIDEOPLAYER_INTERNAL_NOTICATIONS, notice, 0);
  });
  return true;
}

win::LRESULT CVideoPlayer::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_TIMER && wParam == kClipTimer) {
    // A window timer repeats until it is killed, and a tick already queued can arrive after Stop,
    // hence the check of the state.
    DisarmClipTimer();
    if (m_state == kPlaying) NextClip();
    return 0;
  }
  if (message == VIDEOPLAYER_INTERNAL_NOTICATIONS) {
    OnSurfaceEvent(wParam);
    return 0;
  }
  if (message == VIDEOPLAYER_INTERNAL_NEXTCLIP) {
    DisarmClipTimer();
    if (m_current >= 0 && m_current < static_cast<int>(m_clips.size())) PlayFrom(m_current);
    return 0;
  }
  return win::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

int CVideoPlayer::AddClip(const CVideoClip& clip) {
  m_clips.push_back(clip);
  return static_cast<int>(m_clips.size()) - 1;
}

void CVideoPlayer::ClearClips() {
  m_clips.clear();
  m_current = 0;
}

// Of clips that share an id, the first is found; -1 stands for none.
int CVideoPlayer::FindClip(const std::string& clipId) const {
  if (clipId.empty()) return m_clips.empty() ? -1 : 0;
  for (size_t i = 0; i < m_clips.size(); ++i)
    if (m_clips[i].GetId() == clipId) return static_cast<int>(i);
  return -1;
}

// With the tolerance of 0.01, a clip beginning at 12.505 continues one of the same file ending at
// 12.5, while one beginning at 12.52 does not.
bool CVideoPlayer::FollowsWithoutGap(size_t index) const {
  return index > 0 && index < m_clips.size() && m_clips[index].GetFile() == m_clips[index - 1].GetFile() &&
         std::fabs(m_clips[index].GetBegin() - m_clips[index - 1].GetEnd()) <= kJoinTolerance;
}

// When the end is not after the beginning, the clip's file must be the loaded one, because
// m_mediaDuration belongs to that file: a beginning at 10 in 60 seconds of media gives 50.
double CVideoPlayer::ClipLength(size_t index) const {
  const double length = m_clips[index].GetEnd() - m_clips[index].GetBegin();
  if (length > 0) return length;
  // A clip without an end runs to the end of its file.
  return std::max(0.0, m_mediaDuration - m_clips[index].GetBegin());
}

int CVideoPlayer::PlayClipAt(const std::string& clipId, double) { return PlayFrom(FindClip(clipId)); }

int CVideoPlayer::PlayFrom(int index) {
  if (m_clips.empty() || !m_surface || index < 0 || index >= static_cast<int>(m_clips.size())) return 1;
  m_current = index;
  DisarmClipTimer();
  const CVideoClip& clip = m_clips[index];
  m_state = kPlaying;
  if (!LoadFile(clip.GetFile())) {
    m_awaitingStart = false;
    // Posted, not handled here, so that a row of bad files is passed over one message at a time
    // instead of by nested calls; the caller gets 0 all the same.
    win::PostMessageW(m_hwnd, VIDEOPLAYER_INTERNAL_NOTICATIONS, kNoticeUnplayable, 0);
    return 0;
  }
  m_clipLeft = ClipLength(index);
  m_awaitingStart = true;
  m_surface->Play(clip.GetFile(), clip.GetBegin());
  return 0;
}

int CVideoPlayer::CueClip(const std::string& clipId) {
  const int index = FindClip(clipId);
  if (index < 0 || !m_surface) return 1;
  const CVideoClip& clip = m_clips[index];
  if (clip.GetFile() == m_loadedFile) return 0;
  if (!LoadFile(clip.GetFile())) return 1;
  m_surface->Cue(clip.GetFile(), clip.GetBegin());
  return 0;
}

bool CVideoPlayer::LoadFile(const std::string& file) {
  if (file == m_loadedFile) return true;
  const media::VideoProbe probe = media::ProbeVideoFile(file);
  if (!probe.playable) {
    // An empty name marks that nothing is loaded: Run then refuses, and NextClip passes over the
    // clips joined to this one.
    m_loadedFile.clear();
    ReportUnusable(file, probe.problem);
    return false;
  }
  m_loadedFile = file;
  m_mediaDuration = probe.duration;
  PlaceVideo(probe.width, probe.height);
  return true;
}

// The owner gets a pointer to the rectangle, first set to the natural size at 0,0, and may change
// it; SendMessageW returns only after the window has handled the message, so Place sees the
// answer.
void CVideoPlayer::PlaceVideo(int width, int height) {
  win::RECT rect{0, 0, width, height};
  Report(VIDEOPLAYER_SIZEQUERY, 0, reinterpret_cast<win::LPARAM>(&rect));
  m_surface->Place(m_owner, rect);
}

int CVideoPlayer::Run() {
  if (!m_surface || m_loadedFile.empty()) return 1;
  // The timer is not armed here but by the started notice, with the time Stop left in m_clipLeft:
  // a clip of 8 seconds stopped after 3 goes on with 5.
  m_awaitingStart = true;
  m_surface->Resume();
  m_state = kPlaying;
  return 0;
}

int CVideoPlayer::Stop() {
  DisarmClipTimer();
  // A started notice still in the queue must not arm the timer for a paused picture.
  m_awaitingStart = false;
  if (m_surface) m_surface->Pause();
  m_state = kStopped;
  return 0;
}

void CVideoPlayer::Repaint() {
  if (m_surface) m_surface->Repaint();
}

bool CVideoPlayer::IsFullScreen() const { return m_surface && m_surface->IsFullScreen(); }

void CVideoPlayer::SetFullScreen(bool on) {
  if (m_surface) m_surface->SetFullScreen(on);
}

void CVideoPlayer::ArmClipTimer(double seconds) {
  m_clipLeft = seconds;
  m_armedAt = std::chrono::steady_clock::now();
  m_armed = true;
  // Whole milliseconds, rounded down but at least 1: 2.3456 seconds gives 2345, and a clip of no
  // length still ends through the timer.
  const auto ms = static_cast<win::UINT>(std::max(1.0, std::floor(seconds * 1000)));
  win::SetTimer(m_hwnd, kClipTimer, ms);
}

void CVideoPlayer::DisarmClipTimer() {
  // Without this check a second call would subtract the same running time again.
  if (!m_armed) return;
  win::KillTimer(m_hwnd, kClipTimer);
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - m_armedAt;
  m_clipLeft = std::max(0.0, m_clipLeft - ran.count());
  m_armed = false;
}

void CVideoPlayer::OnSurfaceEvent(win::WPARAM event) {
  switch (event) {
    case kNoticeStarted:
      if (m_awaitingStart && m_state == kPlaying) {
        m_awaitingStart = false;
        ArmClipTimer(m_clipLeft);
      }
      return;
    case kNoticeEnded: {
      // The file ended before the clip's end: the clip is over all the same.
      if (!m_armed) return;
      const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - m_armedAt;
      // With 4 seconds left when armed, an end after 2 finishes the clip now, but an end after 3.9
      // leaves the last 0.1 to the timer.
      if (m_clipLeft - ran.count() < kEarlyEndMargin) return;
      DisarmClipTimer();
      if (m_state == kPlaying) NextClip();
      return;
    }
    case kNoticeFailed: {
      std::string problem;
      {
        std::lock_guard lock(g_mailboxMutex);
        if (m_failureText) problem = *m_failureText;
      }
      const std::string file = m_loadedFile;
      // Cleared before falling through, so that NextClip sees the file as failed and a second
      // notice for it reports nothing.
      m_loadedFile.clear();
      if (!file.empty()) ReportUnusable(file, problem);
      [[fallthrough]];
    }
    case kNoticeUnplayable:
      DisarmClipTimer();
      m_awaitingStart = false;
      if (m_state == kPlaying) NextClip();
      return;
    default: return;
  }
}

void CVideoPlayer::NextClip() {
  const int finished = m_current;
  if (finished < 0 || finished >= static_cast<int>(m_clips.size())) return;
  // Moved on before the report, so the owner already sees the next index; after the last clip it
  // equals the number of clips.
  m_current = finished + 1;
  const bool last = m_current >= static_cast<int>(m_clips.size());
  if (last) {
    m_surface->Pause();
    m_state = kStopped;
    if (m_surface->IsFullScreen()) m_surface->SetFullScreen(false);
  } else if (FollowsWithoutGap(m_current)) {
    // The picture goes on; a run whose file failed passes over its clips at once.
    if (m_loadedFile.empty())
      win::PostMessageW(m_hwnd, VIDEOPLAYER_INTERNAL_NOTICATIONS, kNoticeUnplayable, 0);
    else
      ArmClipTimer(ClipLength(m_current));
  } else {
    m_surface->Pause();
    win::PostMessageW(m_hwnd, VIDEOPLAYER_INTERNAL_NEXTCLIP, 0, 0);
  }
  // The report comes last because its receiver may start or change the playlist: nothing here
  // touches the player's state afterwards, and the copy outlives a cleared list.
  CVideoClip copy = m_clips[finished];
  Report(VIDEOPLAYER_CLIPDONE, last ? kLastClipDone : 0, reinterpret_cast<win::LPARAM>(&copy));
}

void CVideoPlayer::Report(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (m_owner && win::IsWindow(m_owner)) win::SendMessageW(m_owner, message, wParam, lParam);
  if (m_notify && m_notify != m_owner && win::IsWindow(m_notify)) win::SendMessageW(m_notify, message, wParam, lParam);
}

void CVideoPlayer::ReportUnusable(const std::string& file, const std::string& problem) {
  // A clip without a file is one the book may not name: the reader has told of it already.
  if (!m_reportError || file.empty() || !m_reportedFiles.insert(file).second) return;
  // Existence is checked only at the time of the report, and the problem text is added just for a
  // file that is there.
  const bool missing = ::access(file.c_str(), F_OK) != 0;
  std::wstring message =
      (missing ? L"The video file could not be found: " : L"The video file could not be played: ") + ToWide(file);
  if (!missing && !problem.empty()) message += L" (" + ToWide(problem) + L")";
  m_reportError(message, missing ? kVideoFileMissing : kVideoFileUnplayable);
}
