#pragma once
// The desktop's open-file dialog dressed for books: book-format filters from the
// language file, a suggestion of the book's starting file when the folder holds a DAISY
// book (selected in the list, and offered instead of another file), and a spoken
// announcement once it is on screen.

#include <memory>
#include <string>
#include <vector>

#include "foundation/prompts.h"

class QWidget;

class CTGOpenDlg : public CPromptAccessEntry {
 public:
  // newStyle is kept for the callers; the dialog looks the same either way here.
  explicit CTGOpenDlg(bool newStyle);
  ~CTGOpenDlg() override;

  void SetInitialDirectory(const std::wstring& folder) { m_initialFolder = folder; }
  // IDOK (1) or IDCANCEL (2).
  int DoModal();
  // The chosen file as it is named on disk.
  std::wstring GetPathName() const { return m_pathName; }

  // Filters as the desktop's file dialog reads them: "Description (*.a *.b)", letters in
  // the patterns matched in either case.
  std::vector<std::wstring> GetFilters();
  // The starting file of a DAISY book in the folder as named on disk: ncc.html (in any
  // case), else the first package file; empty when there is none.
  static std::wstring DetectSuggestedFile(const std::wstring& folder);
  // The Qt dialog while DoModal runs (tests drive it).
  QWidget* GetDialogWidget() const;

 private:
  class Impl;
  friend class Impl;
  std::unique_ptr<Impl> m_impl;
  std::wstring m_initialFolder;
  std::wstring m_pathName;
  bool m_selfVoiceWasOn = false;
};

// A glob that matches the pattern's letters in either case ("ncc.html" gives
// "[nN][cC][cC].[hH][tT][mM][lL]"); "*.*" becomes "*".
std::wstring CaseFreeGlob(const std::wstring& pattern);
