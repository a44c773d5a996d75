// Over a placeholder pane until the book pane joins the program.
#include "app/book_pane_link.h"

#include <sys/stat.h>

#include "app/placeholder_pane.h"
#include "foundation/global_settings.h"
#include "platform/win/utf8.h"

namespace {

CPlaceholderPane& Pane(mfc::CWnd& pane) { return static_cast<CPlaceholderPane&>(pane); }

bool Exists(const std::wstring& path) {
  struct stat info {};
  return !path.empty() && ::stat(win::Utf8FromWide(path).c_str(), &info) == 0;
}

}  // namespace

std::unique_ptr<mfc::CWnd> CreateBookPane(mfc::CSplitterWnd& splitter, int row, int col, win::SIZE size) {
  auto pane = std::make_unique<CPlaceholderPane>(L"No book is open.", kBookPanePlayButtonId);
  if (!splitter.CreateView(row, col, pane.get(), size)) return nullptr;
  return pane;
}

void SubscribeBookPane(mfc::CWnd& pane) { Pane(pane).Subscribe(); }

void ReleaseBookPane(mfc::CWnd& pane) { LeaveSettings(&Pane(pane)); }

CGraphicalSplitterDraw* BookPaneSplitterDraw(mfc::CWnd& pane) { return &Pane(pane); }

int OpenBookFile(mfc::CWnd& pane, const std::wstring& path, int) {
  if (!Exists(path)) return 1;
  Pane(pane).SetLabel(path);
  return 0;
}

void SetStartPage(mfc::CWnd&, const std::wstring&) {}

int LoadLastBook(mfc::CWnd& pane, bool force) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  if (!force && !store.GetSetting(L"Settings", L"loadLastBook").GetBool()) return 1;
  return OpenBookFile(pane, store.GetSetting(L"Settings", L"lastBookPath").GetString(), 0);
}

CBRIOWrapperSA* GetBookPaneWrapper(mfc::CWnd&) { return nullptr; }

int GetBookZoomPercent(mfc::CWnd&) { return 100; }

win::HWND GetBookPanePlayButton(mfc::CWnd& pane) { return Pane(pane).GetPlayButton(); }
