#pragma once
// The bookshelf: the books read lately (Recent), the favourites, and the books on the
// removable drives present, in a tree beside a list of books or the details of one. It
// works on the book pane's library list itself; the book pane saves it afterwards.

#include <functional>
#include <memory>
#include <string>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "foundation/settings_access.h"

class CLibraryList;
class CLibraryItem;
class QWidget;

class CBookShelfDlg : public CPromptAccessEntry, public CSettingsAccess, public CMessageTarget {
 public:
  enum Mode { kNone = 0, kBook = 1, kFavouriteBook = 2, kRecentList = 3, kFavouritesList = 4, kDriveList = 5 };

  CBookShelfDlg();
  ~CBookShelfDlg() override;

  void SetLibraryList(CLibraryList* library) { m_library = library; }
  void SetOpenedForArrival(bool arrival) { m_openedForArrival = arrival; }
  // The book information dialog is the book pane's; the bookshelf hands it the entry.
  void SetBookInfoHandler(std::function<void(const CLibraryItem&)> handler) { m_bookInfo = std::move(handler); }

  // IDOK (1) when a book is to be read, IDCANCEL (2) otherwise.
  int DoModal();
  std::wstring GetSelectedPath() const { return m_selectedPath; }
  // The dialog while DoModal runs (tests drive it).
  QWidget* GetDialogWidget() const;
  int GetMode() const { return m_mode; }

  // The time-out entry for a number of days: 0 or less for ever, then the first of 7,
  // 14, 21, 31, 93, 186, 366 that holds it.
  static int TimeOutEntryDays(int days);

  std::vector<std::wstring> GetSettingGroups() override { return {L"BookShelf"}; }
  void OnSettingChanged(std::wstring, CSetting, CSetting) override {}
  void RegisterDefaultSettings() override;
  MessageSubscriptions GetSubscriptions() override;
  int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  class Impl;
  friend class Impl;
  std::unique_ptr<Impl> m_impl;
  CLibraryList* m_library = nullptr;
  bool m_openedForArrival = false;
  std::wstring m_selectedPath;
  int m_mode = kNone;
  std::function<void(const CLibraryItem&)> m_bookInfo;
};
