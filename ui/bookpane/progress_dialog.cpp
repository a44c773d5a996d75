/*
 * Paints a progress bar by hand and runs the small window around it, from its making to its
 * closing or its failed state. Open ties the window to a relay, OnInitDialog builds the controls
 * and then reports to that relay, and a timer steps the bar. After that the relay drives the
 * window through SetMessageText and the ZEP_DO_PROGRESS_WND messages mapped in the constructor.
 * Window and relay share one link, m_sync: whichever side ends first clears it, so that the relay
 * is released only once.
 */
#include "ui/bookpane/progress_dialog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/app_messages.h"
#include "ui/bookpane/announcement_dlg.h"
#include "ui/bookpane/progress_sync.h"
#include "ui/widgets/paint_palette.h"

using namespace mfc;

BOOL CProgressBarCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto repaint = [this] { Invalidate(FALSE); };
  switch (message) {
    case PBM_SETRANGE:
      *result = MAKELPARAM(m_low, m_high);
      m_low = LOWORD(static_cast<std::uintptr_t>(lParam));
      m_high = HIWORD(static_cast<std::uintptr_t>(lParam));
      // Keeps the position inside the new range. std::clamp needs a lower bound that is not above
      // the upper one, hence the max for a range whose high end lies below its low end.
      m_pos = std::clamp(m_pos, m_low, std::max(m_low, m_high));
      repaint();
      return TRUE;
    case PBM_SETPOS:
      *result = m_pos;
      m_pos = std::clamp(static_cast<int>(wParam), m_low, std::max(m_low, m_high));
      repaint();
      return TRUE;
    case PBM_SETSTEP:
      *result = m_step;
      m_step = static_cast<int>(wParam);
      return TRUE;
    case PBM_STEPIT:
      // Past the end the bar starts again, so that it keeps moving while nobody knows how
      // long the work takes.
      *result = m_pos;
      m_pos += m_step;
      // With range 0 to 50 and step 1, position 50 goes to 51 and wraps to 0 + (51 - 50 - 1) = 0.
      // A larger overshoot is carried into the next round: in 0 to 100, 95 plus 10 gives 4.
      if (m_pos > m_high) m_pos = m_low + (m_pos - m_high - 1);
      repaint();
      return TRUE;
    case PBM_GETPOS: *result = m_pos; return TRUE;
    case PBM_SETBARCOLOR:
      *result = m_hasColor ? m_color : 0xFF000000;
      m_hasColor = true;
      m_color = static_cast<COLORREF>(lParam);
      repaint();
      return TRUE;
    case PBM_SETMARQUEE:
      *result = TRUE;
      repaint();
      return TRUE;
    default: return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
}

void CProgressBarCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetPaletteColor(L"bgMedium", kPaletteBrush));
  const COLORREF bar = m_hasColor ? m_color : GetPaletteColor(L"gradientColor", kPaletteBrush);
  const int inner = std::max(0, client.Width() - 2);
  const int range = std::max(1, m_high - m_low);
  // The track leaves one pixel of frame on each side. A client 202 wide at position 25 of 0 to 50
  // gives 200 * 25 / 50 = 100 pixels. The product is taken in 64 bits so that it cannot overflow
  // before the division.
  const int reach = static_cast<int>(static_cast<long long>(inner) * (m_pos - m_low) / range);
  if (GetStyle() & PBS_MARQUEE) {
    const int block = std::max(1, inner / 5);
    // The block halts at the right edge instead of leaving the track: with inner at 200 it is 40
    // wide, and from position 40 of 0 to 50 it stays at 160 until the position wraps.
    const int left = std::min(reach, inner - block);
    dc.FillSolidRect(1 + left, 1, block, client.Height() - 2, bar);
  } else if (reach > 0) {
    dc.FillSolidRect(1, 1, reach, client.Height() - 2, bar);
  }
  const COLORREF frame = GetPaletteColor(L"LtoDShadowOuter", kPalettePen);
  dc.FillSolidRect(0, 0, client.Width(), 1, frame);
  dc.FillSolidRect(0, client.Height() - 1, client.Width(), 1, frame);
  dc.FillSolidRect(0, 0, 1, client.Height(), frame);
  dc.FillSolidRect(client.Width() - 1, 0, 1, client.Height(), frame);
}

CProgressDialog::CProgressDialog() : CGraphicalDialog(kTemplateId, nullptr) {
  SetInitialSize(DluX(233), DluY(88));
  OnMessageMap(ZEP_DO_PROGRESS_WND_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    KillTimer(kTimerId);
    EndDialog(0);
    return 0;
  });
  OnMessageMap(ZEP_DO_PROGRESS_WND_SHOW_OK, [this](WPARAM, LPARAM) -> LRESULT {
    ShowFailed();
    return 0;
  });
  OnMessageMap(ZEP_DO_PROGRESS_WND_ENABLE_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    m_button.EnableWindow(TRUE);
    m_button.SetFocus();
    return 0;
  });
}

CProgressDialog::~CProgressDialog() { ReleaseSync(); }

// Runs from both PostNcDestroy and the destructor. The link is cleared before the call because
// Release may delete the relay; a second run then finds null and does nothing. After the relay's
// own Close the link is already null.
void CProgressDialog::ReleaseSync() {
  if (CProgressSync* relay = m_sync) {
    m_sync = nullptr;
    relay->Release();
  }
}

namespace {

// The windows Open made. An ended window's object is deleted at the next Open (or at exit),
// never from inside its own message handling.
std::vector<std::unique_ptr<CProgressDialog>>& OpenedWindows() {
  static std::vector<std::unique_ptr<CProgressDialog>> windows;
  return windows;
}

}  // namespace

CProgressDialog* CProgressDialog::Open(CProgressSync* relay) {
  auto& windows = OpenedWindows();
  std::erase_if(windows, [](const auto& window) { return !window->GetSafeHwnd(); });
  auto dialog = std::make_unique<CProgressDialog>();
  // The relay must be attached before Create, since OnInitDialog reports the window to it.
  dialog->SetSync(relay);
  if (!dialog->Create(kTemplateId, nullptr)) return nullptr;  // the destructor released the relay
  windows.push_back(std::move(dialog));
  return windows.back().get();
}

// May be called before the window exists: the text is kept and OnInitDialog applies it. The
// accessible name gets the text unbroken, while the control shows it with line breaks.
void CProgressDialog::SetMessageText(const std::wstring& text) {
  m_messageText = text;
  if (m_message.GetSafeHwnd()) {
    m_message.SetAccessibleName(text);
    FitMessage();
  }
}

namespace {

// The text broken into lines no wider than width: at spaces, and inside a word (a long
// path) only where nothing else will do.
std::wstring BreakIntoLines(const std::wstring& text, int width,
                            const std::function<int(const std::wstring&)>& measure) {
  std::wstring lines, line;
  size_t at = 0;
  // With room for six equally wide characters, "go to abcdefgh" becomes "go to", "abcdef" and
  // "gh": the long word first closes the current line, then is cut. Repeated spaces give empty
  // words, which are skipped, so they shrink to one.
  while (at < text.size()) {
    size_t end = text.find(L' ', at);
    std::wstring word = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    at = end == std::wstring::npos ? text.size() : end + 1;
    while (!word.empty()) {
      const std::wstring joined = line.empty() ? word : line + L" " + word;
      if (measure(joined) <= width) {
        line = joined;
        break;
      }
      if (!line.empty()) {
        lines += line + L"\n";
        line.clear();
        continue;
      }
      // At least one character is taken on each pass, even when it is wider than the line;
      // otherwise the word would never get shorter and the loop would not end.
      size_t fits = 1;
      while (fits < word.size() && measure(word.substr(0, fits + 1)) <= width) ++fits;
      lines += word.substr(0, fits) + L"\n";
      word.erase(0, fits);
    }
  }
  return lines + line;
}

}  // namespace

void CProgressDialog::FitMessage() {
  gdi::CClientDC dc(&m_message);
  CFont* font = m_message.GetFont();
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  CRect area;
  m_message.GetWindowRect(&area);
  ScreenToClient(&area);
  const auto measure = [&](const std::wstring& part) { return static_cast<int>(dc.GetTextExtent(part).cx); };
  const std::wstring shown = BreakIntoLines(m_messageText, area.Width(), measure);
  const int lineHeight = static_cast<int>(dc.GetTextExtent(L"Ag").cy);
  if (old) dc.SelectObject(old);
  m_message.SetWindowText(shown);
  // A reason naming a file takes more than the template's one line: the window grows to
  // show every line, the bar and the button moving down with it.
  const int lines = 1 + static_cast<int>(std::count(shown.begin(), shown.end(), L'\n'));
  // Taking off the earlier growth gives the template's height, so repeated calls do not add up. If
  // that is 20 pixels and a line takes 16, three lines want 48 - 20 = 28 more; a later single line
  // wants 0, and delta is -28, which shrinks the window again.
  const int wanted = std::max(0, lines * lineHeight - (area.Height() - m_messageGrowth));
  const int delta = wanted - m_messageGrowth;
  if (delta == 0) return;
  m_messageGrowth = wanted;
  m_message.SetWindowPos(nullptr, 0, 0, area.Width(), area.Height() + delta,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  for (CWnd* below : {static_cast<CWnd*>(&m_bar), static_cast<CWnd*>(&m_button)}) {
    CRect place;
    below->GetWindowRect(&place);
    ScreenToClient(&place);
    below->SetWindowPos(nullptr, place.left, place.top + delta, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  CRect window;
  GetWindowRect(&window);
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + delta, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  UpdateWindowRegion();
}

void CProgressDialog::SetButtonText(const std::wstring& text) {
  m_buttonText = text;
  if (m_button.GetSafeHwnd()) m_button.SetWindowText(text);
}

BOOL CProgressDialog::OnInitDialog() {
  m_message.Create(L"Static", WS_CHILD | WS_VISIBLE, TemplateRect(7, 26, 219, 17), this, kMessageId);
  m_bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH | PBS_MARQUEE, TemplateRect(7, 44, 219, 14), this, kBarId);
  m_button.Create(L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_DEFPUSHBUTTON,
                  TemplateRect(86, 66, 53, 15), this, kButtonId);
  CGraphicalDialog::OnInitDialog();
  // The range has 51 positions and the timer below steps one every 100 ms, so a sweep takes about
  // 5 seconds.
  m_bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 50));
  m_bar.SendMessage(PBM_SETSTEP, 1);
  SetMessageText(m_messageText);
  SetButtonText(m_buttonText);
  SetTimer(kTimerId, 100);
  // Comes after the controls, texts and timer because the relay may answer at once, with new
  // texts, a failure or a close. A close deletes the relay and sets m_sync to null during this
  // call, so the relay must not be used afterwards.
  if (m_sync) m_sync->SetDialog(this);
  UpdateWindowRegion();
  return FALSE;
}

void CProgressDialog::OnTimer(UINT_PTR id) {
  if (m_bar.GetSafeHwnd()) m_bar.SendMessage(PBM_STEPIT);
  CGraphicalDialog::OnTimer(id);
}

// The timer has to stop first: its next step would move the full bar from 50 past the end and back
// to 0. The button is enabled before it gets the focus, as a disabled window cannot take it.
void CProgressDialog::ShowFailed() {
  KillTimer(kTimerId);
  m_button.EnableWindow(TRUE);
  m_button.SetFocus();
  // Without the marquee bit OnPaint fills the bar up to its position, so position 50, the top of
  // the range set in OnInitDialog, paints the whole track red.
  m_bar.ModifyStyle(PBS_MARQUEE, 0);
  m_bar.SendMessage(PBM_SETMARQUEE, 0);
  m_bar.SendMessage(PBM_SETBARCOLOR, 0, gdi::RGB(255, 0, 0));
  m_bar.SendMessage(PBM_SETPOS, 50);
  m_bar.Invalidate(TRUE);
  m_bar.UpdateWindow();
}

void CProgressDialog::PostNcDestroy() {
  CGraphicalDialog::PostNcDestroy();
  // Closed by the user (button, Escape) while the relay still waits: the relay goes now,
  // which gives the focus back, not when the object is deleted.
  ReleaseSync();
}
