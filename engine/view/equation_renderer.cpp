/*
 * Puts MathML into words and replaces the equations of a document with images. One set of reading
 * templates serves both XML and HTML nodes through the adapters XmlTree and HtmlTree.
 * CEquationRenderer needs a successful Create, which gets a composer from the registered factory
 * and makes a temporary folder; ReplaceMath then passes each equation through SetMathML,
 * GetAltText and SaveImage. Release deletes the folder, and with it the images that a changed
 * document still points to.
 */
#include "engine/view/equation_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "foundation/file_functions.h"
#include "foundation/own_temp_folder.h"
#include "foundation/text_functions.h"
#include "platform/html/node.h"
#include "platform/xml/dom.h"

namespace {

// Guards g_factory, which is set and copied only while this is held.
std::mutex g_factoryLock;
EquationComposerFactory g_factory;

// The two trees an equation is read from: a MathML document of its own, and the page's.
struct XmlTree {
  using Node = xml::Node;
  static std::wstring Name(const Node& node) { return node.baseName(); }
  static bool IsElement(const Node& node) { return node.nodeType() == xml::NODE_ELEMENT; }
  static bool IsText(const Node& node) {
    return node.nodeType() == xml::NODE_TEXT || node.nodeType() == xml::NODE_CDATA_SECTION;
  }
  static std::wstring Text(const Node& node) { return node.nodeValue(); }
  template <class Visit>
  static void ForEachChild(const Node& node, Visit&& visit) {
    for (const xml::Node& child : node.childNodes()) visit(child);
  }
};

struct HtmlTree {
  using Node = html::Node;
  // A converted DTBook page keeps the book's prefix ("m:mfrac").
  static std::wstring Name(const Node& node) {
    // The cast relies on the callers asking for the name of element nodes only, as ReadElement
    // does.
    const std::wstring& name = static_cast<const html::Element&>(node).localName();
    const size_t colon = name.find(L':');
    return colon == std::wstring::npos ? name : name.substr(colon + 1);
  }
  static bool IsElement(const Node& node) { return node.nodeType() == html::NodeType::Element; }
  static bool IsText(const Node& node) { return node.nodeType() == html::NodeType::Text; }
  // Without the wide copy a text node would keep of itself.
  static std::wstring Text(const Node& node) { return node.Data().ToWide(); }
  template <class Visit>
  static void ForEachChild(const Node& node, Visit&& visit) {
    for (const auto& child : node.childNodes()) visit(*child);
  }
};

// Reading words for the MathML layout elements; the rest read their children in order.
template <class Tree>
std::wstring ReadElement(const typename Tree::Node& element);

// read: the words of the element children when already read (ReadArguments), so that
// no child is read twice.
template <class Tree>
std::wstring ReadChildren(const typename Tree::Node& element, const std::vector<std::wstring>* read = nullptr) {
  std::wstring out;
  // Advances on element children only, which keeps it in step with ReadArguments, whose list holds
  // one entry for each element child.
  std::size_t next = 0;
  Tree::ForEachChild(element, [&](const typename Tree::Node& child) {
    std::wstring part;
    if (Tree::IsElement(child))
      part = read && next < read->size() ? (*read)[next++] : ReadElement<Tree>(child);
    else if (Tree::IsText(child))
      part = Tree::Text(child);
    // Collapse white space so that the spoken text has single spaces only.
    std::wstring collapsed;
    // Leading blanks are dropped because nothing has been collected yet, runs shrink to one, and
    // the loop after this removes a trailing one: "  a \n b " becomes "a b".
    for (wchar_t c : part)
      if (!iswspace(c))
        collapsed += c;
      else if (!collapsed.empty() && collapsed.back() != L' ')
        collapsed += L' ';
    while (!collapsed.empty() && collapsed.back() == L' ') collapsed.pop_back();
    // A child without words adds no separator either, so no double blank arises.
    if (collapsed.empty()) return;
    if (!out.empty()) out += L' ';
    out += collapsed;
  });
  return out;
}

// An element that reads as nothing still takes its place in the list, so the size is the true
// number of element children, which ReadElement checks.
template <class Tree>
std::vector<std::wstring> ReadArguments(const typename Tree::Node& element) {
  std::vector<std::wstring> arguments;
  Tree::ForEachChild(element, [&](const typename Tree::Node& child) {
    if (Tree::IsElement(child)) arguments.push_back(ReadElement<Tree>(child));
  });
  return arguments;
}

template <class Tree>
std::wstring ReadElement(const typename Tree::Node& element) {
  const std::wstring name = Tree::Name(element);
  // These add nothing to the spoken text: annotations repeat the equation in another form, and the
  // other two are only placeholders or separators.
  if (name == L"annotation" || name == L"annotation-xml" || name == L"none" || name == L"mprescripts") return {};
  if (name == L"semantics") {
    // Its first element child is the equation; the rest annotate it.
    std::wstring first;
    bool found = false;
    Tree::ForEachChild(element, [&](const typename Tree::Node& child) {
      if (found || !Tree::IsElement(child)) return;
      found = true;
      first = ReadElement<Tree>(child);
    });
    return first;
  }
  // Returns before ReadArguments so that its children, any number of them read as a row, are read
  // once.
  if (name == L"msqrt") return L"square root of " + ReadChildren<Tree>(element);
  // Each child is read once: reading the arguments and then the children again would
  // double the work with every level of nesting.
  const std::vector<std::wstring> a = ReadArguments<Tree>(element);
  auto at = [&](std::size_t k) { return k < a.size() ? a[k] : std::wstring(); };
  // Each pattern needs its exact number of arguments; with another number the element falls
  // through to the last line and is read child by child. An mfrac of 1 and 2 gives "1 over 2".
  if (name == L"mfrac" && a.size() == 2) return at(0) + L" over " + at(1);
  if ((name == L"msup" || name == L"mover") && a.size() == 2)
    return at(0) + (name == L"msup" ? L" to the power " : L" over ") + at(1);
  if ((name == L"msub" || name == L"munder") && a.size() == 2)
    return at(0) + (name == L"msub" ? L" sub " : L" under ") + at(1);
  if ((name == L"msubsup" || name == L"munderover") && a.size() == 3)
    return at(0) + L" from " + at(1) + L" to " + at(2);
  // The base is the first child and the index the second, so the order is turned round: x and 3
  // give "root 3 of x".
  if (name == L"mroot" && a.size() == 2) return L"root " + at(1) + L" of " + at(0);
  return ReadChildren<Tree>(element, &a);
}

// The text between the quotation mark at `open` and the next one of the same kind.
std::wstring Quoted(const std::wstring& text, std::size_t open) {
  // `open` has to be the offset of the quotation mark itself, since the character there is the one
  // searched for. No closing mark gives an empty text.
  if (open >= text.size()) return {};
  const std::size_t close = text.find(text[open], open + 1);
  return close == std::wstring::npos ? std::wstring() : text.substr(open + 1, close - open - 1);
}

}  // namespace

void SetEquationComposerFactory(EquationComposerFactory factory) {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  g_factory = std::move(factory);
}

std::wstring MathMLToText(const std::wstring& markup) {
  xml::DOMDocument document;
  // Markup that does not parse gives an empty text, which ReplaceMath treats as a reason to leave
  // the equation in place.
  if (!document.loadXML(markup)) return {};
  const xml::Node math = document.documentElement();
  const std::wstring alt = math.getAttribute(L"alttext");
  // An alternative text supplied with the equation takes precedence over words worked out from its
  // structure.
  if (!alt.empty()) return alt;
  return ReadElement<XmlTree>(math);
}

std::wstring MathMLToText(const html::Element& math) {
  if (std::wstring alt = math.getAttribute(L"alttext").value_or(L""); !alt.empty()) return alt;
  return ReadElement<HtmlTree>(math);
}

// Safe to repeat: once ready it returns at once, and after a failure a new call keeps the composer
// or folder already obtained and tries for the rest.
int CEquationRenderer::Create() {
  if (m_ready) return 0;
  EquationComposerFactory factory;
  {
    std::lock_guard<std::mutex> hold(g_factoryLock);
    // Copied under the lock but called after it is let go, so a factory that is slow or itself
    // calls SetEquationComposerFactory does not block on the mutex.
    factory = g_factory;
  }
  if (factory && !m_composer) m_composer = factory();
  if (!m_composer) return 1;
  if (m_folder.empty()) {
    // A folder of our own, never a fixed shared one another user could prepare.
    const std::wstring folder = MakeOwnTempFolder("tg_math_");
    if (folder.empty()) return 1;
    m_folder = folder + L"/";
  }
  m_ready = true;
  return 0;
}

void CEquationRenderer::Release() {
  m_composer.reset();
  if (!m_folder.empty()) {
    DeleteFolderTree(m_folder, false);
    std::error_code error;
    // The overload with an error code does not throw on failure; the folder name is forgotten in
    // either case, so a later Create makes a new one.
    std::filesystem::remove(std::filesystem::path(ToNarrow(m_folder)), error);
    m_folder.clear();
  }
  m_ready = false;
}

void CEquationRenderer::SetMathML(const std::wstring& markup) {
  // m_ready implies a composer, because Create sets it only after obtaining one and Release clears
  // both.
  if (m_ready) m_composer->SetMathML(markup);
}

std::wstring CEquationRenderer::GetAltText() { return m_ready ? m_composer->GetAltText() : std::wstring(); }

std::wstring CEquationRenderer::SaveImage() {
  if (!m_ready) return {};
  const std::vector<unsigned char> png = m_composer->GetImage();
  if (png.empty()) return {};
  // The counter moves on even when writing fails, so a later image does not reuse the name.
  const std::wstring path = m_folder + L"img_" + std::to_wstring(m_imageCounter++) + L".png";
  std::ofstream out(std::filesystem::path(ToNarrow(path)), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? path : std::wstring();
}

int CEquationRenderer::MakeTempHtmlPath(std::wstring* path) {
  // Depends on the folder alone, not on m_ready. Only a name is handed out; no file is created.
  if (!path || m_folder.empty()) return 1;
  *path = m_folder + L"tmp_" + std::to_wstring(m_pageCounter++) + L".html";
  return 0;
}

std::wstring CEquationRenderer::GetMathId(const std::wstring& markup) {
  const std::size_t at = markup.find(L" id=");
  // " id=" is four characters long, so at + 4 is the opening quotation mark. The blank in front
  // keeps xml:id from matching.
  return at == std::wstring::npos ? std::wstring() : Quoted(markup, at + 4);
}

std::wstring CEquationRenderer::GetMathPrefix(const xml::DOMDocument& document) {
  for (const xml::Node& child : document.childNodes()) {
    if (child.nodeType() != xml::NODE_DOCUMENT_TYPE) continue;
    const std::wstring text = child.xml();
    const std::size_t entity = text.find(L"MATHML.prefix ");
    if (entity == std::wstring::npos) return {};
    const std::size_t end = text.find(L'>', entity);
    const std::size_t open = text.find_first_of(L"\"'", entity);
    // The quote must come before the ">" that ends the entity declaration, or it belongs to a
    // later one. From <!ENTITY % MATHML.prefix "m"> this returns m.
    return open == std::wstring::npos || open > end ? std::wstring() : Quoted(text, open);
  }
  return {};
}

int CEquationRenderer::ReplaceMath(xml::DOMDocument& document, int wrap, std::wstring baseFolder) {
  if (!m_ready) return 1;
  std::wstring prefix = GetMathPrefix(document);
  if (prefix.empty()) prefix = L"m";
  // The book's prefix is bound as a value, never pasted into the expression.
  const xml::NodeList equations = document.selectNodes(
      L"//*[local-name() = 'math' and (name() = 'math' or "
      L"name() = concat($prefix, ':math'))]",
      {{L"prefix", prefix}});
  // Becomes 0 as soon as one equation is replaced, even if others are left as they were.
  int result = 1;
  for (const xml::Node& math : equations) {
    if (!math.hasChildNodes()) continue;
    const std::wstring markup = math.xml();
    SetMathML(markup);
    const std::wstring alt = GetAltText();
    const std::wstring image = SaveImage();
    xml::Node parent = math.parentNode();
    // Nothing in the tree has changed yet, so an equation lacking words, an image or a parent
    // stays whole.
    if (alt.empty() || image.empty() || !parent) continue;
    // The new elements take the parent's namespace, so that they belong to the vocabulary around
    // them and not to MathML.
    const std::wstring ns = parent.namespaceURI();
    xml::Node img = document.createNode(xml::NODE_ELEMENT, L"img", ns);
    // The view fetches nothing by file address; it serves the page's own files and
    // those of the renderer's folder by their paths.
    img.setAttribute(L"src", image);
    img.setAttribute(L"alt", alt);
    if (const std::wstring id = GetMathId(markup); !id.empty()) img.setAttribute(L"id", id);
    xml::Node replacement = img;
    if (wrap == 1) {
      replacement = document.createNode(xml::NODE_ELEMENT, L"imggroup", ns);
      replacement.appendChild(img);
    }
    // The equation marks the position, so it can be removed only after the replacement stands
    // before it.
    parent.insertBefore(replacement, math);
    parent.removeChild(math);
    result = 0;
  }
  if (!baseFolder.empty()) {
    // Relative addresses resolve against the part up to the last slash: from /a/b the name c.png
    // would become /a/c.png, from /a/b/ it becomes /a/b/c.png.
    if (baseFolder.back() != L'/') baseFolder += L'/';
    xml::Node head = document.selectSingleNode(L"//*[local-name() = 'head']");
    // An existing base is respected, and a head without children gets none. This step runs even
    // when no equation was replaced and does not alter the result.
    if (head && !head.selectSingleNode(L"*[local-name() = 'base']") && head.firstChild()) {
      xml::Node base = document.createNode(xml::NODE_ELEMENT, L"base", head.namespaceURI());
      base.setAttribute(L"href", baseFolder);
      head.insertBefore(base, head.firstChild());
    }
  }
  return result;
}

namespace {

// SetMathML only stores the markup; words and image are worked out from it on each request, so it
// has to be called first. Without a paint function the image is empty, SaveImage then returns no
// path, and ReplaceMath keeps the equation.
class PaintingComposer : public CEquationComposer {
 public:
  explicit PaintingComposer(std::function<std::vector<unsigned char>(const std::wstring&)> paint)
      : m_paint(std::move(paint)) {}
  void SetMathML(const std::wstring& markup) override { m_markup = markup; }
  std::wstring GetAltText() override { return MathMLToText(m_markup); }
  std::vector<unsigned char> GetImage() override { return m_paint ? m_paint(m_markup) : std::vector<unsigned char>(); }

 private:
  std::function<std::vector<unsigned char>(const std::wstring&)> m_paint;
  std::wstring m_markup;
};

}  // namespace

std::unique_ptr<CEquationComposer> MakeEquationComposer(
    std::function<std::vector<unsigned char>(const std::wstring& mathml)> paint) {
  return std::make_unique<PaintingComposer>(std::move(paint));
}
