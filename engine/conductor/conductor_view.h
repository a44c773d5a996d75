#pragma once
// What the conductor needs of one book view beyond the document access of CHtmlViewer:
// navigating it to a page, and showing the reading highlight. The browser view provides
// these over its web engine; CModelView provides them over the document model alone, so
// that a conductor without a display (tests, benchmarks, the announcement's private
// conductor before its view exists) reads and highlights the same documents.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/txt_range.h"
#include "platform/win/win.h"

class CHtmlViewer;

// One highlight as the view was asked to show it.
struct CViewHighlight {
  enum Kind {
    kNone,
    kElement,
    kRange,
  };
  Kind kind = kNone;
  std::string elementId;
  long start = 0;
  long end = 0;
};

class CConductorView {
 public:
  virtual ~CConductorView() = default;

  // The document access the readers and the sentence reader use.
  virtual CHtmlViewer* GetViewer() = 0;
  // Starts showing the file; 0 when the load started. The view then sends
  // zep.htmlviewer.doccomplete to its notify window. A temporary page belongs to the
  // view from then on and is deleted when it navigates elsewhere.
  virtual int Navigate(const std::wstring& path, bool temporary) = 0;
  // The empty page shown while a book without pages of its own opens.
  virtual int NavigateBlank() = 0;
  // Shows the markup as the page (a generated text page).
  virtual int LoadHtmlText(const std::wstring& markup, const std::wstring& baseUrl) = 0;
  virtual void SetNotifyWindow(win::HWND window) = 0;

  // 0 when the element is shown highlighted; *isSvg tells whether it is an SVG object.
  // With keepFind the view's find goes on from the text it found last rather than from
  // this element.
  virtual int HighlightElementById(const std::string& id, bool apply, bool* isSvg, bool keepFind) = 0;
  virtual int HighlightRange(long start, long end) = 0;
  virtual int RemoveHighlight() = 0;
  virtual CViewHighlight GetHighlight() const = 0;

  // The speech-only highlight (the spoken word, a found text, a selection), drawn over
  // the others; 0 when shown. `anchor` measures the anchor's line instead of the moving
  // end's.
  virtual int HighlightWordRange(const html::TxtRange& range, bool anchor, bool scroll);
  virtual int RemoveWordHighlight();
  // The first word shown at the top of the view; none when nothing is shown.
  virtual std::optional<html::TxtRange> GetTopVisibleWord();
};

// A view over the document model only: pages are parsed into the viewer's document and
// document-complete is posted at once; highlights are kept as state.
class CModelView : public CConductorView {
 public:
  CModelView();
  ~CModelView() override;
  CModelView(const CModelView&) = delete;
  CModelView& operator=(const CModelView&) = delete;

  CHtmlViewer* GetViewer() override { return m_viewer.get(); }
  int Navigate(const std::wstring& path, bool temporary) override;
  int NavigateBlank() override;
  int LoadHtmlText(const std::wstring& markup, const std::wstring& baseUrl) override;
  void SetNotifyWindow(win::HWND window) override { m_notify = window; }
  int HighlightElementById(const std::string& id, bool apply, bool* isSvg, bool keepFind) override;
  int HighlightRange(long start, long end) override;
  int RemoveHighlight() override;
  CViewHighlight GetHighlight() const override;
  int HighlightWordRange(const html::TxtRange& range, bool anchor, bool scroll) override;
  int RemoveWordHighlight() override;
  // Without a layout the view shows the top of the page.
  std::optional<html::TxtRange> GetTopVisibleWord() override;
  // The speech-only highlight shown (kNone without one).
  CViewHighlight GetWordHighlight() const;

  // Every highlight shown since the view was made, in order.
  std::vector<CViewHighlight> GetHighlightHistory() const;
  size_t GetHighlightCount() const;
  const std::wstring& GetTemporaryPage() const { return m_temporaryPage; }

 private:
  void Completed();
  void DropTemporaryPage();
  void ShowDocument(std::shared_ptr<html::Document> document, const std::wstring& url);
  static html::Element* FirstElementWithId(const html::Document& document, const std::wstring& id);

  std::unique_ptr<CHtmlViewer> m_viewer;
  win::HWND m_notify = nullptr;
  std::wstring m_temporaryPage;
  mutable std::mutex m_lock;
  CViewHighlight m_highlight;
  CViewHighlight m_wordHighlight;
  std::vector<CViewHighlight> m_history;
  // A new page is found in by walking it until its first highlight: indexing a large
  // page for ids would make the first highlight wait for the whole page.
  bool m_pageIndexed = false;
};
