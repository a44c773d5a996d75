/*
 * Builds the toolbar's controls, places them and turns user input into routed messages and
 * settings. OnCreateClient makes each control, hands ownership to m_controls and records its place
 * in m_placements, which ApplyPlacements uses again on each resize. Button clicks and the routed
 * mute message meet in Command, while Enter in the find box, the Find button and the routed find
 * messages meet in Search. Slider moves are stored when the drag ends or a step message arrives,
 * through VolumeReleased and SpeedReleased. Changes made elsewhere come back through
 * OnSettingChanged, which updates the controls.
 */
#include "ui/widgets/toolbar_pane.h"

using win::BOOL;
using win::FALSE;
using win::RECT;
using win::TRUE;
using win::UINT;

#include "foundation/message_router.h"
#include "foundation/reg_app_msg.h"
#include "platform/gdi/gdi.h"
#include "ui/widgets/paint_palette.h"

namespace {

// Enter in the find box searches: forward, or backward with Shift.
class CFindBox : public mfc::CEdit {
 protected:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    if (vk == win::VK_RETURN)
      if (mfc::CWnd* pane = GetParent()) {
        bool shift = win::GetKeyState(win::VK_SHIFT) < 0;
        // Posting lets the key handler finish before the search starts. The pane receives the same
        // message as a routed find request, so both end in Search.
        pane->PostMessage(RegisterAppMessage(shift ? "zep.do.toolbar.find.prev" : "zep.do.toolbar.find.next"));
        // Returning here keeps Enter from the edit control's own handling.
        return;
      }
    CEdit::OnKeyDown(vk, repeat, flags);
  }
};

}  // namespace

void CControlPlacement::Init(mfc::CWnd* c, const std::wstring& n, int px, int py, int w, int h, int f, mfc::CWnd* p) {
  control = c, name = n, x = px, y = py, width = w, height = h, flags = f, parent = p;
}

void CControlPlacement::Apply() const {
  // A control or parent without a window is skipped, so placements may be applied before
  // everything has been created.
  if (!control || !control->GetSafeHwnd() || !parent || !parent->GetSafeHwnd()) return;
  gdi::CRect client;
  parent->GetClientRect(&client);
  // The anchor starts at the top left corner and moves per axis; centring needs both of its flags
  // and wins over the right or bottom edge. The offsets are added to the anchor: in a client area
  // 800 wide, the volume slider with x -220 and width 120, anchored right, spans 580 to 700.
  int ax = client.left, ay = client.top;
  if ((flags & kCentre) && (flags & kCentreX))
    ax = client.left + client.Width() / 2;
  else if (flags & kRight)
    ax = client.right;
  if ((flags & kCentre) && (flags & kCentreY))
    ay = client.top + client.Height() / 2;
  else if (flags & kBottom)
    ay = client.bottom;
  RECT r{ax + x, ay + y, ax + x + width, ay + y + height};
  // SWP_NOZORDER leaves the stacking order alone, and with it the order in which Tab visits the
  // controls.
  control->SetWindowPos(nullptr, r.left, r.top, width, height, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  parent->InvalidateRect(&r, TRUE);
}

CToolBarFrm::CToolBarFrm() : CPromptAccessEntry("Toolbar") {}

CToolBarFrm::~CToolBarFrm() {
  // m_routed is already false if OnDestroy ran, so the target is removed once at most.
  if (m_routed) CMessageRouter::GetRouter().RemoveTarget(this);
  // The controls go first, then the painter's settings part.
  m_controls.clear();
  LeaveSettings(&m_painter);
}

void CToolBarFrm::OnDestroy() {
  if (m_routed) CMessageRouter::GetRouter().RemoveTarget(this);
  m_routed = false;
  CChildView::OnDestroy();
}

win::HWND CToolBarFrm::GetFirstControl() {
  // Placements keep the order of the Append calls, so the first is the Open button and the last is
  // Help. Before OnCreateClient has run, both methods return null.
  return m_placements.empty() || !m_placements.front()->control ? nullptr
                                                                : m_placements.front()->control->GetSafeHwnd();
}

win::HWND CToolBarFrm::GetLastControl() {
  return m_placements.empty() || !m_placements.back()->control ? nullptr : m_placements.back()->control->GetSafeHwnd();
}

void CToolBarFrm::RegisterDefaultSettings() {
  RegisterDefault(L"MasterVolume", CSetting(L"volume", 100));
  RegisterDefault(L"MasterVolume", CSetting(L"mute", false));
}

void CToolBarFrm::OnSettingChanged(std::wstring group, CSetting, CSetting newSetting) {
  if (group != L"MasterVolume") return;
  const std::wstring name = newSetting.GetName();
  // The pointer tests are needed because OnCreateClient subscribes before it makes the sliders.
  if (name == L"volume" && m_volume && m_volume->GetSafeHwnd())
    m_volume->SetPos(newSetting.GetInt());
  else if (name == L"speed" && m_speed && m_speed->GetSafeHwnd())
    m_speed->SetPos(newSetting.GetInt());
  else if (name == L"mute")
    ShowMuted(newSetting.GetBool());
}

MessageSubscriptions CToolBarFrm::GetSubscriptions() {
  MessageSubscriptions subscriptions;
  // OnCreateClient installs one handler for each name in this list. A name added here also needs a
  // branch in that handler, or the message is answered with 0 and does nothing.
  for (const char* name :
       {"zep.do.toolbar.set.focus.on.find", "zep.do.toolbar.find.next", "zep.do.toolbar.find.prev",
        "zep.gui.stepmastervolume", "zep.gui.mute", "zep.gui.stepmasterspeed", "zep.gui.masterspeednormal"})
    subscriptions.emplace_back(RegisterAppMessage(name), DELIVERY_SEND);
  return subscriptions;
}

win::LRESULT CToolBarFrm::Route(const char* name, mfc::WPARAM wParam, mfc::LPARAM lParam) {
  return CMessageRouter::GetRouter().RouteMessage(RegisterAppMessage(name), wParam, lParam);
}

void CToolBarFrm::RegisterSelfVoice(const char* adapter, mfc::CWnd* control) {
  if (m_services.registerSelfVoice) m_services.registerSelfVoice(adapter, control->GetSafeHwnd());
}

void CToolBarFrm::Count(const wchar_t* event) {
  if (m_services.countUsageEvent) m_services.countUsageEvent(event);
}

void CToolBarFrm::Append(mfc::CWnd* control, const std::wstring& name, int x, int y, int w, int h, int flags) {
  auto placement = std::make_unique<CControlPlacement>();
  // The placement keeps a plain pointer to the control, which m_controls owns, so it must not be
  // applied after the control is gone.
  placement->Init(control, name, x, y, w, h, flags, this);
  m_placements.push_back(std::move(placement));
}

template <class Button>
Button* CToolBarFrm::AddToolbarButton(std::unique_ptr<Button> button, UINT id, const char* key, int flags, int x, int y,
                                      int width, int height, const std::vector<CTooltipEntry>& hints) {
  // If the prompt is missing, the key itself serves as the caption, widened character by
  // character; this suits the plain ASCII keys used here.
  std::wstring caption = GetPrompt(key, std::wstring(key, key + std::char_traits<char>::length(key)));
  // The placement puts the button in its real place; the rectangle only has to exist.
  button->Create(caption, RECT{x, y, width, height}, this, id);
  button->SetTooltipText(GetPrompt(std::string("tooltip_") + key, L""));
  for (const CTooltipEntry& hint : hints)
    if (!hint.keyText.empty()) button->AddEntry(hint);
  button->EnableWindow(TRUE);
  button->Subscribe();
  button->SetColorSets(2, 3, 3);
  // The plain pointer is taken before ownership moves to m_controls, because the unique_ptr is
  // empty after the move.
  Button* made = button.get();
  Append(made, caption, x, y, width, height, flags);
  m_controls.push_back(std::move(button));
  return made;
}

BOOL CToolBarFrm::OnCreateClient(mfc::CREATESTRUCTW*) {
  Subscribe();
  // The painter gets its window before it subscribes, so that a setting change has a window to
  // repaint.
  m_painter.SetWindowHandle(m_hWnd);
  m_painter.Subscribe();
  // This style lets keyboard navigation in the surrounding window step into the pane's child
  // controls.
  ModifyStyleEx(0, win::WS_EX_CONTROLPARENT);
  constexpr int left = 1, right = 2;
  AddToolbarButton(std::make_unique<CDefaultToolbarButton>(m_openIcon), kOpen, "open", left, 20, 1, 36, 36,
                   {{2, L"O"}});
  AddToolbarButton(std::make_unique<CDefaultToolbarButton>(m_bookshelfIcon), kBookshelf, "bookshelf", left, 60, 1, 36,
                   36, {{3, L"O"}});

  auto find = std::make_unique<CFindBox>();
  find->CreateEx(0x200 /* WS_EX_CLIENTEDGE */, L"edit", L"",
                 win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP | mfc::ES_AUTOHSCROLL, RECT{125, 8, 265, 31}, this,
                 kFindBox);
  find->SetFont(GetPaletteFont(L"editbox"));
  find->SetWindowText(GetPrompt("findDefaultText", L"Find"));
  find->SetAccessibleName(GetPrompt("findDefaultText", L"Find"));
  m_findBox = find.get();
  Append(m_findBox, L"searchEdit", 125, 8, 140, 23, left);
  RegisterSelfVoice("find", m_findBox);
  m_controls.push_back(std::move(find));

  AddToolbarButton(std::make_unique<CDefaultToolbarButton>(m_findIcon), kFind, "find", left, 280, 1, 36, 36,
                   {{2, L"F"}, {2, L"F3"}});

  // The parameter is generic so that the speed and volume sliders each come back as their own
  // type. The rectangle is provisional, and ApplyPlacements gives the real one.
  auto makeSlider = [&](auto slider, UINT id, int low, int high, int pos, const char* key, const wchar_t* fallback) {
    slider->Create(win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, RECT{0, 0, 100, 36}, this, id);
    slider->SetRange(low, high, FALSE);
    slider->SetPos(pos);
    slider->SetCaption(GetPrompt(key, fallback));
    slider->SetWindowText(GetPrompt(key, fallback));
    auto* made = slider.get();
    m_controls.push_back(std::move(slider));
    return made;
  };
  m_speed = makeSlider(std::make_unique<CGraphicalSpeedSlider>(), kSpeed, -10, 10, 0, "sliderSpeed", L"Speed");
  Append(m_speed, L"speedSlider", 340, 1, 100, 36, left);
  RegisterSelfVoice("speed", m_speed);
  m_volume = makeSlider(std::make_unique<CGraphicalSlider>(), kVolume, 0, 100, 100, "sliderVolume", L"Volume");
  m_volume->ComputeSlope();
  Append(m_volume, L"volumeSlider", -220, 1, 120, 36, right);
  RegisterSelfVoice("volume", m_volume);

  auto mute = std::make_unique<CToolbarToggleButton>(m_soundOnIcon);
  mute->SetIcons(m_soundOnIcon, m_mutedIcon);
  m_mute = AddToolbarButton(std::move(mute), kMute, "mute", right, -90, 1, 36, 36, {{4, L"0"}});
  AddToolbarButton(std::make_unique<CDefaultToolbarButton>(m_helpIcon), kHelp, "help", right, -39, 1, 36, 36,
                   {{0, L"F1"}});
  // The mute button exists by now, so its icon and check state can follow the stored setting from
  // the start.
  ShowMuted(GetSetting(L"MasterVolume", L"mute").GetBool());
  ApplyPlacements();

  // The target window is set before AddTarget, so the pane is registered with a window that
  // messages can be sent to.
  m_hTargetWnd = m_hWnd;
  m_routed = CMessageRouter::GetRouter().AddTarget(this);
  // Routed messages arrive by send to this window.
  for (const MessageSubscription& s : GetSubscriptions()) {
    unsigned int message = s.first;
    OnMessageMap(message, [this, message](mfc::WPARAM w, mfc::LPARAM) -> win::LRESULT {
      // The step travels in an unsigned WPARAM; going through the signed pointer-sized type
      // restores negative values, so a step sent as -5 arrives as -5.
      auto step = static_cast<int>(static_cast<std::intptr_t>(w));
      if (message == RegisterAppMessage("zep.do.toolbar.set.focus.on.find"))
        FocusOnFind();
      else if (message == RegisterAppMessage("zep.do.toolbar.find.next"))
        Search(false);
      else if (message == RegisterAppMessage("zep.do.toolbar.find.prev"))
        Search(true);
      else if (message == RegisterAppMessage("zep.gui.mute"))
        Command(kMute);
      else if (message == RegisterAppMessage("zep.gui.stepmastervolume") && step != 0) {
        int before = m_volume->GetPos();
        m_volume->SetPos(before + step);
        // The position is read back, so a step that the slider did not take, for instance at the
        // end of its range, stores and routes nothing.
        if (m_volume->GetPos() != before) VolumeReleased();
      } else if (message == RegisterAppMessage("zep.gui.stepmasterspeed") && step != 0) {
        // An answer of 1 drops the step before the slider is touched, so the slider and the stored
        // speed stay in agreement.
        if (Route("zep.get.briowrapper.isdoingsynchstopplay") == 1) return 0;
        int before = m_speed->GetPos();
        m_speed->SetPos(before + step);
        if (m_speed->GetPos() != before) SpeedReleased();
      } else if (message == RegisterAppMessage("zep.gui.masterspeednormal")) {
        m_speed->SetPos(0);
        SpeedReleased();
      }
      return 0;
    });
  }
  return TRUE;
}

void CToolBarFrm::ApplyPlacements() {
  // Before the controls are made the list is empty, so an early size message does nothing here.
  for (auto it = m_placements.rbegin(); it != m_placements.rend(); ++it) (*it)->Apply();
}

void CToolBarFrm::OnSize(UINT type, int cx, int cy) {
  CChildView::OnSize(type, cx, cy);
  ApplyPlacements();
}

BOOL CToolBarFrm::OnEraseBkgnd(gdi::CDC* dc) {
  // TRUE tells Windows that the background is done, so it does not erase again over the painter's
  // work.
  return m_painter.Draw(dc, m_hWnd) ? TRUE : CChildView::OnEraseBkgnd(dc);
}

gdi::HBRUSH CToolBarFrm::OnCtlColor(gdi::CDC* dc, mfc::CWnd* wnd, UINT kind) {
  if (gdi::HBRUSH brush = m_painter.CtlColor(dc, wnd ? wnd->GetSafeHwnd() : nullptr, kind)) return brush;
  return CChildView::OnCtlColor(dc, wnd, kind);
}

BOOL CToolBarFrm::OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  UINT id = static_cast<UINT>(mfc::LOWORD(wParam));
  // A high word of 0 is a button click. Edit notifications carry other codes there and go on to
  // the base class, even if the control's id lies in this range.
  if (id >= kOpen && id <= kHelp && mfc::HIWORD(wParam) == 0) {
    Command(id);
    return TRUE;
  }
  return CChildView::OnCommand(wParam, lParam);
}

void CToolBarFrm::Command(UINT id) {
  switch (id) {
    case kOpen:
      Route("zep.gui.openbook");
      Count(L"Button(Open(Pressed))");
      break;
    case kBookshelf:
      Route("zep.gui.bookshelf");
      Count(L"Button(Bookshelf(Pressed))");
      break;
    case kFind:
      // The usage count belongs to the button alone; Enter and the routed find messages call
      // Search directly and are not counted.
      Search(false);
      Count(L"Button(Find(Pressed))");
      break;
    case kMute: {
      Count(L"Button(Mute(Pressed))");
      // The new state is derived from the stored setting, not from the button's look, so a click
      // and a routed mute message toggle the same value.
      bool muted = !GetSetting(L"MasterVolume", L"mute").GetBool();
      SetSetting(L"MasterVolume", CSetting(L"mute", muted));
      ShowMuted(muted);
      break;
    }
    case kHelp:
      Count(L"Button(Help(Pressed))");
      if (m_services.showHelpTopic) m_services.showHelpTopic(0);
      break;
    default: break;
  }
}

void CToolBarFrm::Search(bool backward) {
  std::wstring text = m_findBox ? m_findBox->GetWindowText() : std::wstring();
  // The receiver gets a pointer into the local string, which is valid only until this method
  // returns, so it has to copy the text if it needs it later. The last argument is 1 for backward
  // and 0 for forward. Empty text is routed too.
  Route("zep.do.briowrapper.find", reinterpret_cast<mfc::WPARAM>(text.c_str()), backward ? 1 : 0);
}

void CToolBarFrm::FocusOnFind() {
  if (!m_findBox) return;
  m_findBox->SetFocus();
  std::wstring proposal = m_services.defaultFindText ? m_services.defaultFindText() : std::wstring();
  if (!proposal.empty()) m_findBox->SetWindowText(proposal);
  // Selecting the whole text lets the first typed character replace it, whether it is the proposal
  // or what was there before.
  m_findBox->SetSel(0, -1);
  m_findBox->SendMessage(mfc::EM_SCROLLCARET);
}

void CToolBarFrm::ShowMuted(bool muted) {
  if (!m_mute) return;
  if (muted)
    m_mute->ShowSecondIcon();
  else
    m_mute->ShowFirstIcon();
}

void CToolBarFrm::OnHScroll(UINT code, UINT pos, mfc::CWnd* scrollBar) {
  // Only the end of a drag is handled, so one drag writes the setting once and not at each
  // position passed.
  if (code != mfc::TB_ENDTRACK) return CChildView::OnHScroll(code, pos, scrollBar);
  if (scrollBar == m_volume)
    VolumeReleased();
  else if (scrollBar == m_speed)
    SpeedReleased();
}

void CToolBarFrm::VolumeReleased() {
  int p = m_volume->GetPos();
  // This is the volume before the move, since callers change only the slider. Storing the new
  // value earlier would make p equal to v, and a raise would no longer be noticed.
  int v = GetSetting(L"MasterVolume", L"volume").GetInt();
  // If muted with 40 stored, a move to 55 clears the mute and then stores 55. A move to 30 routes
  // 30 as the master volume, stays muted and stores 30.
  if (Route("zep.get.briowrapper.ismuted") == 1 && v >= 0 && p > v) {
    // Raising the volume unmutes.
    SetSetting(L"MasterVolume", CSetting(L"mute", false));
    ShowMuted(false);
  } else {
    Route("zep.on.briowrapper.mastervolume", static_cast<mfc::WPARAM>(p));
  }
  // An unchanged position writes no setting, so listeners are not called for nothing.
  if (p != v) SetSetting(L"MasterVolume", CSetting(L"volume", p));
}

void CToolBarFrm::SpeedReleased() {
  int p = m_speed->GetPos();
  // Speed is passed on only through the setting; no message is routed from here.
  if (p != GetSetting(L"MasterVolume", L"speed").GetInt()) SetSetting(L"MasterVolume", CSetting(L"speed", p));
}

BOOL CToolBarFrm::PreTranslateMessage(win::MSG* msg) {
  if (CChildView::PreTranslateMessage(msg)) return TRUE;
  // After the base class, the parents are tried from the nearest outward, but only frame windows
  // are asked. The first that handles the message ends the walk.
  for (mfc::CWnd* parent = GetParent(); parent; parent = parent->GetParent())
    if (dynamic_cast<mfc::CFrameWnd*>(parent) && parent->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}
