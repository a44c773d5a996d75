#pragma once
// The splash window: a picture and a line of text while the program starts. The
// application may set the text or close the splash before the window exists, so both go
// through a shared record that the window takes over when it is made. The window lives on
// the GUI thread (every visible window does); the record's members are touched only under
// its lock, and the record is deleted exactly once: by the window when it handles the
// close (after any update posted before it), or when it attaches after a close was asked.

#include <mutex>
#include <string>

#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"

class CSplashDialog;

class CSplashSync {
 public:
  CSplashSync() = default;
  virtual ~CSplashSync() = default;

  // Stores the text and, once the window exists, has it shown. Returns 1.
  int SetText(const std::wstring& text);
  // Ends the splash; the caller must not touch the record afterwards. Returns 0.
  int Close();
  // The window's side, during its initialisation; true when the record was deleted (a
  // close had been asked for).
  bool AttachDialog(CSplashDialog* window);
  std::wstring GetText();

 private:
  std::mutex m_lock;
  bool m_closeRequested = false;
  std::wstring m_text;
  CSplashDialog* m_window = nullptr;
};

class CSplashDialog : public mfc::CDialog {
 public:
  static constexpr int kTemplateId = 403, kTextId = 1083, kWidth = 600, kHeight = 440;
  explicit CSplashDialog(CSplashSync* sync);
  ~CSplashDialog() override;

  // Shows the splash without blocking; it ends itself when the record is closed.
  mfc::BOOL Show();
  std::wstring GetShownText() const;
  void ShowText(const std::wstring& text);

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPaint() override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override { return win::TRUE; }
  mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* child, mfc::UINT kind) override;

 private:
  CSplashSync* m_sync;
  mfc::CStatic m_text;
  gdi::CFont m_font;
};
