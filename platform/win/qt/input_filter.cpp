#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/win/input.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/win/qt/qt_internal.h"

namespace win::qt {

namespace {

constexpr LPARAM HTCLIENT = 1;

struct FedKey {
  bool valid = false;
  int key = 0;
  bool release = false;
  UINT message = 0;
  WPARAM vk = 0;
  LPARAM lParam = 0;
  bool eaten = false;
};

unsigned ScanCodeOf(const QKeyEvent* event) {
  // X key codes are the PC scan codes moved up by 8.
  quint32 code = event->nativeScanCode();
  return code > 8 ? (code - 8) & 0xFF : 0;
}

UINT KeyMessage(bool up, bool altHeld, int vk) {
  // Alt with another key, or Alt alone, makes the system-key messages.
  bool sys = altHeld || vk == VK_MENU;
  if (up) return sys ? WM_SYSKEYUP : WM_KEYUP;
  return sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
}

int GenericModifier(int vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

// Each event from the keyboard or the mouse carries the modifiers held when it happened; the
// key table follows them, so that a modifier whose release never reached us (it came while
// a modal window was opening, which the toolkit drops, or went to another program) is not
// held for the keys after. The key an event is about is left to its own press or release:
// the toolkit reports the state from before the event for it.
void MatchModifiersOf(const QInputEvent* event, int vk = 0) {
  if (!event->spontaneous()) return;
  const Qt::KeyboardModifiers held = event->modifiers();
  const int own = GenericModifier(vk);
  auto state = [&](Qt::KeyboardModifier modifier, int generic) {
    return own == generic ? -1 : (held & modifier) ? 1 : 0;
  };
  input::MatchModifiers(state(Qt::ShiftModifier, VK_SHIFT), state(Qt::ControlModifier, VK_CONTROL),
                        state(Qt::AltModifier, VK_MENU));
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return OnKey(object, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: return OnMouse(object, static_cast<QMouseEvent*>(event));
      case QEvent::ApplicationDeactivate:
        // Releases that happen elsewhere never reach us.
        input::ResetKeys();
        return false;
      default: return false;
    }
  }

  FedKey last_;

 private:
  // Qt hands an event it was not accepted for to each parent in turn; the chains hear it
  // only at its first widget.
  bool FirstDelivery(QObject* object, QEvent* event, QWidget** widget) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return false;
    if (event == lastEvent_ && event->type() == lastType_ && lastReceiver_ && w != lastReceiver_ &&
        w->isAncestorOf(lastReceiver_))
      return false;
    lastEvent_ = event;
    lastType_ = event->type();
    lastReceiver_ = w;
    *widget = w;
    return true;
  }

  bool OnKey(QObject* object, QKeyEvent* event) {
    QWidget* widget = nullptr;
    if (!FirstDelivery(object, event, &widget)) return false;
    // An open popup (a menu, a drop-down list) has the keyboard to itself, as a menu's
    // own loop has: no hotkey may act on the window behind it. A key let go there is up
    // all the same: Alt let go in the menu it opened is up once the menu has gone, and the
    // letters typed next are not taken for Alt with them.
    const int vk = VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey());
    MatchModifiersOf(event, vk);
    if (QApplication::activePopupWidget()) {
      if (vk != 0 && event->type() == QEvent::KeyRelease)
        input::NoteKey(SidedKeyOf(vk, event->nativeVirtualKey()), false);
      return false;
    }
    // A view that runs its keys elsewhere (the web view's page) sends a key its page did
    // not use to itself again, as a new event and perhaps after the focus has moved on: the
    // chains heard that key already. Keys from the keyboard are spontaneous, and the
    // toolkit's own shortcut check goes to the focused widget.
    if (!event->spontaneous() && widget != QApplication::focusWidget()) return false;
    if (vk == 0) return false;
    if (event->type() == QEvent::KeyPress && pendingPress_.valid && pendingPress_.key == event->key()) {
      // Heard already at its shortcut check.
      pendingPress_.valid = false;
      last_ = pendingPress_;
      return pendingPress_.eaten || PreTranslate(widget, pendingPress_);
    }
    bool up = event->type() == QEvent::KeyRelease;
    if (up) pendingPress_.valid = false;
    FedKey fed = Feed(vk, event, up);
    last_ = fed;
    if (event->type() == QEvent::ShortcutOverride) {
      pendingPress_ = fed;
      // Accepting the override keeps the key from every shortcut; its press is then eaten.
      if (fed.eaten) event->accept();
      return fed.eaten;
    }
    return fed.eaten || PreTranslate(widget, fed);
  }

  // A key the hooks left goes through the loop's pre-translation before its window sees
  // it, as a queued key would: the frame's menu keys and the panes' own keys live there.
  bool PreTranslate(QWidget* widget, const FedKey& fed) {
    QWidget* focus = QApplication::focusWidget();
    MSG msg{};
    msg.hwnd = HwndOf(focus ? focus : widget);
    if (!msg.hwnd) return false;
    msg.message = fed.message;
    msg.wParam = fed.vk;
    msg.lParam = fed.lParam;
    return PreTranslateToolkitMessage(msg);
  }

  FedKey Feed(int vk, QKeyEvent* event, bool up) {
    unsigned native = event->nativeVirtualKey();
    bool wasDown = input::NoteKey(SidedKeyOf(vk, native), !up);
    if (event->isAutoRepeat() && !up) wasDown = true;
    bool altHeld = GetKeyState(VK_MENU) < 0;
    FedKey fed;
    fed.valid = true;
    fed.key = event->key();
    fed.release = up;
    fed.vk = static_cast<WPARAM>(vk);
    fed.message = KeyMessage(up, altHeld || (up && vk == VK_MENU), vk);
    fed.lParam =
        input::MakeKeyLParam(std::max(event->count(), 1), static_cast<int>(ScanCodeOf(event)),
                             IsExtendedKey(event->key(), event->modifiers(), native), altHeld, up ? true : wasDown, up);
    fed.eaten = input::FeedKeyboardHooks(vk, fed.lParam);
    return fed;
  }

  bool OnMouse(QObject* object, QMouseEvent* event) {
    QWidget* widget = nullptr;
    if (!FirstDelivery(object, event, &widget)) return false;
    MatchModifiersOf(event);
    HWND hwnd = HwndOf(widget);
    if (!hwnd) return false;
    UINT message = WM_MOUSEMOVE;
    bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    bool dbl = event->type() == QEvent::MouseButtonDblClick;
    int buttonKey = 0;
    if (event->type() != QEvent::MouseMove) {
      switch (event->button()) {
        case Qt::LeftButton:
          message = dbl ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          buttonKey = VK_LBUTTON;
          break;
        case Qt::RightButton:
          message = dbl ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          buttonKey = VK_RBUTTON;
          break;
        case Qt::MiddleButton:
          message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          buttonKey = VK_MBUTTON;
          break;
        default: return false;
      }
    }
    if (buttonKey) input::NoteKey(buttonKey, press);
    if (press) {
      // Every click tells the window first, so that focus watchers know the focus change
      // that follows comes from the mouse.
      SendMessageW(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(GetAncestorRoot(hwnd)),
                   static_cast<LPARAM>((static_cast<LPARAM>(message) << 16) | HTCLIENT));
    }
    QPoint global = event->globalPosition().toPoint();
    return input::FeedMouseHooks(message, POINT{global.x(), global.y()}, hwnd);
  }

  QEvent* lastEvent_ = nullptr;
  QEvent::Type lastType_ = QEvent::None;
  QPointer<QWidget> lastReceiver_;
  FedKey pendingPress_;
};

InputFilter* g_filter = nullptr;

}  // namespace

void InstallInputFilter(QObject* application) {
  if (g_filter) return;
  g_filter = new InputFilter;
  g_filter->setParent(application);
  application->installEventFilter(g_filter);
  QObject::connect(application, &QObject::destroyed, [] { g_filter = nullptr; });
  auto* app = qobject_cast<QApplication*>(application);
  if (!app) return;
  QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
    // A menu or a drop-down list has the keyboard without having the focus: the control
    // behind it keeps it, so that nothing is heard leaving it, coming back to it, or
    // passing from one menu of the bar to the next.
    if (now && !HwndOf(now) && now->window()->windowType() == Qt::Popup) return;
    input::FocusChangedByToolkit(now ? HwndOf(now) : nullptr);
  });
  QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
    if (QWidget* active = QApplication::activeWindow())
      if (HWND hwnd = HwndOf(active)) input::ActivatedByToolkit(hwnd);
  });
}

bool KeyMessageOf(const QKeyEvent* event, UINT* message, WPARAM* vk, LPARAM* lParam) {
  int key = VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey());
  if (key == 0) return false;
  bool up = event->type() == QEvent::KeyRelease;
  if (g_filter && g_filter->last_.valid && g_filter->last_.key == event->key() && g_filter->last_.release == up) {
    *message = g_filter->last_.message;
    *vk = g_filter->last_.vk;
    *lParam = g_filter->last_.lParam;
    return true;
  }
  bool altHeld = GetKeyState(VK_MENU) < 0;
  *message = KeyMessage(up, altHeld, key);
  *vk = static_cast<WPARAM>(key);
  *lParam = input::MakeKeyLParam(1, static_cast<int>(ScanCodeOf(event)),
                                 IsExtendedKey(event->key(), event->modifiers(), event->nativeVirtualKey()), altHeld,
                                 up || event->isAutoRepeat(), up);
  return true;
}

}  // namespace win::qt
