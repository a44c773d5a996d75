// The real main window, with the services the program connects when it starts: from a Tab
// press on the focused control to the first speech request of the control it moves to
// (goal: a median under 30 ms on top of the 300 ms timer). The timer is the self-voicing's
// own wait for a burst of focus changes to settle and stays; what is measured is the key's
// way through the hooks, the focus move, the announcement's queueing and the timer's
// lateness. Needs a display (xvfb-run); without one the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/program_services.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/app.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/widgets/toolkit_images.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSelfVoiceTimer{300};

// Notes when the first speech request reaches the voice.
class TimedVoice : public CSelfVoiceHook {
 public:
  TimedVoice() : CSelfVoiceHook(nullptr, win::GetCurrentThreadId()) {}
  std::optional<Clock::time_point> firstRequest;

 protected:
  void VoiceSpeak(const std::wstring&) override {
    if (!firstRequest) firstRequest = Clock::now();
  }
  void VoiceStop() override {}
};

bool SpinFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_MainWindowTabToFirstSpeechRequest(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (xvfb-run)");
    return;
  }
  static int argc = 1;
  static char name[] = "selfvoice_latency_bench";
  static char* argv[] = {name, nullptr};
  html::PrepareWebEngine();
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  win::qt::InstallGuiLoop();
  static mfc::CWinApp program;
  win::qt::SetPreTranslate([](win::MSG& msg) { return program.PreTranslateMessage(&msg) != win::FALSE; });
  RegisterToolkitImages();
  CPrompts::Instance().Load(LanguageFilePath());
  char folder[] = "/tmp/tg_latency_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("XDG_DATA_HOME", folder, 1);

  TimedVoice* voice = nullptr;
  ProgramServiceOptions options;
  options.makeSelfVoiceHook = [&voice] { return voice = new TimedVoice; };
  options.globalKeys = false;
  ConnectProgramServices(options);
  auto frame = std::make_unique<CMainFrame>();
  frame->m_reportProblem = [](const std::wstring&) {};
  if (!frame->CreateFrame() || !voice) {
    state.SkipWithError("no main window");
    DisconnectProgramServices();
    return;
  }
  frame->ShowWindow(win::SW_SHOW);
  frame->SetWindowPos(nullptr, 0, 0, 1100, 760, 0);
  frame->RecalcLayout();
  QWidget* top = frame->GetWidget();
  SpinFor(
      [top] {
        if (QApplication::activeWindow() == top) return true;
        top->raise();
        top->activateWindow();
        return false;
      },
      std::chrono::seconds(10));
  voice->SetOn(true);
  const win::HWND first = frame->GetToolBar().GetFirstControl();
  win::SetFocus(first);
  SpinFor([first] { return QApplication::focusWidget() && win::qt::HwndOf(QApplication::focusWidget()) == first; },
          std::chrono::seconds(10));

  std::vector<double> overheads;
  for (auto _ : state) {
    // What the last move said is out of the way.
    SpinFor([] { return false; }, kSelfVoiceTimer + std::chrono::milliseconds(200));
    voice->firstRequest.reset();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame->GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    const auto start = Clock::now();
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    if (!SpinFor([&] { return voice->firstRequest.has_value(); }, std::chrono::seconds(10))) {
      state.SkipWithError("nothing was said");
      break;
    }
    const double total = std::chrono::duration<double>(*voice->firstRequest - start).count();
    const double overhead = std::max(0.0, total - std::chrono::duration<double>(kSelfVoiceTimer).count());
    overheads.push_back(overhead * 1000.0);
    state.SetIterationTime(overhead);
  }
  if (!overheads.empty()) {
    std::sort(overheads.begin(), overheads.end());
    state.counters["median_ms_over_timer"] = overheads[overheads.size() / 2];
  }
  frame->DestroyWindow();
  frame.reset();
  DisconnectProgramServices();
}
BENCHMARK(BM_MainWindowTabToFirstSpeechRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
