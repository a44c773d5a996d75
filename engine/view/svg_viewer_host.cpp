/*
 * Remembers which SVG picture of the page is highlighted so that it can be opened in a window, and
 * swaps img elements that name SVG files for object elements. FindViewerWindow stores a path and
 * title, and ClickViewer later hands that pair to the page view, so a click needs a successful
 * find first. SetParentWindow supplies the folder for the find, while RewriteSvgImages takes its
 * own folder and leaves the remembered picture alone. Finding and rewriting both do nothing until
 * Initialize has run.
 */
#include "engine/view/svg_viewer_host.h"

#include <vector>

#include "foundation/path_functions.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"

namespace {

// The extension may stand anywhere, in any case, so "MAP.SVG" and "map.svg#part" both count.
bool NamesSvg(const std::wstring& source) { return html::AsciiLower(source).find(L".svg") != std::wstring::npos; }

// Folders join with "/"; a source that is already absolute (or a URL) stays as it is.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& source) {
  if (folder.empty() || source.empty() || source.front() == L'/' || source.find(L"://") != std::wstring::npos)
    return source;
  return folder.back() == L'/' ? folder + source : folder + L'/' + source;
}

// Works character by character, so the "&" of an entity just written is not escaped again. The
// result belongs between double quotes, hence an apostrophe stays as it is.
std::wstring Quoted(const std::wstring& value) {
  std::wstring out;
  for (wchar_t c : value) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int CSvgViewerHost::Initialize() {
  m_available = true;
  return 0;
}

void CSvgViewerHost::Shutdown() {
  m_available = false;
  ClearHit();
}

void CSvgViewerHost::SetParentWindow(const std::wstring& documentFolder) {
  m_folder = documentFolder;
  ClearHit();
}

void CSvgViewerHost::ClearHit() {
  m_hitPath.clear();
  m_hitTitle.clear();
}

bool CSvgViewerHost::FindViewerWindow(const html::Element* element) {
  ClearHit();
  if (!m_available || !element) return false;
  std::wstring source;
  if (element->HasTag(L"img"))
    source = element->src();
  else if (element->HasTag(L"object"))
    source = element->data();
  if (source.empty() || !NamesSvg(source)) return false;
  // The source is a URL: "my%20map.svg" is the file "my map.svg".
  const std::wstring unescaped = UnescapeUrl(source.substr(0, source.find_first_of(L"?#")));
  // A source such as "?x.svg" has nothing before its query, so the raw source is kept rather than
  // an empty name.
  m_hitPath = JoinPath(m_folder, unescaped.empty() ? source : unescaped);
  m_hitTitle = element->alt();
  return true;
}

bool CSvgViewerHost::ClickViewer(html::PageView* pageView) {
  return !m_hitPath.empty() && pageView && pageView->OpenPicture(m_hitPath, m_hitTitle);
}

int CSvgViewerHost::RewriteSvgImages(html::Document* document, const std::wstring& folder) {
  if (!m_available || !document) return 1;
  // The images are gathered before any is replaced, because the loop below changes the tree.
  std::vector<html::Element*> pictures;
  for (html::Element* img : document->getElementsByTagName(L"img"))
    if (NamesSvg(img->src())) pictures.push_back(img);
  int result = 1;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    html::Element* img = pictures[i];
    const std::wstring path = JoinPath(folder, img->src());
    std::wstring id = img->id();
    // The number is the place among the SVG images, including those with an id: if only the second
    // lacks one, it becomes auto_id_svg_1.
    if (id.empty()) id = L"auto_id_svg_" + std::to_wstring(i);
    if (path.empty() || !img->parentElement()) continue;
    std::wstring markup = L"<object id=\"" + Quoted(id) + L"\" data=\"" + Quoted(path) + L"\" type=\"image/svg+xml\"";
    for (const wchar_t* name : {L"alt", L"height", L"width"})
      if (const std::wstring value = img->getAttribute(name).value_or(L""); !value.empty())
        markup += L" " + std::wstring(name) + L"=\"" + Quoted(value) + L"\"";
    markup += L"><param name=\"SRC\" value=\"" + Quoted(path) + L"\"/></object>";
    // The engine draws the picture itself when the object says its type.
    if (img->insertAdjacentHTML(L"beforebegin", markup) != html::kOk) continue;
    // The img goes only after its object is in place; a failed insertion leaves the old picture on
    // the page.
    img->removeNode();
    result = 0;
  }
  return result;
}
