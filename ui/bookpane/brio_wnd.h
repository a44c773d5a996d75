#pragma once
// The book pane: the right-hand pane of the main window. It hosts the page view in which
// the book's text is shown and the play-control bar above it, starts the engine (wrapper
// window, then engine thread, each waited for with a time limit) and turns the routed user
// commands into engine commands.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "platform/mfc/wnd.h"
#include "ui/widgets/child_view.h"

namespace html {
class WebPageView;
}
class CBookView;
class CBookmarkBarWnd;
class CDlgImagePopup;
class CDlgMediaPopup;
class CDlgVideoPopup;
class CNextVolumeOffer;
class CThumbnailKeeper;
class CBRIOThread;
class CBRIOWrapperSA;
class CPlayControlBar;
class CReadingPositionStore;
struct BookSummary;

class CBRIOWnd : public CChildView, public CMessageTarget {
 public:
  CBRIOWnd();
  ~CBRIOWnd() override;

  win::BOOL Create(mfc::CWnd* parent, win::UINT id);
  // Null when the engine could not be started.
  CBRIOWrapperSA* GetBRIOWrapper() const { return m_wrapper.get(); }
  // Hands the path to the wrapper as written (an empty path asks the user through the
  // open-dialog hook). Non-zero when a path was handed over.
  int OpenBook(const std::wstring& path);
  // Why the engine could not start; empty when it runs.
  const std::wstring& GetStartError() const { return m_startError; }
  CBookView* GetBookView() const { return m_bookView.get(); }
  win::HWND GetBrowserWindow() const { return m_browserHost; }
  CPlayControlBar* GetPlayControlBar() const { return m_playControls.get(); }
  // The pins of the open book's bookmarks beside the text.
  CBookmarkBarWnd* GetBookmarkBar() const { return m_bookmarkBar.get(); }
  win::HWND GetBookmarkBarWindow() const;
  // Null when the engine could not be started.
  CThumbnailKeeper* GetThumbnails() const { return m_thumbnails.get(); }
  CNextVolumeOffer* GetNextVolumeOffer() const { return m_nextVolume.get(); }
  // Where reading positions are kept; the pane's own last-book store until the library's
  // takes its place (not owned; null returns to the pane's own).
  void SetPositionStore(CReadingPositionStore* store);

  MessageSubscriptions GetSubscriptions() override;
  // The pane's own look (browser insets, frame offsets, the bar's shape), the book's
  // style (redraws the text) and the child view's colours.
  std::vector<std::wstring> GetSettingGroups() override;
  void RegisterDefaultSettings() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;
  win::HWND GetFirstControl() override;
  win::HWND GetLastControl() override;

  // Hooks the integrator fills: the dialogs of other parts of the program.
  std::function<std::wstring()> chooseBookToOpen;  // the open dialog; empty when cancelled
  // The bookshelf, told whether a drive has just arrived; empty when cancelled.
  std::function<std::wstring(bool arrival)> chooseBookFromBookshelf;
  // The where-am-I and book information dialogs; the pane's own when left empty.
  std::function<void(const BookSummary&)> showWhereAmI;
  std::function<void(const BookSummary&)> showBookInfo;
  // The book view's context menu, opened at the screen point (the highlighted phrase or
  // the pane's centre).
  std::function<void(win::POINT screen)> showContextMenu;
  std::function<void()> showHelp;
  std::function<void(const std::wstring& text)> showMessage;
  // The main window's saved focus window (given the focus when the window is activated),
  // and the self-voicing hook's window whose next focus gain is not announced.
  std::function<void(win::HWND)> rememberFocusWindow;
  std::function<void(win::HWND)> skipNextFocusAnnouncement;
  // Our own start page: the only page whose program links are obeyed.
  void SetStartPagePath(const std::wstring& path) { m_startPage = path; }

  static constexpr win::UINT kBrowserId = 0xE900;
  // The browser's edges from the client's (left, top, right, bottom): the bar above it.
  // Defaults of BRIOView/BRIOViewOffsets and BRIOView/BRIOFrameOffsets.
  static constexpr win::RECT kBrowserInsets{5, 63, -5, -11};
  static constexpr win::RECT kFrameOffsets{0, 15, -1, -5};
  const win::RECT& GetBrowserInsets() const { return m_browserInsets; }
  const win::RECT& GetFrameOffsets() const { return m_frameOffsets; }
  static constexpr win::DWORD kStartTimeoutMs = 15000;
  static constexpr win::UINT_PTR kRetryTimer = 0x7B01;
  static constexpr win::UINT kRetryMs = 50;
  static constexpr int kRetryCount = 40;
  // Reserved for the bookmark bar at the browser's left edge.
  static constexpr int kBookmarkBarWidth = 26;
  // How long the play button's focus gain stays unannounced after a book has loaded: the
  // desktop may give the window its activation back a moment later.
  static constexpr win::UINT_PTR kQuietFocusTimer = 0x7B02;
  static constexpr win::UINT kQuietFocusMs = 1500;

 protected:
  int OnCreate(win::CREATESTRUCTW* cs) override;
  void OnDestroy() override;
  void OnSize(win::UINT type, int cx, int cy) override;
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  win::BOOL OnEraseBkgnd(gdi::CDC* dc) override;

 private:
  // Every application message the pane handles and how the router delivers it: the
  // subscriptions are made from the same table, so none is subscribed without a handler.
  struct MessageEntry {
    const unsigned int* message;
    int delivery;
    win::LRESULT (*handler)(CBRIOWnd&, win::WPARAM, win::LPARAM);
  };
  static const std::vector<MessageEntry>& MessageTable();
  win::LRESULT OnGuiOpenBook(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnBookshelf(unsigned int message, win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnOpenClipboard(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnFind(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnZoom(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnBookLoaded(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnFocusPageBox(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnTabFromBrowser(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnShowPopupImage(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnShowPopupVideo(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnGetDocumentBackground(win::WPARAM wParam, win::LPARAM lParam);
  void RemovePopups();
  void HidePopup(CDlgMediaPopup& popup, win::HWND& focus);

  bool StartEngine();
  void StopEngine();
  void Layout(int cx, int cy);
  void ExcludeUnshapedChildren(gdi::CDC* dc);
  win::LRESULT Navigate(int code, const std::wstring* text);
  void RetryNavigation();
  void OnLink(const wchar_t* name, const void* record);
  bool ShowsStartPage() const;
  void Tell(const std::wstring& text);
  void ShowBookDialog(bool whereAmI);
  void FocusPlayButton(bool quiet);
  win::POINT ContextMenuPoint();
  class PlayControlWrapper;

  std::unique_ptr<html::WebPageView> m_pageView;
  std::unique_ptr<CBookView> m_bookView;
  std::unique_ptr<CBRIOWrapperSA> m_wrapper;
  std::unique_ptr<CBRIOThread> m_thread;
  std::unique_ptr<PlayControlWrapper> m_playWrapper;
  std::unique_ptr<CPlayControlBar> m_playControls;
  std::unique_ptr<CBookmarkBarWnd> m_bookmarkBar;
  std::unique_ptr<CThumbnailKeeper> m_thumbnails;
  std::unique_ptr<CNextVolumeOffer> m_nextVolume;
  std::unique_ptr<CDlgImagePopup> m_imagePopup;
  std::unique_ptr<CDlgVideoPopup> m_videoPopup;
  win::HWND m_imagePopupFocus = nullptr;
  win::HWND m_videoPopupFocus = nullptr;
  std::unique_ptr<CReadingPositionStore> m_ownPositionStore;
  CReadingPositionStore* m_positionStore = nullptr;
  win::HWND m_browserHost = nullptr;
  bool m_opening = false;
  // A move the engine refused while it finished the one before; tried again for a while.
  int m_retryCode = 0;
  std::wstring m_retryText;
  bool m_retryHasText = false;
  int m_retriesLeft = 0;
  std::wstring m_lastBookPath;
  std::wstring m_startPage;
  std::wstring m_startError;
  win::RECT m_browserInsets = kBrowserInsets;
  win::RECT m_frameOffsets = kFrameOffsets;
  // The bar's colours: kept for whoever paints with them.
  std::vector<std::pair<std::wstring, win::COLORREF>> m_barColours;
};
