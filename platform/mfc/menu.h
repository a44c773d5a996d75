// Menus over QMenu. An item's text may carry its key after a tab ("Open\tCtrl+O"): the key
// is shown as text in the menu's key column and never becomes a Qt shortcut, so the hook
// chains stay the only place keys are bound.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/wnd.h"

class QMenu;

namespace mfc {

constexpr UINT MF_STRING = 0x0000, MF_BYCOMMAND = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000,
               MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_HILITE = 0x0080,
               MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_RETURNCMD = 0x0100, TPM_NONOTIFY = 0x0080;
// Asks a window that shows a menu (a menu bar) for it: the answer is its CMenu*, or 0.
constexpr UINT MN_GETHMENU = 0x01E1;

class CMenu {
 public:
  CMenu();
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreatePopupMenu();
  // A menu bar's menu: its items are the titles of the menus it opens.
  BOOL CreateMenu() {
    m_bar = true;
    return CreatePopupMenu();
  }
  bool IsMenuBar() const { return m_bar; }
  BOOL DestroyMenu();
  // For MF_POPUP the id is a CMenu* whose items become the submenu (it stays owned by the
  // caller and must outlive this menu).
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const wchar_t* text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const wchar_t* text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const wchar_t* text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT EnableMenuItem(UINT item, UINT enable);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, std::wstring& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  // Runs the menu at a screen point. With TPM_RETURNCMD the chosen id is returned (0 for
  // none); otherwise the owner gets WM_COMMAND with it. Hovering an item sends the owner
  // WM_MENUSELECT.
  UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
  // TrackPopupMenu for a menu of a menu bar: Left, and Right on an item without a submenu,
  // close it and give the step to the neighbouring title (-1, +1) in `step` (0 otherwise).
  UINT TrackMenuBarPopup(int x, int y, CWnd* owner, int* step);
  QMenu* GetQMenu() const { return m_menu; }

 private:
  struct Item {
    UINT_PTR id = 0;
    UINT flags = 0;
    std::wstring text;
    CMenu* sub = nullptr;
  };
  int Find(UINT item, UINT flags) const;
  void Rebuild();
  QMenu* m_menu = nullptr;
  std::vector<Item> m_items;
  bool m_bar = false;
};

}  // namespace mfc
