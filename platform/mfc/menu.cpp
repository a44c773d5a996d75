#include "platform/mfc/menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <vector>

namespace mfc {

namespace {
// Our own flag, never one of the caller's: the menu bar's menus start on their first item.
constexpr UINT kSelectFirstByKey = 0x80000000u;
}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  if (m_menu) return FALSE;
  m_menu = new QMenu;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  delete m_menu;
  m_menu = nullptr;
  m_items.clear();
  return TRUE;
}

int CMenu::Find(UINT item, UINT flags) const {
  if (flags & MF_BYPOSITION) return item < m_items.size() ? static_cast<int>(item) : -1;
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (!(m_items[i].flags & (MF_POPUP | MF_SEPARATOR)) && m_items[i].id == item) return static_cast<int>(i);
  return -1;
}

void CMenu::Rebuild() {
  if (!m_menu) return;
  m_menu->clear();
  for (const Item& item : m_items) {
    if (item.flags & MF_SEPARATOR) {
      m_menu->addSeparator();
      continue;
    }
    // The text after the tab is drawn in the key column; no shortcut is made.
    QString text = QString::fromStdWString(item.text);
    QAction* action = nullptr;
    if ((item.flags & MF_POPUP) && item.sub && item.sub->m_menu) {
      item.sub->m_menu->setTitle(text);
      action = m_menu->addMenu(item.sub->m_menu);
    } else {
      action = m_menu->addAction(text);
    }
    action->setData(QVariant::fromValue<qulonglong>(item.id));
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    if (item.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    action->setShortcut(QKeySequence());
  }
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const wchar_t* text) {
  return InsertMenu(static_cast<UINT>(m_items.size()), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const wchar_t* text) {
  if (!m_menu) return FALSE;
  Item item{id, flags & ~MF_BYPOSITION, text ? text : L"", (flags & MF_POPUP) ? reinterpret_cast<CMenu*>(id) : nullptr};
  std::size_t at = m_items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<std::size_t>(position, m_items.size());
  } else if (int found = Find(position, 0); found >= 0) {
    at = static_cast<std::size_t>(found);
  }
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
  Rebuild();
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const wchar_t* text) {
  int at = Find(position, flags);
  if (at < 0) return FALSE;
  Item& item = m_items[static_cast<std::size_t>(at)];
  item.flags = flags & ~MF_BYPOSITION;
  item.id = id;
  item.sub = (flags & MF_POPUP) ? reinterpret_cast<CMenu*>(id) : nullptr;
  if (text) item.text = text;
  Rebuild();
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  int at = Find(position, flags);
  if (at < 0) return FALSE;
  m_items.erase(m_items.begin() + at);
  Rebuild();
  return TRUE;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  int at = Find(item, check);
  if (at < 0) return static_cast<UINT>(-1);
  UINT& flags = m_items[static_cast<std::size_t>(at)].flags;
  UINT old = flags & MF_CHECKED;
  flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
  Rebuild();
  return old;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  int at = Find(item, enable);
  if (at < 0) return static_cast<UINT>(-1);
  UINT& flags = m_items[static_cast<std::size_t>(at)].flags;
  UINT old = flags & (MF_GRAYED | MF_DISABLED);
  flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  Rebuild();
  return old;
}

int CMenu::GetMenuItemCount() const { return m_menu ? static_cast<int>(m_items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= static_cast<int>(m_items.size())) return static_cast<UINT>(-1);
  const Item& item = m_items[static_cast<std::size_t>(position)];
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

int CMenu::GetMenuString(UINT item, std::wstring& text, UINT flags) const {
  int at = Find(item, flags);
  if (at < 0) return 0;
  text = m_items[static_cast<std::size_t>(at)].text;
  return static_cast<int>(text.size());
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[static_cast<std::size_t>(position)].sub;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
  if (!m_menu) return 0;
  HWND ownerHwnd = owner ? owner->GetSafeHwnd() : nullptr;
  // Each highlighted item is told to the owner, in the submenus too: by command, or by
  // position for an item that opens a submenu.
  std::vector<QMetaObject::Connection> hovers;
  std::function<void(CMenu*)> watch = [&](CMenu* menu) {
    hovers.push_back(QObject::connect(menu->m_menu, &QMenu::hovered, menu->m_menu, [ownerHwnd, menu](QAction* action) {
      const int position = static_cast<int>(menu->m_menu->actions().indexOf(action));
      // Qt tells the menus that opened a submenu of its items too.
      if (position < 0) return;
      if (action->menu())
        SendMessageW(ownerHwnd, WM_MENUSELECT, MAKEWPARAM(position, static_cast<int>(MF_HILITE | MF_POPUP)),
                     reinterpret_cast<LPARAM>(menu));
      else
        SendMessageW(ownerHwnd, WM_MENUSELECT,
                     MAKEWPARAM(static_cast<int>(action->data().toULongLong()), static_cast<int>(MF_HILITE)),
                     reinterpret_cast<LPARAM>(menu));
    }));
    for (const Item& item : menu->m_items) {
      if (!item.sub || !item.sub->m_menu || item.sub == menu) continue;
      // Left or Escape in a submenu goes back to the item that opened it; the toolkit does
      // not highlight that item again, so it is told here, once the submenu has gone.
      QMenu* sub = item.sub->m_menu;
      hovers.push_back(QObject::connect(sub, &QMenu::aboutToHide, menu->m_menu, [ownerHwnd, menu, sub] {
        QMenu* parent = menu->m_menu;
        QTimer::singleShot(0, parent, [ownerHwnd, menu, parent, sub] {
          QAction* active = parent->activeAction();
          if (!parent->isVisible() || !active || active->menu() != sub) return;
          const int position = static_cast<int>(parent->actions().indexOf(active));
          if (position >= 0)
            SendMessageW(ownerHwnd, WM_MENUSELECT, MAKEWPARAM(position, static_cast<int>(MF_HILITE | MF_POPUP)),
                         reinterpret_cast<LPARAM>(menu));
        });
      }));
      watch(item.sub);
    }
  };
  if (ownerHwnd && !(flags & TPM_NONOTIFY)) {
    SendMessageW(ownerHwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), 0);
    watch(this);
  }
  // A menu bar's menu opened by a key starts on its first item, as the Down key would put it
  // there, so that the keyboard user hears where the menu begins; one opened by a click
  // waits for the pointer.
  if ((flags & kSelectFirstByKey) && QGuiApplication::mouseButtons() == Qt::NoButton) {
    QMenu* menu = m_menu;
    QTimer::singleShot(0, menu, [menu] {
      if (menu->activeAction() || !menu->isVisible()) return;
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
      QCoreApplication::sendEvent(menu, &down);
    });
  }
  // The menu's own loop keeps serving the runtime's queue: it is driven by Qt's events.
  QAction* chosen = m_menu->exec(QPoint(x, y));
  for (const QMetaObject::Connection& hover : hovers) QObject::disconnect(hover);
  UINT id = chosen ? static_cast<UINT>(chosen->data().toULongLong()) : 0;
  if (flags & TPM_RETURNCMD) return id;
  if (id && ownerHwnd) PostMessageW(ownerHwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
  return id ? TRUE : FALSE;
}

namespace {

class BarStepFilter : public QObject {
 public:
  BarStepFilter(QMenu* menu, int* step) : m_menu(menu), m_step(step) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != m_menu || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    QAction* active = m_menu->activeAction();
    if (key == Qt::Key_Left || (key == Qt::Key_Right && !(active && active->menu()))) {
      *m_step = key == Qt::Key_Left ? -1 : 1;
      m_menu->close();
      return true;
    }
    return false;
  }

 private:
  QMenu* m_menu;
  int* m_step;
};

}  // namespace

UINT CMenu::TrackMenuBarPopup(int x, int y, CWnd* owner, int* step) {
  int taken = 0;
  if (!m_menu) return 0;
  BarStepFilter filter(m_menu, &taken);
  m_menu->installEventFilter(&filter);
  const UINT result = TrackPopupMenu(TPM_LEFTALIGN | kSelectFirstByKey, x, y, owner);
  m_menu->removeEventFilter(&filter);
  if (step) *step = taken;
  return result;
}

}  // namespace mfc
