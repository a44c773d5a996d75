#pragma once
// What plays: the speech facade, the audio players and speech records the formats
// register, the video player, play and stop, and the engine-side media commands.
//
// The players and speech records belong to the conductor's thread and are guarded by the
// media lock (taken after the synchronisation lock); the engine-side commands
// (StartPendingAudio, CollectReachedAudio, the speech commands) and the players' done
// messages run there. Play and Stop run on the engine thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/conductor/conductor_records.h"
#include "platform/win/win.h"

class CAudioPlayer;
class CMediaClip;
class CSynchItem;
class CTTS;
class CTTSHandler;
struct CTTSWordInfo;
class CVideoPlayer;
class CVideoClip;

class CConductorMediaFace {
 public:
  virtual CTTS* GetTTS() const = 0;
  virtual CTTSHandler& GetTTSHandler() = 0;
  virtual void SetSpeech(std::unique_ptr<CTTS> speech) = 0;
  // Lists the voices for this window and selects voice 0; 0 when a voice is ready.
  virtual int InitSpeech(std::unique_ptr<CTTS> speech, int engines) = 0;

  // The formats' registrations of clips and speech items, by host and timeline.
  virtual int RegisterAudioClip(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double begin,
                                double end, const std::wstring& fullPath, CSynchItem* item) = 0;
  virtual int AddTtsEntry(int timelineKey, int channelKey, int hostId, const std::string& text, CSynchItem* item,
                          bool hasAudio) = 0;

  // Video: one player for the book's clips, shown in the host window the book window
  // gives (the view area); none where video cannot be shown.
  virtual CVideoPlayer* GetVideoPlayer() const = 0;
  virtual int SetVideoHostWindow(win::HWND window) = 0;
  virtual bool IsVideoPlaying() const = 0;
  virtual bool HasAudioOrVideo() const = 0;
  virtual int GetVideoClipCount() const = 0;
  virtual int ApplyVideoSettings() = 0;
  virtual int PlayPendingVideo() = 0;
  virtual int PlayCurrentVideoClip() = 0;
  virtual int OnVideoClipDone(win::WPARAM value, const CVideoClip* clip) = 0;

  virtual CAudioPlayer* GetAudioPlayer(int hostId, CConductorChannelKey key) const = 0;
  // Every audio player of the open book.
  virtual std::vector<const CAudioPlayer*> GetAudioPlayers() = 0;
  virtual int GetAudioClipCount() const = 0;
  virtual int GetHostAudioClipCount(int hostId) const = 0;
  virtual const std::vector<CConductorSpeechEntry>* GetSpeechEntries(int hostId, CConductorChannelKey key) const = 0;
  virtual int GetSpeechCount(bool withAudio) const = 0;

  virtual bool IsPlaying() const = 0;

  // A marshalled voice call arriving on the conductor's thread.
  virtual int RunTtsCommand(const CConductorTtsCommand* command) = 0;

  // Playback.
  virtual int Play() = 0;
  virtual int Stop() = 0;

  // Engine-thread media commands.
  virtual int StartPendingAudio() = 0;
  virtual int CollectReachedAudio() = 0;
  virtual int EnsureTtsVoices() = 0;
  virtual int ApplyTtsSettings() = 0;
  virtual int ApplyVoiceAndSpeak() = 0;
  virtual int StopSpeech() = 0;

  // Message handlers of the conductor window.
  virtual int OnAudioPlayerDone(win::WPARAM value, const CMediaClip* clip) = 0;
  virtual int OnTtsDone(const CTTSWordInfo* word) = 0;

  virtual bool IsStopped() const = 0;
  virtual bool IsPlayingFlag() const = 0;
  virtual bool IsContinuePlaying() const = 0;
  virtual bool IsSpeaking() const = 0;
  virtual size_t GetDeferredAudioDoneCount() const = 0;
  // The item of the clip last started; a clip-done of another item is stale.
  virtual const CSynchItem* GetCurrentAudioItem() const = 0;

 protected:
  ~CConductorMediaFace() = default;
};
