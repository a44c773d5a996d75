#pragma once
// The relay between a long operation and its progress window. The side that runs the
// operation holds the relay; the window reports itself to it when it is up, and the relay
// updates, fails or closes the window. Either side may end first: the relay is released
// exactly once, by Close or by the window going away while it is still attached.

#include <mutex>
#include <string>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "platform/win/win.h"

class CProgressDialog;

class CProgressSync {
 public:
  // Begins the modal bracket (playback stops, the hotkeys rest) and remembers the focus.
  CProgressSync();
  // Ends the bracket and gives the remembered focus back.
  virtual ~CProgressSync();
  CProgressSync(const CProgressSync&) = delete;
  CProgressSync& operator=(const CProgressSync&) = delete;

  // The window reports itself (null: it is gone).
  virtual void SetDialog(CProgressDialog* dialog);
  virtual bool HasDialog();
  // Tells the window to close, detaches it and releases the relay. Only with a window.
  virtual void Close();
  virtual void Release() = 0;

 protected:
  CProgressDialog* GetDialog();
  win::HWND GetDialogWindow();

 private:
  CProgressDialog* m_dialog = nullptr;
  win::HWND m_dialogWnd = nullptr;
  std::mutex m_lock;
  win::HWND m_focus = nullptr;
};

// The relay of a book load: it hears the wrapper's load results, speaks them and shows them
// in the window, whichever of the window and the result comes first.
class CProgressLoadBookSync : public CProgressSync, public CMessageTarget, public CPromptAccessEntry {
 public:
  // Registers with the message router.
  CProgressLoadBookSync();
  ~CProgressLoadBookSync() override;

  void SetDialog(CProgressDialog* dialog) override;
  // Leaves the router and deletes the relay.
  void Release() override;

  MessageSubscriptions GetSubscriptions() override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;

  bool IsCompletedEarly() const { return m_completedEarly; }
  bool IsFailedEarly() const { return m_failedEarly; }
  int GetFailureCode() const { return m_failureCode; }

 private:
  void OnLoadComplete(const wchar_t* title);
  // reason: why, naming the file (may be null); it follows the failure's first sentence.
  void OnLoadFailed(int code, const wchar_t* reason);
  std::wstring FailureText();
  void SpeakFailure();
  void ShowFailure();

  bool m_completedEarly = false;
  bool m_failedEarly = false;
  int m_failureCode = 0;
  std::wstring m_failureReason;
};

// What the book pane does for one load, before it starts it: the relay and its window,
// opened without waiting. The relay lives on its own from here (it deletes itself when the
// load has ended and its window is gone); false when the window could not be made.
bool StartLoadBookProgress();
