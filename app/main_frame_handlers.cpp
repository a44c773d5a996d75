// The main frame's handlers of application messages, window messages and menu commands.
#include <algorithm>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/side_panel_link.h"
#include "app/user_notices.h"
#include "engine/media/tts_records.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/usage_events.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/selfvoice/command_table.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/tab_wnd.h"

using win::UINT;

namespace {

constexpr UINT kScClose = 0xF060;
constexpr UINT kWaInactive = 0;
constexpr int kVkF10 = 0x79;
constexpr int kVkAlt = 0x12;
// Playback commands: the book pane's pause request, and the engine wrapper's stop.
constexpr int kPauseRequest = 15, kStopPlayback = 17;

// Runs a modal step of another part between the modal-focus calls.
void RunModal(const std::function<void()>& step) {
  if (!step) return;
  const win::HWND focus = BeginModalFocus();
  step();
  EndModalFocus(nullptr, focus);
}

}  // namespace

void CMainFrame::MapMessages() {
  ShellServices& services = GetShellServices();
  OnMessageMap(kUserNoticeMessage, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    TellUserNotices();
    return 0;
  });
  OnMessageMap(ZEP_DO_SELFVOICE_RESET_TIMER, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    ResetSelfVoiceTimer();
    return -1;
  });
  OnMessageMap(ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, [this](mfc::WPARAM w, mfc::LPARAM l) -> mfc::LRESULT {
    auto* record = reinterpret_cast<CZEPAudioPlaybackItemInfo*>(w);
    if (record) record->m_bHandled = false;
    const int kind = record ? record->m_nCommand : static_cast<int>(l);
    // The request arrives while the engine waits for the pane's answer: the stop, which
    // waits for the engine in turn, is posted to run once that answer is given.
    CBRIOWrapperSA* wrapper = GetBRIOWrapper();
    if (kind == kPauseRequest && wrapper && wrapper->GetSafeHwnd())
      win::PostMessageW(wrapper->GetSafeHwnd(), ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, 0, kStopPlayback);
    return 0;
  });
  OnMessageMap(ZEP_ON_SELFVOICE_SPEAK, [](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    CMessageRouter::GetRouter().RouteMessage(ZEP_MATERIALVIEW_SYNCHSTOP, 0, 0);
    return 1;
  });
  OnMessageMap(ZEP_TTS_DONE, [this](mfc::WPARAM, mfc::LPARAM l) -> mfc::LRESULT {
    OnTtsDone(l);
    return 1;
  });
  OnMessageMap(ZEP_DO_SELFVOICE_MUTE, [&services](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    if (services.selfVoice.mute) services.selfVoice.mute();
    return 1;
  });
  OnMessageMap(ZEP_DO_SELFVOICE_REPEAT, [&services](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    if (services.selfVoice.repeatLast) services.selfVoice.repeatLast();
    return 1;
  });
  OnMessageMap(ZEP_DO_SELFVOICE_TOGGLE, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    ToggleSelfVoice();
    return 1;
  });
  OnMessageMap(ZEP_BRIOWRAPPER_SETCAPTION, [this](mfc::WPARAM, mfc::LPARAM l) -> mfc::LRESULT {
    SetCaption(reinterpret_cast<const wchar_t*>(l));
    return 0;
  });
  OnMessageMap(ZEP_SHOW_APP_ABOUT, [&services](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    RunModal(services.rest.showAbout);
    return 0;
  });
  OnMessageMap(ZEP_SHOW_INFO_DLG, [&services](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    RunModal(services.rest.showInfoDialog);
    return 0;
  });
  OnMessageMap(ZEP_ON_ENTER_KEYDESC_FAIL, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    ShowGraphicalMessageBox(
        m_hWnd,
        GetPrompt("msgEnterKeydescFail", L"Speak to me must be turned on to be able to enter key describer mode."),
        kProductName, MB_ICONINFORMATION);
    return 0;
  });
  OnMessageMap(kGlobalKeyMessage, [](mfc::WPARAM flags, mfc::LPARAM vk) -> mfc::LRESULT {
    const unsigned int message = GlobalKeyMessage(flags, vk);
    if (message == 0) return 0;
    CMessageRouter::GetRouter().RouteMessage(message, 0, 0);
    return 1;
  });
  OnMessageMap(win::WM_SYSCOMMAND, [this](mfc::WPARAM command, mfc::LPARAM) -> mfc::LRESULT {
    if (command == kScClose) {
      SendMessage(win::WM_CLOSE);
      return 0;
    }
    return Default();
  });
  OnMessageMap(win::WM_ACTIVATE, [this](mfc::WPARAM state, mfc::LPARAM) -> mfc::LRESULT {
    if (mfc::LOWORD(state) == kWaInactive) {
      const win::HWND focus = win::GetFocus();
      if (focus && win::IsChild(m_hWnd, focus)) SavedFocusWindow() = focus;
    }
    return Default();
  });
  OnMessageMap(win::WM_DEVICECHANGE, [](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT { return 0; });
  OnMessageMap(win::WM_CHANGEUISTATE, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
    Invalidate(win::TRUE);
    return 0;
  });
}

void CMainFrame::ResetSelfVoiceTimer() {
  KillTimer(kSelfVoiceTimer);
  m_lastTimerReset = win::GetTickCount();
  SetTimer(kSelfVoiceTimer, kSelfVoiceTimerMs);
}

void CMainFrame::OnTimer(win::UINT_PTR id) {
  if (id == kFreedMemoryTimer) {
    if (m_freedMemoryWatch.ShouldReturn(ReadHeapFigures())) {
      ReturnFreedMemory();
      m_freedMemoryWatch.Returned(ReadHeapFigures());
    }
    return;
  }
  if (id == kSelfVoiceTimer && win::GetTickCount() - m_lastTimerReset > kSelfVoiceTimerMs) {
    if (auto& speakNext = GetShellServices().selfVoice.speakNext) speakNext(false);
  }
  CFrameWnd::OnTimer(id);
}

void CMainFrame::OnTtsDone(mfc::LPARAM wordInfo) {
  const auto* info = reinterpret_cast<const CTTSWordInfo*>(wordInfo);
  // Only the end of an utterance moves the queue on; word reports do not.
  if (!info || info->m_start != -1 || info->m_length != -1 || !info->m_word.empty()) return;
  auto& speakNext = GetShellServices().selfVoice.speakNext;
  const bool spoke = speakNext && speakNext(true);
  if (!spoke && win::GetTickCount() - m_lastTimerReset > kSelfVoiceTimerMs) KillTimer(kSelfVoiceTimer);
}

void CMainFrame::ToggleSelfVoice() {
  const int mode = CGlobalSettings::Instance().GetSetting(L"SelfVoice", L"mode").GetInt();
  SetSetting(L"SelfVoice", CSetting(L"mode", mode == 0 ? 1 : 0));
}

void CMainFrame::SetCaption(const wchar_t* text) {
  std::wstring title = kProductName;
  if (text && *text) title = std::wstring(text) + L" - " + kProductName;
  SetWindowText(title);
}

unsigned int CMainFrame::GlobalKeyMessage(win::WPARAM flags, win::LPARAM vk) { return DesktopKeyMessage(flags, vk); }

win::BOOL CMainFrame::OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  const UINT id = static_cast<UINT>(mfc::LOWORD(wParam));
  if (lParam == 0 && id >= kCmdFirstMenuCommand && id <= kCmdLastMenuCommand) {
    OnMenuCommand(id);
    return win::TRUE;
  }
  switch (id) {
    case kCmdAppExit: PostMessage(win::WM_CLOSE); return win::TRUE;
    case kCmdAppAbout: RunModal(GetShellServices().rest.showAbout); return win::TRUE;
    case 126:  // accepted, with nothing to do
      return win::TRUE;
    default: return CFrameWnd::OnCommand(wParam, lParam);
  }
}

void CMainFrame::OnMenuCommand(UINT id) {
  const auto found = m_menuCommands.find(id);
  const MenuCommandRecord record = found == m_menuCommands.end() ? MenuCommandRecord{} : found->second;
  CountUsageEvent(L"Menu(" + std::to_wstring(id) + L"(Pressed))");
  if (record.message != 0) {
    CMessageRouter::GetRouter().RouteMessage(record.message, record.wParam, record.lParam);
    return;
  }
  ShellRestServices& rest = GetShellServices().rest;
  switch (id) {
    case kCmdSetupWizard: RunModal(rest.runSetupWizard); break;
    case kCmdCheckForUpdate: RunModal(rest.runUpdateInstaller); break;
    case kCmdCustomerFeedback:
      RunModal(rest.runWizard ? std::function<void()>([&rest] {
        bool agreed = false;
        rest.runWizard(false, agreed);
      })
                              : std::function<void()>());
      break;
    case kCmdHelpWeb:
      if (rest.openWebSite) rest.openWebSite();
      break;
    case kCmdHelpHelp:
      if (rest.showContextHelp) rest.showContextHelp();
      break;
    case kCmdKeyDescriberMode:
      if (auto& keyDescriber = GetShellServices().selfVoice.turnOnKeyDescriber) keyDescriber();
      break;
    default:
      if (id >= kCmdLevelSpan && id <= kCmdLevelSix) SetHeadingLevel(static_cast<int>(id - kCmdLevelSpan) - 1);
      break;
  }
}

void CMainFrame::SetHeadingLevel(int level) {
  const CSetting oldSetting = CGlobalSettings::Instance().GetSetting(L"Headings", L"level");
  const CSetting newSetting(L"level", level);
  SetSetting(L"Headings", newSetting);
  // The frame is the sender, so it is not told by the store: its check marks follow here.
  OnSettingChanged(L"Headings", oldSetting, newSetting);
}

win::BOOL CMainFrame::PreTranslateMessage(win::MSG* msg) {
  // The menu bar's keys: F10 or a lone tap of Alt opens the first menu, Alt with a title's
  // access key its menu. A dialog the frame owns keeps its keys.
  if (!InsideFrame(msg->hwnd)) return CFrameWnd::PreTranslateMessage(msg);
  // Alt+F4 closes the window from every control, the book's text too, whose page takes
  // its keys before the window's own handling could see them.
  if (msg->message == win::WM_SYSKEYDOWN && msg->wParam == static_cast<win::WPARAM>(win::VK_F4) &&
      !(msg->lParam & 0x40000000)) {
    PostMessage(win::WM_CLOSE);
    return win::TRUE;
  }
  const bool alt = msg->wParam == static_cast<win::WPARAM>(kVkAlt);
  int index = -1;
  if (msg->message == win::WM_SYSKEYDOWN || msg->message == win::WM_KEYDOWN) {
    // A key a hook ate on the way (Alt+0 mutes) never comes here: the count of presses
    // tells that Alt was not alone.
    const bool repeat = (msg->lParam & 0x40000000) != 0;
    if (alt && !repeat) m_pressesAtAlt = win::GetKeyPressCount();
    if (!alt || !repeat) m_altAlone = alt;
    if (msg->wParam == static_cast<win::WPARAM>(kVkF10) && msg->message == win::WM_KEYDOWN)
      index = 0;
    else if (msg->message == win::WM_SYSKEYDOWN && !alt)
      index = m_menuBar.FindAccessKey(static_cast<wchar_t>(msg->wParam));
  } else if (msg->message == win::WM_SYSKEYUP || msg->message == win::WM_KEYUP) {
    if (alt && m_altAlone && win::GetKeyPressCount() == m_pressesAtAlt) index = 0;
    m_altAlone = false;
  }
  if (index >= 0 && m_menuBar.GetSafeHwnd()) {
    m_altAlone = false;
    m_menuBar.OpenPopup(index);
    return win::TRUE;
  }
  if (msg->message == win::WM_KEYDOWN && msg->wParam == static_cast<win::WPARAM>(win::VK_TAB) &&
      win::GetKeyState(win::VK_CONTROL) >= 0 && MoveTabFocus(win::GetKeyState(win::VK_SHIFT) < 0))
    return win::TRUE;
  return CFrameWnd::PreTranslateMessage(msg);
}

// Tab walks the controls of the pane that has the focus as a dialog does, in the order the
// pane holds them, and at the pane's end goes on to the first control of the next pane
// (Shift+Tab: the last of the previous), round the toolbar, the side panel and the book
// pane. The side panel's stops are its tab strip, the controls of the page shown and its
// close button: the pages not shown are none, so Tab never switches the page. The book's
// text is one stop: Tab leaves it as it leaves any control.
bool CMainFrame::MoveTabFocus(bool back) {
  const win::HWND focus = win::GetFocus();
  const win::HWND panes[] = {m_toolBar.GetSafeHwnd(), m_sidePanel ? m_sidePanel->GetSafeHwnd() : nullptr,
                             m_bookPane ? m_bookPane->GetSafeHwnd() : nullptr};
  constexpr int kPanes = 3;
  int pane = -1;
  for (int i = 0; i < kPanes; ++i)
    if (focus && panes[i] && (focus == panes[i] || win::IsChild(panes[i], focus))) pane = i;
  if (pane < 0) return false;
  const std::vector<win::HWND> stops = PaneTabStops(panes[pane], pane == 1);
  const auto at = std::find(stops.begin(), stops.end(), focus);
  win::HWND target = nullptr;
  if (at != stops.end() && (back ? at != stops.begin() : at + 1 != stops.end())) {
    target = back ? *(at - 1) : *(at + 1);
  } else if (at == stops.end() && !stops.empty()) {
    target = back ? stops.back() : stops.front();
  } else {
    for (int step = 1; step <= kPanes && !target; ++step) {
      const int next = (pane + (back ? kPanes - step : step)) % kPanes;
      const std::vector<win::HWND> other = PaneTabStops(panes[next], next == 1);
      if (!other.empty()) target = back ? other.back() : other.front();
    }
  }
  if (!target || target == focus) return false;
  win::SetFocus(target);
  return true;
}

std::vector<win::HWND> CMainFrame::PaneTabStops(win::HWND pane, bool sidePanel) {
  std::vector<win::HWND> stops;
  const auto collect = [&stops](win::HWND parent) {
    const win::HWND first = parent ? win::GetNextDlgTabItem(parent, nullptr, win::FALSE) : nullptr;
    for (win::HWND stop = first; stop; stop = win::GetNextDlgTabItem(parent, stop, win::FALSE)) {
      if (std::find(stops.begin(), stops.end(), stop) != stops.end()) break;
      stops.push_back(stop);
    }
  };
  if (!sidePanel) {
    collect(pane);
    return stops;
  }
  CGraphicalTabWnd* tabs = m_sidePanel ? GetSidePanelTabWnd(*m_sidePanel) : nullptr;
  if (!tabs) return stops;
  stops.push_back(tabs->GetTabCtrl().GetSafeHwnd());
  if (tabs->GetTabCtrl().GetPanelState() != CGraphicalTabCtrl::kPanelOpen) return stops;
  if (CTabItem* item = tabs->GetTabItem(tabs->GetTabCtrl().GetCurSel()))
    if (mfc::CWnd* page = item->GetPage(); page && page->GetSafeHwnd() && page->IsWindowVisible())
      collect(page->GetSafeHwnd());
  const win::HWND close = tabs->GetCloseButton().GetSafeHwnd();
  if (close && win::IsWindowVisible(close) && win::IsWindowEnabled(close)) stops.push_back(close);
  return stops;
}

bool CMainFrame::InsideFrame(win::HWND window) const {
  while (window && window != m_hWnd && (win::GetWindowLongPtrW(window, win::GWL_STYLE) & win::WS_CHILD))
    window = win::GetParent(window);
  return window && window == m_hWnd;
}
