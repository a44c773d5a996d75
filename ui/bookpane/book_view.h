#pragma once
// The book text view as the conductor sees it, over the page widget of the book window:
// pages are shown through the widget, the highlights drawn in it. Links and clicks in the
// page go to the wrapper window as well, which hands them on to the rest of the program.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/conductor/conductor_view.h"
#include "engine/view/html_viewer.h"

namespace html {
class PageView;
}

class CBookView : public CConductorView {
 public:
  CBookView();
  ~CBookView() override;

  // The widget that shows the pages (not owned).
  void SetPageView(html::PageView* pageView);
  // Where links and clicks of the page go (the wrapper window).
  void SetLinkWindow(win::HWND window);

  CHtmlViewer* GetViewer() override;
  int Navigate(const std::wstring& path, bool temporary) override;
  int NavigateBlank() override;
  int LoadHtmlText(const std::wstring& markup, const std::wstring& baseUrl) override;
  void SetNotifyWindow(win::HWND window) override { m_notify = window; }
  int HighlightElementById(const std::string& id, bool apply, bool* isSvg, bool keepFind) override;
  int HighlightRange(long start, long end) override;
  int RemoveHighlight() override;
  CViewHighlight GetHighlight() const override;

  // The address of the page shown (a file path, "about:blank").
  std::wstring GetUrl() const;

 private:
  class Viewer;
  std::unique_ptr<Viewer> m_viewer;
  win::HWND m_notify = nullptr;
  mutable std::mutex m_lock;
  CViewHighlight m_highlight;
};
