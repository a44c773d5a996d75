/*
 * Speaks through Speech Dispatcher by way of libspeechd and turns its callbacks into
 * ServiceEvents. Speak sends the text with a mark before each word, named after the word's
 * position. The library reports marks and state changes on its own thread with a client id, by
 * which Dispatch finds the handler in a shared map. One mutex guards that map and is held while a
 * handler runs.
 */
#include "platform/speech/speech_service.h"

#include <libspeechd.h>

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/xml/utf8.h"

namespace speech {

namespace {

// The library's callbacks name the connection only by its client id.
std::mutex g_handlersMutex;
// An entry appears when a handler is set and goes when its connection is destroyed.
std::map<size_t, std::function<void(const ServiceEvent&)>> g_handlers;

// The handler runs under the lock, so that once a handler was removed none of its calls
// is still running; handlers only queue the report and return.
void Dispatch(size_t clientId, const ServiceEvent& event) {
  std::lock_guard lock(g_handlersMutex);
  auto it = g_handlers.find(clientId);
  if (it != g_handlers.end() && it->second) it->second(event);
}

void OnState(size_t messageId, size_t clientId, SPDNotificationType state) {
  ServiceEvent e;
  e.message = static_cast<int>(messageId);
  switch (state) {
    case SPD_EVENT_BEGIN: e.kind = ServiceEventKind::Begin; break;
    case SPD_EVENT_END: e.kind = ServiceEventKind::End; break;
    case SPD_EVENT_CANCEL: e.kind = ServiceEventKind::Cancel; break;
    default: return;
  }
  Dispatch(clientId, e);
}

void OnMark(size_t messageId, size_t clientId, SPDNotificationType, char* mark) {
  if (!mark) return;
  char* end = nullptr;
  long position = std::strtol(mark, &end, 10);
  // Only a whole, non-negative decimal number is a position: "12" passes, while "", "12a" and "-1"
  // are dropped.
  if (end == mark || *end != '\0' || position < 0) return;
  ServiceEvent e;
  e.kind = ServiceEventKind::WordMark;
  e.position = static_cast<int>(position);
  e.message = static_cast<int>(messageId);
  Dispatch(clientId, e);
}

// Owns the connection and closes it on destruction.
class DispatcherService final : public SpeechService {
 public:
  explicit DispatcherService(SPDConnection* connection)
      : connection_(connection), clientId_(static_cast<size_t>(spd_get_client_id(connection))) {
    // The callbacks are in place before notifications are switched on, so the first report already
    // finds them.
    connection_->callback_begin = OnState;
    connection_->callback_end = OnState;
    connection_->callback_cancel = OnState;
    connection_->callback_im = OnMark;
    spd_set_notification_on(connection_, SPD_BEGIN);
    spd_set_notification_on(connection_, SPD_END);
    spd_set_notification_on(connection_, SPD_CANCEL);
    spd_set_notification_on(connection_, SPD_INDEX_MARKS);
    // Speak sends markup; without this mode the marks would not be understood as marks.
    spd_set_data_mode(connection_, SPD_DATA_SSML);
  }

  ~DispatcherService() override {
    {
      // The handler goes first, so no event reaches it during the close. The lock is released
      // before closing, so a callback waiting for it can finish.
      std::lock_guard lock(g_handlersMutex);
      g_handlers.erase(clientId_);
    }
    spd_close(connection_);
  }

  // Voices are listed for the selected module only, so each module is selected in turn. The last
  // one that could be selected stays so; call SelectVoice before speaking again.
  std::vector<ServiceVoice> ListVoices() override {
    std::vector<ServiceVoice> out;
    char** modules = spd_list_modules(connection_);
    if (!modules) return out;
    for (char** m = modules; *m; ++m) {
      if (spd_set_output_module(connection_, *m) != 0) continue;
      SPDVoice** voices = spd_list_synthesis_voices(connection_);
      if (!voices) continue;
      for (SPDVoice** v = voices; *v; ++v) {
        ServiceVoice voice;
        voice.module = *m;
        voice.name = (*v)->name ? (*v)->name : "";
        voice.language = (*v)->language ? (*v)->language : "";
        voice.variant = (*v)->variant ? (*v)->variant : "";
        out.push_back(std::move(voice));
      }
      free_spd_voices(voices);
    }
    // The array and its strings are separate allocations, and both are ours to free.
    for (char** m = modules; *m; ++m) std::free(*m);
    std::free(modules);
    return out;
  }

  // The module comes first because the voice name is looked up within it. If only the voice fails,
  // the module has still changed.
  bool SelectVoice(const ServiceVoice& voice) override {
    return spd_set_output_module(connection_, voice.module.c_str()) == 0 &&
           spd_set_synthesis_voice(connection_, voice.name.c_str()) == 0;
  }

  bool SetRate(int rate) override { return spd_set_voice_rate(connection_, rate) == 0; }
  bool SetPitch(int pitch) override { return spd_set_voice_pitch(connection_, pitch) == 0; }
  bool SetVolume(int volume) override { return spd_set_volume(connection_, volume) == 0; }

  bool Speak(const std::wstring& text) override {
    const int id = spd_say(connection_, SPD_TEXT, MarkWords(text).c_str());
    // A failed call stores -1, which differs from the 0 that stands before the first Speak.
    lastMessage_.store(id > 0 ? id : -1);
    return id > 0;
  }

  int LastMessage() const override { return lastMessage_.load(); }

  bool Cancel() override { return spd_cancel(connection_) == 0; }

  // Must not be called from inside a handler: Dispatch holds this same non-recursive mutex there.
  void SetEventHandler(std::function<void(const ServiceEvent&)> handler) override {
    std::lock_guard lock(g_handlersMutex);
    g_handlers[clientId_] = std::move(handler);
  }

 private:
  SPDConnection* connection_;
  size_t clientId_;
  std::atomic<int> lastMessage_{0};
};

}  // namespace

std::unique_ptr<SpeechService> ConnectSpeechService() {
  char* error = nullptr;
  SPDConnection* connection =
      spd_open2("tomeglider", "speech", nullptr, SPD_MODE_THREADED, nullptr, /*autospawn=*/0, &error);
  std::free(error);
  if (!connection) return nullptr;
  return std::make_unique<DispatcherService>(connection);
}

// Marks count characters of `text`, not of the output, so escaping does not shift them: "a&b cd"
// gets marks 0 and 4.
std::string MarkWords(const std::wstring& text) {
  std::wstring out = L"<speak>";
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // The no-break space is tested by itself because iswspace need not count it as a space.
    const bool space = std::iswspace(static_cast<wint_t>(c)) || c == L'\u00a0';
    if (!space && !inWord) out += L"<mark name=\"" + std::to_wstring(i) + L"\"/>";
    inWord = !space;
    switch (c) {
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'&': out += L"&amp;"; break;
      case L'"': out += L"&quot;"; break;
      // The result is passed on as a C string, which a NUL would cut short; one space in its place
      // keeps the word apart.
      case L'\0': out += L' '; break;
      default: out += c;
    }
  }
  out += L"</speak>";
  return xml::Utf8FromWide(out);
}

}  // namespace speech
