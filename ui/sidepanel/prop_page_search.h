#pragma once
// The search page: a full-text search of the open book with its hits listed under their
// sections; Enter or a double click on a hit moves the reading position there. While the
// engine searches, a progress window speaks the progress and lets the user abort.

#include <memory>
#include <vector>

#include "ui/sidepanel/group_list_box.h"
#include "ui/sidepanel/search_progress.h"

class CPropPage_Search : public CSidePanelPage {
 public:
  static constexpr int kTemplateId = 115;
  static constexpr int kSearchBox = 1002, kSearchButton = 1010, kResults = 1012;

  CPropPage_Search();
  ~CPropPage_Search() override;
  MessageSubscriptions GetSubscriptions() override;

  CGroupListBox* Results() const { return static_cast<CGroupListBox*>(Control(kResults)); }
  CSearchProgressWnd* GetProgressWindow() const { return m_progress.get(); }
  bool IsSearching() const { return m_running; }

  void StartSearch();
  void GoToSelectedHit();
  // Removes leading blanks and line breaks and turns each inner run of breaks and tabs
  // into one space.
  static std::wstring CleanHitText(const std::wstring& text);

 protected:
  mfc::BOOL OnInitDialog() override;
  void OnPageSettingChanged(const std::wstring& group, const CSetting& setting) override;
  void OnSize(mfc::UINT type, int cx, int cy) override;

 private:
  void ShowResults(const class CZEPSearchItemInfo* info);
  void Clear();
  void Fail();

  // One per line of the results: a hit's texts, or {line, header, "__group__"}.
  std::vector<std::vector<std::wstring>> m_entries;
  std::shared_ptr<CSearchSync> m_relay;
  std::unique_ptr<CSearchProgressWnd> m_progress;
  bool m_running = false;
  // A search handed to the engine whose answer has not come; answers still to come of
  // searches the user cancelled.
  bool m_handedOver = false;
  int m_cancelledAnswers = 0;
  bool m_started = false;
  win::DWORD m_lastStart = 0;
};
