/*
 * Starts and stops a real wrapper and engine thread for a test, records routed messages and writes
 * a small talking book to open. EngineHost creates the wrapper first, hands it to the thread, and
 * attaches its view to the conductor once the thread has signalled its start. A test then checks
 * started, makes a Recorder before the action it wants to hear, and pumps until the notice or
 * highlight arrives. DaisyBook supplies the content, whose element ids come back as the view's
 * highlights.
 */
#pragma once
// A book pane's engine without a window: the wrapper on the test's thread (standing for
// the GUI thread), the engine thread with its conductor, and a view over the document
// model. Notifications the wrapper routes are recorded; waits pump the test thread's
// messages as the GUI loop would.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_view.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/text_functions.h"
#include "test_wait.h"
#include "tests/temp_folder.h"
#include "ui/bookpane/bounded_wait.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wrapper_sa.h"

namespace bookpanetest {

struct Notice {
  unsigned int message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

// Hears the wrapper's notifications.
class Recorder : public CMessageTarget {
 public:
  // The target is registered for the object's whole life, so it hears only what is routed between
  // construction and destruction.
  explicit Recorder(std::vector<unsigned int> messages) : m_messages(std::move(messages)) {
    CMessageRouter::GetRouter().AddTarget(this);
  }
  // The router was given this object's address, so it must be taken out before the object goes.
  ~Recorder() override { CMessageRouter::GetRouter().RemoveTarget(this); }
  MessageSubscriptions GetSubscriptions() override {
    MessageSubscriptions subscriptions;
    for (unsigned int message : m_messages) subscriptions.emplace_back(message, DELIVERY_DIRECT);
    return subscriptions;
  }
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override {
    notices.push_back({message, wParam, lParam});
    return 0;
  }
  // Counts from construction on; nothing resets it, so a second wait for the same message needs a
  // higher count or a new Recorder.
  int Count(unsigned int message) const {
    int count = 0;
    for (const Notice& notice : notices) count += notice.message == message ? 1 : 0;
    return count;
  }
  std::vector<Notice> notices;

 private:
  std::vector<unsigned int> m_messages;
};

using tgtest::PumpUntil;

inline void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

class EngineHost {
 public:
  // engines: the speech engines the conductor gets (0 none, 2 the in-process synthesiser).
  explicit EngineHost(int engines = 0) {
    // Manual-reset and initially unsignalled: once set, the event stays set, so a start that comes
    // before the wait is not lost.
    win::HANDLE wrapperStart = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
    wrapper.SetStartEvent(wrapperStart);
    created = wrapper.Create();
    win::HANDLE engineStart = win::CreateEventW(win::TRUE, win::FALSE, nullptr);
    thread = std::make_unique<CBRIOThread>();
    thread->SetStartEvent(engineStart);
    thread->SetWrapper(&wrapper);
    // The speech event is asked of the wrapper, which is why the wrapper is created before the
    // thread is set up.
    thread->SetSpeechCommandEvent(wrapper.GetSpeechCommandEvent());
    thread->SetEngineSelection(engines);
    thread->Start();
    // Messages are pumped while waiting, up to ten seconds, so the starting thread can still reach
    // this one. Any outcome but Signalled leaves started false, and the view is then not attached.
    started = WaitWithMessagePumpFor(engineStart, 10000, thread->GetThreadHandle()) == WaitOutcome::Signalled;
    if (started) FacesOf(*wrapper.GetConductor()).view.AddView(&view, win::GetCurrentThreadId());
    win::CloseHandle(engineStart);
    win::CloseHandle(wrapperStart);
  }
  ~EngineHost() {
    // After a failed start there may be no conductor, and then there is nothing to stop.
    if (wrapper.GetConductor()) wrapper.Stop();
    // The thread holds a pointer to the wrapper, so it is shut down before the wrapper is
    // destroyed.
    thread->Shutdown(10000);
    wrapper.Destroy();
  }

  // Drops only repeats that follow each other: a, a, b, a becomes a, b, a, so a return to an
  // earlier element still shows.
  std::vector<std::string> HighlightedIds() const {
    std::vector<std::string> ids;
    for (const auto& highlight : view.GetHighlightHistory())
      if (highlight.kind == CViewHighlight::kElement && (ids.empty() || ids.back() != highlight.elementId))
        ids.push_back(highlight.elementId);
    return ids;
  }
  std::string CurrentHighlight() const { return view.GetHighlight().elementId; }
  CConductorFaces Conductor() { return FacesOf(*wrapper.GetConductor()); }

  CBRIOWrapperSA wrapper;
  std::unique_ptr<CBRIOThread> thread;
  CModelView view;
  bool created = false;
  bool started = false;
};

// Builds a mono 16-bit PCM file in memory. Half a second is 11025 samples, or 22050 bytes of
// zeros.
inline std::string SilentWave(double seconds) {
  const uint32_t rate = 22050;
  // The cast comes before the doubling, so a part sample is cut off and the byte count stays even.
  const uint32_t bytes = static_cast<uint32_t>(seconds * rate) * 2;
  std::string wave;
  // Writes the low n bytes of v, lowest first, as RIFF requires: 22050 in four bytes is 22 56 00
  // 00.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wave.push_back(static_cast<char>(v >> (8 * i)));
  };
  wave += "RIFF";
  // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data header make 36.
  put(36 + bytes, 4);
  wave += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  wave += "data";
  put(bytes, 4);
  wave.append(bytes, '\0');
  return wave;
}

// A DAISY 2.02 book of three sections with a heading and two phrases each, a page at
// each section's second phrase, in a folder with a non-Latin name.
struct DaisyBook {
  tgtest::TempFolder folder;
  std::wstring ncc;

  // Ties one text element to one stretch of audio. The text argument is the id in content.html,
  // while id names the par itself; the suffixes keep the ids of its two children distinct.
  static std::string Par(const std::string& id, const std::string& text, double begin, double end) {
    auto clock = [](double s) { return std::to_string(s) + "s"; };
    return "<par endsync=\"last\" id=\"" + id + "\"><text src=\"content.html#" + text + "\" id=\"" + id +
           "_t\"/><audio src=\"a.wav\" clip-begin=\"npt=" + clock(begin) + "\" clip-end=\"npt=" + clock(end) +
           "\" id=\"" + id + "_a\"/></par>";
  }

  // Three sections of three phrases (heading and two paragraphs), a page at each
  // section's second phrase; every clip lasts clipSeconds.
  explicit DaisyBook(const std::string& title = "Book", double clipSeconds = 0.1) {
    std::string nav;
    std::string content;
    for (int s = 1; s <= 3; ++s) {
      const std::string n = std::to_string(s);
      const std::string smil = "s" + n + ".smil";
      nav += "<h1 id=\"h" + n + "\"><a href=\"" + smil + "#p" + n + "a\">Section " + n + "</a></h1>";
      nav += "<span class=\"page-normal\" id=\"pg" + n + "\"><a href=\"" + smil + "#p" + n + "b\">" + n + "</a></span>";
      content += "<h1 id=\"c" + n + "a\">Section " + n + "</h1><p id=\"c" + n + "b\">Phrase " + n +
                 " one.</p><p id=\"c" + n + "c\">Phrase " + n + " two.</p>";
      const double c = clipSeconds;
      // All sections share one recording, so each starts where the last ended. With 0.1 second
      // clips section 2 has base 0.3 and its phrases run 0.3 to 0.4, 0.4 to 0.5 and 0.5 to 0.6.
      const double base = (s - 1) * 3 * c;
      const std::string body = Par("p" + n + "a", "c" + n + "a", base, base + c) +
                               Par("p" + n + "b", "c" + n + "b", base + c, base + 2 * c) +
                               Par("p" + n + "c", "c" + n + "c", base + 2 * c, base + 3 * c);
      folder.Write("книга/" + smil,
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smil><head></head><body>"
                   "<seq dur=\"" +
                       std::to_string(3 * c) + "s\">" + body + "</seq></body></smil>\n");
    }
    // The title is put in unescaped, so it must hold no markup characters. It also forms the
    // identifier, so books with different titles get different ones.
    ncc = folder.Write("книга/ncc.html",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                       "<head><title>" +
                           title + "</title><meta name=\"dc:title\" content=\"" + title +
                           "\"/><meta name=\"dc:identifier\" content=\"id-" + title + "\"/></head><body>" + nav +
                           "</body></html>\n");
    folder.Write("книга/content.html",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                 "<head><title>" +
                     title + "</title></head><body>" + content + "</body></html>\n");
    // Nine clips plus 0.3 seconds to spare, so the last clip ends inside the file.
    folder.Write("книга/a.wav", SilentWave(9 * clipSeconds + 0.3));
  }
};

}  // namespace bookpanetest
