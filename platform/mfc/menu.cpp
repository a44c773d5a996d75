#include "platform/mfc/menu.h"

#include <QAction>
#include <QMenu>

namespace mfc {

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
  QMetaObject::Connection hover;
  if (ownerHwnd && !(flags & TPM_NONOTIFY)) {
    SendMessageW(ownerHwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), 0);
    hover = QObject::connect(m_menu, &QMenu::hovered, m_menu, [ownerHwnd, this](QAction* action) {
      auto id = static_cast<int>(action->data().toULongLong());
      SendMessageW(ownerHwnd, WM_MENUSELECT, MAKEWPARAM(id, static_cast<int>(MF_HILITE)), reinterpret_cast<LPARAM>(this));
    });
  }
  // The menu's own loop keeps serving the runtime's queue: it is driven by Qt's events.
  QAction* chosen = m_menu->exec(QPoint(x, y));
  if (hover) QObject::disconnect(hover);
  UINT id = chosen ? static_cast<UINT>(chosen->data().toULongLong()) : 0;
  if (flags & TPM_RETURNCMD) return id;
  if (id && ownerHwnd) PostMessageW(ownerHwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
  return id ? TRUE : FALSE;
}

}  // namespace mfc
