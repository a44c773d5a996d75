#include "app/splash.h"

#include "foundation/app_messages.h"
#include "platform/mfc/controls.h"

using namespace mfc;

int CSplashSync::SetText(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_text = text;
  if (m_window) m_window->PostMessage(ZEP_DO_UPDATE_SPLASH, 0, 0);
  return 1;
}

int CSplashSync::Close() {
  std::unique_lock<std::mutex> hold(m_lock);
  if (!m_window) {
    m_closeRequested = true;
    return 0;
  }
  // The window may still have an update to read from the record: it deletes the record
  // itself when it handles the close, after everything posted before.
  m_closeRequested = true;
  m_window->PostMessage(ZEP_DO_PROGRESS_WND_CLOSE, 0, 0);
  return 0;
}

bool CSplashSync::AttachDialog(CSplashDialog* window) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_window = window;
  if (!m_closeRequested) {
    if (!m_text.empty()) window->PostMessage(ZEP_DO_UPDATE_SPLASH, 0, 0);
    return false;
  }
  // The record goes now, so the window takes the text with it rather than reading it later.
  window->ShowText(m_text);
  window->PostMessage(ZEP_DO_PROGRESS_WND_CLOSE, 0, 0);
  m_window = nullptr;
  hold.unlock();
  delete this;
  return true;
}

std::wstring CSplashSync::GetText() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_text;
}

CSplashDialog::CSplashDialog(CSplashSync* sync) : CDialog(kTemplateId, nullptr), m_sync(sync) {
  SetInitialSize(kWidth, kHeight);
  m_font.CreatePixelFont(18, L"Arial", true);
}

CSplashDialog::~CSplashDialog() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CSplashDialog::Show() {
  // The record is gone once a close has been handled; the handlers below check for that.
  OnMessageMap(ZEP_DO_UPDATE_SPLASH, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_sync) ShowText(m_sync->GetText());
    return 1;
  });
  OnMessageMap(ZEP_DO_PROGRESS_WND_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    delete m_sync;
    m_sync = nullptr;
    DestroyWindow();
    return 0;
  });
  if (!Create(kTemplateId, nullptr)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CSplashDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_text.Create(L"", WS_CHILD | WS_VISIBLE, RECT{40, 200, kWidth - 40, kHeight - 30}, this, kTextId);
  m_text.SetFont(&m_font, TRUE);
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
  // Attaching may hand over a close already asked for, which deletes the record.
  if (m_sync && m_sync->AttachDialog(this)) m_sync = nullptr;
  return TRUE;
}

void CSplashDialog::ShowText(const std::wstring& text) {
  m_text.SetWindowText(text);
  m_text.SetAccessibleName(text);
  Invalidate();
  UpdateWindow();
}

void CSplashDialog::OnPaint() {
  CPaintDC dc(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  // The picture: a deep blue field with a lighter band behind the text.
  dc.FillSolidRect(&client, gdi::RGB(24, 44, 92));
  RECT band{0, 180, client.right, client.bottom};
  dc.FillSolidRect(&band, gdi::RGB(40, 70, 140));
}

HBRUSH CSplashDialog::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetTextColor(gdi::RGB(255, 255, 255));
  dc->SetBkMode(gdi::TRANSPARENT);
  return reinterpret_cast<HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH));
}

std::wstring CSplashDialog::GetShownText() const { return m_text.GetSafeHwnd() ? m_text.GetWindowText() : L""; }
