/*
 * Shows the open book's bookmarks in a list box, with a header row before each run of bookmarks
 * that share a chapter. Routed messages drive it: a loaded book refills the list, an added or
 * updated bookmark changes one row, and an active bookmark is selected while Add is switched off.
 * User commands go out as messages carrying a bookmark id or record. Rows are matched by the
 * bookmark id kept as item data, because headers make row numbers differ from bookmark positions.
 */
#include "ui/sidepanel/prop_page_bookmarks.h"

#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/usage_events.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

CPropPage_Bookmarks::CPropPage_Bookmarks() : CSidePanelPage(kTemplateId, "Tab_Bookmarks", {L"Bookmarks"}) {
  OnMessageMap(ZEP_ON_BRIOWRAPPER_BOOKLOADED, [this](WPARAM, LPARAM) -> LRESULT {
    Fill();
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK, [this](WPARAM id, LPARAM) -> LRESULT {
    Mark(static_cast<int>(id));
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, [this](WPARAM, LPARAM) -> LRESULT {
    ClearMark();
    return 0;
  });
  // The position counts bookmarks without headers, and a negative one means the end of the list.
  // WPARAM is unsigned, so the cast through intptr_t gives the sign back. A record that ReadRecord
  // can't turn into a bookmark is ignored.
  OnMessageMap(ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, [this](WPARAM position, LPARAM record) -> LRESULT {
    RequestBook();
    if (ISidePanelBookmarks* list = Bookmarks())
      if (auto bookmark = list->ReadRecord(record))
        Insert(static_cast<int>(static_cast<std::intptr_t>(position)), *bookmark);
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED, [this](WPARAM, LPARAM record) -> LRESULT {
    RequestBook();
    if (ISidePanelBookmarks* list = Bookmarks())
      if (auto bookmark = list->ReadRecord(record)) Refresh(*bookmark);
    return 0;
  });
}

MessageSubscriptions CPropPage_Bookmarks::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_BOOKLOADED, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED, DELIVERY_SEND}};
}

BOOL CPropPage_Bookmarks::OnInitDialog() {
  JoinRouter();
  auto list = std::make_unique<CGroupListBox>();
  list->onKey = [this](UINT vk) {
    if (vk == win::VK_RETURN)
      GoToSelected();
    else if (vk == win::VK_DELETE)
      Remove();
    else
      return false;
    return true;
  };
  CSidePanelPage::Add(std::move(list), L"listbox", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | CGroupListBox::kStyle,
                      Dlu(0, 0, 157, 212), kList);
  OnCommandMap(
      kList, [this] { GoToSelected(); }, LBN_DBLCLK);
  OnCommandMap(
      kList, [this] { OnSelectionChanged(); }, LBN_SELCHANGE);
  CSidePanelPage::OnInitDialog();
  Subscribe();
  const struct {
    int id, x;
    const char* key;
    const wchar_t* text;
    void (CPropPage_Bookmarks::*handler)();
  } buttons[] = {{kAdd, 0, "btnAdd", L"Add", &CPropPage_Bookmarks::Add},
                 {kEdit, 43, "btnEdit", L"Edit", &CPropPage_Bookmarks::Edit},
                 {kRemove, 86, "btnRemove", L"Remove", &CPropPage_Bookmarks::Remove}};
  for (const auto& b : buttons) {
    AddButton(b.id, BS_PUSHBUTTON, Dlu(b.x, 217, 41, 14));
    SetPromptText(b.id, b.key, b.text);
    // The handler pointer is copied into the lambda because the buttons array is local and is gone
    // by the time a click arrives.
    OnCommandMap(
        static_cast<UINT>(b.id), [this, h = b.handler] { (this->*h)(); }, BN_CLICKED);
  }
  List()->SetWindowText(GetPrompt("Bookmarks", L"Bookmarks"));
  List()->SetAccessibleName(GetPrompt("Bookmarks", L"Bookmarks"));
  return TRUE;
}

ISidePanelBookmarks* CPropPage_Bookmarks::Bookmarks() { return m_book ? m_book->GetBookmarkList() : nullptr; }

// Pins the buttons to the bottom edge and moves the list's lower edge by the same amount. With cy
// 400 and buttons 23 high, they go to y = 400 - 23 - 5 = 372 and the list may reach down to 367.
// Controls that don't exist yet are skipped.
void CPropPage_Bookmarks::OnSize(UINT type, int cx, int cy) {
  CSidePanelPage::OnSize(type, cx, cy);
  int moved = 0, buttonTop = -1;
  for (int id : {kAdd, kEdit, kRemove}) {
    CWnd* button = Control(id);
    if (!button) continue;
    RECT r;
    button->GetWindowRect(&r);
    ScreenToClient(&r);
    int height = r.bottom - r.top, y = cy - height - 5;
    moved = y - r.top;
    buttonTop = y;
    button->SetWindowPos(nullptr, r.left, y, 0, 0, win::SWP_NOZORDER | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  }
  if (CWnd* list = Control(kList)) {
    RECT r;
    list->GetWindowRect(&r);
    ScreenToClient(&r);
    int bottom = r.bottom + moved;
    if (buttonTop >= 0) bottom = std::min(bottom, buttonTop - 5);
    list->SetWindowPos(nullptr, 0, 0, std::max<int>(cx - r.left, 1), std::max<int>(bottom - r.top, 1),
                       win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
  }
}

void CPropPage_Bookmarks::EnableButtons(bool add, bool editRemove) {
  if (CWnd* b = Control(kAdd)) b->EnableWindow(add);
  for (int id : {kEdit, kRemove})
    if (CWnd* b = Control(id)) b->EnableWindow(editRemove);
}

// Callers have checked that the list exists. Icons are set by bookmark id and not by row, so an
// insertion or deletion above doesn't change which bookmark they belong to.
void CPropPage_Bookmarks::AddLine(int index, const SidePanelBookmark& bookmark) {
  CGroupListBox* list = List();
  list->InsertItem(index, bookmark.title, static_cast<DWORD_PTR>(bookmark.id));
  list->SetIcons(static_cast<DWORD_PTR>(bookmark.id), bookmark.audioNoteLength > 0, !bookmark.note.empty());
}

void CPropPage_Bookmarks::Fill() {
  RequestBook();
  CGroupListBox* list = List();
  if (!list) return;
  list->ResetContent();
  list->ClearIcons();
  ISidePanelBookmarks* bookmarks = Bookmarks();
  if (!bookmarks) return;
  // Neighbours are compared, so chapters A, A, B give five rows: header, two bookmarks, header,
  // one bookmark. Leading bookmarks with an empty chapter get no header, as the group starts out
  // empty.
  std::wstring group;
  for (const auto& bookmark : bookmarks->GetBookmarks()) {
    if (bookmark.chapter != group) {
      list->AddGroupHeader(bookmark.chapter);
      group = bookmark.chapter;
    }
    AddLine(-1, bookmark);
  }
  if (list->GetCount() == 0)
    EnableButtons(true, false);
  else
    list->SetCurSel(0);
}

void CPropPage_Bookmarks::Mark(int id) {
  CGroupListBox* list = List();
  if (!list) return;
  list->SetCurSel(-1);
  for (int i = 0; i < list->GetCount(); ++i)
    if (!list->IsGroupHeader(i) && static_cast<int>(list->GetItemData(i)) == id) {
      list->SetCurSel(i);
      m_active = true;
      m_activeLine = i;
      // A selection set from code sends no LBN_SELCHANGE, so the buttons are set here. Add goes
      // off because the reading position already has a bookmark.
      EnableButtons(false, true);
    }
}

void CPropPage_Bookmarks::ClearMark() {
  if (CGroupListBox* list = List()) list->SetCurSel(-1);
  m_active = false;
  m_activeLine = -1;
  EnableButtons(true, false);
}

// Turns a position among the bookmarks into a row. In rows H(A), a, b, H(B), c, position 2 is met
// at row 4, where i - headers = 4 - 2. A bookmark of B goes in at row 4, below its header; one of
// A goes to row 3, the end of its group; a new chapter gets its header at row 3 and the bookmark
// below it.
void CPropPage_Bookmarks::Insert(int position, const SidePanelBookmark& bookmark) {
  CGroupListBox* list = List();
  if (!list) return;
  int count = list->GetCount();
  int line = -1;
  bool headerFound = false;
  if (position < 0) {
    for (int i = count - 1; i >= 0; --i)
      if (list->IsGroupHeader(i)) {
        headerFound = list->GetText(i) == bookmark.chapter;
        break;
      }
  } else {
    line = position;
    bool headerAfter = false;
    for (int i = 0, headers = 0; i < count; ++i) {
      if (list->IsGroupHeader(i)) {
        ++headers;
        if (headerFound)
          headerAfter = true;
        else if (list->GetText(i) == bookmark.chapter)
          headerFound = true;
      }
      if (i - headers == position) {
        line = headerFound && !headerAfter ? i : i - 1;
        break;
      }
    }
  }
  if (!headerFound) {
    line = list->InsertGroupHeader(line, bookmark.chapter);
    line = line < 0 ? -1 : line + 1;
  }
  // A line of -1 or past the end appends. The same test for the selection runs after the count has
  // grown by one, so a row just appended at that line passes it.
  AddLine(line < 0 || line >= list->GetCount() ? -1 : line, bookmark);
  list->SetCurSel(line < 0 || line >= list->GetCount() ? list->GetCount() - 1 : line);
  EnableButtons(false, true);
}

void CPropPage_Bookmarks::Refresh(const SidePanelBookmark& bookmark) {
  CGroupListBox* list = List();
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->IsGroupHeader(i) || static_cast<int>(list->GetItemData(i)) != bookmark.id) continue;
    bool selected = list->GetCurSel() == i;
    list->SendMessage(win::WM_SETREDRAW, FALSE);
    // Deleting and adding the row again brings in the new title and icons. If it was the last row,
    // i now equals the count and the row is appended. The selection goes with the deleted row, so
    // it is put back.
    list->DeleteLine(i);
    AddLine(i >= list->GetCount() ? -1 : i, bookmark);
    if (selected) list->SetCurSel(i);
    list->SendMessage(win::WM_SETREDRAW, TRUE);
    return;
  }
}

// Add stays off while a bookmark is marked as active, even when the user selects another row.
void CPropPage_Bookmarks::OnSelectionChanged() {
  if (CGroupListBox* list = List()) list->OnSelectionChange();
  EnableButtons(!m_active, true);
}

void CPropPage_Bookmarks::GoToSelected() {
  CGroupListBox* list = List();
  int line = list ? list->GetCurSel() : -1;
  if (line < 0 || list->IsGroupHeader(line)) return;
  Route(ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED, 0, static_cast<LPARAM>(list->GetItemData(line)));
}

void CPropPage_Bookmarks::Add() {
  Route(ZEP_GUI_ADDBOOKMARK);
  CountUsageEvent(L"Bookmark(AddButton(Pressed))");
}

void CPropPage_Bookmarks::Edit() {
  CountUsageEvent(L"Bookmark(EditButton(Pressed))");
  CGroupListBox* list = List();
  int line = list ? list->GetCurSel() : -1;
  if (line < 0 || list->IsGroupHeader(line)) return;
  RequestBook();
  ISidePanelBookmarks* bookmarks = Bookmarks();
  LPARAM record = bookmarks ? bookmarks->FindRecord(static_cast<int>(list->GetItemData(line))) : 0;
  if (!record) return;
  // A nonzero answer ends the edit with nothing refreshed or saved. Otherwise the updated message
  // is routed first, which this page handles by redrawing the row, and then the save is asked for.
  if (Route(ZEP_DO_BRIOWRAPPER_EDITBOOKMARK, 0, record) != 0) return;
  Route(ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED, 0, record);
  Route(ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS);
}

void CPropPage_Bookmarks::Remove() {
  CountUsageEvent(L"Bookmark(RemoveButton(Pressed))");
  CGroupListBox* list = List();
  int s = list ? list->GetCurSel() : -1;
  if (s < 0 || list->IsGroupHeader(s)) return;
  const std::wstring removed = list->GetText(s);
  Route(ZEP_GUI_REMOVEBOOKMARK, 0, static_cast<LPARAM>(list->GetItemData(s)));
  list->SendMessage(win::WM_SETREDRAW, FALSE);
  list->DeleteLine(s);
  // A group never stays without bookmarks.
  if ((list->IsGroupHeader(s) || s == list->GetCount()) && list->IsGroupHeader(s - 1)) {
    list->DeleteLine(s - 1);
    --s;
  }
  // Picks the neighbour to select. With rows H(A), a, H(B), b and a removed, header A goes too and
  // s becomes 0; that row is header B, so s moves to 1, which is b. When no row is left, s ends at
  // -1.
  s = std::min(s, list->GetCount() - 1);
  if (list->IsGroupHeader(s)) ++s;
  if (s >= list->GetCount()) s = -1;
  list->SetCurSel(s);
  list->SendMessage(win::WM_SETREDRAW, TRUE);
  if (list->GetCurSel() < 0)
    EnableButtons(true, false);
  else
    EnableButtons(false, true);
  // The line goes without a sound of its own, and the selection moves to a neighbour
  // unasked: both are said.
  std::wstring said = removed + L", " + GetPrompt("self_voice_removed", L"removed");
  if (list->GetCurSel() >= 0) said += L", " + list->GetText(list->GetCurSel());
  SelfVoiceSpeak(said, 2);
}
