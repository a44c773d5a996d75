/*
 * Shows a dialog that plays an announcement book in an engine of its own, apart from the main
 * reader. OnInitDialog builds the buttons, the page's host window and the engine, then opens the
 * book. From then on the engine drives the dialog by messages: commands ask it to run engine steps
 * on the dialog's thread, and reports tell it when media was found or the book ended. Changed
 * settings are passed on to the engine by group. m_engineReady guards the message, setting and
 * play entry points, and OnDestroy clears it.
 */
#include "ui/bookpane/announcement_dlg.h"

#include <algorithm>
#include <charconv>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_report.h"
#include "engine/conductor/conductor_view.h"
#include "engine/view/highlight_switches.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/folders.h"
#include "platform/win/registry.h"
#include "platform/win/utf8.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/self_voice.h"
#include "ui/widgets/toolbar_button.h"

using namespace mfc;

namespace {

// Kept inside a function so that it exists from its first use, whatever the order of start-up. The
// reference lets the setter and the dialog share one hook.
std::function<void(HWND)>& SkipNextFocusHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

// Voice and master speed are added before they get here, so the sum can leave the range: 8 + 5
// becomes 10.
int ClampRate(int rate) { return std::clamp(rate, -10, 10); }

}  // namespace

// Replaces the earlier hook. An empty function switches it off, since the dialog tests it before
// the call.
void SetSelfVoiceSkipNextFocusHook(std::function<void(HWND)> hook) { SkipNextFocusHook() = std::move(hook); }

// Keeps painting on dc away from another window. Both rectangles are read in screen coordinates
// and the dialog's corner is then taken off, so dc must have its origin at that corner. For a
// dialog at (100, 80), a window from (110, 120) to (400, 300) becomes (10, 40) to (300, 220). A
// missing or hidden window leaves the clip as it is.
void ExcludeWindowFromClip(CWnd* dialog, gdi::CDC* dc, CWnd* other) {
  if (!dialog || !dc || !other || !other->GetSafeHwnd() || !other->IsWindowVisible()) return;
  CRect outer, inner;
  dialog->GetWindowRect(&outer);
  other->GetWindowRect(&inner);
  inner.OffsetRect(-outer.left, -outer.top);
  dc->ExcludeClipRect(&inner);
}

// Keeps the text up to the second dot, so "9.11.19041.0" is read as 9.11. Without a second dot the
// whole text is used. from_chars ignores the locale, so the dot is the decimal point everywhere,
// and text that does not start with a number gives 0.
double CDlgAnnouncement::ParseBrowserVersion(const std::wstring& text) {
  std::size_t first = text.find(L'.');
  std::size_t second = first == std::wstring::npos ? std::wstring::npos : text.find(L'.', first + 1);
  std::string narrow = win::Utf8FromWide(text.substr(0, second));
  double value = 0;
  auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return error == std::errc() ? value : 0;
}

// Takes over the engine and ties the messages to their handlers. A report travels as a bare
// pointer in WPARAM, so it must stay alive until OnReport has returned.
CDlgAnnouncement::CDlgAnnouncement(UINT templateId, CWnd* parent, std::unique_ptr<CAnnouncementEngine> engine)
    : CGraphicalDialog(templateId, parent), CPromptAccessEntry("Dlg_Announcement"), m_engine(std::move(engine)) {
  OnMessageMap(ZEP_CONDUCTOR_INTERTHREADCOMMAND, [this](WPARAM code, LPARAM) { return OnInterThreadCommand(code); });
  OnMessageMap(ZEP_CONDUCTOR_REPORT,
               [this](WPARAM report, LPARAM) { return OnReport(reinterpret_cast<const CConductorReport*>(report)); });
  // Speech and audio player commands are answered here with 0 and nothing more is done for them.
  OnMessageMap(ZEP_CONDUCTOR_TTSCOMMAND, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessageMap(ZEP_CONDUCTOR_AUDIOPLAYERCOMMAND, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessageMap(ZEP_HTMLVIEWER_KEYDOWN, [](WPARAM event, LPARAM) -> LRESULT {
    const auto* key = reinterpret_cast<const CHtmlViewerKey*>(event);
    // Tab moves inside the page; everything else is the dialog's.
    return key && key->keyCode == VK_TAB && !key->alt ? 0 : 1;
  });
  OnMessageMap(ZEP_SELFVOICE_BLOCK_DLG, [](WPARAM, LPARAM) -> LRESULT { return ZEP_RETVAL_SELFVOICE_DO_BLOCK; });
}

// Takes a dialog that is still registered off the list, so that the settings object is not left
// with a pointer to a destroyed one.
CDlgAnnouncement::~CDlgAnnouncement() {
  if (IsRegistered()) CGlobalSettings::Instance().Unregister(this);
}

// The base class must succeed first, and -1 stops the creation of the window. The play button is
// made this early because OnInitDialog uses it without a check when it sets the Tab order.
int CDlgAnnouncement::OnCreate(CREATESTRUCTW* cs) {
  if (CGraphicalDialog::OnCreate(cs) == -1) return -1;
  m_playButton = std::make_unique<CPlayButton>(gdi::LoadIconResource(335, 48, 48), gdi::LoadIconResource(358, 48, 48));
  // The second argument of GetPrompt is the wording to fall back on.
  const std::wstring play = GetPrompt("play", L"Play");
  m_playButton->Create(play, RECT{20, 310, 68, 358}, this, kPlayButtonId);
  m_playButton->SetPlayText(play);
  m_playButton->SetPauseText(GetPrompt("pause", L"Pause"));
  m_playButton->SetTooltipText(GetPrompt("tooltip_playpause", L""));
  m_playButton->SetAccessibleName(play);
  m_playButton->EnableWindow(TRUE);
  m_playButton->ShowWindow(SW_SHOW);
  m_playButton->SetColorSets(10, 11, 11);
  return 0;
}

// The order matters: the host window must exist before the engine gets it as a view, the engine
// must be set up before the book is opened, and the host gets its real size before that too.
BOOL CDlgAnnouncement::OnInitDialog() {
  // The template's buttons.
  m_ok.Create(L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, TemplateRect(222, 205, 50, 14), this, IDOK);
  m_cancel.Create(L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, TemplateRect(276, 205, 50, 14), this, IDCANCEL);

  SelfVoiceStop();
  // Made without a size; it is laid out further down, once the base class has done its part.
  if (!m_browserHost.CreateEx(0, L"Browser", L"Browser", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, kBrowserId))
    return -1;
  // Takes the host out of the normal Tab order. PreTranslateMessage moves the focus there itself
  // when the user goes backwards from the buttons.
  m_browserHost.ModifyStyle(WS_TABSTOP, 0);

  // If there is no engine or it cannot start, the dialog still opens, but m_engineReady stays
  // false and the play and settings code does nothing.
  if (m_engine && m_engine->Create(m_hWnd)) {
    m_engineReady = true;
    m_engine->AddView(&m_browserHost);
    m_engine->CopyReaderKind(m_mainReader);
    // Stays 0 when the registry key or its value is missing. The key is closed only if it was
    // opened.
    double version = 0;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, win::KEY_READ,
                           &key) == 0) {
      std::wstring text;
      if (win::RegQueryString(key, L"Version", text)) version = ParseBrowserVersion(text);
      win::RegCloseKey(key);
    }
    m_engine->SetBrowserVersion(version);
    m_engine->SetPlaybackMode(1);
    m_engine->SetAudioVolume(100);
    m_engine->SetMasterVolume(100);
    m_engine->SetAudioSpeed(100);
    m_engine->ShowBlankPage(0);
    // The colours are set but their switches stay off, so they wait until a setting turns them on.
    m_engine->SetColor(L"docBgColor", gdi::RGB(255, 255, 255));
    m_engine->SetColor(L"docFgColor", gdi::RGB(0, 0, 0));
    m_engine->SetColorEnabled(L"docBgColorOn", false);
    m_engine->SetColorEnabled(L"docFgColorOn", false);
    m_engine->SetColorEnabled(L"customColors", true);
    m_engine->SetStyleSheet(L"");
    m_engine->ApplyViewStyles();
    m_engine->SetTextSize(2);
    const std::wstring module = L"res://" + shell::GetProgramFolder() + L"/tomeglider";
    m_engine->SetResourceUrl(L"xhtmlXsl", module + L"/XSLT/409");
    m_engine->SetResourceUrl(L"dtbookXsl", module + L"/XSLT/131");
    m_engine->SetResourceUrl(L"cssConversion", module + L"/XML/132");
    m_engine->SetResourceUrl(L"defaultCss", module + L"/XML/133");
    // Comes after the starting values above, so that a setting that arrives later replaces them
    // and not the other way round.
    CGlobalSettings::Instance().Subscribe(this);
  }

  // The button's place in the Tab order: after Cancel.
  m_playButton->SetWindowPos(&m_cancel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  CGraphicalDialog::OnInitDialog();
  m_closeButton.ShowWindow(SW_SHOW);

  CRect client;
  GetClientRect(&client);
  // Leaves 10 at each side, 40 above and 62 below, where the play button goes. A client area of
  // 600 by 400 gives a host of 580 by 298.
  m_browserHost.SetWindowPos(nullptr, client.left + 10, client.top + 40, client.Width() - 20, client.Height() - 102,
                             SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateWindowRegion();

  // Without a path the dialog opens with an empty page.
  if (m_engineReady && !m_announcementPath.empty()) m_engine->OpenBookSync(m_announcementPath, 0);
  return TRUE;
}

// Takes things down in the reverse of their dependence: the button, then the engine's views and
// window, then the host that shows them, and the base class last.
void CDlgAnnouncement::OnDestroy() {
  if (m_playButton) {
    // Unregistered while the object still exists, because the settings object works with its
    // address.
    CGlobalSettings::Instance().Unregister(m_playButton.get());
    if (m_playButton->GetSafeHwnd()) m_playButton->DestroyWindow();
    m_playButton.reset();
  }
  if (m_engineReady) {
    m_engine->DestroyViews();
    m_engine->DestroyWindow();
    // Messages that still arrive after this find the flag cleared and return at once.
    m_engineReady = false;
  }
  if (m_browserHost.GetSafeHwnd()) m_browserHost.DestroyWindow();
  CGlobalSettings::Instance().Unregister(this);
  CGraphicalDialog::OnDestroy();
}

// The page's host paints itself, so its area is cut out before the background is drawn.
bool CDlgAnnouncement::DrawBackground(gdi::CDC* dc) {
  ExcludeWindowFromClip(this, dc, &m_browserHost);
  return CGraphicalDialog::DrawBackground(dc);
}

BOOL CDlgAnnouncement::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only the id in the low word is looked at, so the notification code in the high word makes no
  // difference.
  if (LOWORD(wParam) == kPlayButtonId) {
    TogglePlay();
    return TRUE;
  }
  return CGraphicalDialog::OnCommand(wParam, lParam);
}

// Requests for tooltip text are tried first; the rest goes to the base class.
BOOL CDlgAnnouncement::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (CChildView::OnToolTipNeedText(this, reinterpret_cast<NMHDR*>(lParam), result)) return TRUE;
  return CGraphicalDialog::OnNotify(wParam, lParam, result);
}

// Runs the engine step that a message code asks for. Codes not listed are ignored, and the answer
// is 0 either way.
LRESULT CDlgAnnouncement::OnInterThreadCommand(WPARAM code) {
  if (!m_engineReady) return 0;
  CAnnouncementEngine& e = *m_engine;
  switch (code) {
    case 0: {
      // A result other than 0 means the book did not open. The engine then goes back to the
      // previous one, and the flags below keep their values.
      if (e.OpenBookRecord(m_startPosition) != 0) {
        e.RestorePreviousBook();
        break;
      }
      // Cleared before the queue is dispatched, because a report for the new book can set it again
      // from there.
      m_mediaStarted = false;
      e.CloseMediaPlayers();
      int bits = e.DispatchSynchQueue();
      e.ProcessDeferredWork();
      m_openPending = false;
      // With this bit set, playback may start at once. Otherwise m_openPending leaves the start to
      // the next message with code 1.
      if (bits & 8)
        CheckAutoPlay();
      else
        m_openPending = true;
      break;
    }
    case 1:
      e.ProcessDeferredWork();
      if (m_openPending) {
        // Cleared first, so that one opened book leads to one automatic start even if code 1 comes
        // again.
        m_openPending = false;
        CheckAutoPlay();
      }
      break;
    case 3:
      e.NextSection();
      e.DispatchSynchQueue();
      break;
    case 4:
      e.Play();
      e.DispatchSynchQueue();
      break;
    case 5: e.ContinueDispatch(); break;
    case 6: e.DispatchSynchQueue(); break;
    case 7: e.CollectReachedAudio(); break;
    case 8: e.StartPendingAudio(); break;
    case 14: e.EnsureTtsVoices(); break;
    case 15: e.ApplyTtsSettings(); break;
    case 16: e.ApplyVoiceAndSpeak(); break;
    case 17: e.StopSpeech(); break;
    case 37: {
      // Posted by OnReport for reports of kind 9. Without a current text there is nothing to
      // highlight.
      std::string reference = e.GetCurrentTextReference();
      if (!reference.empty()) e.UpdateHighlight(reference, true);
      break;
    }
    default: break;
  }
  return 0;
}

// Starts playback unasked only if automatic play is on and a report has already named speech or
// audio. The button shows pause only after Play has returned 0. It uses m_engine unchecked, so
// callers must have tested m_engineReady.
void CDlgAnnouncement::CheckAutoPlay() {
  if (!m_autoPlay || !m_mediaStarted) return;
  if (m_engine->Play() == 0) {
    m_engine->DispatchSynchQueue();
    if (m_playButton) m_playButton->ShowPause();
  }
}

// Keeps the button and m_mediaStarted in step with what the engine reports.
LRESULT CDlgAnnouncement::OnReport(const CConductorReport* report) {
  if (!report || !m_engineReady) return 0;
  if (report->kind == 0 && (report->text2 == L"tts" || report->text2 == L"audio")) {
    // Only the first such report since the flag was cleared enables the button. The focus is taken
    // only if no window of this thread has it, so the user is not pulled away from another
    // control.
    if (!m_mediaStarted && m_playButton) {
      m_playButton->EnableWindow(TRUE);
      if (!GetFocus()) m_playButton->SetFocus();
    }
    m_mediaStarted = true;
  } else if (report->kind == CRK_BOOK_LIMIT) {
    // At the end of the book it goes back to the top, ready to be played again, and the button
    // offers play.
    if (m_playButton) m_playButton->ShowPlay();
    if (m_engine->GoToTop(1) == 0) m_engine->DispatchSynchQueue();
    // Cleared after the dispatch, so that reports coming in during the return to the top do not
    // leave it set.
    m_mediaStarted = false;
  } else if (report->kind == 9) {
    CGlobalSettings::Instance().Subscribe(this);
    // Posted and not called, so that the highlight is refreshed only after this report has been
    // dealt with.
    PostMessage(ZEP_CONDUCTOR_INTERTHREADCOMMAND, 37, 0);
  }
  return 0;
}

// Shared by the play button and F5. The button changes its face only when the engine has returned
// 0, so it keeps showing the real state when a call fails.
void CDlgAnnouncement::TogglePlay() {
  if (!m_engineReady) return;
  if (m_engine->IsPlaying()) {
    if (m_engine->Stop() == 0) {
      m_engine->DispatchSynchQueue();
      if (m_playButton) m_playButton->ShowPlay();
    }
  } else if (m_engine->Play() == 0) {
    m_engine->DispatchSynchQueue();
    if (m_playButton) m_playButton->ShowPause();
  }
}

// Sees keys before the focused control does, and so gives the dialog its own way of moving the
// focus. Keys it does not use, or for which it finds no target, go on to the base class.
BOOL CDlgAnnouncement::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    const int key = static_cast<int>(msg->wParam);
    if (key == VK_TAB || key == VK_LEFT || key == VK_RIGHT) {
      // Left goes back and right goes forward, like Shift+Tab and Tab. GetKeyState is negative
      // while the key is held down.
      const bool backwards = key == VK_LEFT || (key == VK_TAB && win::GetKeyState(VK_SHIFT) < 0);
      // Counts from the top of the Z-order, which is also the Tab order. Creating or moving child
      // windows can therefore change which control this finds.
      CWnd* second = GetTopWindow() ? GetTopWindow()->GetWindow(GW_HWNDNEXT) : nullptr;
      // Backwards from the first of the buttons goes into the page.
      if (backwards && second && msg->hwnd == second->GetSafeHwnd() && m_browserHost.GetSafeHwnd() &&
          m_browserHost.IsWindowVisible()) {
        m_browserHost.SetFocus();
        return TRUE;
      }
      // Finds the next control with a tab stop, so the host window is passed over.
      if (CWnd* next = GetNextDlgTabItem(CWnd::FromHandle(msg->hwnd), backwards ? TRUE : FALSE)) {
        next->SetFocus();
        return TRUE;
      }
    } else if (key == VK_F5) {
      TogglePlay();
      return TRUE;
    }
  }
  return CGraphicalDialog::PreTranslateMessage(msg);
}

// The groups whose changes the dialog wants to hear of. OnSettingChanged acts on four of them and
// lets "Settings" pass.
std::vector<std::wstring> CDlgAnnouncement::GetSettingGroups() {
  return {L"Style", L"Settings", L"Highlight", L"Voice", L"MasterVolume"};
}

// Supplies a value for each key listed, so that reading it works before the user has stored one.
// "MasterVolume" gets none here.
void CDlgAnnouncement::RegisterDefaultSettings() {
  const COLORREF white = gdi::RGB(255, 255, 255), black = gdi::RGB(0, 0, 0);
  RegisterDefault(L"Style", CSetting(L"docBgColor", white));
  // A colour and its switch are separate settings, so turning a colour off does not lose it.
  RegisterDefault(L"Style", CSetting(L"docBgColorOn", false));
  RegisterDefault(L"Style", CSetting(L"docFgColor", black));
  RegisterDefault(L"Style", CSetting(L"docFgColorOn", false));
  RegisterDefault(L"Style", CSetting(L"styleSheet", L""));
  RegisterDefault(L"Settings", CSetting(L"loadLastBook", true));
  RegisterDefault(L"Settings", CSetting(L"lastBookPath", L""));
  RegisterDefault(L"Settings", CSetting(L"startPlayback", false));
  for (const wchar_t* key :
       {L"navigateSkippablePagenum", L"navigateSkippableNote", L"navigateSkippableProdnote",
        L"navigateSkippableSidebar", L"navigateSkippableAnnotation", L"navigateSkippableLinenum", L"hyperlinkAudio"})
    RegisterDefault(L"Settings", CSetting(key, true));
  // Counted from 0, so ApplyVoice turns this 1 into the engine's mode 2.
  RegisterDefault(L"Voice", CSetting(L"mode", 1));
  RegisterDefault(L"Voice", CSetting(L"voice", 0));
  RegisterDefault(L"Voice", CSetting(L"speed", 0));
  RegisterDefault(L"Voice", CSetting(L"pitch", 0));
  RegisterDefault(L"Voice", CSetting(L"volume", 100));
  RegisterDefault(L"Highlight", CSetting(L"highlight", gdi::RGB(255, 255, 0)));
  RegisterDefault(L"Highlight", CSetting(L"highlightOn", true));
  RegisterDefault(L"Highlight", CSetting(L"highlightText", black));
  RegisterDefault(L"Highlight", CSetting(L"highlightTextOn", false));
  for (const wchar_t* key : {L"bold", L"italic", L"underline", L"letterSpacing", L"upperCase"})
    RegisterDefault(L"Highlight", CSetting(key, false));
  RegisterDefault(L"Highlight", CSetting(L"ttsOnlyBackground", gdi::RGB(253, 185, 19)));
  RegisterDefault(L"Highlight", CSetting(L"ttsOnlyBackgroundOn", true));
  RegisterDefault(L"Highlight", CSetting(L"ttsOnlyText", black));
  RegisterDefault(L"Highlight", CSetting(L"ttsOnlyTextOn", false));
}

// Sorts a change by its group. The old value is not needed, and the key is read from the new one.
// Before the engine is ready or after it is gone, changes are dropped.
void CDlgAnnouncement::OnSettingChanged(std::wstring group, CSetting, CSetting value) {
  if (!m_engineReady) return;
  const std::wstring key = value.GetName();
  if (group == L"Style")
    ApplyStyle(key, value);
  else if (group == L"Voice")
    ApplyVoice(key, value);
  else if (group == L"MasterVolume")
    ApplyMasterVolume(key, value);
  else if (group == L"Highlight")
    ApplyHighlight(key, value);
}

// A key that is not known returns early, so the views are restyled only after a real change.
void CDlgAnnouncement::ApplyStyle(const std::wstring& key, const CSetting& value) {
  if (key == L"styleSheet")
    m_engine->SetStyleSheet(value.GetString());
  else if (key == L"docBgColor" || key == L"docFgColor")
    m_engine->SetColor(key, value.GetColor());
  else if (key == L"docBgColorOn" || key == L"docFgColorOn")
    m_engine->SetColorEnabled(key, value.GetBool());
  else
    return;
  m_engine->ApplyViewStyles();
}

// The engine has one speech rate but the user has two settings for it. Whichever changes, the
// caller reads the other from the settings, and the sum is held within -10 to 10.
void CDlgAnnouncement::SetSpeechRate(int voiceSpeed, int masterSpeed) {
  m_engine->SetTtsSpeed(ClampRate(voiceSpeed + masterSpeed));
}

// Passes one voice setting to the engine. Speed is the exception that needs a second value, the
// stored master speed, because the engine gets only their sum.
void CDlgAnnouncement::ApplyVoice(const std::wstring& key, const CSetting& value) {
  if (key == L"mode")
    // The setting counts from 0, the engine's speech modes from 1, as for the main
    // conductor: without the step a speech-only announcement would never play.
    m_engine->SetPlaybackMode(value.GetInt() + 1);
  else if (key == L"voice")
    m_engine->SetVoice(value.GetInt());
  else if (key == L"speed")
    SetSpeechRate(value.GetInt(), GetSetting(L"MasterVolume", L"speed").GetInt());
  else if (key == L"pitch")
    m_engine->SetTtsPitch(value.GetInt());
  else if (key == L"volume")
    m_engine->SetTtsVolume(value.GetInt());
}

// The master settings act on recorded audio and on speech together.
void CDlgAnnouncement::ApplyMasterVolume(const std::wstring& key, const CSetting& value) {
  if (key == L"volume") {
    m_engine->SetMasterVolume(value.GetInt());
  } else if (key == L"speed") {
    const int speed = value.GetInt();
    // Turns a speed step into a percentage: 0 is 100, 4 is 200 and 8 is 300. Steps above 8 stay at
    // 300, and each negative step gives 75.
    m_engine->SetAudioSpeed(speed < 0 ? 75 : speed > 8 ? 300 : (speed + 4) * 25);
    // Speech gets the step itself, not the percentage, added to the voice's own speed.
    SetSpeechRate(GetSetting(L"Voice", L"speed").GetInt(), speed);
  } else if (key == L"mute") {
    // Muting leaves the stored volume alone, so it can be read back when the sound is turned on
    // again.
    m_engine->SetMasterVolume(value.GetBool() ? 0 : GetSetting(L"MasterVolume", L"volume").GetInt());
  }
}

// Handles two sorts of keys: on and off switches, which are bits in one number, and colours. A key
// that HighlightSwitchBit answers with 0 is tried as a colour, and one that is neither is ignored.
void CDlgAnnouncement::ApplyHighlight(const std::wstring& key, const CSetting& value) {
  if (const int bit = static_cast<int>(HighlightSwitchBit(key))) {
    const int flags = m_engine->GetHighlightFlags();
    const bool on = value.GetBool();
    // Nothing is restyled if the bit already has the wanted value.
    if (((flags & bit) != 0) == on) return;
    // Only the one bit changes: from 641, turning off 128 leaves 513, and turning it on again
    // gives 641.
    m_engine->SetHighlightFlags(on ? flags | bit : flags & ~bit);
    m_engine->ApplyViewStyles();
    return;
  }
  if (key == L"highlight" || key == L"highlightText" || key == L"ttsOnlyBackground" || key == L"ttsOnlyText") {
    m_engine->SetColor(key, value.GetColor());
    m_engine->ApplyViewStyles();
  }
}

CDlgVolumeAnnouncement::CDlgVolumeAnnouncement(CWnd* parent, std::unique_ptr<CAnnouncementEngine> engine)
    : CDlgAnnouncement(kTemplateId, parent, std::move(engine)) {
  // The size is given in dialog units, so it follows the dialog's font.
  SetInitialSize(DluX(333), DluY(226));
}

// Adds the caption and the first focus to the common set-up. BOOL is an int, so the -1 of a failed
// set-up can be told from TRUE and FALSE.
BOOL CDlgVolumeAnnouncement::OnInitDialog() {
  SetWindowText(GetPrompt("dlgCaptionVolume", L"Volume announcement"));
  if (CDlgAnnouncement::OnInitDialog() == -1) return -1;
  // Called before the focus moves, since the hook has to know the window by the time the focus
  // arrives there.
  if (SkipNextFocusHook()) SkipNextFocusHook()(m_ok.GetSafeHwnd());
  GotoDlgCtrl(&m_ok);
  // Tells Windows that the focus has been set here; TRUE would move it to the first control.
  return FALSE;
}

namespace {

// The private conductor. What the conductor has no setter for yet (page styles, text
// size, resource addresses, highlight refresh) is left undone here.
class CConductorAnnouncementEngine : public CAnnouncementEngine {
 public:
  // Either hook may be empty; both are tested before they are called.
  explicit CConductorAnnouncementEngine(AnnouncementEngineHooks hooks) : m_hooks(std::move(hooks)) {}

  // The speech hook runs only once the conductor's window exists. If that window cannot be made,
  // the hook is not called and the dialog goes on without an engine.
  bool Create(HWND owner) override {
    if (!m_conductor.engine.Create(owner)) return false;
    m_conductor.engine.SetOwnerWindow(owner);
    if (m_hooks.prepareSpeech) m_hooks.prepareSpeech(m_conductor.media);
    return true;
  }
  // Falls back on a plain CModelView when there is no hook or it returns nothing, so the conductor
  // has a view in any case. m_view keeps the ownership and the conductor gets a bare pointer.
  void AddView(CWnd* host) override {
    m_view = m_hooks.makeView ? m_hooks.makeView(host) : nullptr;
    if (!m_view) m_view = std::make_unique<CModelView>();
    m_conductor.view.AddView(m_view.get(), win::GetCurrentThreadId());
  }
  // Nothing to do here: m_view frees the view together with this object.
  void DestroyViews() override {}
  void DestroyWindow() override {
    // The handle is tested first, so the call is harmless if Create failed.
    if (m_conductor.engine.GetSafeHwnd()) win::DestroyWindow(m_conductor.engine.GetSafeHwnd());
  }
  void CopyReaderKind(CXMLReaderBase*) override {}
  void SetBrowserVersion(double) override {}
  void SetPlaybackMode(int mode) override { m_conductor.settings.SetPlaybackMode(mode); }
  void SetAudioVolume(int) override {}
  void SetMasterVolume(int volume) override { m_conductor.settings.SetMasterVolume(volume); }
  void SetAudioSpeed(int percent) override { m_conductor.settings.SetAudioSpeed(percent); }
  void SetVoice(int index) override { m_conductor.settings.SetVoice(index); }
  void SetTtsSpeed(int rate) override { m_conductor.settings.SetTtsSpeed(rate); }
  void SetTtsPitch(int pitch) override { m_conductor.settings.SetTtsPitch(pitch); }
  void SetTtsVolume(int volume) override { m_conductor.settings.SetTtsVolume(volume); }
  void ShowBlankPage(int) override {}
  void SetTextSize(int) override {}
  void SetStyleSheet(const std::wstring&) override {}
  void SetColor(const std::wstring&, COLORREF) override {}
  void SetColorEnabled(const std::wstring&, bool) override {}
  // The flags are only kept here, so that ApplyHighlight can read back what it wrote and skip
  // changes that change nothing.
  int GetHighlightFlags() override { return m_highlightFlags; }
  void SetHighlightFlags(int flags) override { m_highlightFlags = flags; }
  void ApplyViewStyles() override {}
  void SetResourceUrl(const std::wstring&, const std::wstring&) override {}
  int OpenBookSync(const std::wstring& path, int viewIndex) override {
    return m_conductor.book.OpenBookSync(path, viewIndex);
  }
  int OpenBookRecord(const std::wstring& position) override {
    // The second argument tells whether a start position is given: 0 for an empty one, otherwise
    // 1.
    return m_conductor.book.OpenBook(position, position.empty() ? 0 : 1);
  }
  int RestorePreviousBook() override { return m_conductor.state.RestorePreviousBook(); }
  int CloseMediaPlayers() override { return m_conductor.state.CloseMediaPlayers(); }
  int DispatchSynchQueue() override { return m_conductor.engine.DispatchSynchQueue(); }
  int ContinueDispatch() override { return m_conductor.engine.ContinueDispatch(); }
  int ProcessDeferredWork() override { return m_conductor.engine.ProcessDeferredWork(); }
  int NextSection() override { return m_conductor.navigation.NextSection(); }
  int Play() override { return m_conductor.media.Play(); }
  int Stop() override { return m_conductor.media.Stop(); }
  bool IsPlaying() override { return m_conductor.media.IsPlaying(); }
  int GoToTop(int flag) override { return m_conductor.navigation.GoToTop(flag); }
  int CollectReachedAudio() override { return m_conductor.media.CollectReachedAudio(); }
  int StartPendingAudio() override { return m_conductor.media.StartPendingAudio(); }
  int EnsureTtsVoices() override { return m_conductor.media.EnsureTtsVoices(); }
  int ApplyTtsSettings() override { return m_conductor.media.ApplyTtsSettings(); }
  int ApplyVoiceAndSpeak() override { return m_conductor.media.ApplyVoiceAndSpeak(); }
  int StopSpeech() override { return m_conductor.media.StopSpeech(); }
  // May be empty, which the dialog tests before it asks for a highlight.
  std::string GetCurrentTextReference() override { return m_conductor.state.GetLocation().currentTextId; }
  int UpdateHighlight(const std::string&, bool) override { return 1; }

 private:
  AnnouncementEngineHooks m_hooks;
  // The view outlives the conductor's use of it.
  std::unique_ptr<CConductorView> m_view;
  // Members are destroyed in reverse order, so the conductor goes before m_view, which it points
  // to. Moving this line above m_view would turn that round.
  CConductorPtr m_owned = MakeConductor();
  // Built from *m_owned, so it must stay below it.
  CConductorFaces m_conductor = FacesOf(*m_owned);
  // Bits 1, 128 and 512 are on at the start, 641 in all.
  int m_highlightFlags = 1 | 128 | 512;
};

}  // namespace

// The only way to get this engine from outside, as its class is local to the file. The caller owns
// the result and normally passes it on to the dialog's constructor.
std::unique_ptr<CAnnouncementEngine> CreateConductorEngine(AnnouncementEngineHooks hooks) {
  return std::make_unique<CConductorAnnouncementEngine>(std::move(hooks));
}
