// Helpers of the library's window tests: a GUI loop, waiting on Qt, running a dialog
// modally while acting on it, answering message boxes and hearing what is spoken.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/dialog.h"
#include "qt_window_support.h"

namespace tgtest {

void SetUpLibraryGui();
void Spin(int ms);
// Runs the dialog modally and calls act once it is on screen.
mfc::INT_PTR RunModal(mfc::CDialog& dialog, const std::function<void()>& act);
void Command(mfc::CWnd& window, mfc::UINT id, mfc::UINT code = 0);

// Answers every message box with `answer` and records its texts while alive.
class MessageBoxAnswers {
 public:
  explicit MessageBoxAnswers(int answer);
  ~MessageBoxAnswers();
  void SetAnswer(int answer) { m_answer = answer; }
  std::vector<std::wstring> texts;

 private:
  int m_answer;
};

// Records what is asked of the self-voicing voice while alive.
class SpokenTexts {
 public:
  SpokenTexts();
  ~SpokenTexts();
  std::vector<std::wstring> texts;
  bool Heard(const std::wstring& part) const;
};

}  // namespace tgtest
