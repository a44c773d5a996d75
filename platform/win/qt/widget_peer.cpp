/*
 * Joins the runtime's windows to Qt widgets. BindWidget stores the window handle in a property of
 * the widget, copies the window's current state over and installs a peer; from then on the
 * runtime's calls to show, move, stack or repaint the window reach the widget through that peer.
 * HwndOf and WidgetOf translate between the two sides by reading the same property.
 */
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/win/qt/gui_loop.h"
#include "platform/win/qt/window_state.h"
#include "platform/win/runtime_internal.h"

namespace win::qt {

namespace {

constexpr char kHwndProperty[] = "tg_hwnd";

class WidgetPeer : public WindowPeer {
 public:
  explicit WidgetPeer(QWidget* widget) : widget_(widget) {}

  void Show(bool visible, bool activate) override {
    if (!widget_) return;
    widget_->setVisible(visible);
    // A child widget is left alone here, because Activate acts on the whole top-level window
    // around it.
    if (visible && activate && widget_->isWindow()) Activate();
  }
  void SetEnabled(bool enabled) override {
    if (widget_) widget_->setEnabled(enabled);
  }
  void SetBounds(const RECT& r) override {
    if (widget_) widget_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  RECT GetBounds() const override {
    if (!widget_) return RECT{};
    QRect g = widget_->geometry();
    // Win32's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
    // itself. A widget at x 10 with width 100 gives 110 here, where right() would give 109.
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }
  void SetText(const std::wstring& text) override {
    if (!widget_) return;
    QString title = QString::fromStdWString(text);
    if (widget_->isWindow()) widget_->setWindowTitle(title);
    widget_->setAccessibleName(title);
  }
  void Focus() override {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
  }
  void Activate() override {
    if (!widget_) return;
    QWidget* window = widget_->window();
    window->raise();
    // Without a window manager nothing else makes the window active.
    window->activateWindow();
  }
  void Restack(HWND insertAfter) override {
    if (!widget_) return;
    // HWND_TOPMOST is a plain raise here; it does not keep the widget above others afterwards.
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
      widget_->raise();
    } else if (insertAfter == HWND_BOTTOM) {
      widget_->lower();
    } else if (QWidget* above = WidgetOf(insertAfter)) {
      // A handle without a widget matches no branch and leaves the order as it is.
      widget_->stackUnder(above);
    }
  }
  void Invalidate(const RECT* area) override {
    if (!widget_) return;
    if (area)
      widget_->update(QRect(area->left, area->top, area->right - area->left, area->bottom - area->top));
    else
      widget_->update();
  }
  void Update() override {
    if (widget_) widget_->repaint();
  }
  POINT ClientToScreen(POINT p) const override {
    if (!widget_) return p;
    QPoint g = widget_->mapToGlobal(QPoint(p.x, p.y));
    return POINT{g.x(), g.y()};
  }

 private:
  // Turns null by itself when Qt deletes the widget, so a peer that outlives its widget does
  // nothing instead of touching freed memory.
  QPointer<QWidget> widget_;
};

}  // namespace

void BindWidget(HWND hwnd, QWidget* widget) {
  if (!hwnd || !widget) return;
  widget->setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
  // The window can have got its style and title before it had a widget, so they are carried over
  // once here.
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  widget->setEnabled(!(style & WS_DISABLED));
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  if (*title) widget->setAccessibleName(QString::fromWCharArray(title));
  SetWindowPeer(hwnd, std::make_shared<WidgetPeer>(widget));
  // A widget that goes away leaves a window without a peer, never a dangling one.
  QObject::connect(widget, &QObject::destroyed, [hwnd] {
    if (IsWindow(hwnd)) SetWindowPeer(hwnd, nullptr);
  });
  if (style & WS_VISIBLE) {
    widget->show();
    if (widget->isWindow() && !(style & WS_CHILD)) SetActiveWindow(hwnd);
  } else if (!widget->isWindow()) {
    // Qt shows children together with their parent unless they were hidden explicitly; a top-level
    // widget needs no such call.
    widget->hide();
  }
}

bool IsMinimized(HWND hwnd) {
  const QWidget* widget = WidgetOf(hwnd);
  return widget && widget->window()->isMinimized();
}

void Unminimize(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  QWidget* window = widget->window();
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

HWND HwndOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kHwndProperty);
    if (v.isValid()) {
      auto hwnd = reinterpret_cast<HWND>(v.value<quintptr>());
      // A handle whose window is gone is passed over and the search goes on with the parent.
      if (IsWindow(hwnd)) return hwnd;
    }
  }
  return nullptr;
}

QWidget* WidgetOf(HWND hwnd) {
  auto w = detail::FindWindowRecord(hwnd);
  if (!w) return nullptr;
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->property(kHwndProperty).value<quintptr>() == reinterpret_cast<quintptr>(hwnd)) return widget;
  return nullptr;
}

}  // namespace win::qt
