#pragma once
// The bookmarks page: the open book's bookmarks grouped under their chapters, the mark of
// the bookmark at the reading position, and Add, Edit and Remove. The book pane keeps the
// bookmarks; the page reads its list and asks it, by routed messages, to change them.

#include "ui/sidepanel/group_list_box.h"

class CPropPage_Bookmarks : public CSidePanelPage {
 public:
  static constexpr int kTemplateId = 109;
  static constexpr int kList = 1005, kAdd = 1001, kEdit = 1003, kRemove = 1002;

  CPropPage_Bookmarks();
  MessageSubscriptions GetSubscriptions() override;
  CGroupListBox* List() const { return static_cast<CGroupListBox*>(Control(kList)); }

  void Fill();
  void GoToSelected();
  void Add();
  void Edit();
  void Remove();

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnSize(mfc::UINT type, int cx, int cy) override;

 private:
  void Mark(int id);
  void ClearMark();
  void Insert(int position, const SidePanelBookmark& bookmark);
  void Refresh(const SidePanelBookmark& bookmark);
  void OnSelectionChanged();
  void AddLine(int index, const SidePanelBookmark& bookmark);
  void EnableButtons(bool add, bool editRemove);
  ISidePanelBookmarks* Bookmarks();

  bool m_active = false;
  int m_activeLine = -1;
};
