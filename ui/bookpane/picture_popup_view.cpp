/*
 * Shows one picture file in the pop-up's content window by drawing it straight to the screen.
 * Attach hooks the host's paint message, Navigate loads a picture and asks for a repaint, and
 * Paint copies it. The bitmap belongs to this object and is freed before another is loaded, on
 * Disconnect and on destruction.
 */
#include "ui/bookpane/picture_popup_view.h"

#include "foundation/app_messages.h"
#include "foundation/path_functions.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/wnd.h"
#include "platform/win/user.h"

namespace {

class PicturePopupView : public CImagePopupView {
 public:
  ~PicturePopupView() override { Release(); }

  bool Attach(mfc::CWnd* host, win::HWND owner) override {
    if (!host || !host->GetSafeHwnd()) return false;
    m_host = host;
    m_owner = owner;
    // The handler captures this object, so Disconnect has to replace it before the view goes while
    // the host can still paint.
    host->OnMessageMap(win::WM_PAINT, [this](win::WPARAM, win::LPARAM) -> win::LRESULT {
      Paint();
      return 0;
    });
    return true;
  }

  void Disconnect() override {
    if (m_host) m_host->OnMessageMap(win::WM_PAINT, [](win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    m_host = nullptr;
    m_owner = nullptr;
    Release();
  }

  int Navigate(const std::wstring& url) override {
    Release();
    // "about:blank" empties the pop-up; a picture that cannot be read shows nothing.
    if (url.rfind(L"file:", 0) == 0) m_picture = gdi::LoadImageFile(FileUrlToPath(url));
    if (m_host && m_host->GetSafeHwnd()) m_host->Invalidate(win::TRUE);
    // The pop-up waits for its page as it would for a browser's.
    if (m_owner) win::PostMessageW(m_owner, ZEP_HTMLVIEWER_DOCCOMPLETE, 0, 0);
    return 0;
  }

  bool FitPage(int* width, int* height) override {
    // Stays all zero when no picture is loaded, so the size reported is 0 by 0 and the call still
    // succeeds.
    gdi::BITMAP size{};
    if (m_picture) gdi::GetObjectW(m_picture, sizeof(size), &size);
    *width = size.bmWidth;
    *height = size.bmHeight;
    return true;
  }

 private:
  void Release() {
    if (m_picture) gdi::DeleteObject(m_picture);
    m_picture = nullptr;
  }

  void Paint() {
    const win::HWND window = m_host ? m_host->GetSafeHwnd() : nullptr;
    if (!window) return;
    gdi::PAINTSTRUCT paint{};
    gdi::HDC dc = gdi::BeginPaint(window, &paint);
    if (dc && m_picture) {
      gdi::BITMAP size{};
      gdi::GetObjectW(m_picture, sizeof(size), &size);
      gdi::HDC source = gdi::CreateCompatibleDC(dc);
      gdi::HGDIOBJ old = gdi::SelectObject(source, gdi::ToObject(m_picture));
      // Copied pixel for pixel from the top left corner, without scaling. The host is therefore
      // expected to take the size FitPage gives.
      gdi::BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, gdi::SRCCOPY);
      // A bitmap must not stay selected in a device context that is being deleted, or Release
      // could not free it later.
      gdi::SelectObject(source, old);
      gdi::DeleteDC(source);
    }
    if (dc) gdi::EndPaint(window, &paint);
  }

  mfc::CWnd* m_host = nullptr;
  win::HWND m_owner = nullptr;
  gdi::HBITMAP m_picture = nullptr;
};

}  // namespace

std::unique_ptr<CImagePopupView> CreatePicturePopupView() { return std::make_unique<PicturePopupView>(); }
