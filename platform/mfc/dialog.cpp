#include "platform/mfc/dialog.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "platform/mfc/widget_bridge.h"
#include "platform/win/qt/gui_loop.h"

namespace mfc {

constexpr UINT BM_CLICK_MESSAGE = 0x00F5;

// Raises a modal dialog whenever another top-level window of the program is shown or gets
// a new surface, and once when the loop starts.
class KeepAboveFilter : public QObject {
 public:
  explicit KeepAboveFilter(QWidget* dialog) : dialog_(dialog) {
    qApp->installEventFilter(this);
    Raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::PlatformSurface || type == QEvent::WinIdChange) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow() && widget != dialog_) Raise();
    }
    return false;
  }

 private:
  void Raise() {
    QPointer<QWidget> guard(dialog_);
    QTimer::singleShot(0, this, [guard] {
      if (!guard || !guard->isVisible()) return;
      guard->raise();
      guard->activateWindow();
    });
  }
  QPointer<QWidget> dialog_;
};

std::unique_ptr<QObject> KeepAbove(QWidget* dialog) { return std::make_unique<KeepAboveFilter>(dialog); }

// The dialog manager's keys: what a control did not take reaches the dialog.
class DialogWidget : public FrameworkWidget {
 public:
  DialogWidget(QWidget* owner, CDialog* dialog) : FrameworkWidget(owner), dialog_(dialog) {
    setWindowFlags(Qt::Dialog);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    HWND self = dialog_->GetSafeHwnd();
    switch (event->key()) {
      case Qt::Key_Escape: PostMessageW(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        HWND focus = GetFocus();
        wchar_t cls[16] = {};
        GetClassNameW(focus, cls, 16);
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(focus, GWL_STYLE));
        // A focused push button is pressed; anything else means the default button.
        if (focus && std::wstring(cls) == L"button" && (style & 0x0F) <= 1 && IsChild(self, focus))
          PostMessageW(focus, BM_CLICK_MESSAGE, 0, 0);
        else
          PostMessageW(self, WM_COMMAND, MAKEWPARAM(static_cast<int>(dialog_->GetDefID()), 0), 0);
        return;
      }
      default: FrameworkWidget::keyPressEvent(event);
    }
  }

 private:
  CDialog* dialog_;
};

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

QWidget* CDialog::CreateWidget(QWidget*) {
  // Not a Qt child of its owner: disabling the owner for a modal loop would disable the
  // dialog with it.
  return new DialogWidget(nullptr, this);
}

BOOL CDialog::MakeWindow(CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  m_ended = false;
  RECT r{0, 0, m_width, m_height};
  if (!CreateEx(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, L"#32770", L"",
                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, r, nullptr, 0))
    return FALSE;
  if (SendMessage(WM_INITDIALOG, 0, 0)) {
    // The dialog gives the focus to its first tab stop unless it placed it itself.
    if (HWND first = ::win::GetNextDlgTabItem(m_hWnd, nullptr, FALSE)) ::win::SetFocus(first);
  }
  if (GetStyle() & WS_CHILD) return TRUE;  // a page inside another window
  QWidget* widget = ::win::qt::WidgetOf(m_hWnd);
  // A dialog that paints its own title band has dropped the caption: the window manager
  // must not add a second title bar above it.
  if (widget && !(GetStyle() & WS_CAPTION)) widget->setWindowFlag(Qt::FramelessWindowHint, true);
  PlaceOverOwner();
  return TRUE;
}

void CDialog::PlaceOverOwner() {
  RECT own{};
  GetWindowRect(&own);
  // A dialog that placed itself while it was set up stays where it put itself.
  if (own.left != 0 || own.top != 0) return;
  RECT area{};
  HWND owner = m_pParentWnd ? GetAncestorRoot(m_pParentWnd->GetSafeHwnd()) : nullptr;
  if (owner && ::win::IsWindowVisible(owner)) {
    ::win::GetWindowRect(owner, &area);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect geometry = screen->availableGeometry();
    area = RECT{geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
  } else {
    return;
  }
  int width = own.right - own.left, height = own.bottom - own.top;
  int x = area.left + std::max(0, ((area.right - area.left) - width) / 2);
  int y = area.top + std::max(0, ((area.bottom - area.top) - height) / 2);
  MoveWindow(x, y, width, height, FALSE);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_templateId = templateId;
  m_modal = false;
  if (!MakeWindow(parent)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  DWORD gui = GetGuiThreadId();
  if (gui && gui != GetCurrentThreadId() && qt::IsGuiLoopInstalled()) {
    INT_PTR result = -1;
    RunOnGuiThread([&] { result = DoModal(); });
    return result;
  }
  m_modal = true;
  // A dialog without a parent belongs to the window that was active when it came.
  const HWND activeBefore = ::win::GetActiveWindow();
  if (!MakeWindow(m_pParentWnd)) {
    m_modal = false;
    return -1;
  }
  HWND owner = m_pParentWnd ? GetAncestorRoot(m_pParentWnd->GetSafeHwnd()) : nullptr;
  bool ownerEnabled = owner && ::win::IsWindowEnabled(owner);
  if (ownerEnabled) ::win::EnableWindow(owner, FALSE);
  HWND focus = ::win::GetFocus();
  ShowWindow(SW_SHOW);
  if (focus && IsChild(m_hWnd, focus)) ::win::SetFocus(focus);
  // Without a window manager a window mapped after this one would cover the dialog and
  // take its keys: the main window is mapped again when the web view first gives it a GL
  // surface, which can happen while the dialog runs. Keep the dialog on top meanwhile.
  std::unique_ptr<QObject> keepOnTop;
  if (QWidget* widget = ::win::qt::WidgetOf(m_hWnd)) keepOnTop = KeepAbove(widget);
  if (!m_ended) {
    if (qt::IsGuiLoopInstalled()) {
      qt::RunNestedLoop([this] { return m_ended; });
    } else {
      MSG msg;
      while (!m_ended && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (!m_ended) PostQuitMessage(0);
    }
  }
  if (ownerEnabled) ::win::EnableWindow(owner, TRUE);
  // The activation goes back while the dialog is still a window: the window getting it
  // then learns that it comes from a dialog of ours, not from another program (the dialog
  // destroyed first would leave the activation to no one, and the window manager would
  // hand it back from nowhere). A dialog over another modal one leaves the activation to
  // the toolkit as before.
  if (ownerEnabled)
    SetActiveWindow(owner);
  else if (!owner && activeBefore && activeBefore != m_hWnd && ::win::IsWindow(activeBefore) && m_hWnd &&
           ::win::GetActiveWindow() == m_hWnd)
    SetActiveWindow(activeBefore);
  if (m_hWnd) DestroyWindow();
  m_modal = false;
  return m_ended ? m_result : IDCANCEL;
}

void CDialog::EndDialog(int result) {
  m_result = result;
  m_ended = true;
  if (m_modal) {
    if (m_hWnd) ShowWindow(SW_HIDE);
    qt::WakeNestedLoops();
  } else {
    DestroyWindow();
  }
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnClose() { OnCancel(); }

void CDialog::NextDlgCtrl() { SendMessage(WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() { SendMessage(WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->GetSafeHwnd()), TRUE);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != 0) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_INITDIALOG: *result = OnInitDialog(); return TRUE;
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : ::win::GetNextDlgTabItem(m_hWnd, ::win::GetFocus(), wParam ? TRUE : FALSE);
      if (target) ::win::SetFocus(target);
      *result = 0;
      return TRUE;
    }
    case DM_GETDEFID: *result = MAKELPARAM(static_cast<int>(m_defId), 0x534B); return TRUE;
    case DM_SETDEFID:
      m_defId = static_cast<UINT>(wParam);
      *result = TRUE;
      return TRUE;
    default: return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
}

}  // namespace mfc
