#pragma once
// The search's progress: a relay between the search and a small progress window. The
// window lives on the GUI thread and opens without blocking, since the search start must
// return. The relay is shared: the page and the window each hold it, so a result that
// arrives after the window has released it still finds a live (released) relay, never
// freed memory.

#include <memory>

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"

class CSearchSync;

class CSearchProgressWnd : public mfc::CDialog {
 public:
  static constexpr int kTemplateId = 130;
  static constexpr int kMessage = 1001, kButton = 1002;
  static constexpr win::UINT_PTR kAnimationTimer = 2025;

  CSearchProgressWnd();
  ~CSearchProgressWnd() override;

  // Opens the window beside the parent and attaches the relay.
  bool Open(mfc::CWnd* parent, std::shared_ptr<CSearchSync> relay);
  void SetButtonText(const std::wstring& text);
  void SetMessageText(const std::wstring& text);
  void SetTitle(const std::wstring& text) { SetWindowText(text); }
  // The relay lets go of the window; closing it then releases nothing.
  void Detach() { m_relay.reset(); }
  std::wstring GetMessageText() const;
  std::wstring GetButtonText() const;
  bool IsButtonEnabled() const;

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override { OnCancel(); }
  void OnTimer(win::UINT_PTR id) override;
  void OnDestroy() override;

 private:
  void EnableButton();
  std::unique_ptr<mfc::CStatic> m_message;
  std::unique_ptr<mfc::CButton> m_button;
  std::shared_ptr<CSearchSync> m_relay;
  std::wstring m_text;
  int m_dots = 0;
};

class CSearchSync : public std::enable_shared_from_this<CSearchSync>, public CPromptAccessEntry {
 public:
  // Opens the modal bracket (playback pauses, hotkeys rest) and remembers the focus.
  explicit CSearchSync(win::HWND page);
  // Closes the bracket and gives the focus back.
  ~CSearchSync() override;

  void AttachDialog(CSearchProgressWnd* window);
  bool HasDialog() const { return m_window != nullptr; }
  void SearchDone();
  void SearchFailed();
  // The engine could not take the search (it was busy): said so, with the Close button.
  void SearchRefused();
  void Close();
  // Tells the page the search is over (and to abort it when it has not ended); once.
  void Release();
  bool IsReleased() const { return m_released; }
  // Where the focus goes when the relay is gone (the results, once they are shown).
  void SetReturnFocus(win::HWND focus) { m_focus = focus; }

 private:
  void ShowFailure();
  std::wstring FailureText();
  win::HWND m_page;
  win::HWND m_focus = nullptr;
  CSearchProgressWnd* m_window = nullptr;
  bool m_done = false, m_failed = false, m_released = false, m_refused = false;
};
