// Indexing a DTBook book: the structures of the XML, found by id in the shown document.

#include <algorithm>
#include <map>
#include <vector>

#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/format_dtbook.h"
#include "engine/synch/xml_reader_base.h"
#include "engine/view/html_viewer.h"
#include "foundation/number_text.h"
#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

// Headings wait here until every tag has been read, because their order and numbers can be given
// only after sorting.
struct FoundHeading {
  std::wstring text;
  std::wstring tag;
  long start = 0;
  long end = 0;
};

// The ids of the structures, in document order, gathered in one walk of the XML: a query
// per structure would scan a text of tens of megabytes nine times.
struct StructureIds {
  // Keyed by XML element name, which is also the kind of the navigation list the ids are meant
  // for.
  std::map<std::wstring, std::vector<std::wstring>> ids;
  bool prodnoteWithoutId = false;
  bool sidebarWithoutId = false;
};

// Walks the tree with a loop instead of recursion, so deep nesting costs no stack. A document
// without a root element gives an empty result.
StructureIds CollectIds(const xml::DOMDocument& document) {
  StructureIds found;
  xml::Node node = document.documentElement();
  while (node) {
    if (node.nodeType() == xml::NODE_ELEMENT) {
      const std::wstring name = node.nodeName();
      const bool reference = name == L"noteref" || name == L"annoref";
      if (reference || name == L"pagenum" || name == L"prodnote" || name == L"sidebar" || name == L"note" ||
          name == L"annotation") {
        const wchar_t* attribute = reference ? L"idref" : L"id";
        if (node.hasAttribute(attribute)) {
          std::wstring id = CFormatNISO::GetAttribute(node, attribute, true);
          // A reference is looked up by an id made from its idref, with or without a leading '#':
          // both "n1" and "#n1" become "_BRIOref_#n1".
          if (reference && !id.empty()) id = L"_BRIOref_#" + (id.front() == L'#' ? id.substr(1) : id);
          if (!id.empty()) found.ids[name].push_back(std::move(id));
        }
        // An empty id counts as a missing one.
        if (node.getAttribute(L"id").empty()) {
          found.prodnoteWithoutId = found.prodnoteWithoutId || name == L"prodnote";
          found.sidebarWithoutId = found.sidebarWithoutId || name == L"sidebar";
        }
      }
    }
    // Goes down first, then to the next sibling, then up until an ancestor has one. Reaching the
    // document node clears node, which ends both loops.
    xml::Node next = node.firstChild();
    while (!next && node) {
      next = node.nextSibling();
      if (!next) node = node.parentNode();
      if (node && node.nodeType() == xml::NODE_DOCUMENT) node = {};
    }
    node = next;
  }
  // When even one of them has no id, the shown document's classes find them instead.
  if (found.prodnoteWithoutId) found.ids.erase(L"prodnote");
  // One missing id drops the ids already gathered for that kind too, so the look-up by id below
  // passes over the whole kind.
  if (found.sidebarWithoutId) found.ids.erase(L"sidebar");
  return found;
}

}  // namespace

// Returns 1 before touching anything when there is no viewer or path, and also 1, with the lists
// already reset, when the viewer has no browser. An XML file that fails to load is no error:
// headings still come from the shown page and the result is 0.
int CFormatDtbook::IndexDocument(const std::wstring& path, const std::wstring& position, bool goThere) {
  if (!m_htmlViewer || path.empty()) return 1;
  GetNavLists().clear();
  static const std::pair<const wchar_t*, const wchar_t*> kLists[] = {
      {L"Headings", L"Headings"}, {L"Pages", L"pagenum"}, {L"prodnote", L"prodnote"}, {L"sidebar", L"sidebar"},
      {L"Note Ref", L"noteref"},  {L"Note", L"note"},     {L"Anno Ref", L"annoref"},  {L"Annotation", L"annotation"},
  };
  // Headings must stay first, since the search takes the front list as the headings.
  for (const auto& [name, kind] : kLists) {
    CNavList list;
    list.name = name;
    list.kind = kind;
    list.currentEntry.MakeNone();
    GetNavLists().push_back(std::move(list));
  }
  m_documentPath = path;
  m_title.clear();
  m_creator.clear();
  m_identifier.clear();
  m_date.clear();
  m_percent = 0.0;
  m_bodyStart = m_bodyEnd = m_currentStart = m_currentEnd = 0;

  int result = 1;
  if (m_htmlViewer->HasBrowser()) {
    StructureIds structures;
    xml::DOMDocument document;
    document.setResolveExternals(false);
    // Loading must be finished when LoadDocument returns, because the tree is walked straight
    // away.
    document.setAsync(false);
    document.setValidateOnParse(false);
    if (GetReader() && GetReader()->LoadDocument(document, path) == 0) {
      ReadDocumentInfo(L"", &document);
      structures = CollectIds(document);
    }
    const auto& ids = structures.ids;
    const bool prodnoteWithoutId = structures.prodnoteWithoutId;
    const bool sidebarWithoutId = structures.sidebarWithoutId;

    if (auto shown = m_htmlViewer->GetDocument()) {
      // The shown page's title serves only when reading the XML left none.
      if (m_title.empty()) {
        m_title = shown->title();
        CleanTitle(m_title);
      }
      html::TxtRange body = shown->createTextRange();
      m_bodyStart = m_htmlViewer->GetRangeMarkupPositions(&body, &m_bodyEnd);

      // The markup positions of an element's text; false when it has none.
      auto extent = [&](html::Element* element, long& s, long& e) {
        // Elements that are missing or have no text get no entry, so navigation does not stop at
        // them.
        if (!element || element->innerText().empty()) return false;
        html::TxtRange range = shown->createTextRange();
        if (!range.moveToElementText(element)) return false;
        s = m_htmlViewer->GetRangeMarkupPositions(&range, &e);
        return true;
      };
      auto add = [&](const std::wstring& kind, CNavListItem item, long s, long e) {
        // Writes the list entry and the range together with the same id, which is what lets a
        // position be traced back to its label.
        item.target = Target(s, e);
        if (CNavList* list = FindListByKind(kind)) list->entries.push_back(item);
        if (RangeList* ranges = RangesOfKind(kind))
          ranges->push_back({static_cast<int>(s), static_cast<int>(e), item.id});
      };

      std::vector<FoundHeading> headings;
      for (const wchar_t* tag : {L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"div"}) {
        const auto elements = shown->body() ? shown->body()->getElementsByTagName(tag) : std::vector<html::Element*>();
        for (std::size_t n = 0; n < elements.size(); ++n) {
          html::Element* element = elements[n];
          long s = 0;
          long e = 0;
          if (std::wstring(tag) != L"div") {
            if (extent(element, s, e)) headings.push_back({element->innerText(), tag, s, e});
            continue;
          }
          // Without ids in the XML, sidebars and producer notes are found by the
          // class the conversion gives their divisions.
          const std::wstring cls = DaisyLower(element->className());
          const bool sidebar = cls == L"sidebar" && sidebarWithoutId;
          const bool prodnote = cls == L"prodnote" && prodnoteWithoutId;
          if (!sidebar && !prodnote) continue;
          // The number counts all divisions, not just matching ones: a producer note in the fifth
          // div becomes "pn_4". The id is set in the shown document itself.
          if (element->id().empty()) element->setId((sidebar ? L"sb_" : L"pn_") + IntToWString(static_cast<int>(n)));
          if (!extent(element, s, e)) continue;
          CNavListItem item;
          item.type = sidebar ? L"sidebar" : L"prodnote";
          item.id = element->id();
          item.label = CutLabel(element->innerText());
          add(item.type, std::move(item), s, e);
        }
      }
      // The headings were gathered tag by tag, every h1 before the first h2, and must be put back
      // into reading order.
      std::stable_sort(headings.begin(), headings.end(),
                       [](const FoundHeading& a, const FoundHeading& b) { return a.start < b.start; });
      int counter = 0;
      for (const auto& heading : headings) {
        CNavListItem item;
        // Numbered after the sort, so the ids follow the reading order.
        item.id = IntToWString(counter++);
        item.type = heading.tag;
        // The digit of the tag gives a level from zero: h1 is 0 and h3 is 2.
        item.level = heading.tag[1] - L'1';
        item.label = heading.text;
        add(L"Headings", std::move(item), heading.start, heading.end);
      }

      const html::ElementCollection all = shown->all();
      // Kinds come in alphabetical order, but within a kind the ids keep document order, which the
      // early stops in the structure tests rely on.
      for (const auto& [kind, list] : ids)
        for (const auto& id : list) {
          long s = 0;
          long e = 0;
          html::Element* element = all.item(std::wstring_view(id));
          if (!extent(element, s, e)) continue;
          CNavListItem item;
          item.type = kind;
          item.id = id;
          item.label = CutLabel(element->innerText());
          add(kind, std::move(item), s, e);
        }
    }
    result = 0;
  }
  // The Headings list stays even when empty; otherwise another list would move to the front and be
  // searched as headings.
  GetNavLists().remove_if([&](const CNavList& list) {
    const RangeList* ranges = RangesOfKind(list.kind);
    return list.kind != L"Headings" && (!ranges || ranges->empty());
  });
  if (result == 0 && goThere) {
    // A position that cannot be reached falls back to the top, and the result is then that of
    // GoToTop.
    if (position.empty() || GoToPosition(position) != 0) result = GoToTop(1);
  }
  return result;
}
