#pragma once
// A mouse event of the shown document as the view hands it on: the element under the
// pointer and the pointer's place, in client coordinates (x, y) and relative to the
// element (offsetX, offsetY).

namespace html {
class Element;
}

struct CHtmlViewerEvent
{
    html::Element* srcElement = nullptr;
    long x = 0;
    long y = 0;
    long offsetX = 0;
    long offsetY = 0;
};
