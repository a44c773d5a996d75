#include "platform/win/qt/gui_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <clocale>
#include <vector>

#include "platform/win/qt/qt_internal.h"
#include "platform/win/runtime_internal.h"

namespace win::qt {

namespace {

// A pass over the queue handles at most this many messages before Qt gets its turn, so a
// flood of posts cannot starve painting and input.
constexpr int kMessagesPerPass = 200;

class Pump : public QObject {
 public:
  Pump() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Drain(); });
    waitTimer_.setSingleShot(true);
  }

  // From any thread.
  void Schedule() {
    if (scheduled_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
  }

  void Drain() {
    scheduled_.store(false);
    // A runtime wait of this thread (GetMessageW in a loop of its own) takes the messages.
    if (suspended_ > 0) return;
    MSG msg;
    int budget = kMessagesPerPass;
    while (budget > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      --budget;
      if (msg.message == WM_QUIT) {
        quit_ = true;
        QCoreApplication::exit(static_cast<int>(msg.wParam));
        WakeNestedLoops();
        return;
      }
      if (preTranslate_ && preTranslate_(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (suspended_ > 0) return;
    }
    if (budget == 0) Schedule();
    ArmTimer();
  }

  void ArmTimer() {
    auto& self = detail::CurrentThread();
    if (!self.queue) return;
    detail::Deadline due = detail::NextTimerDue(*self.queue);
    if (!due) {
      timer_.stop();
      return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*due - detail::Clock::now()).count();
    timer_.start(static_cast<int>(std::max<long long>(ms, 0) + 1));
  }

  // The toolkit wait of the thread's own message waits.
  void Wait(DWORD ms) {
    ++suspended_;
    if (ms != INFINITE) waitTimer_.start(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitTimer_.stop();
    --suspended_;
  }

  int suspended_ = 0;
  bool quit_ = false;
  std::function<bool(MSG&)> preTranslate_;
  std::vector<QEventLoop*> loops_;

 private:
  std::atomic<bool> scheduled_{false};
  QTimer timer_;
  QTimer waitTimer_;
};

Pump* g_pump = nullptr;

}  // namespace

void InstallGuiLoop() {
  if (g_pump) return;
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // Qt took the user's locale for the C library too; numbers in files and messages must
  // not turn 1.5 into "1,5", so the numeric part stays the C locale's.
  std::setlocale(LC_NUMERIC, "C");
  g_pump = new Pump;
  g_pump->setParent(app);
  QObject::connect(app, &QObject::destroyed, [] { g_pump = nullptr; });
  SetGuiThread(GetCurrentThreadId());
  SetQueueWaker([] {
    if (g_pump) g_pump->Schedule();
  });
  SetToolkitWait([](DWORD ms) {
    if (g_pump) g_pump->Wait(ms);
  });
  InstallInputFilter(app);
  InstallClipboardBackend();
  g_pump->Schedule();
}

bool IsGuiLoopInstalled() { return g_pump != nullptr; }

void SetPreTranslate(std::function<bool(MSG&)> preTranslate) {
  if (g_pump) g_pump->preTranslate_ = std::move(preTranslate);
}

bool PreTranslateToolkitMessage(MSG& msg) { return g_pump && g_pump->preTranslate_ && g_pump->preTranslate_(msg); }

bool RunNestedLoop(const std::function<bool()>& finished) {
  if (!g_pump) return false;
  Pump* pump = g_pump;
  // Inside a modal loop the queue is served from Qt again, even when the loop was entered
  // from a runtime wait.
  int suspended = pump->suspended_;
  pump->suspended_ = 0;
  pump->Schedule();
  QEventLoop loop;
  pump->loops_.push_back(&loop);
  while (!pump->quit_ && !finished()) loop.exec();
  std::erase(pump->loops_, &loop);
  pump->suspended_ = suspended;
  return !pump->quit_;
}

void WakeNestedLoops() {
  if (!g_pump) return;
  for (QEventLoop* loop : g_pump->loops_) loop->exit();
}

QueueHold::QueueHold() {
  if (g_pump) ++g_pump->suspended_;
}

QueueHold::~QueueHold() {
  if (!g_pump) return;
  if (--g_pump->suspended_ == 0) g_pump->Schedule();
}

bool QuitRequested() { return g_pump && g_pump->quit_; }

}  // namespace win::qt
