#pragma once
// A mouse event of the shown document as the view hands it on: the element under the
// pointer and the pointer's place, in client coordinates (x, y) and relative to the
// element (offsetX, offsetY).

#include <string>

namespace html {
class Element;
}

struct CHtmlViewerEvent {
  html::Element* srcElement = nullptr;
  long x = 0;
  long y = 0;
  long offsetX = 0;
  long offsetY = 0;
  int button = 0;  // 0 main, 1 middle, 2 secondary
};

// What the owner gets with zep.htmlviewer.link for a link: wParam the link's name (the
// last part of its address) as a wide C string, lParam this record. Both live only
// during the send.
struct CHtmlViewerLink {
  std::wstring href;
  std::wstring className;
};

// A click as the page widget reports it.
struct CHtmlViewerClick {
  std::wstring href;       // of the nearest a or area element, if any
  std::wstring className;  // that element's class
  std::wstring smilRef;    // the nearest smilRef attribute
  std::string id;          // the nearest id
};

// What zep.htmlviewer.keydown carries in wParam: the key as the window layer codes it and
// the modifiers held. The owner answers 1 to claim the key.
struct CHtmlViewerKey {
  int keyCode = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};
