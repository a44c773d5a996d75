/*
 * Gives the window tests their event loop, modal runner and recorders. The recorders install
 * callbacks that hold this, so each must stay where it was built, and its destructor removes the
 * callback before the object goes. Removal leaves no callback rather than the one before, so two
 * recorders of a kind must not overlap.
 */
#include "library_gui_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/audio/null_audio.h"
#include "ui/library/dialog_support.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/widget_gui_support.h"

namespace tgtest {

void SetUpLibraryGui() {
  audio::ForceNullAudio(true);
  widgets_test::PrepareWindowLayer();
}

void Spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

mfc::INT_PTR RunModal(mfc::CDialog& dialog, const std::function<void()>& act) {
  // Queued before DoModal because that call blocks; its event loop then runs the lambda. If the
  // dialog does not show, EndDialog lets DoModal return.
  QTimer::singleShot(0, [&] {
    if (!SpinUntil([&] { return dialog.GetWidget() && dialog.GetWidget()->isVisible(); })) {
      ADD_FAILURE() << "the dialog did not show";
      dialog.EndDialog(mfc::IDCANCEL);
      return;
    }
    act();
  });
  return dialog.DoModal();
}

void Command(mfc::CWnd& window, mfc::UINT id, mfc::UINT code) {
  window.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, code), 0);
}

MessageBoxAnswers::MessageBoxAnswers(int answer) : m_answer(answer) {
  SetLibraryMessageBox([this](win::HWND, const std::wstring& text, const std::wstring&, win::UINT) {
    texts.push_back(text);
    return m_answer;
  });
}

MessageBoxAnswers::~MessageBoxAnswers() { SetLibraryMessageBox(nullptr); }

SpokenTexts::SpokenTexts() {
  SetSelfVoiceBackend({[this](const std::wstring& text, int) { texts.push_back(text); }, [] {}});
}

SpokenTexts::~SpokenTexts() { SetSelfVoiceBackend({}); }

bool SpokenTexts::Heard(const std::wstring& part) const {
  for (const auto& text : texts)
    if (text.find(part) != std::wstring::npos) return true;
  return false;
}

}  // namespace tgtest
