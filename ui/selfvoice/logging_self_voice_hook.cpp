/*
 * Logs each text, then lets the voice speak it; if the voice does not take it, a posted notice
 * reports the end in its place.
 */
#include "ui/selfvoice/logging_self_voice_hook.h"

#include "engine/media/speech_notify_window.h"
#include "foundation/app_messages.h"
#include "platform/win/utf8.h"

CLoggingSelfVoiceHook::CLoggingSelfVoiceHook(const std::wstring& path, CTTSSAPI5::VoiceFactory voices)
    : CSelfVoiceHook(nullptr, win::GetCurrentThreadId(), std::move(voices)),
      m_log(std::fopen(win::Utf8FromWide(path).c_str(), "a")),
      m_endNotice(std::make_unique<CSpeechNotifyWindow>([this] { ReportEnd(); })) {}

CLoggingSelfVoiceHook::~CLoggingSelfVoiceHook() {
  // The notice calls back into this object, so it goes before the file is closed.
  m_endNotice.reset();
  if (m_log) std::fclose(m_log);
}

void CLoggingSelfVoiceHook::VoiceSpeak(const std::wstring& text) {
  // A file that could not be opened leaves only the logging out.
  if (m_log) {
    std::fprintf(m_log, "%s\n", win::Utf8FromWide(text).c_str());
    std::fflush(m_log);
  }
  // A voice that took the text reports its end itself.
  if (IsAvailable() && Speak(text) == 0) return;
  m_endPending = true;
  m_endNotice->Post();
}

void CLoggingSelfVoiceHook::VoiceStop() {
  // As with the voice, no end follows a stop.
  m_endPending = false;
  CSelfVoiceHook::VoiceStop();
}

void CLoggingSelfVoiceHook::ReportEnd() {
  if (!m_endPending) return;
  // Cleared before the send, because the owner may start the next text while handling it.
  m_endPending = false;
  m_end.SetEnd(0);
  if (const win::HWND owner = GetOwnerWindow())
    win::SendMessageW(owner, ZEP_TTS_DONE, reinterpret_cast<win::WPARAM>(&m_end), 0);
}
