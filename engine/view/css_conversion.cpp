// The conversion definition: rewrites the selectors of a DTBook book's style sheet so
// that they select the XHTML our view shows for it.

#include <algorithm>
#include <cwctype>
#include <optional>

#include "engine/view/css_utility.h"
#include "platform/xml/dom.h"

namespace {

// Each part of a simple selector that a pattern names or an action replaces; a part that
// is present but empty still counts.
struct SimpleSelectorParts {
  std::optional<std::wstring> tag, cls, id, pseudo, attribute;

  bool Any() const { return tag || cls || id || pseudo || attribute; }
};

// One pattern and action pair in memory. In the strings an empty text means the pair does not name
// that kind, while the parts in «element» and «replaceElement» tell absent from empty through
// their optionals.
struct Conversion {
  std::wstring ruleSet, selector;
  bool ruleSetExact = false, selectorExact = false, elementExact = false;
  SimpleSelectorParts element;
  std::wstring replaceRuleSet, replaceSelector;
  SimpleSelectorParts replaceElement;
};

// Any other value leaves the comparison blind to case.
bool IsExact(const xml::Node& node) { return node.getAttribute(L"condition") == L"caseSensetive"; }

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// Folding goes character by character, so without «exact» the pattern «H1» equals «h1».
bool Same(const std::wstring& a, const std::wstring& b, bool exact) { return exact ? a == b : Lower(a) == Lower(b); }

// Visits direct children only and skips text and comment nodes, so a name deeper in the tree is
// not taken for one at this level.
template <typename Visit>
void ForEachChildElement(const xml::Node& parent, Visit&& visit) {
  for (auto child = parent.firstChild(); child; child = child.nextSibling())
    if (child.nodeType() == xml::NODE_ELEMENT) visit(child.nodeName(), child);
}

// A part that is present but empty has an effect on both sides: in a pattern an empty Class
// matches only tokens without a class, and in an action it clears the class. Texts must have the
// form the tokens store, so a class is «.note» with its dot and an id is «note» without «#». If a
// name is repeated, the last one wins.
SimpleSelectorParts ReadParts(const xml::Node& node) {
  SimpleSelectorParts parts;
  ForEachChildElement(node, [&](const std::wstring& name, const xml::Node& child) {
    if (name == L"Tag") parts.tag = child.text();
    if (name == L"Class") parts.cls = child.text();
    if (name == L"ID") parts.id = child.text();
    if (name == L"Pseudo") parts.pseudo = child.text();
    if (name == L"Attribute") parts.attribute = child.text();
  });
  return parts;
}

Conversion ReadConversion(const xml::Node& pattern, const xml::Node& action) {
  Conversion conversion;
  ForEachChildElement(pattern, [&](const std::wstring& name, const xml::Node& child) {
    if (name == L"RuleSet") {
      conversion.ruleSet = child.text();
      conversion.ruleSetExact = IsExact(child);
    } else if (name == L"Selector") {
      conversion.selector = child.text();
      conversion.selectorExact = IsExact(child);
    } else if (name == L"Element") {
      conversion.element = ReadParts(child);
      conversion.elementExact = IsExact(child);
    }
  });
  ForEachChildElement(action, [&](const std::wstring& name, const xml::Node& child) {
    if (name == L"ReplaceRuleSet") conversion.replaceRuleSet = child.text();
    if (name == L"ReplaceSelector") conversion.replaceSelector = child.text();
    if (name == L"ReplaceElement") conversion.replaceElement = ReadParts(child);
  });
  return conversion;
}

// Pattern and replacement go through the parser that also reads the sheet, so both sides are
// compared in the same normal form. Only the selectors change; the declarations of a matching rule
// set stay.
void ConvertRuleSets(const CCSSUtility& sheet, const Conversion& conversion) {
  auto patternSet = CCSSUtility::ParseRuleSetText(conversion.ruleSet);
  auto replacement = CCSSUtility::ParseRuleSetText(conversion.replaceRuleSet);
  // These are raw pointers into «patternSet», which must therefore outlive the loop.
  auto patternSelectors = patternSet->GetSelectors();
  for (auto* ruleSet : sheet.GetRuleSets()) {
    auto selectors = ruleSet->GetSelectors();
    // Selectors are compared by position and the shorter list sets the count: «h1, h2» matches the
    // pattern «h1», but not the pattern «h2, h1».
    size_t compared = std::min(selectors.size(), patternSelectors.size());
    bool match = compared > 0;
    for (size_t k = 0; k < compared && match; ++k)
      match = Same(selectors[k]->GetText(), patternSelectors[k]->GetText(), conversion.ruleSetExact);
    // SetSelectors copies, so one replacement can serve many rule sets.
    if (match) ruleSet->SetSelectors(replacement->GetSelectors());
  }
}

void ConvertSelectors(const CCSSUtility& sheet, const Conversion& conversion) {
  // The round trip through the parser normalises the spacing: «div>p» in the definition becomes
  // «div > p», the text GetText gives for the sheet's selectors.
  auto pattern = CCSSUtility::ParseSelectorText(conversion.selector)->GetText();
  auto replacement = CCSSUtility::ParseSelectorText(conversion.replaceSelector);
  for (auto* selector : sheet.GetAllSelectors())
    if (Same(selector->GetText(), pattern, conversion.selectorExact)) selector->SetTokens(replacement->GetTokens());
}

// Every part the pattern names must be equal; parts it leaves out are not looked at. The tag
// «level1» alone thus also matches «level1.intro», and a pattern that names nothing matches
// nothing.
bool TokenMatches(const CSSRuleTokenElementBase& token, const SimpleSelectorParts& pattern, bool exact) {
  if (!pattern.Any()) return false;
  auto same = [&](const std::optional<std::wstring>& wanted, const std::wstring& have) {
    return !wanted || Same(have, *wanted, exact);
  };
  // A wildcard reports an empty element name, so «*» stands in for it here. It also covers
  // «.note», which the parser reads as a wildcard with a class.
  std::wstring tag = token.GetKind() == CSSRuleTokenBase::kWildcard ? L"*" : token.GetElementName();
  return same(pattern.tag, tag) && same(pattern.cls, token.GetClass()) && same(pattern.id, token.GetId()) &&
         same(pattern.pseudo, token.GetPseudo()) && same(pattern.attribute, token.GetAttribute());
}

// Overwrites just the parts the action names and keeps the others. With the tag «level1» replaced
// by the tag «div» and the class «.level1», «level1:hover» becomes «div.level1:hover». A class the
// token already had is replaced, not extended.
void ConvertElements(const CCSSUtility& sheet, const Conversion& conversion) {
  const auto& with = conversion.replaceElement;
  for (auto* selector : sheet.GetAllSelectors())
    for (auto* base : selector->GetTokens()) {
      // Combinators are plain CSSRuleTokenBase objects, so the cast below is valid only after this
      // test.
      if (!base->IsSimpleSelector()) continue;
      auto& token = static_cast<CSSRuleTokenElementBase&>(*base);
      if (!TokenMatches(token, conversion.element, conversion.elementExact)) continue;
      if (with.tag) token.SetElementName(*with.tag);
      if (with.cls) token.SetClass(*with.cls);
      if (with.id) token.SetId(*with.id);
      if (with.pseudo) token.SetPseudo(*with.pseudo);
      if (with.attribute) token.SetAttribute(*with.attribute);
    }
}

}  // namespace

// Applies the definitions at once to the rules the sheet holds now, one after another, so a later
// definition sees what an earlier one wrote. Returns 1 for an empty url, a failed load or a
// missing root, and 0 otherwise, even if nothing matched.
int CCSSUtility::LoadConversionDefinition(const std::wstring& url) {
  if (url.empty()) return 1;
  std::wstring path = url.rfind(L"file://", 0) == 0 ? url.substr(7) : url;
  xml::DOMDocument document;
  document.setResolveExternals(false);
  document.setValidateOnParse(false);
  if (!document.load(path)) return 1;
  auto root = document.documentElement();
  if (!root) return 1;
  for (const auto& node : root.getElementsByTagName(L"CSSConversion")) {
    auto pattern = node.selectSingleNode(L"Pattern");
    auto action = node.selectSingleNode(L"Action");
    // An incomplete definition is passed over and the ones after it still run.
    if (!pattern || !action) continue;
    // At most one kind runs for a definition. A kind named on one side only falls through to the
    // next, and an element conversion needs a tag with text on both sides, so one that names only
    // classes does nothing.
    auto conversion = ReadConversion(pattern, action);
    // The most specific kind the pattern and the action both name decides.
    if (!conversion.ruleSet.empty() && !conversion.replaceRuleSet.empty())
      ConvertRuleSets(*this, conversion);
    else if (!conversion.selector.empty() && !conversion.replaceSelector.empty())
      ConvertSelectors(*this, conversion);
    else if (conversion.element.tag && !conversion.element.tag->empty() && conversion.replaceElement.tag &&
             !conversion.replaceElement.tag->empty())
      ConvertElements(*this, conversion);
  }
  return 0;
}
