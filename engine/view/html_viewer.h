#pragma once
// The book text view: the document it shows and the conversions between elements, text
// ranges and markup positions of that document; over a page widget (html::PageView) also
// the highlights and scroll policies, the events reported to the owner window, find, zoom
// and the page style, and the scans for what is visible.
//
// One unit throughout: CSS pixels of the page. The widget answers every rectangle, scroll
// position and client size in them whatever the zoom, and the browser size is turned into
// them (widget pixels divided by the optical zoom), so no formula below mixes units and
// the optical zoom factor of the horizontal scrolling is 1.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/page_view.h"
#include "platform/html/txt_range.h"
#include "platform/win/win.h"

#include "engine/view/equation_renderer.h"
#include "engine/view/html_viewer_event.h"
#include "engine/view/svg_viewer_host.h"

namespace html {
class Document;
class Element;
class PageView;
struct RangeGeometry;
struct PointerInfo;
}  // namespace html

class CHtmlViewer {
 public:
  // A colour as the settings keep it: 0x00BBGGRR.
  using Colorref = std::uint32_t;

  CHtmlViewer();
  virtual ~CHtmlViewer();
  CHtmlViewer(const CHtmlViewer&) = delete;
  CHtmlViewer& operator=(const CHtmlViewer&) = delete;

  // What a finished navigation leaves behind: the document shown and its address. A
  // null document means the view shows nothing (no browser).
  void SetDocument(std::shared_ptr<html::Document> document, std::wstring url);
  bool HasBrowser() const { return GetDocument() != nullptr; }
  std::shared_ptr<html::Document> GetDocument() const;
  // A book's search asks for the address from the engine thread.
  std::wstring GetUrl() const;

  // The widget that shows the page (platform/html/view); none for a view used only for
  // its document. The view does not own it: the window that hosts it does. The view
  // takes the widget's events until another widget (or none) is set.
  void SetPageView(html::PageView* pageView);
  html::PageView* GetPageView() const { return m_pageView; }

  // A page just built in memory and written to `path`: the next load of that file takes
  // this tree instead of reading the file back, as long as the file is unchanged. One
  // page is held at a time; forgetting a folder drops one written inside it. `written`,
  // the tree written for the view (html::WriteViewPage) after its last change, spares the
  // view's thread the writing.
  static void OfferBuiltPage(const std::wstring& path, std::shared_ptr<html::Document> document,
                             std::optional<html::ViewPage> written = std::nullopt);
  static void ForgetBuiltPages(const std::wstring& folder);
  // The page at the path: the one offered for it, else the file read; null when the
  // file cannot be read.
  static std::shared_ptr<html::Document> LoadPage(const std::wstring& path);

  // Loading. Each forgets the last document's highlights and find cursor first; the
  // widget reports the finished load, and the owner then gets zep.htmlviewer.doccomplete.
  // 1 without a widget or when the file cannot be read, 0 when the load started.
  int Navigate(const std::wstring& path, bool temporary);
  int NavigateWithBase(const std::wstring& path, bool temporary, const std::wstring& tempFolder);
  // Shows a document made elsewhere under the address `url` (a file path; its folder and
  // the temporary folder are the only ones the page may read from), from `written` when
  // the page was written for the view ahead.
  int ShowDocument(std::shared_ptr<html::Document> document, const std::wstring& url,
                   std::optional<html::ViewPage> written = std::nullopt);
  // Shows a page read from the stream; it has no address, so it may read no files. 1
  // without a widget or stream.
  virtual int LoadFromStream(std::istream* stream);
  // Shows the file with its equations as pictures and its SVG pictures made viewable;
  // the file itself when nothing needed changing. Any temporary page before goes.
  virtual int NavigateResetBase(const std::wstring& url);
  std::wstring GetBaseFolder() const { return m_tempFolder; }
  // The open book's own folder (the unpacked EPUB, the DAISY or DTBook folder), empty
  // for none: each page may read every file inside it, and from the page's own folder
  // only when that lies inside it too.
  void SetBookFolder(const std::wstring& folder);
  // Forgets the highlights, the find cursor and the page's direction.
  void Disconnect();
  // Deletes a temporary page and its folder; true when something was deleted.
  bool DeleteTempDocument();
  void FocusBody();

  void SetOwnerWindow(win::HWND owner) { m_ownerWindow = owner; }
  // Told of each file a page asked for that the view would not serve, being outside the
  // folders the page may read; on the view's thread.
  void SetOutsideReporter(std::function<void(const std::wstring& path)> reporter) {
    m_outsideReporter = std::move(reporter);
  }
  win::HWND GetOwnerWindow() const { return m_ownerWindow; }
  // Sends (or posts) the message to the owner window; 0 without one.
  virtual win::LRESULT NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send);

  html::Element* GetBodyElement() const;
  // A body range moved onto the element's text; none without a document or when the
  // element is not in the shown tree.
  std::optional<html::TxtRange> RangeFromElement(const html::Element* element) const;
  // A body range between two markup positions; none when a position lies outside the
  // document.
  std::optional<html::TxtRange> RangeFromMarkupPositions(long start, long end) const;
  // The start position of the range, its end through `end`; 0 and nothing written
  // without a document or range.
  long GetRangeMarkupPositions(const html::TxtRange* range, long* end) const;
  // The id of the nearest element holding the range that has one.
  std::wstring GetRangeElementId(const html::TxtRange& range) const;
  // 0 with the element's rendered text, 1 when no element has the id.
  int GetElementTextById(const std::string& id, std::wstring* out) const;

  static std::string GetTagName(const html::Element* element, bool lower);
  static bool IsSvgObject(const html::Element* element, std::string tag = {});
  static bool IsImageElement(const html::Element* element);

  // Geometry, -1 without a widget or document. Which 1 is the horizontal position.
  int GetScrollPos(int which);
  // Left -1 keeps the horizontal position.
  void ScrollTo(int top, int left);
  void ScrollBy(int dx);
  int GetViewHeight(bool client, int* clientTop);
  int GetViewHeightEx(bool client, int* clientTop, int* bodyHeight);
  int GetViewWidth();
  // The widget's size in CSS pixels at the current zoom.
  int GetBrowserWidth();
  int GetBrowserHeight();
  bool IsPointInView(int x, int y);
  // 0 unknown, 1 left to right, 2 right to left.
  int DetectTextDirection();
  int GetTextDirection() const { return m_textDirection; }

  // Highlighting and scrolling. The three highlights: a range (phrase or sentence), an
  // element (by id) and the spoken-text highlight drawn over both. Results: 0 when the
  // highlight is shown, 1 when it cannot be (no widget or document, range not shown).
  int HighlightRange(const html::TxtRange& range);
  int HighlightTtsRange(const html::TxtRange& range, bool anchor, bool scroll);
  int HighlightTtsRangeDefault(const html::TxtRange& range, bool anchor) {
    return HighlightTtsRange(range, anchor, false);
  }
  // 1 when the element highlight was switched (on or off), 0 when nothing happened.
  // `keepFind` false moves the find cursor to the element.
  int StyleElement(html::Element* element, bool on, bool keepFind = false);
  int HighlightElement(html::Element* element, bool on);
  int ClearElementHighlight();
  int HighlightElementById(const std::string& id, bool on, bool keepFind, bool* isSvg);
  int HighlightId(std::string id, bool on, bool keepFind, bool* isSvg) {
    return HighlightElementById(id, on, keepFind, isSvg);
  }
  int RemoveRangeHighlight();
  int RemoveElementRangeHighlight();
  int RemoveTtsOnlyHighlight();
  std::wstring GetSelectionElementId() const;
  void SetScrollPolicy(int policy, int value);
  int GetScrollPolicy() const { return m_scrollPolicy; }
  int GetScrollMargin() const { return m_scrollMargin; }
  int GetScrollPercent() const { return m_scrollPercent; }
  int ScrollRangeIntoView(const html::TxtRange& range);
  int ScrollRangeIntoViewEx(const html::TxtRange& range);
  int ApplyBand(int a, bool up, int height, int band) const;
  int GetHighlightTop() const { return m_highlightRect[1]; }
  int GetHighlightBottom() const { return m_highlightRect[3]; }
  // {x of the first line, x of the last line, bottom of the first line, bottom of the last line}.
  using LineInfo = std::array<int, 4>;
  void SetTtsLineInfo(const LineInfo& line) { m_ttsLine = line; }
  void SetTtsAnchorLineInfo(const LineInfo& line) { m_ttsAnchorLine = line; }
  LineInfo GetTtsLineInfo(bool anchor) const { return anchor ? m_ttsAnchorLine : m_ttsLine; }

  // SVG pictures: the highlighted one opens in our picture window. 0 when it opened.
  int ClickSvgViewer();
  const CSvgViewerHost& GetSvgHost() const { return m_svgHost; }
  // Prepares a page's pictures and equations for the view (folder: where its file lies,
  // empty for a page made elsewhere); 0 when the document changed.
  int ReplaceMathAndSvg(html::Document& document, const std::wstring& folder);
  // Equations of an XML book document (DTBook before its transform) as pictures with
  // their spoken text, each in an imggroup when `wrap` is 1; 0 always, as nothing else
  // depends on it. Nothing changes while no equation composer is installed.
  int ReplaceMathAndSvg(xml::DOMDocument& document, int wrap);

  // Find, zoom and page style.
  bool Find(const std::wstring& text, bool backward);
  const std::optional<html::TxtRange>& GetBodyRange() const { return m_bodyRange; }
  bool SetZoom(int percent);
  int GetZoom() const { return m_zoom; }
  void SetZoomMode(int mode) { m_zoomMode = mode; }
  int GetZoomMode() const { return m_zoomMode; }
  // Text size 0 (smallest) to 4 (largest), 2 the normal; answers the size before.
  int SetTextSize(int size);
  void ApplyDocumentStyle();
  // The page style ApplyDocumentStyle lays over the page.
  std::string BuildPageStyle() const;
  void SetUserStyleSheet(std::wstring path) { m_userStyleSheet = std::move(path); }
  void SetCustomColorsEnabled(bool on) { m_customColors = on; }
  void SetDocBgColorEnabled(bool on) { m_docBackgroundOn = on; }
  void SetDocFgColorEnabled(bool on) { m_docTextOn = on; }
  void SetDocFgColor(Colorref color) { m_docTextColor = color; }
  void SetDocBgColor(Colorref color) { m_docBackgroundColor = color; }

  // Visible text positions.
  std::optional<html::TxtRange> GetTopVisibleWord();
  html::Element* GetTopVisibleElement(std::wstring* id, bool needId);
  int GetRangeLineRect(const html::TxtRange& range);
  int GetElementLineRect(const std::string& id);

  // Flags and colours the owner sets.
  void SetHighlightStyle(std::uint32_t style) { m_highlightStyle = style; }
  std::uint32_t GetHighlightStyle() const { return m_highlightStyle; }
  void SetHighlightColor(Colorref color) { m_highlightColor = color; }
  void SetHighlightTextColor(Colorref color) { m_highlightTextColor = color; }
  void SetGlowColor(Colorref color) { m_glowColor = color; }
  void SetTtsOnlyBackgroundColor(Colorref color) { m_ttsOnlyBackgroundColor = color; }
  void SetTtsOnlyTextColor(Colorref color) { m_ttsOnlyTextColor = color; }
  void SetWheelScrolling(bool on) {
    m_wheelScrolling = on;
    PushInputPolicy();
  }
  bool GetWheelScrolling() const { return m_wheelScrolling; }
  void SetSelectionBlocked(bool on) {
    m_selectionBlocked = on;
    PushInputPolicy();
  }
  bool IsSelectionBlocked() const { return m_selectionBlocked; }
  bool IsDragAllowed() const { return m_dragAllowed; }
  void SetReportMouseAnywhere(bool on) { m_reportMouseAnywhere = on; }
  bool GetReportMouseAnywhere() const { return m_reportMouseAnywhere; }
  // 0 never swallows a key, 1 swallows every key, 2 swallows the keys the owner claims.
  void SetKeyMode(int mode) { m_keyMode = mode; }
  int GetKeyMode() const { return m_keyMode; }
  void SetLastKeyCode(int code) { m_lastKeyCode = code; }
  int GetLastKeyCode() const { return m_lastKeyCode; }
  void SetLastKeyModifiers(int modifiers) { m_lastKeyModifiers = modifiers; }
  int GetLastKeyModifiers() const { return m_lastKeyModifiers; }

  // The widget's events, as the page widget reports them; public for the event adaptor.
  void OnPageLoaded(bool ok);
  void OnScrolled();
  void OnResized();
  void OnClicked(const CHtmlViewerClick& click);
  bool OnKeyDown(int virtualKey, int modifiers);
  void OnPointer(const html::PointerInfo& pointer);
  void OnFocusLeft();

 private:
  // Done with the last page once a new one is shown: its temporary file goes, and the
  // new page's temporary folder is kept.
  void LeavePage(const std::wstring& path, const std::wstring& tempFolder);
  // The folders a page at `url` may read files from.
  // Whether a file the page asked for lies in a folder the page may read.
  bool IsReadableFile(const std::wstring& path) const;
  std::vector<std::wstring> PageFolders(const std::wstring& url, const std::wstring& tempFolder) const;
  class Events;
  struct Measure {
    int T = 0;   // vertical scroll position
    int CT = 0;  // client top
    int VH = 0;  // visible height
    int BODY = -1;
    int left = 0;            // horizontal scroll position
    html::PageMetrics page;  // as the page gave them
  };
  // From the metrics that came with a range's geometry, else asked of the page.
  Measure MeasureView(const html::RangeGeometry& geometry);
  std::uint64_t Uid(const html::Element* element) const;
  std::optional<html::RangeGeometry> Geometry(const html::TxtRange& range);
  void ScrollVertically(const html::RangeGeometry& geometry, const Measure& m);
  void ScrollHorizontally(long left, long right, const html::PageMetrics& metrics);
  void PushInputPolicy();
  bool CssZoomActive() const { return m_zoom != 100 && m_zoomMode == 0; }

  std::uint32_t m_highlightStyle = 513;
  int m_scrollPolicy = 5;
  int m_scrollMargin = 0;
  int m_scrollPercent = 50;
  Colorref m_highlightColor = 0xD22800;
  Colorref m_glowColor = 0xD22800;
  Colorref m_highlightTextColor = 0xD22800;
  Colorref m_ttsOnlyBackgroundColor = 0xAAAAAA;
  Colorref m_ttsOnlyTextColor = 0xAAAAAA;
  bool m_dragAllowed = false;
  bool m_selectionBlocked = true;
  bool m_wheelScrolling = false;
  std::wstring m_userStyleSheet;
  Colorref m_docTextColor = 0;
  Colorref m_docBackgroundColor = 0xFFFFFF;
  bool m_customColors = false;
  bool m_docBackgroundOn = false;
  bool m_docTextOn = false;
  std::optional<html::TxtRange> m_bodyRange;
  bool m_findFromHighlight = true;
  bool m_reportMouseAnywhere = false;
  int m_keyMode = 2;
  bool m_tempDocument = false;
  std::wstring m_tempFolder;
  std::wstring m_bookFolder;  // guarded by m_lock
  std::function<void(const std::wstring& path)> m_outsideReporter;
  std::uint64_t m_highlightedElement = 0;
  std::array<int, 4> m_highlightRect{-1, -1, -1, -1};
  int m_zoom = 100;
  int m_zoomMode = 1;
  int m_textSize = 2;
  int m_lastKeyCode = 0;
  int m_lastKeyModifiers = 0;
  bool m_bodyScrolls = false;
  int m_textDirection = 0;
  bool m_rangeShown = false;
  bool m_elementShown = false;
  bool m_ttsShown = false;
  std::uint64_t m_styledElement = 0;
  LineInfo m_ttsLine{-1, -1, -1, -1};
  LineInfo m_ttsAnchorLine{-1, -1, -1, -1};
  std::unique_ptr<Events> m_events;
  CSvgViewerHost m_svgHost;
  CEquationRenderer m_equations;

  mutable std::mutex m_lock;
  std::shared_ptr<html::Document> m_document;
  std::wstring m_url;
  win::HWND m_ownerWindow = nullptr;
  html::PageView* m_pageView = nullptr;
};

// A style sheet without its color declarations, so that the user's text colour is not
// overruled by the user's own sheet.
std::string StripColorDeclarations(const std::string& css);
