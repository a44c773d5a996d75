#pragma once
// Speaks the control that gets the focus inside one window, as the self-voice hook's
// class adapters would: label or text, value, role word ("Button", "Drop down list",
// "ListView", "Edit"). Used by the dialogs built on the toolkit's own widgets, which the
// hook's window adapters do not see.

#include <memory>
#include <string>

class QWidget;

std::wstring DescribeFocusWidget(QWidget* widget);

class CFocusSpeech {
 public:
  explicit CFocusSpeech(QWidget* window);
  ~CFocusSpeech();
  CFocusSpeech(const CFocusSpeech&) = delete;
  CFocusSpeech& operator=(const CFocusSpeech&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
