/*
 * Hosts the open book in a window and connects the user interface to the engine. Creation builds
 * the control bar, joins the router, makes the page view and bookmark bar, and then starts the
 * engine: a wrapper window on this thread and a worker thread that owns the conductor. Commands,
 * links and pop-up requests arrive as messages, and one table serves both to subscribe to them and
 * to dispatch them. The engine can be stopped while the window lives on, so handlers test the
 * wrapper before use. Teardown leaves the router first, then drops the engine, and the views last.
 */
#include "ui/bookpane/brio_wnd.h"

#include <QWidget>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/xml_book_transform.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "platform/html/document.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/app.h"
#include "platform/mfc/window_look.h"
#include "platform/shell/folders.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/user.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/book_info_dlg.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/bookshelf_notice.h"
#include "ui/bookpane/bounded_wait.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/desktop_clipboard.h"
#include "ui/bookpane/last_book_position_store.h"
#include "ui/bookpane/media_popup.h"
#include "ui/bookpane/next_volume.h"
#include "ui/bookpane/outside_link.h"
#include "ui/bookpane/picture_popup_view.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/bookpane/progress_sync.h"
#include "ui/bookpane/thumbnail.h"
#include "ui/library/bookmark_bar.h"
#include "ui/widgets/book_text_window.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/self_voice.h"

namespace {

std::wstring Prompt(const char* key, const std::wstring& english) {
  return CPrompts::Instance().GetPrompt("", "BrioWindow", key, english);
}

// An event that closes itself.
struct Event {
  // Manual reset and initially unsignalled: once set it stays set, so a signal given before the
  // wait begins is still seen.
  Event() : handle(win::CreateEventW(win::TRUE, win::FALSE, nullptr)) {}
  ~Event() { win::CloseHandle(handle); }
  win::HANDLE handle;
};

// The plain child window that hosts the page view's widget.
void RegisterChildClasses() {
  static std::once_flag registered;
  // A window class is registered once per process, while several panes may be created in it.
  std::call_once(registered, [] {
    win::WNDCLASSW windowClass{};
    windowClass.lpszClassName = kBookTextWindowClass;
    windowClass.lpfnWndProc = &win::DefWindowProcW;
    win::RegisterClassW(&windowClass);
  });
}

// Without our own stylesheets DAISY 3 and DTBook books have nothing to turn their XML
// into pages with.
void SetResourceUrls(CConductorBookFace& conductor) {
  // A temporary transform serves only to work out the four addresses, which are then handed to the
  // conductor; it is gone when this function returns.
  CXmlBookTransform own;
  own.SetOwnStylesheets();
  conductor.SetXhtmlXslUrl(own.GetXhtmlXslUrl());
  conductor.SetDtbookXslUrl(own.GetDtbookXslUrl());
  conductor.SetCssConversionUrl(own.GetCssConversionUrl());
  conductor.SetDefaultCssUrl(own.GetDefaultCssUrl());
}

}  // namespace

// What the play-control bar asks of the engine, over the wrapper the pane holds now.
class CBRIOWnd::PlayControlWrapper : public CPlayControlWrapper {
 public:
  // Keeps the pane and not the wrapper, because the wrapper appears after the bar is built and may
  // be dropped while the bar still exists. Each question fetches it anew, and without one the
  // answers are false and an empty list.
  explicit PlayControlWrapper(const CBRIOWnd& pane) : m_pane(pane) {}
  bool IsConductorPlaying() override {
    const CBRIOWrapperSA* wrapper = m_pane.GetBRIOWrapper();
    return wrapper && wrapper->GetConductor() && FacesOf(*wrapper->GetConductor()).media.IsPlaying();
  }
  std::vector<CNavListEntry> FindNavList(const std::wstring& name) override {
    std::vector<CNavListEntry> entries;
    if (const CBRIOWrapperSA* wrapper = m_pane.GetBRIOWrapper())
      for (const CNavListItem& item : wrapper->FindNavList(name).entries) entries.push_back({item.label, item.id});
    return entries;
  }

 private:
  const CBRIOWnd& m_pane;
};

// Members are initialised in the order of their declaration, so m_ownPositionStore must stay
// declared before m_positionStore, which takes its pointer.
CBRIOWnd::CBRIOWnd()
    : m_ownPositionStore(std::make_unique<CLastBookPositionStore>()), m_positionStore(m_ownPositionStore.get()) {}

// Null brings back the pane's own store. A store given here is held by plain pointer and must
// outlive its use by the pane and by the wrapper, which is told at once if it already exists.
void CBRIOWnd::SetPositionStore(CReadingPositionStore* store) {
  m_positionStore = store ? store : m_ownPositionStore.get();
  if (m_wrapper) m_wrapper->SetPositionStore(m_positionStore);
}

CBRIOWnd::~CBRIOWnd() {
  // The window is destroyed while this object is still a whole CBRIOWnd. Left to a base
  // destructor, the members that OnDestroy takes down in order would already be gone.
  if (m_hWnd) DestroyWindow();
}

// Without a parent the pane becomes a visible top-level window of 485 by 400; with one it is a
// child that fills the parent's client area.
win::BOOL CBRIOWnd::Create(mfc::CWnd* parent, win::UINT id) {
  win::RECT rect{0, 0, 485, 400};
  if (parent) parent->GetClientRect(&rect);
  return CreateEx(0, L"TgBRIOWnd", L"", (parent ? win::WS_CHILD : 0) | win::WS_VISIBLE, rect, parent, id);
}

// The router asks for this when the pane is added, so the window and the bar must exist by then.
// The bar has no place of its own in the router: its messages are added to the pane's list.
MessageSubscriptions CBRIOWnd::GetSubscriptions() {
  m_hTargetWnd = m_hWnd;
  MessageSubscriptions subscriptions;
  for (const MessageEntry& entry : MessageTable()) subscriptions.emplace_back(*entry.message, entry.delivery);
  if (m_playControls)
    for (const MessageSubscription& subscription : m_playControls->GetSubscriptions())
      subscriptions.push_back(subscription);
  return subscriptions;
}

int CBRIOWnd::OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) {
  // Passes the message on to the bar, whose subscriptions were merged into the pane's. The pane's
  // own reactions are in the message table that WindowProc searches.
  if (m_playControls) m_playControls->OnRoutedMessage(message, wParam, lParam);
  return 0;
}

namespace {

constexpr const wchar_t* kViewGroup = L"BRIOView";
// The drive events a removable-media monitor reports.
constexpr win::LPARAM kDeviceArrival = 0x8000;
constexpr win::LPARAM kDeviceRemoveComplete = 0x8004;
constexpr const wchar_t* kBarGroup = L"BRIOView_PLAYCTRL";

win::COLORREF Rgb(int red, int green, int blue) {
  // A colour value holds red in the low byte and blue in the third: Rgb(190, 202, 224) gives
  // 0xE0CABE.
  return static_cast<win::COLORREF>(red | (green << 8) | (blue << 16));
}

// The bar shape's whole numbers and correction points by their setting names.
int* ShapeNumber(CPlayControlShape& shape, const std::wstring& key) {
  // Pairs each setting name with a member pointer, so the caller gets an address inside its own
  // shape and can write the new value there directly.
  const std::pair<const wchar_t*, int CPlayControlShape::*> numbers[] = {
      {L"r_hh", &CPlayControlShape::r_hh},
      {L"r_hw", &CPlayControlShape::r_hw},
      {L"c_h", &CPlayControlShape::c_h},
      {L"c_w", &CPlayControlShape::c_w},
      {L"s_h", &CPlayControlShape::s_h},
      {L"s_w", &CPlayControlShape::s_w},
      {L"playCtrlGradientPos", &CPlayControlShape::playCtrlGradientPos},
  };
  for (const auto& [name, member] : numbers)
    if (key == name) return &(shape.*member);
  // Null means that the name is not a whole number of the shape; OnSettingChanged then tries the
  // points and after them the colours.
  return nullptr;
}

win::POINT* ShapePoint(CPlayControlShape& shape, const std::wstring& key) {
  const std::pair<const wchar_t*, win::POINT CPlayControlShape::*> points[] = {
      {L"t_lb", &CPlayControlShape::t_lb},   {L"t_bcl", &CPlayControlShape::t_bcl},
      {L"t_bcr", &CPlayControlShape::t_bcr}, {L"t_rb", &CPlayControlShape::t_rb},
      {L"t_rt", &CPlayControlShape::t_rt},   {L"t_tcr", &CPlayControlShape::t_tcr},
      {L"t_tcl", &CPlayControlShape::t_tcl}, {L"t_lt", &CPlayControlShape::t_lt},
  };
  for (const auto& [name, member] : points)
    if (key == name) return &(shape.*member);
  return nullptr;
}

}  // namespace

// The pane's groups come first, and a group of the base class is added only if it is not listed
// yet, so a shared group is not named twice.
std::vector<std::wstring> CBRIOWnd::GetSettingGroups() {
  std::vector<std::wstring> groups = {L"UIColors", kViewGroup, kBarGroup, L"Style"};
  for (const std::wstring& group : CChildView::GetSettingGroups())
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  return groups;
}

void CBRIOWnd::RegisterDefaultSettings() {
  CChildView::RegisterDefaultSettings();
  // The defaults are read from a freshly built shape, so the registered settings cannot drift away
  // from the values the bar starts with.
  const CPlayControlShape shape;
  RegisterDefault(kViewGroup, CSetting(L"BRIOViewOffsets", kBrowserInsets));
  RegisterDefault(kViewGroup, CSetting(L"BRIOFrameOffsets", kFrameOffsets));
  const std::pair<const wchar_t*, int> numbers[] = {{L"r_hh", shape.r_hh}, {L"r_hw", shape.r_hw}, {L"c_h", shape.c_h},
                                                    {L"c_w", shape.c_w},   {L"s_h", shape.s_h},   {L"s_w", shape.s_w}};
  for (const auto& [name, value] : numbers) RegisterDefault(kBarGroup, CSetting(name, value));
  const std::pair<const wchar_t*, win::POINT> points[] = {
      {L"t_lb", shape.t_lb}, {L"t_bcl", shape.t_bcl}, {L"t_bcr", shape.t_bcr}, {L"t_rb", shape.t_rb},
      {L"t_rt", shape.t_rt}, {L"t_tcr", shape.t_tcr}, {L"t_tcl", shape.t_tcl}, {L"t_lt", shape.t_lt}};
  for (const auto& [name, value] : points) RegisterDefault(kBarGroup, CSetting(name, value));
  const std::pair<const wchar_t*, win::COLORREF> colours[] = {{L"playCtrlC1", Rgb(0, 0, 0)},
                                                              {L"playCtrlC2", Rgb(128, 128, 128)},
                                                              {L"playBGTopC", Rgb(228, 228, 237)},
                                                              {L"playBGBottomC", Rgb(190, 202, 224)}};
  for (const auto& [name, value] : colours) RegisterDefault(kBarGroup, CSetting(name, value));
  RegisterDefault(kBarGroup, CSetting(L"playCtrlGradientPos", shape.playCtrlGradientPos));
}

void CBRIOWnd::OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) {
  // The base class hears only of changes in its own groups. A group may belong to both classes, in
  // which case the code below handles the change as well.
  const std::vector<std::wstring> baseGroups = CChildView::GetSettingGroups();
  if (std::find(baseGroups.begin(), baseGroups.end(), group) != baseGroups.end())
    CChildView::OnSettingChanged(group, oldSetting, newSetting);
  const std::wstring key = newSetting.GetName();
  if (group == kViewGroup) {
    // Takes effect at the next size change or repaint.
    if (key == L"BRIOViewOffsets")
      m_browserInsets = newSetting.GetRect();
    else if (key == L"BRIOFrameOffsets")
      m_frameOffsets = newSetting.GetRect();
  } else if (group == kBarGroup && m_playControls) {
    // Works on a copy of the shape and gives it back whole below. The order of the tests matters:
    // playCtrlGradientPos begins with "play" like the colours, but it is a number and has to be
    // caught before the prefix test.
    CPlayControlShape shape = m_playControls->GetShape();
    if (int* number = ShapeNumber(shape, key)) {
      *number = newSetting.GetInt();
    } else if (win::POINT* point = ShapePoint(shape, key)) {
      *point = newSetting.GetPoint();
    } else if (key.rfind(L"play", 0) == 0) {
      // One entry is kept per colour name: a repeated change replaces the earlier value instead of
      // adding a second one.
      auto kept = std::find_if(m_barColours.begin(), m_barColours.end(), [&](const auto& c) { return c.first == key; });
      if (kept == m_barColours.end())
        m_barColours.emplace_back(key, newSetting.GetColor());
      else
        kept->second = newSetting.GetColor();
    } else {
      return;
    }
    m_playControls->SetShape(shape);
    // The play button continues the bar's background, so it needs new bands when the gradient
    // position or the bottom colour changes.
    if (key == L"playCtrlGradientPos" || key == L"playBGBottomC") m_playControls->AlignPlayButtonBands();
    if (m_hWnd) Invalidate(win::TRUE);
  } else if (group == L"Style" && m_browserHost) {
    win::InvalidateRect(m_browserHost, nullptr, win::TRUE);
    win::UpdateWindow(m_browserHost);
  }
}

win::HWND CBRIOWnd::GetFirstControl() { return m_playControls ? m_playControls->GetFirstControl() : nullptr; }

win::HWND CBRIOWnd::GetLastControl() { return m_playControls ? m_playControls->GetLastControl() : nullptr; }

// A return of -1 makes the window's creation fail. That is kept for missing windows; an engine
// that does not start leaves the pane standing without a wrapper, with the reason in m_startError.
int CBRIOWnd::OnCreate(win::CREATESTRUCTW* cs) {
  if (CChildView::OnCreate(cs) == -1) return -1;
  // The bar's notices are part of the pane's subscriptions, so it exists before the pane
  // joins the router.
  m_playWrapper = std::make_unique<PlayControlWrapper>(*this);
  m_playControls = std::make_unique<CPlayControlBar>(this, m_playWrapper.get());
  m_playControls->CreateZoomButtons();
  m_playControls->CreatePlayControlButtons();
  m_playControls->CreatePageBox();
  CMessageRouter::GetRouter().AddTarget(this);
  RegisterChildClasses();
  m_pageView = html::CreateWebPageView(GetWidget());
  // The size given here is provisional. Layout at the end of this method sets the real rectangle,
  // once the bookmark bar exists too.
  m_browserHost =
      win::CreateWindowExW(0, kBookTextWindowClass, L"", win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP,
                           m_browserInsets.left, m_browserInsets.top, cs->cx, cs->cy, m_hWnd, kBrowserId, nullptr);
  if (!m_pageView || !m_browserHost) return -1;
  win::qt::BindWidget(m_browserHost, m_pageView->Widget());
  // A screen reader knows the view as self-voicing names it.
  m_pageView->Widget()->setAccessibleName(
      QString::fromStdWString(CPromptAccessEntry("selfvoice").GetPrompt("bookContent", L"Book content")));
  m_bookmarkBar = std::make_unique<CBookmarkBarWnd>();
  if (!m_bookmarkBar->Create(L"TgBookmarkBar", L"", win::WS_CHILD | win::WS_VISIBLE,
                             win::RECT{0, 0, kBookmarkBarWidth + 5, cs->cy}, this, 0xFFFF))
    return -1;
  m_bookView = std::make_unique<CBookView>();
  m_bookView->SetPageView(m_pageView.get());
  SetOutsideLinkAnnouncer([](const std::wstring& text) { SelfVoiceSpeak(text, 2); });
  if (StartEngine()) {
    // The picture keeper and the next-volume offer hold a reference to the wrapper, so they can be
    // made only after the engine has started, and OnDestroy drops them before it stops the engine.
    m_thumbnails = std::make_unique<CThumbnailKeeper>(*m_wrapper, std::wstring());
    // The page view is tested at the time of the call, since a picture may be asked for when no
    // page is loaded; false then means that no picture was made.
    m_thumbnails->renderPage = [this](const std::wstring& file) {
      return m_pageView && m_pageView->IsLoaded() && RenderPageThumbnail(m_pageView->Widget(), file);
    };
    m_thumbnails->Create();
    m_nextVolume = std::make_unique<CNextVolumeOffer>(*m_wrapper);
    m_nextVolume->Create();
    CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, 0, 0);
  }
  Layout(cs->cx, cs->cy);
  return 0;
}

// Builds wrapper and thread as locals and moves them into the members only when all is connected,
// so a failed start leaves m_wrapper and m_thread null. The wrapper's window must exist before the
// thread starts, because the thread reads its handle during its own start.
bool CBRIOWnd::StartEngine() {
  auto wrapper = std::make_unique<CBRIOWrapperSA>();
  Event wrapperStart;
  wrapper->SetStartEvent(wrapperStart.handle);
  if (!wrapper->Create()) {
    m_startError = L"The engine's window could not be made.";
    return false;
  }
  // Declared after the wrapper and therefore destroyed before it on an early return, which matters
  // as the thread keeps a plain pointer to the wrapper.
  auto thread = std::make_unique<CBRIOThread>();
  Event engineStart;
  thread->SetStartEvent(engineStart.handle);
  thread->SetWrapper(wrapper.get());
  thread->SetSpeechCommandEvent(wrapper->GetSpeechCommandEvent());
  thread->SetEngineSelection(2);
  // Clipboard books are read from the desktop's clipboard.
  SetDefaultClipboardSystem(&DesktopClipboard());
  if (!thread->Start()) {
    m_startError = L"The engine thread could not be started.";
    wrapper->Destroy();
    return false;
  }
  // A thread that fails to start ends instead of signalling: the wait sees its end, and
  // an engine that never answers is given up after a while.
  const WaitOutcome outcome = WaitWithMessagePumpFor(engineStart.handle, kStartTimeoutMs, thread->GetThreadHandle());
  // A signal alone is not enough: the code below dereferences the conductor, so it must also have
  // reached the wrapper.
  if (outcome != WaitOutcome::Signalled || !wrapper->GetConductor()) {
    m_startError =
        outcome == WaitOutcome::TimedOut ? L"The engine did not start in time." : L"The engine could not be started.";
    // The thread is ended before the window goes, since it may still be using the wrapper or
    // sending to its window.
    thread->Shutdown(kStartTimeoutMs);
    wrapper->Destroy();
    Tell(Prompt("msgEngineFailed", L"The reader could not start its engine."));
    return false;
  }
  // Done only after the start has succeeded, as the thread's subscriptions need its thread id.
  // From here on routed commands can reach it.
  CMessageRouter::GetRouter().AddTarget(thread.get());
  const CConductorFaces conductor = FacesOf(*wrapper->GetConductor());
  SetResourceUrls(conductor.book);
  conductor.view.AddView(m_bookView.get(), win::GetCurrentThreadId());
  conductor.media.SetVideoHostWindow(m_browserHost);
  m_bookView->SetLinkWindow(wrapper->GetSafeHwnd());
  wrapper->selfVoiceStop = [] { SelfVoiceStop(); };
  wrapper->startLoadProgress = [] { StartLoadBookProgress(); };
  wrapper->SetPositionStore(m_positionStore);
  wrapper->SetCueSounds(shell::GetCommonDataFolder() + L"/sounds/image.wav",
                        shell::GetCommonDataFolder() + L"/sounds/hyperlink.wav");
  wrapper->SetMainWindowLookup([] {
    mfc::CWnd* main = mfc::AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
  });
  // The members are filled last, so handlers that test m_wrapper do not find an engine whose view,
  // position store or sounds are still to be set.
  m_wrapper = std::move(wrapper);
  m_thread = std::move(thread);
  m_wrapper->Subscribe();
  return true;
}

// May be called twice, as when the browser is closed first and the window destroyed later: the
// second time the members are null and nothing happens.
void CBRIOWnd::StopEngine() {
  // The place reached is kept before the engine goes, so the next start resumes there.
  if (m_wrapper && m_wrapper->HasOpenBook()) m_wrapper->SaveReadingPosition();
  // The picture keeper asks the engine about the open book when its timer comes, which
  // may be after a close that stops the engine well before the window goes.
  m_thumbnails.reset();
  if (m_thread) {
    // The thread ends before the wrapper is destroyed below, because it holds the wrapper by plain
    // pointer and posts its results to that window. The wait keeps this thread's messages served,
    // so handlers may still run during it.
    m_thread->Shutdown(kStartTimeoutMs);
    m_thread.reset();
  }
  if (m_wrapper) {
    // The store holds its listeners by plain pointer.
    CGlobalSettings::Instance().Unregister(m_wrapper.get());
    m_wrapper->Destroy();
    m_wrapper.reset();
  }
}

win::HWND CBRIOWnd::GetBookmarkBarWindow() const { return m_bookmarkBar ? m_bookmarkBar->GetSafeHwnd() : nullptr; }

void CBRIOWnd::OnDestroy() {
  // Leaving the router comes first, so that no routed message finds a pane that is half taken
  // down.
  CMessageRouter::GetRouter().RemoveTarget(this);
  RemovePopups();
  // RemovePopups only hides the video window, so it is destroyed here, where the pane itself ends.
  if (m_videoPopup && m_videoPopup->GetSafeHwnd()) m_videoPopup->DestroyWindow();
  m_videoPopup.reset();
  m_nextVolume.reset();
  m_thumbnails.reset();
  StopEngine();
  // The book view holds the page view by plain pointer and has to let go of it before the page
  // view is freed.
  if (m_bookView) m_bookView->SetPageView(nullptr);
  m_bookView.reset();
  m_pageView.reset();
  CChildView::OnDestroy();
}

void CBRIOWnd::OnSize(win::UINT type, int cx, int cy) {
  CChildView::OnSize(type, cx, cy);
  Layout(cx, cy);
  if (m_wrapper) m_wrapper->OnBookPaneResized();
}

void CBRIOWnd::Layout(int cx, int cy) {
  if (m_browserHost) {
    // The bookmark bar stands at the browser's left edge, as tall as the browser.
    const win::RECT& insets = m_browserInsets;
    // The right and bottom insets are added to the pane's size, so negative values leave a margin.
    // As an example, a left inset of 10, a right inset of -10 and a bar 30 wide in a pane of 400
    // put the bar at 10 to 40 and the browser at 40 to 390.
    const int left = insets.left + kBookmarkBarWidth;
    // In a pane too small for its insets, the size becomes zero instead of negative; the same
    // holds for the height below.
    const int right = std::max(left, cx + insets.right);
    const int bottom = std::max(insets.top, cy + insets.bottom);
    win::MoveWindow(m_browserHost, left, insets.top, right - left, bottom - insets.top, win::TRUE);
    if (m_bookmarkBar && m_bookmarkBar->GetSafeHwnd())
      m_bookmarkBar->MoveWindow(left - kBookmarkBarWidth, insets.top, kBookmarkBarWidth, bottom - insets.top,
                                win::TRUE);
    // The pins stand beside places in the text, which have moved with the new size.
    CMessageRouter::GetRouter().RouteMessage(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS, 0, 0);
  }
  if (m_playControls) {
    m_playControls->ApplyPlacements();
    // The buttons' lower band continues the bar's lower part wherever they now stand.
    m_playControls->AlignPlayButtonBands();
  }
  Invalidate(win::TRUE);
}

win::BOOL CBRIOWnd::OnEraseBkgnd(gdi::CDC* dc) {
  // The children are cut out of the drawing area before anything is painted. In a later place the
  // background would first be drawn over them, and they would flicker until they repainted
  // themselves.
  ExcludeUnshapedChildren(dc);
  CChildView::OnEraseBkgnd(dc);
  // The frame and the bar's shape are drawn after the base background, which would otherwise cover
  // them. The return value tells the system that no further erasing is needed.
  if (m_playControls) {
    m_playControls->DrawFrame(dc, m_frameOffsets);
    m_playControls->DrawPlayControlShape(dc);
  }
  return win::TRUE;
}

void CBRIOWnd::ExcludeUnshapedChildren(gdi::CDC* dc) {
  // A child shaped by a region (the round Play button) leaves what lies around its shape
  // to the pane.
  win::POINT origin{0, 0};
  // Child rectangles come in screen coordinates, while the drawing area uses the pane's own. With
  // the pane's client corner at (100, 50), a child at (120, 80) is excluded from (20, 30).
  win::ClientToScreen(m_hWnd, &origin);
  for (win::HWND child = win::GetWindow(m_hWnd, win::GW_CHILD); child;
       child = win::GetWindow(child, win::GW_HWNDNEXT)) {
    // GetWindowRgn copies into a region that must already exist. Only its return value matters
    // here, zero for a child without a region, so the scratch region is deleted straight away to
    // keep this loop from leaking one per child.
    gdi::HRGN shape = gdi::CreateRectRgn(0, 0, 0, 0);
    const bool shaped = mfc::GetWindowRgn(child, shape) != 0;
    gdi::DeleteObject(shape);
    if (shaped || !win::IsWindowVisible(child)) continue;
    win::RECT r;
    win::GetWindowRect(child, &r);
    dc->ExcludeClipRect(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y);
  }
}

void CBRIOWnd::Tell(const std::wstring& text) {
  if (showMessage)
    showMessage(text);
  else
    SelfVoiceSpeak(text, 2);
}

// Returns 1 once the path has been handed to the wrapper, which says nothing yet about the book
// being readable, and 0 when nothing was chosen, no engine exists or another open is in progress.
int CBRIOWnd::OpenBook(const std::wstring& given) {
  if (m_opening || !m_wrapper) return 0;
  // The chooser may run a message loop, in which a second open command can arrive. The flag turns
  // that one away, so every return after this point has to clear it.
  m_opening = true;
  m_wrapper->Stop();
  std::wstring path = given;
  if (path.empty() && chooseBookToOpen) {
    const std::wstring section = L"CBRIOWnd::OpenBook";
    LogUsageFormOpened(section);
    path = chooseBookToOpen();
    if (path.empty())
      LogUsageBool(false, L"bRet", section, 1);
    else
      LogUsageFormClosed(section);
  }
  if (path.empty()) {
    m_opening = false;
    return 0;
  }
  // The place is saved before the open is requested, while the wrapper still speaks for the old
  // book. Doing it after the choice means that a cancelled chooser saves nothing.
  if (m_wrapper->HasOpenBook()) m_wrapper->SaveReadingPosition();
  // Paths keep their case: the file system tells "A" from "a".
  m_lastBookPath = path;
  m_wrapper->OpenBook(path, 0);
  m_opening = false;
  return 1;
}

win::LRESULT CBRIOWnd::Navigate(int code, const std::wstring* text) {
  // A missing engine gives the same 2 as a refusal, but the test for a conductor below is not
  // reached, so no retry is started for it.
  if (!m_wrapper) return 2;
  const int result = m_wrapper->PostEngineCommand(text, code);
  // The wrapper keeps a move the engine cannot take yet; it refuses only while a
  // synchronous stop or play waits. A key pressed then must not be lost either, so the
  // latest move is tried again until the wrapper takes it (bounded).
  if (result == 2 && m_wrapper->GetConductor()) {
    // There is one slot for a refused move, so a newer one replaces the older. The text is copied
    // because the caller's pointer is good only during the call, while the timer comes later.
    m_retryCode = code;
    m_retryHasText = text != nullptr;
    m_retryText = text ? *text : std::wstring();
    m_retriesLeft = kRetryCount;
    SetTimer(kRetryTimer, kRetryMs);
  } else {
    // A move that was taken cancels an older one still waiting; otherwise the old move would run
    // after the new one and lead the reader away from the place just asked for.
    m_retriesLeft = 0;
  }
  return result;
}

void CBRIOWnd::RetryNavigation() {
  // A zero count means that a later move already went through, and a missing wrapper that the
  // engine was stopped; both end the timer without sending anything.
  if (!m_wrapper || m_retriesLeft <= 0) {
    KillTimer(kRetryTimer);
    return;
  }
  --m_retriesLeft;
  // Each tick uses up one try, and the timer ends when the wrapper takes the move or the last try
  // is spent. With three tries the count runs 2, 1, 0, and after the third refusal the move is
  // dropped.
  if (m_wrapper->PostEngineCommand(m_retryHasText ? &m_retryText : nullptr, m_retryCode) != 2 || m_retriesLeft == 0) {
    m_retriesLeft = 0;
    KillTimer(kRetryTimer);
  }
}

bool CBRIOWnd::ShowsStartPage() const {
  // Compares the address now in the view, so a start page that has been left no longer counts. An
  // empty m_startPage answers false.
  return !m_startPage.empty() && m_bookView && m_bookView->GetUrl() == m_startPage;
}

void CBRIOWnd::OnLink(const wchar_t* name, const void* record) {
  // Both the name and the record may be null, so the name becomes an empty text and the record is
  // tested before each use.
  const std::wstring link = name ? name : L"";
  const auto* target = static_cast<const CHtmlViewerLink*>(record);
  // Program links come only from our own start page; in a book they are plain text.
  if (link.rfind(L"TG_CMD:", 0) == 0 || (target && target->className.find(L"TG_CMD:") != std::wstring::npos)) {
    // The outer test already claims anything marked as a program link, so inside a book such a
    // link does nothing at all and does not fall through to the outside-link branch below.
    if (ShowsStartPage()) {
      if (link == L"TG_CMD:Open")
        CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_OPENBOOK, 0, 0);
      else if (link == L"TG_CMD:OpenBookShelf")
        CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_BOOKSHELF, 0, 0);
      else if (link == L"TG_CMD:OpenHelp" && showHelp)
        showHelp();
      else if (target && !target->href.empty() && target->className.find(L"TG_CMD:OpenFile") != std::wstring::npos)
        OpenBook(FileUrlToPath(UnescapeUrl(target->href)));
    }
  } else if (target && !target->href.empty()) {
    // Only addresses with a scheme other than file are opened outside. Relative links and file
    // addresses are passed over here.
    const std::wstring scheme = GetUrlScheme(target->href);
    if (!scheme.empty() && scheme != L"file") OpenOutsideLink(target->href, nullptr);
  }
  CountUsageEvent(L"NavTo(Click(link)))");
}

// Both GetSubscriptions and WindowProc read this one table, so a new entry is subscribed and
// handled together. Entries hold the address of each message number, not its value, and the number
// is read at every use. Posted entries are for handlers that may run a loop of their own.
const std::vector<CBRIOWnd::MessageEntry>& CBRIOWnd::MessageTable() {
  using W = CBRIOWnd;
  using win::WPARAM, win::LPARAM, win::LRESULT;
  // The menu and the bookshelf run a loop of their own, never inside the router's delivery.
  static const std::vector<MessageEntry> table = {
      {&ZEP_GUI_PLAYPAUSE, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         if (w.m_wrapper) w.m_wrapper->PlayPause();
         return 0;
       }},
      {&ZEP_GUI_OPENBOOK, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnGuiOpenBook(wParam, lParam); }},
      {&ZEP_GUI_BOOKSHELF, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnBookshelf(ZEP_GUI_BOOKSHELF, wParam, lParam); }},
      {&ZEP_GUI_WHEREAMI, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         w.ShowBookDialog(true);
         return 0;
       }},
      {&ZEP_GUI_BOOKINFO, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         w.ShowBookDialog(false);
         return 0;
       }},
      {&ZEP_GUI_OPENCLIPBOARD, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnOpenClipboard(wParam, lParam); }},
      {&ZEP_GUI_ZOOM, DELIVERY_SEND, [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnZoom(wParam, lParam); }},
      {&ZEP_BRIOWND_GETWRAPPER, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM lParam) -> LRESULT {
         // The caller receives the wrapper by a message sent back to its window before this one
         // returns. The pointer may be null, and it is good only until the engine is stopped.
         if (const auto window = reinterpret_cast<win::HWND>(lParam))
           win::SendMessageW(window, ZEP_BRIOWND_SENDWRAPPER, 0, reinterpret_cast<win::LPARAM>(w.m_wrapper.get()));
         return 0;
       }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_NEXT_ITEM, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_PREV_ITEM, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_GO_TO_LAST, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_GO_TO_TOP, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_NEXT_HEADING, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_PREV_HEADING, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_NEXT_PAGE, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) { return w.Navigate(EC_PREV_PAGE, nullptr); }},
      {&ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM lParam) -> LRESULT {
         const auto* id = reinterpret_cast<const wchar_t*>(lParam);
         // A missing id gives 2, the value for a refused move, but bypasses Navigate and therefore
         // starts no retry.
         if (!id) return 2;
         const std::wstring text = id;
         return w.Navigate(EC_NAV_ITEM, &text);
       }},
      {&ZEP_ON_BRIOWRAPPER_BOOKLOADED, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnBookLoaded(wParam, lParam); }},
      {&ZEP_HTMLVIEWER_LINK, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) -> LRESULT {
         w.OnLink(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const void*>(lParam));
         return 0;
       }},
      {&ZEP_HTMLVIEWER_CLK, DELIVERY_SEND,
       [](W&, WPARAM, LPARAM) -> LRESULT {
         CountUsageEvent(L"NavTo(Click()))");
         return 0;
       }},
      {&ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU, DELIVERY_POST,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         if (w.showContextMenu) w.showContextMenu(w.ContextMenuPoint());
         return 0;
       }},
      {&ZEP_DO_BRIOWND_CLOSE_WEBBROWSER, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         if (w.m_wrapper && w.m_wrapper->HasOpenBook()) w.m_wrapper->SaveReadingPosition();
         w.RemovePopups();
         // The window stays open after this. From here on the handlers find m_wrapper null and do
         // nothing or report failure.
         w.StopEngine();
         return 0;
       }},
      {&ZEP_DO_BRIOWRAPPER_FOCUSPLAYBUTTON, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM lParam) -> LRESULT {
         w.FocusPlayButton(lParam == 1);
         return 0;
       }},
      {&ZEP_MONITORMANAGER_PROCESS_DONE, DELIVERY_POST,
       [](W& w, WPARAM wParam, LPARAM lParam) {
         return w.OnBookshelf(ZEP_MONITORMANAGER_PROCESS_DONE, wParam, lParam);
       }},
      {&ZEP_DO_BRIOWRAPPER_FIND, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnFind(wParam, lParam); }},
      // The message box of a book without pages runs a loop of its own, never inside the
      // router's delivery.
      {&ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, DELIVERY_POST,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnFocusPageBox(wParam, lParam); }},
      {&ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnTabFromBrowser(wParam, lParam); }},
      {&ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnShowPopupImage(wParam, lParam); }},
      {&ZEP_ON_BRIOWRAPPER_SHOWPOPUPVIDEO, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnShowPopupVideo(wParam, lParam); }},
      {&ZEP_BRIOWRAPPER_REMOVEPOPUPS, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM) -> LRESULT {
         w.RemovePopups();
         return 0;
       }},
      {&ZEP_BRIOWRAPPER_GETHTMLDOCBGCOLOR, DELIVERY_SEND,
       [](W& w, WPARAM wParam, LPARAM lParam) { return w.OnGetDocumentBackground(wParam, lParam); }},
      {&ZEP_BRIOWRAPPER_GETWEBBROWSERHEIGHT, DELIVERY_SEND,
       [](W& w, WPARAM, LPARAM lParam) -> LRESULT {
         auto* height = reinterpret_cast<long*>(lParam);
         // Without a browser window the caller's value is left untouched, so it should be set
         // before the message is sent.
         if (height && w.m_browserHost) {
           win::RECT rect{};
           win::GetWindowRect(w.m_browserHost, &rect);
           *height = rect.bottom - rect.top;
         }
         return 0;
       }},
  };
  return table;
}

win::LRESULT CBRIOWnd::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_TIMER && wParam == kQuietFocusTimer) {
    // A window timer repeats until it is killed, and this one is meant to fire once. The null
    // passed on ends the quiet period that FocusPlayButton began for the play button.
    KillTimer(kQuietFocusTimer);
    if (skipNextFocusAnnouncement) skipNextFocusAnnouncement(nullptr);
    return 0;
  }
  if (message == win::WM_TIMER && wParam == kRetryTimer) {
    RetryNavigation();
    return 0;
  }
  if (message == win::WM_KEYDOWN && IsContextMenuKey(static_cast<int>(wParam), KeyModifiersDown())) {
    // Posted, as from the page: the menu runs a loop of its own.
    win::PostMessageW(m_hWnd, ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU, 0, 0);
    return 0;
  }
  // The message numbers are variables, so they cannot be switch cases and the table is searched in
  // order. Whatever it does not hold goes to the base class.
  for (const MessageEntry& entry : MessageTable())
    if (*entry.message == message) return entry.handler(*this, wParam, lParam);
  return CChildView::WindowProc(message, wParam, lParam);
}

win::LRESULT CBRIOWnd::OnGuiOpenBook(win::WPARAM wParam, win::LPARAM lParam) {
  const auto* path = reinterpret_cast<const wchar_t*>(lParam);
  // With wParam 1 the path is also recorded as the previous book. That happens before OpenBook, so
  // it is in place when the wrapper starts loading.
  if (wParam == 1 && path && m_wrapper) m_wrapper->SetPreviousBookPath(path);
  // A null path becomes an empty one, which makes OpenBook ask the user for a book.
  OpenBook(path ? path : L"");
  return 0;
}

win::LRESULT CBRIOWnd::OnBookshelf(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) {
  // The monitor's report carries its index in wParam, never a path.
  if (message == ZEP_GUI_BOOKSHELF)
    if (const auto* path = reinterpret_cast<const wchar_t*>(wParam)) return OpenBook(path) ? 0 : 1;
  // A removal or the monitor's first scan shows nothing; a bookshelf already open (or
  // any other dialog) is not stacked over.
  if (lParam == kDeviceRemoveComplete || lParam == -1 || !chooseBookFromBookshelf || IsKeyboardHookModal()) return 0;
  const std::wstring section = L"CBRIOWnd::OnGuiBookshelf";
  LogUsageFormOpened(section);
  // The dialog learns whether a drive has just arrived, which is the case only for the arrival
  // event and not for a plain request from the menu.
  const std::wstring chosen = chooseBookFromBookshelf(lParam == kDeviceArrival);
  const long result = !chosen.empty() && OpenBook(chosen) ? 0 : 1;
  LogUsageLong(result, L"lRes", section, 1);
  return result;
}

win::LRESULT CBRIOWnd::OnOpenClipboard(win::WPARAM, win::LPARAM) {
  CConductor* conductor = m_wrapper ? m_wrapper->GetConductor() : nullptr;
  // The clipboard is checked before anything is stopped, so an empty one leaves the current book
  // playing and its place untouched. Otherwise the order is stop, save the place, then open.
  if (conductor && FacesOf(*conductor).book.HasClipboardText()) {
    m_wrapper->Stop();
    if (m_wrapper->HasOpenBook()) m_wrapper->SaveReadingPosition();
    m_wrapper->OpenClipboardText();
  } else {
    Tell(Prompt("msgNoClipboardText", L"There is no text on the clipboard."));
  }
  return 0;
}

win::LRESULT CBRIOWnd::OnFind(win::WPARAM wParam, win::LPARAM lParam) {
  // The text lives only while the message is delivered.
  const std::wstring text = wParam ? reinterpret_cast<const wchar_t*>(wParam) : L"";
  if (m_wrapper && m_wrapper->Find(text, lParam != 0)) {
    CountUsageEvent(L"Find(DoFind(Ok))");
    return 1;
  }
  CountUsageEvent(L"Find(DoFind(Fail))");
  Tell(Prompt("findFail", L"No match found."));
  return 0;
}

win::LRESULT CBRIOWnd::OnZoom(win::WPARAM wParam, win::LPARAM lParam) {
  if (!m_wrapper) return 0;
  // A nonzero lParam is the zoom itself in percent. Zero asks for one step of 10, up when wParam
  // is nonzero and down otherwise: 100 becomes 110 or 90, while 1000 is not raised and 10 is not
  // lowered.
  if (lParam != 0) {
    m_wrapper->SetZoom(static_cast<int>(lParam));
  } else {
    const int zoom = m_wrapper->GetZoomPercent();
    if (wParam != 0 && zoom != 1000)
      m_wrapper->SetZoom(zoom + 10);
    else if (wParam == 0 && zoom != 10)
      m_wrapper->SetZoom(zoom - 10);
  }
  return 0;
}

win::LRESULT CBRIOWnd::OnBookLoaded(win::WPARAM, win::LPARAM) {
  // Pop-ups belong to the book that was just left, so they go before the new caption is announced.
  RemovePopups();
  if (m_wrapper) {
    // The named copy keeps the text alive while the message is routed. Receivers get a pointer
    // into it and must copy what they want to keep.
    const std::wstring caption = m_wrapper->GetCaptionText();
    CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_SETCAPTION, 0,
                                             reinterpret_cast<win::LPARAM>(caption.c_str()));
    NotifyBookshelfWindow(m_wrapper->GetBookPath(), CMessageRouter::GetRouter().GetRouterWindow());
  }
  // The page list in the bar is that of the previous book and has to be gathered anew.
  if (m_playControls) m_playControls->ForgetPages();
  Invalidate();
  return 0;
}

win::LRESULT CBRIOWnd::OnFocusPageBox(win::WPARAM, win::LPARAM) {
  // Asked for before the book's lists were due, the box is filled now.
  if (m_playControls && m_playControls->IsPageBoxPending()) m_playControls->FillPageBox();
  CPageNumberCombo* box = m_playControls ? m_playControls->GetPageBox() : nullptr;
  // Before a book is open the box is enabled but lists nothing to go to.
  if (box && box->GetSafeHwnd() && win::IsWindowEnabled(box->GetSafeHwnd()) && box->SendMessage(mfc::CB_GETCOUNT) > 0) {
    box->SetFocus();
    // The low word is the start of the selection and the high word its end. Start 0 with end
    // 0xFFFF, which stands for -1, selects the whole text, so the first digit typed replaces the
    // old page number.
    box->SendMessage(mfc::CB_SETEDITSEL, 0, static_cast<win::LPARAM>(0xFFFF0000));
  } else {
    const std::wstring text = Prompt("msgNoPages", L"No pages in this book.");
    if (showMessage)
      showMessage(text);
    else
      ShowGraphicalMessageBox(m_hWnd, text, L"Brennix Tomeglider", MB_OK);
  }
  return 0;
}

win::LRESULT CBRIOWnd::OnTabFromBrowser(win::WPARAM wParam, win::LPARAM) {
  if (!m_browserHost) return 0;
  if (wParam != 0) {
    // Shift+Tab out of the text: the nearest control before the text that takes the focus.
    win::HWND target = nullptr;
    // Going back through the sibling order from the browser visits the controls that come before
    // it. Those without a tab stop or disabled are passed over, as the keyboard would do.
    for (win::HWND w = win::GetWindow(m_browserHost, win::GW_HWNDPREV); w; w = win::GetWindow(w, win::GW_HWNDPREV))
      if ((win::GetWindowLongPtrW(w, win::GWL_STYLE) & win::WS_TABSTOP) && win::IsWindowEnabled(w)) {
        target = w;
        break;
      }
    win::SetFocus(target);
    return 0;
  }
  // Tab forward out of the text goes to the bar's zoom-out button.
  if (CGraphicalButton* zoomOut = m_playControls ? m_playControls->GetButton(CPlayControlBar::kZoomOut) : nullptr)
    zoomOut->SetFocus();
  return 0;
}

win::LRESULT CBRIOWnd::OnShowPopupImage(win::WPARAM wParam, win::LPARAM) {
  const auto* record = reinterpret_cast<const CZEPMaterialItemInfo*>(wParam);
  if (!record) return 0;
  if (!m_imagePopup) m_imagePopup = std::make_unique<CDlgImagePopup>(CreatePicturePopupView());
  // Show and keep are separate flags. Show with keep brings the window up without loading a
  // picture, show alone loads the new one, and neither flag hides the window. Keep without show
  // leaves everything as it is.
  if (record->m_bFirstShow) {
    CountUsageEvent(L"Popup(Image(Show))");
    // Taken before the window is shown, as showing it may move the focus. A failed creation ends
    // the handler here without loading anything.
    m_imagePopupFocus = win::GetFocus();
    if (!m_imagePopup->GetSafeHwnd() && !m_imagePopup->Create(CDlgMediaPopup::kTemplateId, nullptr)) return 0;
    m_imagePopup->ShowWindow(win::SW_SHOW);
    if (!record->m_bFirstKeep) m_imagePopup->ShowMedia(L"file://" + record->m_strFirstText);
  } else if (!record->m_bFirstKeep) {
    CountUsageEvent(L"Popup(Image(Hide))");
    if (m_imagePopup->GetSafeHwnd()) {
      HidePopup(*m_imagePopup, m_imagePopupFocus);
      // The hidden window is emptied so that the old picture does not flash up when it is shown
      // for the next one.
      m_imagePopup->ShowMedia(L"about:blank");
    }
  }
  return 0;
}

win::LRESULT CBRIOWnd::OnShowPopupVideo(win::WPARAM wParam, win::LPARAM) {
  const auto* record = reinterpret_cast<const CZEPMaterialItemInfo*>(wParam);
  if (!record) return 0;
  if (!m_videoPopup) m_videoPopup = std::make_unique<CDlgVideoPopup>();
  // Works like the picture handler, but on the second set of fields in the same record, so one
  // record can describe both pop-ups. Without keep, the title and the video's size are set anew.
  if (record->m_bSecondShow) {
    CountUsageEvent(L"Popup(Video(Show))");
    m_videoPopupFocus = win::GetFocus();
    if (!m_videoPopup->GetSafeHwnd() && !m_videoPopup->Create(CDlgMediaPopup::kTemplateId, nullptr)) return 0;
    m_videoPopup->ShowWindow(win::SW_SHOW);
    if (!record->m_bSecondKeep) {
      m_videoPopup->SetPopupTitle(record->m_strSecondText);
      m_videoPopup->SetVideoSize(record->m_nWidth, record->m_nHeight);
    }
  } else if (!record->m_bSecondKeep) {
    CountUsageEvent(L"Popup(Video(Hide))");
    if (m_videoPopup->GetSafeHwnd()) HidePopup(*m_videoPopup, m_videoPopupFocus);
  }
  return 0;
}

void CBRIOWnd::HidePopup(CDlgMediaPopup& popup, win::HWND& focus) {
  // The window that had the focus before the pop-up showed gets it back when the main
  // window is next activated.
  if (focus && win::IsWindow(focus) && rememberFocusWindow) rememberFocusWindow(focus);
  focus = nullptr;
  popup.ShowWindow(win::SW_HIDE);
}

void CBRIOWnd::RemovePopups() {
  // The picture window is destroyed and made afresh at the next show, whereas the video window is
  // only hidden and keeps its handle for reuse. The focus window is not restored on this path.
  if (m_imagePopup) {
    if (m_imagePopup->GetSafeHwnd()) m_imagePopup->DestroyWindow();
    m_imagePopup.reset();
  }
  if (m_videoPopup && m_videoPopup->GetSafeHwnd()) m_videoPopup->ShowWindow(win::SW_HIDE);
}

win::LRESULT CBRIOWnd::OnGetDocumentBackground(win::WPARAM, win::LPARAM lParam) {
  auto* colour = reinterpret_cast<win::COLORREF*>(lParam);
  if (!colour) return 0;
  *colour = 0xFFFFFF;
  // Any missing link in the chain from view to body, or a colour written in another form, leaves
  // the white set above as the answer.
  CHtmlViewer* viewer = m_bookView ? m_bookView->GetViewer() : nullptr;
  const auto document = viewer ? viewer->GetDocument() : nullptr;
  html::Element* body = document ? document->body() : nullptr;
  // The page's own colour is "#rrggbb"; a colour value keeps red in its low byte.
  const std::string value = body ? win::Utf8FromWide(body->getAttribute(L"bgcolor").value_or(L"")) : std::string();
  unsigned long rgb = 0;
  // Seven characters with a leading # are required, and the parse must reach the end, so "#12345g"
  // is refused. The bytes are then swapped around the middle one: "#102030" is read as 0x102030
  // and stored as 0x302010.
  if (value.size() == 7 && value[0] == '#' &&
      std::from_chars(value.data() + 1, value.data() + value.size(), rgb, 16).ptr == value.data() + value.size())
    *colour = static_cast<win::COLORREF>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  return 0;
}

void CBRIOWnd::FocusPlayButton(bool quiet) {
  CPlayButton* play = m_playControls ? m_playControls->GetPlayButton() : nullptr;
  const win::HWND button = play ? play->GetSafeHwnd() : nullptr;
  if (!button) return;
  // A book that has just loaded is not announced as a focus change: the reader starts
  // playing (which any announcement would stop again) rather than saying "Play button"
  // once more. The focus may come back later than this, when the desktop returns the
  // activation that the load's progress window took, so the quiet lasts a moment.
  if (quiet && skipNextFocusAnnouncement) {
    skipNextFocusAnnouncement(button);
    SetTimer(kQuietFocusTimer, kQuietFocusMs);
  }
  // Remembered before the main window is activated, because that window passes the focus on to
  // whatever was saved last. In the other order it would give the focus to an older window.
  if (rememberFocusWindow) rememberFocusWindow(button);
  mfc::CWnd* main = mfc::AfxGetMainWnd();
  // When the pane itself is the main window, there is no other window to bring forward, and the
  // focus is set directly below.
  if (main && main->GetSafeHwnd() && main->GetSafeHwnd() != m_hWnd) {
    main->SetForegroundWindow();
    // The main window hands the focus on to the window it saved.
    if (win::GetFocus() != button) main->SetFocus();
  }
  // The direct way, used when there is no separate main window or when it did not pass the focus
  // on.
  if (win::GetFocus() != button) win::SetFocus(button);
}

win::POINT CBRIOWnd::ContextMenuPoint() {
  // No pointer position here: the keyboard user's place is the highlighted phrase, and
  // the view's middle when there is none in sight.
  win::RECT client{};
  const win::HWND host = m_browserHost ? m_browserHost : m_hWnd;
  win::GetClientRect(host, &client);
  win::POINT point{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  if (m_pageView && m_bookView && m_pageView->IsLoaded()) {
    const CViewHighlight highlight = m_bookView->GetHighlight();
    long start = highlight.start;
    long end = highlight.end;
    // An element highlight carries only an id, so its text range is looked up in the current
    // document. Start and end are zeroed first: if the element is not found, the range stays empty
    // and the middle of the view is used.
    if (highlight.kind == CViewHighlight::kElement) {
      start = end = 0;
      CHtmlViewer* viewer = m_bookView->GetViewer();
      const auto document = viewer ? viewer->GetDocument() : nullptr;
      const html::Element* element =
          document ? document->getElementById(win::WideFromUtf8(highlight.elementId)) : nullptr;
      if (const auto range = element ? viewer->RangeFromElement(element) : std::nullopt) {
        start = range->start();
        end = range->end();
      }
    }
    if (highlight.kind != CViewHighlight::kNone && end > start) {
      if (const auto geometry = m_pageView->GetRangeGeometry(start, end)) {
        const html::PageMetrics metrics = m_pageView->GetMetrics();
        // The geometry is in unzoomed page units, while the menu needs window pixels. With a zoom
        // of 1.5, a line with left 40 and bottom 100 gives the point (60, 150). A zoom that is not
        // positive counts as 1.
        const double zoom = metrics.zoom > 0 ? metrics.zoom : 1.0;
        // Just below the phrase's first line, where the menu leaves it readable.
        const win::POINT at{static_cast<win::LONG>(geometry->firstLine.left * zoom),
                            static_cast<win::LONG>(geometry->firstLine.bottom * zoom)};
        // A phrase scrolled out of the view would open the menu away from the text, so a point
        // outside the client area is dropped in favour of the middle.
        if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom) point = at;
      }
    }
  }
  // The point is relative to the window named in host, so the conversion must use that same
  // window, which is the pane itself when there is no browser window.
  win::ClientToScreen(host, &point);
  return point;
}

void CBRIOWnd::ShowBookDialog(bool whereAmI) {
  BookSummary summary;
  if (!m_wrapper || !m_wrapper->GetBookSummary(&summary)) return;
  // The keeper's picture is only a fallback, used when the summary brings none of its own.
  if (summary.thumbnailPath.empty() && m_thumbnails) summary.thumbnailPath = m_thumbnails->GetThumbnailOfOpenBook();
  // A hook, when set, replaces the built-in dialog completely, including the saving and restoring
  // of the focus below.
  if (const auto& hook = whereAmI ? showWhereAmI : showBookInfo) {
    hook(summary);
    return;
  }
  // Paired with EndModalFocus at the end, which receives the value returned here. A return added
  // between the two would leave the pair open.
  const win::HWND focus = BeginModalFocus();
  if (whereAmI) {
    CDlgWhereAmI dialog;
    dialog.m_title = summary.title;
    dialog.m_thumbnailPath = summary.thumbnailPath;
    dialog.m_formatName = summary.formatName;
    dialog.m_heading = m_wrapper->GetCurrentHeading(false);
    // The lists count levels from 0 (h1); a person counts from 1, as the headings tree does.
    const int level = m_wrapper->GetCurrentHeadingLevel();
    // Level 0 is shown as "1". A negative level or an empty heading gives an empty text, so no
    // number appears without a heading beside it.
    dialog.m_level = !dialog.m_heading.empty() && level >= 0 ? std::to_wstring(level + 1) : std::wstring();
    // An unknown total is passed on as -1, which keeps it apart from a real length of zero
    // seconds.
    dialog.m_totalTime = summary.totalTime > 0 ? summary.totalTime : -1.0;
    CConductor* conductor = m_wrapper->GetConductor();
    dialog.m_elapsedTime = conductor ? FacesOf(*conductor).state.GetElapsedTime() : 0.0;
    const CNavList& pages = m_wrapper->FindNavList(CPlayControlBar::kPageListName);
    dialog.m_pageCount = static_cast<int>(pages.entries.size());
    if (pages.HasCurrentEntry()) {
      // The list has no index, so the position is found by counting from its start: the third
      // entry is two steps in and becomes page 3. The current entry is converted to a const
      // iterator because both ends of the distance must have one type.
      dialog.m_currentPage =
          1 + static_cast<int>(std::distance(pages.entries.cbegin(),
                                             std::list<CNavListItem>::const_iterator(pages.currentEntry.Get())));
      dialog.m_currentPageLabel = pages.currentEntry->label;
    }
    dialog.DoModal();
  } else {
    CDlgBookInfo dialog;
    dialog.m_title = summary.title;
    dialog.m_author = summary.author;
    dialog.m_location = summary.location;
    dialog.m_length = summary.length;
    dialog.m_thumbnailPath = summary.thumbnailPath;
    dialog.m_formatName = summary.formatName;
    dialog.m_pageCount = summary.pageCount;
    dialog.DoModal();
  }
  EndModalFocus(nullptr, focus);
}
