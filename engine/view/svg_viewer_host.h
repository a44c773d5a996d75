#pragma once
// SVG pictures of the shown page. The view shows them itself; what the host adds is the
// picture window: the highlighted picture is remembered, and activating it opens the
// picture in a window of its own where it can be looked at large. Book pages whose img
// elements name an SVG file get object elements for it, so that the reader treats them
// as SVG objects.

#include <string>

namespace html {
class Document;
class Element;
class PageView;
}  // namespace html

class CSvgViewerHost {
 public:
  // 0: our picture window is always there.
  int Initialize();
  void Shutdown();
  // A new document: the picture remembered for the last one is forgotten.
  void SetParentWindow(const std::wstring& documentFolder);
  void ClearHit();
  // Remembers the picture of a highlighted image or SVG object; true when it is an SVG
  // picture, which ClickViewer can then open.
  bool FindViewerWindow(const html::Element* element);
  const std::wstring& GetHit() const { return m_hitPath; }
  // Opens the remembered picture in our picture window; false without one.
  bool ClickViewer(html::PageView* pageView);
  // img elements whose src names an SVG file become object elements with the picture's
  // path (the folder joined to the src, or the src alone); 0 when at least one was
  // replaced, 1 otherwise.
  int RewriteSvgImages(html::Document* document, const std::wstring& folder);

 private:
  bool m_available = false;
  std::wstring m_folder;
  std::wstring m_hitPath;
  std::wstring m_hitTitle;
};
