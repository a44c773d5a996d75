#pragma once
// The base of the two pages that show navigation lists as a tree: the tree control, the
// maps between tree items and (list name, entry id) pairs, going to an entry with Enter
// or a double click, and following the reading position.

#include <map>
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
  // Rebuilds the tree from the book (zep.on.briowrapper.bookloaded).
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
  void Follow(const wchar_t* listName, const wchar_t* id);
  std::map<mfc::HTREEITEM, Pair> m_pairs;
  std::map<Pair, mfc::HTREEITEM> m_items;
  std::map<mfc::HTREEITEM, int> m_images;
  gdi::CImageList m_imageList;
};
