#include "platform/mfc/widget_bridge.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/menu.h"
#include "platform/win/qt/gui_loop.h"

namespace mfc {

namespace {

constexpr char kBridgeProperty[] = "tg_bridge";

struct Painting {
  gdi::HDC dc = nullptr;
  RECT area;
  bool erased = false;
};
std::map<HWND, Painting>& PaintingNow() {
  static std::map<HWND, Painting> map;
  return map;
}

// The message being delivered from a Qt event, and whether a handler let it pass.
struct Delivery {
  UINT message = 0;
  bool defaulted = false;
};
std::vector<Delivery>& Deliveries() {
  static std::vector<Delivery> stack;
  return stack;
}

std::map<HWND, bool>& LeaveTracking() {
  static std::map<HWND, bool> map;
  return map;
}
HWND g_capture = nullptr;

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

class Bridge : public QObject {
 public:
  explicit Bridge(CWnd* wnd) : wnd_(wnd) {}
  CWnd* wnd_;

  bool eventFilter(QObject* object, QEvent* event) override {
    if (!wnd_ || object != wnd_->GetWidget()) return false;
    HWND hwnd = wnd_->GetSafeHwnd();
    if (!hwnd) return false;
    auto* widget = static_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::Paint:
        if (wnd_->ToolkitPaints()) {
          wnd_->BeforeToolkitPaint();
          return false;
        }
        Paint(hwnd, widget, static_cast<QPaintEvent*>(event));
        return true;
      case QEvent::Show:
        // The background is filled before the paint event: the colours must be in place.
        if (wnd_->ToolkitPaints()) wnd_->BeforeToolkitPaint();
        return false;
      case QEvent::Resize: {
        QSize size = widget->size();
        SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(size.width(), size.height()));
        return false;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return Key(hwnd, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: return Mouse(hwnd, widget, static_cast<QMouseEvent*>(event));
      case QEvent::Leave:
        if (auto it = LeaveTracking().find(hwnd); it != LeaveTracking().end()) {
          LeaveTracking().erase(it);
          SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
        }
        return false;
      case QEvent::Close:
        // The window decides: its default destroys it.
        event->ignore();
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return true;
      case QEvent::ToolTip: return ToolTip(hwnd, widget, static_cast<QHelpEvent*>(event));
      case QEvent::ContextMenu: {
        QPoint g = static_cast<QContextMenuEvent*>(event)->globalPos();
        return DeliverFromToolkit(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(g.x(), g.y()));
      }
      default: return false;
    }
  }

 private:
  void Paint(HWND hwnd, QWidget* widget, QPaintEvent* event) {
    QPainter painter(widget);
    gdi::HDC dc = gdi::CreatePainterDC(&painter, widget->rect());
    QRect r = event->rect();
    PaintingNow()[hwnd] = Painting{dc, RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, false};
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    PaintingNow().erase(hwnd);
    gdi::DeleteDC(dc);
  }

  // A window without a tooltip text of its own asks its parent (TTN_NEEDTEXTW), as the
  // skinned dialogs answer for their buttons.
  bool ToolTip(HWND hwnd, QWidget* widget, QHelpEvent* event) {
    if (!widget->toolTip().isEmpty()) return false;
    HWND parent = ::win::GetParent(hwnd);
    if (!parent) return false;
    NMTTDISPINFOW info;
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(hwnd);
    info.hdr.code = TTN_NEEDTEXTW;
    info.uFlags = TTF_IDISHWND;
    SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    QString text = info.lpszText ? QString::fromWCharArray(info.lpszText) : QString::fromWCharArray(info.szText);
    if (text.isEmpty()) return false;
    QToolTip::showText(event->globalPos(), text.toHtmlEscaped(), widget);
    return true;
  }

  bool Key(HWND hwnd, QKeyEvent* event) {
    // Qt hands a key nobody took to each parent; it belongs to the focused window only.
    if (qt::HwndOf(QApplication::focusWidget()) != hwnd) return false;
    UINT message;
    WPARAM vk;
    LPARAM lParam;
    if (!qt::KeyMessageOf(event, &message, &vk, &lParam)) return false;
    if (DeliverFromToolkit(hwnd, message, vk, lParam)) return true;
    if (event->type() != QEvent::KeyPress) return false;
    UINT charMessage = (message == WM_SYSKEYDOWN) ? WM_SYSCHAR : WM_CHAR;
    bool taken = false;
    for (char32_t c : event->text().toUcs4())
      taken = DeliverFromToolkit(hwnd, charMessage, static_cast<WPARAM>(c), lParam) || taken;
    return taken;
  }

  bool Mouse(HWND hwnd, QWidget* widget, QMouseEvent* event) {
    // An event passed on to a parent is not the parent's message.
    if (lastMouse_ == event && lastType_ == event->type() && lastWidget_ && lastWidget_ != widget) return false;
    lastMouse_ = event;
    lastType_ = event->type();
    lastWidget_ = widget;
    if (g_capture && g_capture != hwnd) return false;
    bool press = event->type() == QEvent::MouseButtonPress;
    bool dbl = event->type() == QEvent::MouseButtonDblClick;
    UINT message = WM_MOUSEMOVE;
    if (event->type() != QEvent::MouseMove) {
      switch (event->button()) {
        case Qt::LeftButton: message = dbl ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case Qt::RightButton: message = dbl ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case Qt::MiddleButton: message = press || dbl ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return false;
      }
    }
    QPoint p = event->position().toPoint();
    return DeliverFromToolkit(hwnd, message, MouseKeys(event->buttons(), event->modifiers()), MAKELPARAM(p.x(), p.y()));
  }

  QEvent* lastMouse_ = nullptr;
  QEvent::Type lastType_ = QEvent::None;
  QPointer<QWidget> lastWidget_;
};

// A window whose class tells the role a screen reader announces; name and state come
// from the widget, which follows the window's text, visibility and enabling.
QAccessible::Role RoleOfClass(const std::wstring& className, DWORD style) {
  std::wstring lower;
  for (wchar_t c : className) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (lower == L"button") {
    switch (style & 0x0F) {
      case 0x02:
      case 0x03:
      case 0x05:
      case 0x06: return QAccessible::CheckBox;
      case 0x04:
      case 0x09: return QAccessible::RadioButton;
      case 0x07: return QAccessible::Grouping;
      default: return QAccessible::Button;
    }
  }
  if (lower == L"static") return QAccessible::StaticText;
  if (lower == L"edit") return QAccessible::EditableText;
  if (lower == L"listbox" || lower == L"syslistview32") return QAccessible::List;
  if (lower == L"combobox") return QAccessible::ComboBox;
  if (lower == L"msctls_trackbar32") return QAccessible::Slider;
  if (lower == L"msctls_progress32") return QAccessible::ProgressBar;
  if (lower == L"systabcontrol32") return QAccessible::PageTabList;
  if (lower == L"systreeview32") return QAccessible::Tree;
  // A dialog inside another window is a page of a tab window or a wizard.
  if (lower == L"#32770") return (style & WS_CHILD) ? QAccessible::PropertyPage : QAccessible::Dialog;
  if (lower == L"tooltips_class32") return QAccessible::ToolTip;
  if (lower == L"tgmenubar") return QAccessible::MenuBar;
  if (lower == L"tgsplitter") return QAccessible::Splitter;
  if (lower == L"tgtoolbar" || lower == L"tgbookmarkbar") return QAccessible::ToolBar;
  // The main window's areas: the book pane, the side panel and the row that holds them.
  if (lower == L"tgpane" || lower == L"tgbriownd" || lower == L"tgtabwnd") return QAccessible::Section;
  return (style & WS_CHILD) ? QAccessible::Pane : QAccessible::Window;
}

// One item of a painted window that has no window of its own: a tab of a tab strip, a
// title of the menu bar or an item of its menus. It reads its text and state from the
// window (or the menu the window shows now) whenever asked, so it never goes stale.
class ItemAccessible : public QAccessibleInterface {
 public:
  // A menu item is found by its positions from the menu bar down; a tab has no path.
  ItemAccessible(QAccessibleInterface* parent, HWND hwnd, int index, std::vector<int> menuPath)
      : parent_(parent), hwnd_(hwnd), index_(index), path_(std::move(menuPath)) {}
  ~ItemAccessible() override { DropChildren(); }

  bool isValid() const override { return IsWindow(hwnd_); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return parent_; }
  int childCount() const override {
    CMenu* sub = SubMenu();
    return sub ? sub->GetMenuItemCount() : 0;
  }
  QAccessibleInterface* child(int index) const override {
    CMenu* sub = SubMenu();
    if (!sub || index < 0 || index >= sub->GetMenuItemCount()) return nullptr;
    std::vector<int> path = path_;
    path.push_back(index_);
    while (static_cast<int>(children_.size()) <= index)
      children_.push_back(
          new ItemAccessible(const_cast<ItemAccessible*>(this), hwnd_, static_cast<int>(children_.size()), path));
    return children_[static_cast<size_t>(index)];
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (size_t i = 0; i < children_.size(); ++i)
      if (children_[i] == child) return static_cast<int>(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    std::wstring name;
    if (IsMenuItem()) {
      if (CMenu* menu = Menu()) menu->GetMenuString(static_cast<UINT>(index_), name, MF_BYPOSITION);
      // The key shown after a tab is the item's shortcut, not its name.
      name = name.substr(0, name.find(L'\t'));
    } else {
      wchar_t buffer[256] = {};
      TCITEMW item;
      item.mask = TCIF_TEXT;
      item.pszText = buffer;
      item.cchTextMax = 256;
      SendMessageW(hwnd_, TCM_GETITEMW, static_cast<WPARAM>(index_), reinterpret_cast<LPARAM>(&item));
      name = buffer;
    }
    QString out;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == L'&' && i + 1 < name.size()) ++i;
      out += QChar(static_cast<char16_t>(name[i]));
    }
    return out;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return parent_ ? parent_->rect() : QRect(); }
  QAccessible::Role role() const override {
    if (!IsMenuItem()) return QAccessible::PageTab;
    return IsSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = !IsMenuItem();
    s.selected = !IsMenuItem() && SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0) == index_;
    // The items of a closed menu are not on the screen.
    s.invisible = path_.size() > 1;
    s.disabled = !IsWindowEnabled(hwnd_);
    return s;
  }

 private:
  bool IsMenuItem() const { return !path_.empty(); }
  // The menu that holds this item, looked up afresh: null once the bar shows another menu.
  CMenu* Menu() const {
    if (!IsMenuItem() || !IsWindow(hwnd_)) return nullptr;
    auto* menu = reinterpret_cast<CMenu*>(SendMessageW(hwnd_, MN_GETHMENU, 0, 0));
    for (size_t i = 1; menu && i < path_.size(); ++i) menu = menu->GetSubMenu(path_[i]);
    return menu;
  }
  CMenu* SubMenu() const {
    CMenu* menu = Menu();
    return menu && index_ < menu->GetMenuItemCount() ? menu->GetSubMenu(index_) : nullptr;
  }
  bool IsSeparator() const {
    CMenu* menu = Menu();
    std::wstring name;
    return menu && menu->GetMenuString(static_cast<UINT>(index_), name, MF_BYPOSITION) == 0 && !SubMenu() &&
           menu->GetMenuItemID(index_) == 0;
  }
  void DropChildren() {
    for (ItemAccessible* c : children_)
      if (QAccessible::Id id = QAccessible::uniqueId(c)) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
  }

  QAccessibleInterface* parent_;
  HWND hwnd_;
  int index_;
  std::vector<int> path_;  // from the menu bar: the bar's index first (0), then each menu's
  mutable std::vector<ItemAccessible*> children_;
};

class WindowAccessible : public QAccessibleWidget {
 public:
  WindowAccessible(QWidget* widget, HWND hwnd, QAccessible::Role role) : QAccessibleWidget(widget, role), hwnd_(hwnd) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::CheckBox || role() == QAccessible::RadioButton) {
      s.checkable = true;
      s.checked = IsWindow(hwnd_) && SendMessageW(hwnd_, 0x00F0 /* BM_GETCHECK */, 0, 0) == 1;
    }
    if (role() == QAccessible::Button)
      s.pressed = IsWindow(hwnd_) && (SendMessageW(hwnd_, 0x00F2 /* BM_GETSTATE */, 0, 0) & 0x4);
    // A two-state push button (mute) is a toggle button to a screen reader.
    if (role() == QAccessible::Button && IsWindow(hwnd_) && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & BS_PUSHLIKE)) {
      s.checkable = true;
      s.checked = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    return s;
  }
  // Buttons are pressed as a click would press them.
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (IsButtonRole() && !names.contains(pressAction())) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && IsButtonRole() && IsWindow(hwnd_) && IsWindowEnabled(hwnd_))
      SendMessageW(hwnd_, BM_CLICK, 0, 0);
    else
      QAccessibleWidget::doAction(name);
  }
  QString text(QAccessible::Text t) const override {
    QString value = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && value.isEmpty() && IsWindow(hwnd_))
      value = QString::fromStdWString(GetWindowTextString(hwnd_));
    return value;
  }

  // A tab strip's tabs and a menu bar's titles are items of the window, not windows.
  int childCount() const override {
    const int items = ItemCount();
    return items >= 0 ? items : QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    const int items = ItemCount();
    if (items < 0) return QAccessibleWidget::child(index);
    if (index < 0 || index >= items) return nullptr;
    // A menu bar's titles carry the path to their menu; a tab strip's tabs none.
    const std::vector<int> path = Menu() ? std::vector<int>{0} : std::vector<int>{};
    while (static_cast<int>(items_.size()) <= index)
      items_.push_back(
          new ItemAccessible(const_cast<WindowAccessible*>(this), hwnd_, static_cast<int>(items_.size()), path));
    return items_[static_cast<size_t>(index)];
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (ItemCount() < 0) return QAccessibleWidget::indexOfChild(child);
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == child) return static_cast<int>(i);
    return -1;
  }
  ~WindowAccessible() override {
    for (ItemAccessible* item : items_)
      if (QAccessible::Id id = QAccessible::uniqueId(item)) QAccessible::deleteAccessibleInterface(id);
  }

 private:
  bool IsButtonRole() const {
    const QAccessible::Role r = role();
    return r == QAccessible::Button || r == QAccessible::CheckBox || r == QAccessible::RadioButton;
  }
  CMenu* Menu() const {
    return role() == QAccessible::MenuBar && IsWindow(hwnd_)
               ? reinterpret_cast<CMenu*>(SendMessageW(hwnd_, MN_GETHMENU, 0, 0))
               : nullptr;
  }
  // The number of items, or -1 for a window whose children are windows.
  int ItemCount() const {
    if (!IsWindow(hwnd_)) return -1;
    if (role() == QAccessible::PageTabList) return static_cast<int>(SendMessageW(hwnd_, TCM_GETITEMCOUNT, 0, 0));
    if (CMenu* menu = Menu()) return menu->GetMenuItemCount();
    return -1;
  }

  HWND hwnd_;
  mutable std::vector<ItemAccessible*> items_;
};

// Qt names a combo box by its value on this platform (a label is meant to name it through a
// relation); a box its window names outright (the page box) keeps that name, and its value
// stays its value.
class NamedComboAccessible : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    auto* combo = static_cast<QComboBox*>(widget());
    const QString value = combo->isEditable() && combo->lineEdit() ? combo->lineEdit()->text() : combo->currentText();
    if (t == QAccessible::Value) return value;
    // Without a name of its own the box is known by its value, as Qt would name it.
    if (t == QAccessible::Name) return combo->accessibleName().isEmpty() ? value : combo->accessibleName();
    return QAccessibleWidget::text(t);
  }
};

// Qt's own controls whose window tells a screen reader more than Qt would: every combo box,
// and the buttons whose owner sets their state. Null for the others.
QAccessibleInterface* OwnAccessibleFor(QWidget* widget, HWND hwnd, DWORD style) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return new NamedComboAccessible(combo);
  // Qt tells a radio button that is not exclusive by itself (its owner checks it) as a check
  // box, and a two-state push button as a check box too: the window's style says what it is.
  const DWORD type = style & BS_TYPEMASK;
  if (hwnd && qobject_cast<QAbstractButton*>(widget) &&
      (type == BS_RADIOBUTTON || ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && (style & BS_PUSHLIKE))))
    return new WindowAccessible(widget, hwnd, RoleOfClass(L"button", style));
  return nullptr;
}

// Qt's factory for its own controls comes before ours, so these interfaces are put in the
// accessibility cache for the widget directly, in place of any Qt made already.
void InstallOwnAccessible(QWidget* widget, HWND hwnd, DWORD style) {
  QAccessibleInterface* own = OwnAccessibleFor(widget, hwnd, style);
  if (!own) return;
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  QAccessible::registerAccessibleInterface(own);
}

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->property(kBridgeProperty).isValid()) return nullptr;

  // Qt's own controls describe themselves; the framework's painted windows need the class.
  if (!dynamic_cast<FrameworkWidget*>(widget)) return nullptr;
  HWND hwnd = qt::HwndOf(widget);
  if (!hwnd) return nullptr;
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return new WindowAccessible(widget, hwnd, RoleOfClass(name, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE))));
}

}  // namespace

void AttachBridge(QWidget* widget, CWnd* wnd) {
  if (auto* old = widget->property(kBridgeProperty).value<QObject*>()) {
    static_cast<Bridge*>(old)->wnd_ = wnd;
    return;
  }
  auto* bridge = new Bridge(wnd);
  bridge->setParent(widget);
  widget->setProperty(kBridgeProperty, QVariant::fromValue<QObject*>(bridge));
  widget->installEventFilter(bridge);
  ApplyFocusPolicy(widget, wnd->GetStyle());
  InstallOwnAccessible(widget, wnd->GetSafeHwnd(), wnd->GetStyle());
}

void DetachBridge(QWidget* widget) {
  if (auto* old = widget->property(kBridgeProperty).value<QObject*>()) static_cast<Bridge*>(old)->wnd_ = nullptr;
}

void NoteDefaulted(CWnd*, UINT message) {
  auto& stack = Deliveries();
  if (!stack.empty() && stack.back().message == message) stack.back().defaulted = true;
}

void NoteTakenByDefault(UINT message) {
  auto& stack = Deliveries();
  if (!stack.empty() && stack.back().message == message) stack.back().defaulted = false;
}

bool DeliverFromToolkit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Deliveries().push_back({message, false});
  SendMessageW(hwnd, message, wParam, lParam);
  bool defaulted = Deliveries().back().defaulted;
  Deliveries().pop_back();
  return !defaulted;
}

void ApplyFont(QWidget* widget, gdi::HFONT font) {
  if (!widget) return;
  gdi::LOGFONTW info;
  if (!font || !gdi::GetObjectW(font, sizeof info, &info)) {
    widget->setFont(QFont());
    return;
  }
  QFont qfont;
  qfont.setFamilies(gdi::FamiliesFor(QString::fromWCharArray(info.lfFaceName)));
  // A negative height is the character height, a positive one the cell height: both are
  // taken as pixels here.
  if (info.lfHeight != 0) qfont.setPixelSize(std::abs(info.lfHeight));
  if (info.lfWeight > 0) qfont.setWeight(static_cast<QFont::Weight>(std::clamp(info.lfWeight / 10 * 10, 100, 900)));
  qfont.setItalic(info.lfItalic != 0);
  qfont.setUnderline(info.lfUnderline != 0);
  qfont.setStrikeOut(info.lfStrikeOut != 0);
  widget->setFont(qfont);
}

void ApplyFocusPolicy(QWidget* widget, DWORD style) {
  if (dynamic_cast<FrameworkWidget*>(widget))
    widget->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

BOOL PaintDefaultBackground(CWnd* wnd, gdi::HDC dc) {
  if (!dc) return FALSE;
  RECT r;
  wnd->GetClientRect(&r);
  gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  gdi::FillRect(dc, &r, brush);
  gdi::DeleteObject(brush);
  return TRUE;
}

void InstallFrameworkServices() {
  static bool installed = false;
  if (installed || !qt::IsGuiLoopInstalled()) return;
  installed = true;
  gdi::WindowDCProvider provider;
  provider.beginPaint = [](HWND hwnd, gdi::PAINTSTRUCT* ps) -> gdi::HDC {
    auto it = PaintingNow().find(hwnd);
    if (it == PaintingNow().end()) return nullptr;
    ps->hdc = it->second.dc;
    ps->rcPaint = it->second.area;
    ps->fErase = FALSE;
    if (!it->second.erased) {
      it->second.erased = true;
      ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(it->second.dc), 0) ? FALSE : TRUE;
    }
    return it->second.dc;
  };
  provider.endPaint = [](HWND, const gdi::PAINTSTRUCT*) {};
  SetWindowDCProvider(provider);
  QAccessible::installFactory(AccessibleFactory);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || !(track->dwFlags & TME_LEAVE) || !IsWindow(track->hwndTrack)) return FALSE;
  LeaveTracking()[track->hwndTrack] = true;
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old = g_capture;
  if (old && old != hwnd) ReleaseCapture();
  g_capture = hwnd;
  if (QWidget* w = qt::WidgetOf(hwnd)) w->grabMouse();
  return old;
}

BOOL ReleaseCapture() {
  if (!g_capture) return FALSE;
  if (QWidget* w = qt::WidgetOf(g_capture)) w->releaseMouse();
  g_capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return g_capture; }

}  // namespace mfc
