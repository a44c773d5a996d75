#pragma once
// The reading settings and voices, as the book pane's settings listener pushes them.
//
// The setters look alike but reach different owners:
// - SetPlaybackMode and SetPauseAfterSentence store the value and hand it to the open
//   book's synchronisation manager at once (any thread); a book opened later gets it too.
// - SetTtsSpeed, SetTtsPitch and SetTtsVolume store the value and give it to the speech
//   engine only when the media lock is free at that moment: 0 when the engine took it,
//   1 when it did not (the value is applied before the next speech either way). They
//   never wait.
// - SetAudioVolume and SetAudioSpeed store the value and reach every player of the open
//   book on the conductor's thread: at once when called there, else through a message
//   posted to the conductor's window (so after the call returns). SetMasterVolume scales
//   both the speech and the audio volume the same way.
// - SetVoice and the voice-limit queries run on the conductor's thread: from another
//   thread they are marshalled through the owner window and wait for it (the owner serves
//   sends meanwhile).

#include "engine/conductor/conductor_records.h"

class CConductorSettingsFace {
 public:
  virtual void SetPlaybackMode(int mode) = 0;
  virtual int GetPlaybackMode() const = 0;
  virtual void SetPauseAfterSentence(int mode) = 0;
  virtual int GetPauseAfterSentence() const = 0;
  virtual int SetVoice(int index) = 0;
  virtual int GetVoiceIndex() const = 0;
  virtual int SetTtsSpeed(int speed) = 0;
  virtual int SetTtsPitch(int pitch) = 0;
  virtual int SetTtsVolume(int volume) = 0;
  virtual int GetTtsSpeed() const = 0;
  virtual int GetTtsPitch() const = 0;
  virtual int GetTtsVolume() const = 0;
  // The speech volume as it is heard: the voice's share of the master volume.
  virtual int GetHeardTtsVolume() const = 0;
  virtual int SetMasterVolume(int volume) = 0;
  virtual int GetMasterVolume() const = 0;
  virtual int SetAudioVolume(int volume) = 0;
  virtual int GetAudioVolume() const = 0;
  virtual int SetAudioSpeed(int speed) = 0;
  virtual int GetAudioSpeed() const = 0;
  // A voice's default, highest and lowest pitch and speed; -1 when it cannot be had.
  // Asked from another thread, the question runs on the conductor's.
  virtual int GetVoiceDefaultPitch(int voice) = 0;
  virtual int GetVoiceMaxPitch(int voice) = 0;
  virtual int GetVoiceMinPitch(int voice) = 0;
  virtual int GetVoiceDefaultSpeed(int voice) = 0;
  virtual int GetVoiceMaxSpeed(int voice) = 0;
  virtual int GetVoiceMinSpeed(int voice) = 0;

 protected:
  ~CConductorSettingsFace() = default;
};
