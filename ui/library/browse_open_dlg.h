#pragma once
// The program's own dialog for choosing a book, usable entirely by ear: its list shows
// only books (in a DAISY book's folder only that book's starting file, named by the
// book's title), and the selected book's title, author, cover and last reading date are
// shown and spoken beside it. Its folder view is ours, over the file system.

#include <memory>
#include <string>

#include "foundation/prompts.h"

class CLibraryList;
class CBookInfoSource;
class QWidget;

class CBrowseOpenDlg : public CPromptAccessEntry {
 public:
  static constexpr int kFilterCount = 8;
  enum ViewStyle { kIcons = 0, kTiles = 1, kList = 2, kDetails = 3, kThumbnails = 4 };

  CBrowseOpenDlg();
  ~CBrowseOpenDlg() override;

  void SetInitialFolder(const std::wstring& folder) { m_initialFolder = folder; }
  // Not owned; the last reading dates and thumbnails come from it.
  void SetLibraryList(CLibraryList* library) { m_libraryList = library; }
  // Not owned; titles and authors of books. Without one, files show by their names.
  void SetBookInfoSource(CBookInfoSource* source) { m_bookInfo = source; }
  // Whether the dialog speaks its focused control itself (true until the self-voice
  // hook's window adapters take over).
  void SetSpeaksFocus(bool speaks) { m_speaksFocus = speaks; }

  // IDOK (1) or IDCANCEL (2).
  int DoModal();
  std::wstring GetPathName() const { return m_resultPath; }
  std::wstring GetFilterText(int index) const { return m_filterTexts[index]; }
  std::wstring GetFilterPattern(int index) const { return m_filterPatterns[index]; }
  // The dialog while DoModal runs (tests drive it).
  QWidget* GetDialogWidget() const;
  // The folder shown first: the initial folder when it exists, else the documents folder,
  // else the home folder.
  static std::wstring StartFolder(const std::wstring& initial);

 private:
  class Impl;
  friend class Impl;
  std::unique_ptr<Impl> m_impl;
  std::wstring m_filterTexts[kFilterCount];
  std::wstring m_filterPatterns[kFilterCount];
  std::wstring m_initialFolder;
  std::wstring m_resultPath;
  CLibraryList* m_libraryList = nullptr;
  CBookInfoSource* m_bookInfo = nullptr;
  bool m_speaksFocus = true;
};
