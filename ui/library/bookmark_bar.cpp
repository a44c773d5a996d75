/*
 * Keeps a list of pins, each with a button as its child window, and turns clicks on them into
 * routed messages. The handlers set up in MapMessages change the pin records by id and mark the
 * bar dirty; moves, showing and stacking reach the screen when the update message runs Layout. A
 * button sends its clicks to the bar as WM_COMMAND, and OnCommand passes them to the router with
 * the pin's id. A new pin therefore has to be moved, shown and followed by an update before it
 * appears in its place.
 */
#include "ui/library/bookmark_bar.h"

#include "engine/conductor/conductor_report.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/gdi/dc.h"
#include "ui/library/dialog_support.h"

using namespace mfc;

namespace {

constexpr UINT VK_SPACE_KEY = 0x20, VK_RETURN_KEY = 0x0D;

// Pins count as being at one spot just when all four edges agree; one pixel of difference keeps
// them apart.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// --- pin button ---

CBookmarkIconButton::CBookmarkIconButton() : m_icon(LoadLibraryIcon(356, 24)) {}

CBookmarkIconButton::~CBookmarkIconButton() {
  // The window goes before the icon, so that no paint can draw with a destroyed icon.
  if (GetSafeHwnd()) DestroyWindow();
  if (m_icon) gdi::DestroyIcon(m_icon);
}

BOOL CBookmarkIconButton::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, m_background);
  return TRUE;
}

void CBookmarkIconButton::OnPaint() {
  CPaintDC dc(this);
  if (m_icon)
    gdi::DrawIconEx(dc.GetSafeHdc(), m_iconX, m_iconY, m_icon, m_iconWidth, m_iconHeight, 0, nullptr, gdi::DI_NORMAL);
}

void CBookmarkIconButton::Notify(UINT code) {
  // The send is synchronous, and what it sets off may remove the pin and with it this button, so
  // the handlers below touch no member after Notify returns.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// The click is reported on the press, not the release. In a double click the first press has
// therefore already sent code 0 when code 5 follows.
void CBookmarkIconButton::OnLButtonDown(UINT, CPoint) { Notify(0); }
void CBookmarkIconButton::OnLButtonDblClk(UINT, CPoint) { Notify(5); }

void CBookmarkIconButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_SPACE_KEY || vk == VK_RETURN_KEY)
    Notify(0);
  else
    CWnd::OnKeyDown(vk, repeat, flags);
}

// --- bar ---

CBookmarkBarWnd::CBookmarkBarWnd()
    : CPromptAccessEntry("Dlg_Bookmark"), m_backgroundColor(gdi::GetSysColor(gdi::COLOR_WINDOW)) {
  MapMessages();
}

CBookmarkBarWnd::~CBookmarkBarWnd() {
  if (m_joinedRouter) CMessageRouter::GetRouter().RemoveTarget(this);
  if (GetSafeHwnd()) DestroyWindow();
}

MessageSubscriptions CBookmarkBarWnd::GetSubscriptions() {
  // Just these two messages are subscribed to; the pin messages have to be sent to the bar's own
  // window.
  return {{ZEP_DO_BRIOWRAPPER_BOOKMARKBARBGCOLOR, DELIVERY_SEND}, {ZEP_BRIOWND_GETWRAPPER, DELIVERY_SEND}};
}

int CBookmarkBarWnd::OnCreate(CREATESTRUCTW* cs) {
  const int result = CWnd::OnCreate(cs);
  // The target window is set before joining, so the router does not receive a target without one.
  m_hTargetWnd = m_hWnd;
  m_joinedRouter = CMessageRouter::GetRouter().AddTarget(this);
  SetAccessibleName(GetPrompt("bookmarkBar", L"Bookmarks"));
  return result;
}

void CBookmarkBarWnd::OnDestroy() {
  // The buttons are destroyed while their parent window still exists.
  RemoveAllPins();
  if (m_joinedRouter) CMessageRouter::GetRouter().RemoveTarget(this);
  // Clearing the flag keeps the destructor from leaving the router a second time.
  m_joinedRouter = false;
  CWnd::OnDestroy();
}

void CBookmarkBarWnd::MapMessages() {
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARCREATEPIN,
               [this](WPARAM, LPARAM l) { return CreatePin(reinterpret_cast<const BookmarkPinDescription*>(l)); });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEPIN,
               [this](WPARAM, LPARAM l) { return RemovePin(static_cast<int>(l)); });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEALLPINS, [this](WPARAM, LPARAM) -> LRESULT {
    RemoveAllPins();
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARMOVEPIN, [this](WPARAM, LPARAM l) -> LRESULT {
    const auto* move = reinterpret_cast<const BookmarkPinMove*>(l);
    Pin* pin = move ? FindPin(move->id) : nullptr;
    // The record holds a position and a size, the pin holds edges: x 2, y 100, width 24 and height
    // 24 become 2, 100, 26, 124. Without a record the zeros go unused, as pin is null.
    const RECT rect{move ? move->x : 0, move ? move->y : 0, move ? move->x + move->width : 0,
                    move ? move->y + move->height : 0};
    if (pin && pin->button && pin->button->GetSafeHwnd() && !SameRect(pin->rect, rect)) {
      pin->rect = rect;
      m_dirty = true;
    }
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARSHOWPIN, [this](WPARAM show, LPARAM l) -> LRESULT {
    if (Pin* pin = FindPin(static_cast<int>(l))) {
      pin->shown = show != 0;
      // The wish is compared with the real window, not with the former flag. A pin hidden beneath
      // another in its stack thus marks the bar dirty again, which costs one more layout.
      if (pin->button->GetSafeHwnd() && (pin->button->IsWindowVisible() != 0) != pin->shown) m_dirty = true;
    }
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, [this](WPARAM active, LPARAM l) -> LRESULT {
    if (Pin* pin = FindPin(static_cast<int>(l))) {
      // The comparison needs the old state, so it comes before the assignment. A change matters to
      // the layout because it can alter which pin leads a stack.
      if (pin->active != (active != 0) && pin->button->GetSafeHwnd()) m_dirty = true;
      pin->active = active != 0;
    }
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, [this](WPARAM, LPARAM l) -> LRESULT {
    Pin* pin = FindPin(static_cast<int>(l));
    return pin && pin->active ? 1 : 0;
  });
  // The id comes in wParam here, as lParam carries the result's address. The answer is the
  // button's present place in bar coordinates, so a move shows up after the next update; an
  // unknown id gives an empty rectangle.
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARGETPINRECT, [this](WPARAM id, LPARAM l) -> LRESULT {
    auto* out = reinterpret_cast<RECT*>(l);
    if (!out) return 0;
    *out = RECT{0, 0, 0, 0};
    Pin* pin = FindPin(static_cast<int>(id));
    if (pin && pin->button->GetSafeHwnd()) {
      pin->button->GetWindowRect(out);
      ScreenToClient(out);
    }
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_dirty) Layout();
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARINVALIDATE, [this](WPARAM, LPARAM) -> LRESULT {
    Invalidate(TRUE);
    return 0;
  });
  OnMessageMap(ZEP_DO_BRIOWRAPPER_BOOKMARKBARBGCOLOR, [this](WPARAM, LPARAM) -> LRESULT {
    gdi::COLORREF color = 0;
    CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_GETHTMLDOCBGCOLOR, 0, reinterpret_cast<LPARAM>(&color));
    // The color stays zero when nothing fills it in, and the old background is then kept. Black
    // has the same value and is treated alike.
    if (color != 0) {
      m_backgroundColor = color;
      for (Pin& pin : m_pins) pin.button->SetBackgroundColor(color);
      Invalidate(TRUE);
    }
    return 0;
  });
  OnMessageMap(ZEP_BRIOWND_GETWRAPPER, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

// The pointer leads into m_pins, so it holds until a pin is added or removed. With duplicate ids
// the first pin is found.
CBookmarkBarWnd::Pin* CBookmarkBarWnd::FindPin(int id) {
  for (Pin& pin : m_pins)
    if (pin.id == id) return &pin;
  return nullptr;
}

LRESULT CBookmarkBarWnd::CreatePin(const BookmarkPinDescription* description) {
  if (!description || !GetSafeHwnd()) return 0;
  auto button = std::make_unique<CBookmarkIconButton>();
  button->SetBackgroundColor(m_backgroundColor);
  // The button is made without WS_VISIBLE and stays hidden until Layout shows it. Its control id
  // is the bookmark id, which comes back in one 16-bit word with each click, so ids must lie
  // between 0 and 65535.
  if (!button->Create(nullptr, L"Bookmark", WS_CHILD | WS_TABSTOP, RECT{2, 0, 24, 24}, this,
                      static_cast<UINT>(description->id)))
    return 0;
  // A screen reader names the pin by its bookmark.
  button->SetAccessibleName(GetPrompt("pinName", L"Bookmark") + L" " + description->title);
  Pin pin;
  pin.button = std::move(button);
  pin.id = description->id;
  pin.title = description->title;
  // The pin is recorded once its window exists, so a failed creation leaves the list as it was.
  m_pins.push_back(std::move(pin));
  m_dirty = true;
  return 1;
}

LRESULT CBookmarkBarWnd::RemovePin(int id) {
  for (auto it = m_pins.begin(); it != m_pins.end(); ++it) {
    if (it->id != id) continue;
    const BOOL destroyed = it->button->GetSafeHwnd() ? it->button->DestroyWindow() : TRUE;
    // The record goes even when destroying the window failed; the return value alone tells of
    // that.
    m_pins.erase(it);
    m_dirty = true;
    return destroyed ? 1 : 0;
  }
  // An id without a pin counts as success, since there is nothing left to remove.
  return 1;
}

// Erasing the records destroys the buttons, whose destructors close their windows. No layout is
// needed, as no pin remains to be placed.
void CBookmarkBarWnd::RemoveAllPins() { m_pins.clear(); }

void CBookmarkBarWnd::Layout() {
  // Groups of shown pins at one spot; an active pin leads its group.
  std::vector<std::vector<Pin*>> groups;
  // Take A, B and C, shown at one rectangle, with B active: A opens the group, B is put before it
  // and C goes to the end, giving B, A, C. B is then shown and the others are hidden. The groups
  // hold pointers into m_pins, so the list must not change during this method.
  std::vector<bool> grouped(m_pins.size(), false);
  for (size_t i = 0; i < m_pins.size(); ++i) {
    if (grouped[i]) continue;
    grouped[i] = true;
    std::vector<Pin*> group{&m_pins[i]};
    // A pin that is not to be shown stays alone in its group, which lets the second pass hide it
    // without covering another.
    if (m_pins[i].shown) {
      for (size_t j = i + 1; j < m_pins.size(); ++j) {
        if (grouped[j] || !m_pins[j].shown || !SameRect(m_pins[j].rect, m_pins[i].rect)) continue;
        grouped[j] = true;
        // Once an active pin leads, later active ones go to the end, so the earliest in the list
        // wins.
        if (m_pins[j].active && !group.front()->active)
          group.insert(group.begin(), &m_pins[j]);
        else
          group.push_back(&m_pins[j]);
      }
    }
    groups.push_back(std::move(group));
  }
  for (auto& group : groups) {
    for (size_t k = 0; k < group.size(); ++k) {
      Pin& pin = *group[k];
      if (k == 0 && pin.shown) {
        const RECT& r = pin.rect;
        pin.button->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 SWP_SHOWWINDOW | SWP_NOZORDER);
        pin.button->Invalidate();
      } else if (pin.button->IsWindowVisible()) {
        pin.button->ShowWindow(SW_HIDE);
      }
    }
  }
  m_dirty = false;
}

void CBookmarkBarWnd::RouteClick(int id, int value) {
  CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_BOOKMARKPINCLICK, static_cast<WPARAM>(id), value);
}

BOOL CBookmarkBarWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  // Other codes and ids without a pin go to the base class.
  Pin* pin = (code == 0 || code == 5) ? FindPin(LOWORD(wParam)) : nullptr;
  if (!pin) return CWnd::OnCommand(wParam, lParam);
  // An active pin routes 1 for either kind of click. An inactive one routes 0 for a single click,
  // and 1 followed by 0 for a double click.
  if (pin->active) {
    RouteClick(pin->id, 1);
  } else if (code == 5) {
    RouteClick(pin->id, 1);
    RouteClick(pin->id, 0);
  } else {
    RouteClick(pin->id, 0);
  }
  return TRUE;
}

void CBookmarkBarWnd::OnContextMenu(CWnd*, CPoint) {
  CConductorReport report;
  report.kind = 10;
  report.text2 = L"text";
  report.text3 = L"oncontextmenu";
  // The report lives on the stack, which works because SendMessage returns after the parent has
  // handled it.
  if (CWnd* parent = GetParent()) parent->SendMessage(ZEP_CONDUCTOR_REPORT, reinterpret_cast<WPARAM>(&report), 0);
}

BOOL CBookmarkBarWnd::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  // Two pixels at the left and top are left to the border lines. The bottom lines lie inside the
  // filled area, so the fill must come first.
  RECT fill{client.left + 2, client.top + 2, client.right, client.bottom};
  dc->FillSolidRect(&fill, m_backgroundColor);
  struct Line {
    int color;
    int x0, y0, x1, y1;
  };
  const Line lines[] = {
      {gdi::COLOR_3DSHADOW, client.left, client.bottom, client.left, client.top},
      {gdi::COLOR_3DSHADOW, client.left, client.top, client.right, client.top},
      {gdi::COLOR_3DHILIGHT, client.left, client.bottom - 1, client.right, client.bottom - 1},
      {gdi::COLOR_3DDKSHADOW, client.left + 1, client.bottom - 1, client.left + 1, client.top + 1},
      {gdi::COLOR_3DDKSHADOW, client.left + 1, client.top + 1, client.right, client.top + 1},
      {gdi::COLOR_3DLIGHT, client.left + 1, client.bottom - 2, client.right, client.bottom - 2},
  };
  for (const Line& line : lines) {
    gdi::CPen pen(gdi::PS_SOLID, 1, gdi::GetSysColor(line.color));
    gdi::CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(line.x0, line.y0);
    dc->LineTo(line.x1, line.y1);
    // The old pen is put back before this one is destroyed at the end of the pass, as GDI does not
    // delete a pen still selected.
    dc->SelectObject(old);
  }
  return TRUE;
}

// The bar draws itself in OnEraseBkgnd; the paint object is still needed to mark the area as
// painted, or WM_PAINT would keep coming.
void CBookmarkBarWnd::OnPaint() { CPaintDC dc(this); }
