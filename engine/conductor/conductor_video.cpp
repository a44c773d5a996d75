// Video: the registration of a book's clips with the conductor's one video player, the
// engine-thread commands that start and stop it, and the end of a clip.

#include <algorithm>

#include "engine/conductor/conductor.h"
#include "engine/synch/synch_info_item.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"

namespace {

constexpr win::UINT_PTR kVideoPlayerControlId = 12345;

// A clip is registered and played under the same key, so both sides must build it here: item "v1"
// of host 3 becomes "v1_3", which keeps equal item ids of two hosts apart.
std::string VideoClipKey(const std::string& id, int hostId) { return id + "_" + std::to_string(hostId); }

}  // namespace

void CConductor::CreateVideoPlayer() {
  auto player = std::make_unique<CVideoPlayer>();
  // Without a display there is no video player, and video clips are refused.
  if (!player->Create(m_hwnd, kVideoPlayerControlId)) return;
  player->SetNotifyWindow(m_hwnd);
  player->SetErrorReporter([this](const std::wstring& message, int code) { ReportError(message, code); });
  // The member is set only after Create has succeeded, so a null m_videoPlayer is the one test the
  // other methods need for having no video.
  m_videoPlayer = std::move(player);
}

int CConductor::SetVideoHostWindow(win::HWND window) {
  m_videoHostWindow = window;
  return 0;
}

// Returns 0 when the clip was added and 1 when it was refused; a refusal leaves the channel set
// and the counts untouched. A null begin or end is taken as 0.0.
int CConductor::OnVideoClipsRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                                       double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                                       CSynchItem* item) {
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  if (!m_videoPlayer) return 1;
  const ChannelKey key{channelKey, timelineKey};
  // A channel holds audio or video, never both.
  if (GetAudioPlayer(hostId, key)) return 1;
  m_videoPlayer->SetOwnerWindow(m_videoHostWindow);
  CVideoClip clip;
  clip.SetBegin(clipBegin ? *clipBegin : 0.0);
  clip.SetEnd(clipEnd ? *clipEnd : 0.0);
  // The item travels through the player as a plain integer and is not owned by the clip.
  clip.SetUserData(reinterpret_cast<uintptr_t>(item));
  clip.SetFile(ToNarrow(fullPath));
  clip.SetId(VideoClipKey(ToNarrow(itemId), hostId));
  m_videoPlayer->AddClip(clip);
  m_videoChannels.insert({hostId, key});
  // The per-host count is kept beside the total: the first clip of a host adds an entry of 1,
  // later ones raise it.
  auto counted = std::find_if(m_hostsWithVideo.begin(), m_hostsWithVideo.end(),
                              [&](const auto& entry) { return entry.first == hostId; });
  if (counted == m_hostsWithVideo.end())
    m_hostsWithVideo.emplace_back(hostId, 1);
  else
    ++counted->second;
  ++m_videoClipCount;
  return 0;
}

int CConductor::GetHostVideoClipCount(int hostId) const {
  for (const auto& [host, count] : m_hostsWithVideo)
    if (host == hostId) return count;
  return 0;
}

int CConductor::ApplyVideoSettings() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    // The deferred list has its own mutex, taken inside the media lock here and in
    // PlayPendingVideo; keep that order. Both are released before the player is stopped.
    std::lock_guard<std::mutex> guard(m_deferredMutex);
    m_deferredVideoDone.clear();
  }
  if (m_videoPlayer) m_videoPlayer->Stop();
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

int CConductor::PlayPendingVideo() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    {
      std::lock_guard<std::mutex> guard(m_deferredMutex);
      m_deferredVideoDone.clear();
    }
    if (m_videoPlayer && !m_pendingVideoId.empty()) {
      // When the conductor is stopped the player is only run on; otherwise the pending clip starts
      // at its pending time. Either way the pending id and time are used up, so a second call
      // starts nothing.
      if (m_stopped)
        m_videoPlayer->Run();
      else
        m_videoPlayer->PlayClipAt(m_pendingVideoId, m_pendingVideoTime);
      m_pendingVideoId.clear();
      m_pendingVideoTime = 0.0;
    }
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

int CConductor::PlayCurrentVideoClip() {
  {
    CSemaphoreLock lock(m_mediaLock, win::INFINITE);
    // The host is -1 when the noted item had no owner, and then no key can be built. The flag is
    // raised only when the player accepted the clip, since OnVideoClipDone takes it to mean a clip
    // shown on its own.
    if (m_videoPlayer && !m_location.videoId.empty() && m_videoHost != -1 &&
        m_videoPlayer->PlayClip(VideoClipKey(m_location.videoId, m_videoHost)) == 0)
      m_videoPlaying = true;
  }
  if (m_dispatchWaiting) PostCommand(CC_CONTINUE_DISPATCH, 0);
  return 0;
}

// A clip's end goes one of three ways: a clip shown on its own just ends, one arriving while a
// command is pending is put aside, and any other moves the reading on through AdvanceAfterClip.
int CConductor::OnVideoClipDone(win::WPARAM value, const CVideoClip* clip) {
  if (m_videoPlaying) {
    // A clip shown on its own (the reading was not playing) ends by itself.
    m_videoPlaying = false;
    if (value != CVideoPlayer::kLastClipDone && m_videoPlayer) m_videoPlayer->Stop();
    PostCommand(CC_PAUSE_NOTICE, 0);
    return 0;
  }
  if (m_commandPending) {
    if (clip) {
      std::lock_guard<std::mutex> guard(m_deferredMutex);
      // A copy of the clip is kept, so the entry does not depend on the caller's pointer after
      // this call returns.
      m_deferredVideoDone.push_back({value, std::make_unique<CMediaClip>(*clip)});
    }
    return 0;
  }
  return AdvanceAfterClip(clip);
}

void CConductor::NoteVideoItem(CSynchInfoItem* item) {
  m_location.videoId = ToNarrow(item->GetId());
  m_location.videoSrc = item->GetSrc();
  CSynchItem* owner = item->GetSynchItem();
  m_videoHost = owner && owner->GetOwner() ? owner->GetOwner()->GetHostId() : -1;
}

// A video item begins: it becomes the current clip; outside playback it is shown on its own.
int CConductor::StartVideoItem(CSynchInfoItem* item) {
  NoteVideoItem(item);
  QueueReport({0, item->GetSrc(), L"video", item->GetId(), L""});
  if (m_videoPlaying && m_videoPlayer) {
    if (m_videoPlayer->Stop() == 0) m_videoPlaying = false;
    PostCommand(CC_PAUSE_NOTICE, 0);
  }
  if (!m_playing && m_videoPlayer) {
    m_frontItemStarted = false;
    // Both flags are set before the command is posted: the play methods post CC_CONTINUE_DISPATCH
    // only when they see m_dispatchWaiting, and without that the queue would stay waiting.
    m_dispatchWaiting = true;
    PostCommand(CC_PLAY_VIDEO, 0);
    return DISPATCH_POP | DISPATCH_WAIT;
  }
  return DISPATCH_POP;
}

// The player's clips belong to the book: they go aside with its other media tables.
void CConductor::TakeVideoTables(MediaTables& tables) {
  tables.videoChannels = std::move(m_videoChannels);
  tables.hostsWithVideo = std::move(m_hostsWithVideo);
  // Moving an int leaves its value behind, so the count is zeroed by exchange; the moved-from
  // containers are cleared below because their state is otherwise unspecified.
  tables.videoClipCount = std::exchange(m_videoClipCount, 0);
  m_videoChannels.clear();
  m_hostsWithVideo.clear();
  m_videoPlaying = false;
  m_pendingVideoId.clear();
  if (!m_videoPlayer) return;
  // The clips are copied out before ClearClips empties the player.
  tables.videoClips = m_videoPlayer->GetClips();
  m_videoPlayer->Stop();
  m_videoPlayer->ClearClips();
}

void CConductor::PutVideoTables(MediaTables& tables) {
  m_videoChannels = std::move(tables.videoChannels);
  m_hostsWithVideo = std::move(tables.hostsWithVideo);
  m_videoClipCount = tables.videoClipCount;
  if (!m_videoPlayer) return;
  m_videoPlayer->ClearClips();
  // Clips go straight back to the player rather than through OnVideoClipsRegistered, which would
  // count them again on top of the restored counts.
  for (const CVideoClip& clip : tables.videoClips) m_videoPlayer->AddClip(clip);
}
