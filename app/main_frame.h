#pragma once
// The program's one top-level window: the menu bar, and a toolbar row over the side panel
// and the book pane, split by the painted splitters. Its creation starts the program's
// services and reads the user's settings; its destruction stops them and writes the
// settings back. GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/menu_bar.h"
#include "app/menu_commands.h"
#include "app/pause_after_sentence.h"
#include "foundation/memory_return.h"
#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "foundation/settings_access.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/toolbar_pane.h"

class CBRIOWrapperSA;

class CMainFrame : public mfc::CFrameWnd, public CSettingsAccess, public CPromptAccessEntry, public CMessageTarget {
 public:
  static constexpr win::UINT kSelfVoiceTimer = 1081;
  static constexpr win::UINT kSelfVoiceTimerMs = 300;
  // Now and then the frame looks whether the memory the program freed can go back to the
  // system (foundation/memory_return.h).
  static constexpr win::UINT kFreedMemoryTimer = 1082;
  static constexpr win::UINT kFreedMemoryTimerMs = 10000;
  static constexpr int kSidePanelStartWidth = 301;
  static constexpr int kSidePanelWidth = 300;
  static constexpr win::UINT kGlobalKeyMessage = 0x65B;
  static constexpr const wchar_t* kProductName = L"Brennix Tomeglider";

  CMainFrame();
  ~CMainFrame() override;

  // Makes the window, hidden.
  win::BOOL CreateFrame();
  // After the window is shown: opens the book of the command line, else the last book,
  // else the start page.
  virtual void OnStartup();
  // Once the window is up: the notices waiting are spoken and shown now, later ones as
  // they come (user_notices.h). OnStartup calls it too.
  void TellWaitingNotices();
  void SetCommandLine(std::vector<std::wstring> arguments, std::wstring startFolder);
  // A later start of the program handed over its book (empty: none): the window comes to
  // the front and opens it, unless it is the book already open.
  void OpenHandedBook(const std::wstring& path);

  CBRIOWrapperSA* GetBRIOWrapper();

  std::vector<std::wstring> GetSettingGroups() override { return {L"UIColors", L"Splitter", L"Headings"}; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;
  MessageSubscriptions GetSubscriptions() override;

  void RecalcLayout() override;
  // The handler of every menu command from 32771 to 32879.
  void OnMenuCommand(win::UINT id);
  // The message a global key reports (flags, virtual key) stands for; 0 for none.
  static unsigned int GlobalKeyMessage(win::WPARAM flags, win::LPARAM vk);
  // The least width that keeps the book pane whole beside the side panel.
  int GetMinTrackWidth();
  // Gives the focus to the book pane's Play button.
  void FocusPlayButton();

  // How problems the user must hear of are told (a message box unless replaced).
  std::function<void(const std::wstring& text)> m_reportProblem;

  // The panes, for the program's parts that reach them and for tests.
  CMenuBarWnd& GetMenuBar() { return m_menuBar; }
  mfc::CMenu* GetMainMenu() { return &m_menu.Bar(); }
  CGraphicalToolBarSplitter& GetOuterSplitter() { return m_outerSplitter; }
  CGraphicalSplitter& GetInnerSplitter() { return m_innerSplitter; }
  CToolBarFrm& GetToolBar() { return m_toolBar; }
  mfc::CWnd* GetSidePanel() { return m_sidePanel.get(); }
  mfc::CWnd* GetBookPane() { return m_bookPane.get(); }
  const MenuCommandTable& GetMenuCommandTable() const { return m_menuCommands; }
  win::COLORREF GetBackgroundColor() const { return m_bgColor; }

 protected:
  int OnCreate(mfc::CREATESTRUCTW* cs) override;
  win::BOOL OnCreateClient(mfc::CREATESTRUCTW* cs) override;
  void OnDestroy() override;
  void PostNcDestroy() override {}
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;
  void OnSetFocus(mfc::CWnd* oldWnd) override;
  void OnTimer(win::UINT_PTR id) override;
  void OnClose() override;
  win::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  win::BOOL PreTranslateMessage(win::MSG* msg) override;
  mfc::LRESULT WindowProc(win::UINT message, mfc::WPARAM wParam, mfc::LPARAM lParam) override;

 private:
  void MapMessages();
  void LoadSettingsFile();
  void DropTransientSettings();
  void ResetSelfVoiceTimer();
  void OnTtsDone(mfc::LPARAM wordInfo);
  void ToggleSelfVoice();
  void SetCaption(const wchar_t* text);
  void SetHeadingLevel(int level);
  void Report(const std::wstring& promptKey, const std::wstring& english, const std::wstring& detail);
  bool m_inStartup = false;
  bool m_closeAfterStartup = false;
  // Tells of a book named on the command line (or by a later start) that is not there.
  void ReportMissingBook(const std::wstring& path);
  // The settings file was written (or its failure told) while the window could still
  // speak; the window's end does not write it again.
  bool m_settingsWritten = false;
  void WriteSettingsForNextStart(bool tellAloud);
  // Told on standard error now, and spoken and shown once the window is up (user_notices.h).
  void ReportWhenShown(const std::wstring& promptKey, const std::wstring& english, const std::wstring& detail);
  void TellUserNotices();
  // The window is the frame or one of its child windows, not a window it owns.
  bool InsideFrame(win::HWND window) const;
  // Moves the focus to the next (previous) tab stop of the main window; false when the
  // key is left to the focused window.
  bool MoveTabFocus(bool back);
  // The pane's tab stops in Tab order.
  std::vector<win::HWND> PaneTabStops(win::HWND pane, bool sidePanel);

  MainMenu m_menu;
  CMenuBarWnd m_menuBar;
  // Alt went down with no other key since: its release opens the menu.
  bool m_altAlone = false;
  unsigned long m_pressesAtAlt = 0;
  CGraphicalToolBarSplitter m_outerSplitter;
  CGraphicalSplitter m_innerSplitter;
  CToolBarFrm m_toolBar;
  CChildView m_lowerRow;
  std::unique_ptr<mfc::CWnd> m_sidePanel;
  std::unique_ptr<mfc::CWnd> m_bookPane;
  win::COLORREF m_bgColor = 0xFFFFFF;
  MenuCommandTable m_menuCommands;
  CPauseAfterSentence m_pauseRelay;
  win::DWORD m_lastTimerReset = 0;
  CFreedMemoryWatch m_freedMemoryWatch;
  std::vector<std::wstring> m_arguments;
  std::wstring m_startFolder;
  std::wstring m_settingsPath;
  bool m_routed = false;
};

// The window that had the focus when the main window was last deactivated (or a modal
// dialog began); it gets the focus back when the main window gets it.
win::HWND& SavedFocusWindow();
