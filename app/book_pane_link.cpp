/*
 * Gives the main frame plain functions that work on the book pane through its general window type.
 * CreateBookPane makes the pane and sets its callbacks for the context menu, the saved focus
 * window and the self-voice hook; the other functions cast the window back and forward the
 * request. Queries about parts of the pane check each part first, so a missing bar or wrapper
 * yields null or a default.
 */
#include "app/book_pane_link.h"

#include "app/book_context_menu.h"
#include "app/main_frame.h"
#include "foundation/file_functions.h"
#include "foundation/global_settings.h"
#include "platform/mfc/app.h"
#include "ui/bookpane/brio_wnd.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/play_control_bar.h"
#include "ui/selfvoice/self_voice_hook.h"

namespace {

// The cast is not checked at run time, so each function here must be given a window that
// CreateBookPane made.
CBRIOWnd& Pane(mfc::CWnd& pane) { return static_cast<CBRIOWnd&>(pane); }

}  // namespace

std::unique_ptr<mfc::CWnd> CreateBookPane(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size) {
  // The bar's icons and the format pictures are looked up by number from here on.
  static const int images = RegisterBookPaneImages();
  (void)images;
  auto pane = std::make_unique<CBRIOWnd>();
  pane->showContextMenu = [](win::POINT at) { ShowBookContextMenu(at, mfc::AfxGetMainWnd()); };
  pane->rememberFocusWindow = [](win::HWND window) { SavedFocusWindow() = window; };
  pane->skipNextFocusAnnouncement = [](win::HWND window) {
    // The hook is looked up at each call, and one that is switched off is left alone, so no window
    // to skip is stored while nothing is being spoken.
    if (CSelfVoiceHook* hook = GetSelfVoiceHook(); hook && hook->IsOn()) hook->SetSkipFocusWindow(window);
  };
  // On failure the pane is still owned here and is destroyed on return. On success the caller
  // becomes the owner, while the splitter works with the bare pointer.
  if (!splitter.CreateView(row, col, pane.get(), size)) return nullptr;
  return pane;
}

void SubscribeBookPane(mfc::CWnd& pane) { Pane(pane).Subscribe(); }

void ReleaseBookPane(mfc::CWnd& pane) { LeaveSettings(&Pane(pane)); }

CGraphicalSplitterDraw* BookPaneSplitterDraw(mfc::CWnd& pane) { return &Pane(pane); }

int OpenBookFile(mfc::CWnd& pane, const std::wstring& path, int) {
  CBRIOWnd& book = Pane(pane);
  if (!PathExists(path) || !book.GetBRIOWrapper()) return 1;
  // The two results run opposite ways: OpenBook returns non-zero when it succeeds, whereas callers
  // of this function get 0 for success and 1 for failure.
  return book.OpenBook(path) != 0 ? 0 : 1;
}

void SetStartPage(mfc::CWnd& pane, const std::wstring& path) { Pane(pane).SetStartPagePath(path); }

int LoadLastBook(mfc::CWnd& pane, bool force) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  // With force the setting is not consulted. The early 1 matches the failure result of
  // OpenBookFile, so the caller cannot tell a switched-off setting from a book that could not be
  // opened.
  if (!force && !store.GetSetting(L"Settings", L"loadLastBook").GetBool()) return 1;
  return OpenBookFile(pane, store.GetSetting(L"Settings", L"lastBookPath").GetString(), 0);
}

CBRIOWrapperSA* GetBookPaneWrapper(mfc::CWnd& pane) { return Pane(pane).GetBRIOWrapper(); }

int GetBookZoomPercent(mfc::CWnd& pane) {
  CBRIOWrapperSA* wrapper = Pane(pane).GetBRIOWrapper();
  return wrapper && wrapper->GetConductor() ? wrapper->GetZoomPercent() : 100;
}

win::HWND GetBookPanePlayButton(mfc::CWnd& pane) {
  CPlayControlBar* bar = Pane(pane).GetPlayControlBar();
  CPlayButton* play = bar ? bar->GetPlayButton() : nullptr;
  return play ? play->GetSafeHwnd() : nullptr;
}

BookPaneVoicedWindows GetBookPaneVoicedWindows(mfc::CWnd& pane) {
  BookPaneVoicedWindows windows;
  windows.bookView = Pane(pane).GetBrowserWindow();
  if (CPlayControlBar* bar = Pane(pane).GetPlayControlBar()) {
    if (CGraphicalButton* reset = bar->GetButton(CPlayControlBar::kZoomReset)) windows.zoomReset = reset->GetSafeHwnd();
    if (CPageNumberCombo* box = bar->GetPageBox()) windows.pageBox = box->GetSafeHwnd();
  }
  return windows;
}
