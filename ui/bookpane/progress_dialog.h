#pragma once
// The small progress window of a long operation (a book load, a search): a message line, a
// bar that keeps moving while the operation runs and one button. It is driven by its relay
// (CProgressSync) from the side that runs the operation. The window lives on the GUI
// thread and is opened without blocking the caller, so the caller goes on with its work
// and the window closes, or shows the failure, when the relay tells it to.

#include <string>

#include "platform/mfc/controls.h"
#include "ui/widgets/graphical_dialog.h"

class CProgressSync;

// Progress bar messages and style bits.
inline constexpr win::UINT PBM_SETRANGE = 0x0401, PBM_SETPOS = 0x0402, PBM_SETSTEP = 0x0404, PBM_STEPIT = 0x0405,
                           PBM_GETPOS = 0x0408, PBM_SETBARCOLOR = 0x0409, PBM_SETMARQUEE = 0x040A;
inline constexpr win::DWORD PBS_SMOOTH = 0x01, PBS_MARQUEE = 0x08;

// The bar: a painted control answering the progress bar messages. With the marquee style
// a block runs along the track as the position steps; without it the bar fills up to the
// position. The bar's colour is the palette's until PBM_SETBARCOLOR sets one.
class CProgressBarCtrl : public mfc::CWnd {
 public:
  win::BOOL Create(win::DWORD style, const win::RECT& rect, mfc::CWnd* parent, win::UINT id) {
    return CreateEx(0, L"msctls_progress32", L"", style, rect, parent, id);
  }
  int GetPos() const { return m_pos; }
  bool HasBarColor() const { return m_hasColor; }
  win::COLORREF GetBarColor() const { return m_color; }
  bool ToolkitPaints() const override { return false; }

 protected:
  win::BOOL OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result) override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override { return win::TRUE; }
  void OnPaint() override;

 private:
  int m_low = 0, m_high = 100, m_pos = 0, m_step = 10;
  bool m_hasColor = false;
  win::COLORREF m_color = 0;
};

class CProgressDialog : public CGraphicalDialog {
 public:
  static constexpr win::UINT kTemplateId = 375;
  static constexpr int kBarId = 1049;
  static constexpr int kMessageId = 1050;
  static constexpr int kButtonId = 1;
  static constexpr win::UINT_PTR kTimerId = 2025;

  CProgressDialog();
  ~CProgressDialog() override;

  // Opens a progress window for the relay and returns at once, without a modal loop; the
  // object is kept until a later Open finds its window gone. Null when the window could
  // not be made (the relay is then released).
  static CProgressDialog* Open(CProgressSync* relay);

  void SetMessageText(const std::wstring& text);
  void SetButtonText(const std::wstring& text);
  virtual void SetSync(CProgressSync* relay) { m_sync = relay; }
  CProgressSync* GetSync() const { return m_sync; }

  CProgressBarCtrl& GetBar() { return m_bar; }
  mfc::CStatic& GetMessageStatic() { return m_message; }
  mfc::CButton& GetButton() { return m_button; }
  const std::wstring& GetMessageText() const { return m_messageText; }
  const std::wstring& GetButtonText() const { return m_buttonText; }

 protected:
  win::BOOL OnInitDialog() override;
  void OnTimer(win::UINT_PTR id) override;
  void PostNcDestroy() override;

 private:
  void ShowFailed();
  void ReleaseSync();
  void FitMessage();

  // Pixels the window grew by to show a message of several lines.
  int m_messageGrowth = 0;
  CProgressBarCtrl m_bar;
  mfc::CStatic m_message;
  std::wstring m_messageText;
  std::wstring m_buttonText;
  mfc::CButton m_button;
  CProgressSync* m_sync = nullptr;
};
