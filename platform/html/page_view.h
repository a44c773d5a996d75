// What the book text view asks of the widget that shows a page. The widget (a web view,
// platform/html/view) answers layout questions in CSS pixels of the page: element and
// range rectangles, scroll positions and client sizes all use that one unit, whatever the
// zoom, so scroll arithmetic never mixes widget pixels with page pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/layout_provider.h"
#include "platform/html/xhtml_page.h"

namespace html {

class Document;

enum class HighlightLayer { Range, Element, Tts };

// Colours are 0xRRGGBB; an absent colour leaves the text as it is.
struct HighlightPaint {
  std::optional<std::uint32_t> background;
  std::optional<std::uint32_t> text;
  bool underline = false;
};

struct PageMetrics {
  long scrollTop = 0;
  long scrollLeft = 0;
  long clientHeight = 0;
  long clientWidth = 0;
  long bodyHeight = 0;
  bool rightToLeft = false;
  double zoom = 1.0;
  // The widget's own size in device-independent pixels.
  long widgetWidth = 0;
  long widgetHeight = 0;
};

// Rectangles of a range: the bounding box and its first and last line boxes, in client
// coordinates (CSS pixels).
struct RangeGeometry {
  LayoutRect bounds;
  LayoutRect firstLine;
  LayoutRect lastLine;
  // The page's metrics as they stood with the range measured, where the answer brought
  // them (a highlight's does): one question to the page fewer.
  std::optional<PageMetrics> page;
};

struct LayoutPoint {
  long x = 0;
  long y = 0;
};

struct ClickInfo {
  std::wstring href;       // of the nearest a or area element on the path, if any
  std::wstring linkText;   // that element's text
  std::wstring className;  // that element's class
  std::wstring smilRef;    // the nearest smilRef attribute on the path
  std::string id;          // the nearest id on the path
};

// The mouse and the selection in the page. The page has already cancelled the default
// action where the input policy says so.
enum class PointerKind { Down, Up, Move, DoubleClick, Wheel, ContextMenu, SelectStart, SelectionChange };

struct PointerInfo {
  PointerKind kind = PointerKind::Move;
  std::uint64_t target = 0;  // uid of the innermost model element under the pointer, 0 none
  long x = 0;                // client CSS pixels
  long y = 0;
  long offsetX = 0;  // relative to the target's padding edge
  long offsetY = 0;
  int button = 0;      // 0 main, 1 middle, 2 secondary
  int wheelDelta = 0;  // 120 a notch, positive away from the user
};

// What the mouse may do in the page by itself.
struct InputPolicy {
  bool selectionBlocked = true;  // no selection starts
  bool dragAllowed = false;
  bool wheelScrolling = false;  // the wheel is reported and does not scroll the page
};

// What the view tells its owner. Called on the GUI thread, never while the view waits for
// an answer of the page (reports arriving then are handed on after the wait).
class PageViewEvents {
 public:
  virtual ~PageViewEvents() = default;
  virtual void OnPageLoaded(bool ok) = 0;
  virtual void OnScrolled() = 0;
  virtual void OnResized() = 0;
  virtual void OnClicked(const ClickInfo& click) = 0;
  // A key went down in the view: `virtualKey` as the window layer codes it, `modifiers`
  // 1 Shift, 2 Ctrl, 4 Alt. True eats the key.
  virtual bool OnKeyDown(int virtualKey, int modifiers) = 0;
  virtual void OnPointer(const PointerInfo& pointer) { (void)pointer; }
  // The keyboard focus left the page for another widget.
  virtual void OnFocusLeft() {}
  // The page asked for a file the view does not serve: one outside the folders it may
  // read (a file: address among them). Each request is reported.
  virtual void OnFileRefused(const std::wstring& path) { (void)path; }
};

class PageView {
 public:
  virtual ~PageView() = default;
  virtual void SetEvents(PageViewEvents* events) = 0;
  // Shows the document's page under the address of its file. Files the page refers to
  // are served only from inside the folders given (the book's folder, our temporary
  // folder for it); nothing else is reachable.
  virtual void Show(std::shared_ptr<Document> document, const std::wstring& path,
                    const std::vector<std::wstring>& allowedFolders) = 0;
  // Shows the document as Show does, from its page written ahead with WriteViewPage
  // (after the document's last change), which a view that takes such text need not write
  // again.
  virtual void ShowWritten(std::shared_ptr<Document> document, ViewPage written, const std::wstring& path,
                           const std::vector<std::wstring>& allowedFolders) {
    (void)written;
    Show(std::move(document), path, allowedFolders);
  }
  // Reads the document of a page with `load` and shows it as Show does; null, with the
  // page shown before kept, when `load` gives none. A view may start loading the page
  // while the document is read: `load` may then run on another thread, and must touch
  // nothing but the document it makes.
  virtual std::shared_ptr<Document> LoadAndShow(const std::wstring& path,
                                                const std::vector<std::wstring>& allowedFolders,
                                                std::function<std::shared_ptr<Document>()> load) {
    auto document = load();
    if (document) Show(document, path, allowedFolders);
    return document;
  }
  virtual bool IsLoaded() const = 0;

  // Paints the markup range [start, end) as the given layer; its geometry after layout,
  // none when the range is not in the page.
  virtual std::optional<RangeGeometry> SetHighlight(HighlightLayer layer, long start, long end,
                                                    const HighlightPaint& paint) = 0;
  virtual void RemoveHighlight(HighlightLayer layer) = 0;
  virtual std::optional<RangeGeometry> GetRangeGeometry(long start, long end) = 0;
  // The geometry of each markup range [start, end), in order; a view that can asks the
  // page once for the lot.
  virtual std::vector<std::optional<RangeGeometry>> GetRangeGeometries(
      const std::vector<std::pair<long, long>>& ranges) {
    std::vector<std::optional<RangeGeometry>> geometries;
    geometries.reserve(ranges.size());
    for (const auto& [start, end] : ranges) geometries.push_back(GetRangeGeometry(start, end));
    return geometries;
  }
  virtual std::optional<ElementMetrics> GetElementMetrics(std::uint64_t elementUid) = 0;

  virtual PageMetrics GetMetrics() = 0;
  virtual void ScrollTo(long top, long left) = 0;
  virtual void ScrollBy(long dx, long dy) = 0;

  // Optical zoom of the whole page, in percent.
  virtual void SetZoom(int percent) = 0;
  // The page style of the user (colours, imported style sheet), replacing the last one.
  virtual void SetPageStyle(const std::string& css) = 0;
  // Puts the keyboard focus into the page.
  virtual void Focus() = 0;

  // The uid of the innermost model element shown at each point (client CSS pixels), 0
  // where there is none; one round trip for the lot, so a scan of the view stays cheap.
  virtual std::vector<std::uint64_t> ElementsAtPoints(const std::vector<LayoutPoint>& points) {
    return std::vector<std::uint64_t>(points.size(), 0);
  }
  virtual void SetInputPolicy(const InputPolicy& policy) { (void)policy; }
  // Opens a picture of the book (an SVG file inside its folders) in a window of its own;
  // false when it cannot be shown.
  virtual bool OpenPicture(const std::wstring& path, const std::wstring& title) {
    (void)path;
    (void)title;
    return false;
  }
  // Declarations laid over the element's own inline style, replacing those this call set
  // before; an empty text takes them all away again.
  virtual void SetElementStyle(std::uint64_t elementUid, const std::string& css) {
    (void)elementUid;
    (void)css;
  }
};

}  // namespace html
