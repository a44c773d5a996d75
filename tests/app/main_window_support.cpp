/*
 * Drives the real main window for GUI tests and records what self-voicing says. Program-wide setup
 * runs once; each test then connects the services, makes the frame and shows it, in that order.
 * The services create the voice through a factory, and its clock is a plain counter, so queued
 * speech comes out without real waiting.
 */
#include "app/main_window_support.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>

#include "app/program_services.h"
#include "foundation/prompts.h"
#include "platform/mfc/app.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "ui/widgets/toolkit_images.h"

namespace tgtest {

RecordingVoice::RecordingVoice() : CSelfVoiceHook(nullptr, win::GetCurrentThreadId()) {
  Queue().SetClock([this] { return now; });
}

std::vector<std::wstring> RecordingVoice::SpeakWaiting() {
  const std::size_t before = spoken.size();
  // Each step moves the clock on 400 ms, so from 1000 it reaches 5800 at most; the first step with
  // nothing to speak ends it early.
  for (int i = 0; i < 12; ++i) {
    now += 400;
    if (!SpeakNext(true)) break;
  }
  return {spoken.begin() + static_cast<long>(before), spoken.end()};
}

std::vector<std::wstring> RecordingVoice::DrainEach() {
  spoken.clear();
  return SpeakWaiting();
}

std::wstring RecordingVoice::Drain() { return JoinSpoken(DrainEach()); }

std::wstring JoinSpoken(const std::vector<std::wstring>& parts) {
  std::wstring all;
  // The separator depends on the text so far, so leading empty parts leave no trace: "", "a", "b"
  // gives "a | b".
  for (const std::wstring& part : parts) all += (all.empty() ? L"" : L" | ") + part;
  return all;
}

void PrepareProgramGui() {
  static const bool once = [] {
    win::qt::InstallGuiLoop();
    // Static because the pre-translation below still uses it after this block returns.
    static mfc::CWinApp application;
    win::qt::SetPreTranslate([](win::MSG& msg) { return application.PreTranslateMessage(&msg) != win::FALSE; });
    RegisterToolkitImages();
    CPrompts::Instance().Load(LanguageFilePath());
    return true;
  }();
  (void)once;
}

void Settle(int rounds) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void MainWindowTest::TearDown() {
  // The frame goes while its services are still connected.
  DestroyFrame();
  if (m_connected) DisconnectProgramServices();
  m_connected = false;
}

void MainWindowTest::ConnectServices(const std::filesystem::path& dataHome, bool voiceOnAtOnce) {
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  ProgramServiceOptions options;
  options.makeSelfVoiceHook = [this, voiceOnAtOnce] {
    // `voice` stays null until the services call this factory.
    voice = new RecordingVoice;
    if (voiceOnAtOnce) voice->SetOn(true);
    return voice;
  };
  options.globalKeys = false;
  ConnectProgramServices(options);
  m_connected = true;
}

void MainWindowTest::MakeFrame(bool showProblems) {
  frame = std::make_unique<CMainFrame>();
  // Replaced before CreateFrame so that problems during creation are silenced too.
  if (!showProblems) frame->m_reportProblem = [](const std::wstring&) {};
  ASSERT_TRUE(frame->CreateFrame());
}

void MainWindowTest::ShowFrame(int width, int height) {
  ASSERT_TRUE(frame && frame->GetSafeHwnd()) << "no main window to show";
  frame->ShowWindow(win::SW_SHOW);
  frame->SetWindowPos(nullptr, 0, 0, width, height, 0);
  ASSERT_TRUE(SpinUntil([&] { return frame->GetWidget()->isVisible(); }));
  frame->RecalcLayout();
  ASSERT_TRUE(ActivateWindowOf(frame->GetWidget()));
}

void MainWindowTest::DestroyFrame() {
  // Does nothing without a window, so a test may call this before TearDown does.
  if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
  frame.reset();
}

QWidget* MainWindowTest::OpenedDialog() {
  QWidget* found = nullptr;
  SpinUntil(
      [&] {
        QWidget* active =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        if (active && active != frame->GetWidget()) found = active;
        return found != nullptr;
      },
      20000);
  Settle(10);
  return found;
}

}  // namespace tgtest
