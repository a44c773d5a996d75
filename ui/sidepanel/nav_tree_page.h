#pragma once
// The base of the two pages that show navigation lists as a tree: the tree control, the
// maps between tree items and (list name, entry id) pairs, going to an entry with Enter
// or a double click, and following the reading position.

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gdi/image_list.h"

#include "ui/sidepanel/side_panel_page.h"

class CNavTreePage : public CSidePanelPage {
 public:
  static constexpr int kTree = 1003;
  using Pair = std::pair<std::wstring, std::wstring>;  // list name, entry id

  using CSidePanelPage::CSidePanelPage;
  MessageSubscriptions GetSubscriptions() override;

  mfc::CTreeCtrl* Tree() const { return static_cast<mfc::CTreeCtrl*>(Control(kTree)); }
  // The image an item was given (the kind of its list or its level); -1 when unknown.
  int GetItemImage(mfc::HTREEITEM item) const;

 protected:
  // The tree, showing the 16 x 16 icons of the numbers; an item's image is an index into them.
  mfc::CTreeCtrl* AddTree(const win::RECT& place, const std::vector<int>& icons);
  // Builds the tree from the book. A book's lists can hold thousands of entries, and a
  // tree item costs far more than its entry: a page that is not shown when the book
  // loads is filled when it is first shown (zep.on.briowrapper.bookloaded).
  virtual void Fill() = 0;
  // Goes to the tree's current item (Enter, double click).
  virtual void Navigate() = 0;
  // Whether the page follows the list of that name.
  virtual bool Follows(const std::wstring& listName) const = 0;

  mfc::HTREEITEM AddItem(const std::wstring& text, mfc::HTREEITEM parent, int image, const Pair& pair);
  void ClearTree();
  // The pair of the tree's current item; empty texts when there is none or it is unknown.
  Pair CurrentPair(bool* hasItem = nullptr) const;
  void RouteNavigate(const Pair& pair);

 private:
  void OnShowWindow(win::BOOL show, win::UINT status) override;
  void Follow(const wchar_t* listName, const wchar_t* id);
  // Fills the tree put off at the book's load, and selects the entry the reading
  // position reached meanwhile.
  void FillPending();
  bool m_fillPending = false;
  std::optional<Pair> m_followedMeanwhile;
  // A book's lists can hold thousands of entries: each pair is kept once, as a key of
  // m_items, and an item points at it.
  struct ItemRecord {
    const Pair* pair;
    int image;
  };
  std::map<Pair, mfc::HTREEITEM> m_items;  // the last item added for a pair
  std::map<mfc::HTREEITEM, ItemRecord> m_records;
  gdi::CImageList m_imageList;
};
