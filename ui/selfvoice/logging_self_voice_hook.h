#pragma once
// A self-voice hook that writes each text it speaks to a file, one a line, so that what the
// program announced can be read back (tests, or a user without speech). It speaks as the
// hook always does; when its voice cannot speak, it still reports the end of each text to
// the owner window as the voice would, so the announcements behind it follow.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/media/tts_records.h"
#include "ui/selfvoice/self_voice_hook.h"

class CSpeechNotifyWindow;

class CLoggingSelfVoiceHook : public CSelfVoiceHook {
 public:
  // The file is appended to; voices as for CSelfVoiceHook.
  explicit CLoggingSelfVoiceHook(const std::wstring& path, CTTSSAPI5::VoiceFactory voices = {});
  ~CLoggingSelfVoiceHook() override;

 protected:
  void VoiceSpeak(const std::wstring& text) override;
  void VoiceStop() override;

 private:
  void ReportEnd();

  std::FILE* m_log;
  // Runs the end report from the message loop, after the caller of VoiceSpeak has noted
  // what it is speaking.
  std::unique_ptr<CSpeechNotifyWindow> m_endNotice;
  bool m_endPending = false;
  CTTSWordInfo m_end;
};
