/*
 * Links tree items and (list name, entry id) pairs in both directions: m_records leads from an
 * item to its pair for navigating, m_items from a pair to its item for following the reading
 * position. Loading a book only empties the tree and marks a fill as pending. The fill happens
 * when the lists are due and the page is visible, or when the page is shown; a position that
 * arrives before then is held back and selected afterwards.
 */
#include "ui/sidepanel/nav_tree_page.h"

#include <utility>

#include "foundation/app_messages.h"
#include "platform/gdi/gdi.h"
#include "ui/sidepanel/side_panel_images.h"

using namespace mfc;

MessageSubscriptions CNavTreePage::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_BOOKLOADED, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, DELIVERY_SEND},
          {ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, DELIVERY_SEND}};
}

CTreeCtrl* CNavTreePage::AddTree(const RECT& place, const std::vector<int>& icons) {
  auto tree = std::make_unique<CKeyedControl<CTreeCtrl>>();
  // Enter goes to the entry and still reaches the tree.
  tree->onKey = [this](UINT vk) {
    if (vk == win::VK_RETURN) Navigate();
    return false;
  };
  CTreeCtrl* made = Add(std::move(tree), L"systreeview32", L"", WS_TABSTOP | 0x27, place, kTree);
  EnsureSidePanelImages();
  m_imageList.Create(16, 16, gdi::ILC_COLOR32 | gdi::ILC_MASK, 0, 4);
  // A picture that is missing is stood in for by the plain one, so that an image index
  // stays a kind.
  gdi::HICON plain = gdi::LoadIconResource(sidepanel_images::kNavKinds.front(), 16, 16);
  // An image list copies the icon, so the original can be destroyed at once. If the second of
  // three pictures is missing, the plain one takes index 1 and the third still gets index 2.
  for (int id : icons) {
    gdi::HICON icon = gdi::LoadIconResource(id, 16, 16);
    if (m_imageList.Add(icon) < 0) m_imageList.Add(plain);
    if (icon) gdi::DestroyIcon(icon);
  }
  if (plain) gdi::DestroyIcon(plain);
  // The tree does not take ownership of the image list, which is why it is a member of the page.
  made->SetImageList(&m_imageList);
  // The non-zero result keeps the tree from also expanding or collapsing the entry that was
  // double-clicked.
  OnNotifyMap(kTree, NM_DBLCLK, [this](NMHDR*, LRESULT* result) {
    Navigate();
    *result = 1;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_BOOKLOADED, [this](WPARAM, LPARAM) -> LRESULT {
    RequestBook();
    ClearTree();
    // A position held back for the previous book must not be looked up in the new one.
    m_followedMeanwhile.reset();
    // Thousands of headings are not put into the tree while the reading starts: it is
    // filled once the book's lists are due, or when it is shown.
    m_fillPending = m_book != nullptr;
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, [this](WPARAM, LPARAM) -> LRESULT {
    // A hidden page leaves the fill pending until OnShowWindow.
    if (GetStyle() & WS_VISIBLE) FillPending();
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    Follow(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const wchar_t*>(lParam));
    return 0;
  });
  return made;
}

int CNavTreePage::GetItemImage(HTREEITEM item) const {
  auto it = m_records.find(item);
  return it == m_records.end() ? -1 : it->second.image;
}

HTREEITEM CNavTreePage::AddItem(const std::wstring& text, HTREEITEM parent, int image, const Pair& pair) {
  CTreeCtrl* tree = Tree();
  if (!tree) return nullptr;
  HTREEITEM item = tree->InsertItem(text, parent ? parent : TVI_ROOT, TVI_LAST);
  if (!item) return nullptr;
  tree->SetItemImage(item, image, image);
  // When a pair occurs twice, the key is kept once and now leads to the newer item, while the
  // records of both items point at that same key. Map keys do not move on insertion, so these
  // pointers stay valid until ClearTree.
  auto [entry, added] = m_items.try_emplace(pair, item);
  if (!added) entry->second = item;
  m_records[item] = ItemRecord{&entry->first, image};
  return item;
}

// The two maps must be emptied together, because the records point at keys of m_items.
void CNavTreePage::ClearTree() {
  if (CTreeCtrl* tree = Tree()) tree->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  m_records.clear();
  m_items.clear();
}

// An empty pair can mean no selection or an item without a record; hasItem tells the two apart.
CNavTreePage::Pair CNavTreePage::CurrentPair(bool* hasItem) const {
  CTreeCtrl* tree = Tree();
  HTREEITEM item = tree ? tree->GetSelectedItem() : nullptr;
  if (hasItem) *hasItem = item != nullptr;
  auto it = m_records.find(item);
  return it == m_records.end() ? Pair{} : *it->second.pair;
}

void CNavTreePage::RouteNavigate(const Pair& pair) {
  // The texts live during the call only; the book pane copies them.
  Route(ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, reinterpret_cast<WPARAM>(pair.first.c_str()),
        reinterpret_cast<LPARAM>(pair.second.c_str()));
}

void CNavTreePage::OnShowWindow(BOOL show, UINT status) {
  CSidePanelPage::OnShowWindow(show, status);
  if (show) FillPending();
}

void CNavTreePage::FillPending() {
  if (!m_fillPending) return;
  // Cleared before Follow is called, which would otherwise store the position again instead of
  // selecting it.
  m_fillPending = false;
  if (m_book) Fill();
  if (std::optional<Pair> followed = std::exchange(m_followedMeanwhile, std::nullopt))
    Follow(followed->first.c_str(), followed->second.c_str());
}

// A null list name is ignored and a null id counts as an empty one. While a fill is pending only
// the latest position is kept. A pair that is not in the tree clears the selection, so no outdated
// entry stays marked.
void CNavTreePage::Follow(const wchar_t* listName, const wchar_t* id) {
  CTreeCtrl* tree = Tree();
  if (!tree || !listName) return;
  if (!Follows(listName)) return;
  if (m_fillPending) {
    m_followedMeanwhile = Pair{listName, id ? id : L""};
    return;
  }
  auto it = m_items.find(Pair{listName, id ? id : L""});
  tree->SelectItem(it == m_items.end() ? nullptr : it->second);
}
