// Geometry of a shown document. Only a view can answer these questions; a document
// without one answers "unknown" (an empty optional or a null element).
#pragma once

#include <optional>

namespace html {

class Element;

struct LayoutRect {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
};

// Metrics of the line that holds a markup position, in content coordinates.
struct LineInfo {
  long x = 0;
  long baseLine = 0;
  long textDescent = 0;
  long textHeight = 0;
};

struct ElementMetrics {
  long offsetTop = 0;
  long offsetLeft = 0;
  long offsetWidth = 0;
  long offsetHeight = 0;
  long clientTop = 0;
  long clientLeft = 0;
  long clientWidth = 0;
  long clientHeight = 0;
  long scrollTop = 0;
  long scrollLeft = 0;
};

class LayoutProvider {
 public:
  virtual ~LayoutProvider() = default;
  virtual std::optional<LineInfo> GetLineInfo(long markupPosition) = 0;
  // Client coordinates of the text between two markup positions.
  virtual std::optional<LayoutRect> GetBoundingClientRect(long start, long end) = 0;
  // The markup position nearest to a point in client coordinates.
  virtual std::optional<long> PositionFromPoint(long x, long y) = 0;
  virtual Element* ElementFromPoint(long x, long y) = 0;
  virtual std::optional<ElementMetrics> GetElementMetrics(const Element& element) = 0;
};

}  // namespace html
