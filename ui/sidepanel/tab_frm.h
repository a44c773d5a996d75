#pragma once
// The side panel: the left pane of the main window, holding the tab window with its nine
// pages (headings, navigation points, bookmarks, search, highlight, style, voice,
// self-voice, preferences). It owns the tab window's layout and colour settings, selects,
// cycles, opens and closes the panel on zep.do.openproppage and says which tab it chose.
//
// The main frame makes it as a pane of its column splitter (CreateView), then subscribes
// it to the settings store and adds it to the message router; the pages subscribe and
// join the router themselves as their windows are made.

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "ui/sidepanel/side_panel_book.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/tab_wnd.h"

class CTabFrm : public CChildView, public CPromptAccessEntry, public CMessageTarget, public CSidePanelPane {
 public:
  static constexpr int kTabWndId = 12001;
  static constexpr int kPageCount = 9;
  static constexpr int kSearchPage = 3;

  CTabFrm();
  ~CTabFrm() override;

  CGraphicalTabWnd* GetTabWnd() override { return &m_tabWnd; }
  mfc::CPropertyPage* GetPage(int index) const;

  win::HWND GetFirstControl() override;
  win::HWND GetLastControl() override;

  std::vector<std::wstring> GetSettingGroups() override;
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override;
  void RegisterDefaultSettings() override;
  MessageSubscriptions GetSubscriptions() override;

  mfc::LRESULT OnOpenPropPage(mfc::WPARAM wParam, mfc::LPARAM lParam);
  mfc::BOOL PreTranslateMessage(win::MSG* msg) override;

  // The widening of the tabs that the widest title asks for: 0 up to 75 pixels (and for
  // less than 16 more), at most 50.
  static int TitleWidening(int widestTitle);

 protected:
  mfc::BOOL OnCreateClient(win::CREATESTRUCTW* cs) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;

 private:
  void Announce(int index);
  void ProposeSearchText();
  bool IsOpen();
  int MeasureWidestTitle();

  CGraphicalTabWnd m_tabWnd;
  std::vector<std::wstring> m_childViewGroups;
  win::RECT m_placement{0, 15, 0, -5};
  // The tabs' length and strip width as set; the length shrinks when the panel is too short
  // to show every tab at it.
  win::SIZE m_tabSize{0, 0};
  void FitTabs();
  ISidePanelBook* m_book = nullptr;
  bool m_inRouter = false;
};

// The page titles' keys in group TabControl, in tab order.
extern const char* const kSidePanelTitleKeys[CTabFrm::kPageCount];
