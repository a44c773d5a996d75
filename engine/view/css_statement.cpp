/*
 * Writes a parsed style sheet back as text and makes the deep copies that conversions need.
 * CssStatementsText goes through the statements, a rule set joins the texts of its selectors, and
 * a selector joins those of its tokens. A group at-rule calls CssStatementsText again for its
 * block, so the exclusion also reaches nested rules. Getters hand out raw pointers to owned
 * objects, which are valid only until the list behind them is replaced or cleared.
 */
#include "engine/view/css_statement.h"

#include <algorithm>
#include <cwctype>

std::wstring CSSRuleTokenBase::GetText() const {
  // The fixed spacing gives «a>b» and «a > b» the same text, which comparisons of selectors depend
  // on.
  switch (kind_) {
    case kDescendant: return L" ";
    case kChild: return L" > ";
    case kAdjacentSibling: return L" + ";
    default: return {};
  }
}

// Enough for combinators, which hold nothing but their kind. A class with more fields must
// override it or its copies lose them.
std::unique_ptr<CSSRuleTokenBase> CSSRuleTokenBase::Clone() const { return std::make_unique<CSSRuleTokenBase>(kind_); }

namespace {

// A pseudo-element must end its selector, so an attribute is written before it.
bool EndsInPseudoElement(const std::wstring& pseudo) {
  // The first colon is not stored, so «::before» arrives as «:before» and is recognised by its
  // front.
  if (pseudo.empty()) return false;
  if (pseudo.front() == L':' || pseudo.find(L"::") != std::wstring::npos) return true;
  // Also finds the old one-colon forms: in «hover:after» the text behind the last colon is
  // «after».
  std::wstring last = pseudo.substr(pseudo.rfind(L':') == std::wstring::npos ? 0 : pseudo.rfind(L':') + 1);
  for (auto& c : last) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return last == L"before" || last == L"after" || last == L"first-line" || last == L"first-letter";
}

}  // namespace

// The order is fixed and not that of the source: «h1.a#b» comes back as «h1#b.a».
std::wstring CSSRuleTokenElementBase::GetText() const {
  std::wstring text;
  if (!id_.empty()) text += L"#" + id_;
  text += class_;
  bool attributeFirst = EndsInPseudoElement(pseudo_);
  if (attributeFirst) text += attribute_;
  if (!pseudo_.empty()) text += L":" + pseudo_;
  if (!attributeFirst) text += attribute_;
  return text;
}

// A new field of the base must be added here, or both Clone methods drop it. The name is not
// included, because only CSSRuleTokenElement has one.
void CSSRuleTokenElementBase::CopyPartsFrom(const CSSRuleTokenElementBase& other) {
  id_ = other.id_;
  class_ = other.class_;
  attribute_ = other.attribute_;
  pseudo_ = other.pseudo_;
}

std::wstring CSSRuleTokenElement::GetText() const { return name_ + CSSRuleTokenElementBase::GetText(); }

std::unique_ptr<CSSRuleTokenBase> CSSRuleTokenElement::Clone() const {
  auto copy = std::make_unique<CSSRuleTokenElement>();
  copy->CopyPartsFrom(*this);
  copy->name_ = name_;
  return copy;
}

// The star is always written, so «.note» comes back as «*.note», which selects the same elements.
std::wstring CSSRuleTokenWildcard::GetText() const { return L"*" + CSSRuleTokenElementBase::GetText(); }

std::unique_ptr<CSSRuleTokenBase> CSSRuleTokenWildcard::Clone() const {
  auto copy = std::make_unique<CSSRuleTokenWildcard>();
  copy->CopyPartsFrom(*this);
  return copy;
}

CSSSelector::CSSSelector(const CSSSelector& other) { SetTokens(other.GetTokens()); }

std::wstring CSSSelector::GetText() const {
  std::wstring text;
  for (const auto& token : tokens_) text += token->GetText();
  return text;
}

std::vector<CSSRuleTokenBase*> CSSSelector::GetTokens() const {
  std::vector<CSSRuleTokenBase*> tokens;
  for (const auto& token : tokens_) tokens.push_back(token.get());
  return tokens;
}

void CSSSelector::SetTokens(const std::vector<CSSRuleTokenBase*>& tokens) {
  // Copies first: the source may be this selector's own tokens.
  std::vector<std::unique_ptr<CSSRuleTokenBase>> copies;
  // Null entries are left out.
  for (const auto* token : tokens)
    if (token) copies.push_back(token->Clone());
  tokens_ = std::move(copies);
}

std::vector<CSSSelector*> CCSSRuleSet::GetSelectors() const {
  std::vector<CSSSelector*> selectors;
  for (const auto& selector : selectors_) selectors.push_back(selector.get());
  return selectors;
}

// The old selectors live until the copies are complete, so the list may come from this same rule
// set.
void CCSSRuleSet::SetSelectors(const std::vector<CSSSelector*>& selectors) {
  std::vector<std::unique_ptr<CSSSelector>> copies;
  for (const auto* selector : selectors)
    if (selector) copies.push_back(std::make_unique<CSSSelector>(*selector));
  selectors_ = std::move(copies);
}

// One hit in one selector is enough: with «img» among the names, «div img, p» is reported as a
// whole, and its «p» goes with it when the caller leaves the rule set out.
bool CCSSRuleSet::SelectsAnyOf(const std::vector<std::wstring>& names) const {
  for (const auto& selector : selectors_)
    for (const auto* token : selector->GetTokens()) {
      // Wildcards and combinators have no name, and the cast below is valid for this kind only.
      if (token->GetKind() != CSSRuleTokenBase::kElement) continue;
      auto name = static_cast<const CSSRuleTokenElement*>(token)->GetElementName();
      // An element token can have an empty name, as for «:hover», so an empty entry in «names»
      // must not match it.
      if (std::any_of(names.begin(), names.end(), [&](const auto& n) { return !n.empty() && n == name; })) return true;
    }
  return false;
}

std::wstring CCSSRuleSet::GetText() const {
  std::wstring text;
  for (size_t k = 0; k < selectors_.size(); ++k) {
    if (k > 0) text += L", ";
    text += selectors_[k]->GetText();
  }
  return text + L" " + declarations_ + L"\r\n";
}

void CCSSAtRule::SetGroup(std::vector<std::unique_ptr<CCSSStatementBase>> statements) {
  // Set even for an empty block, so that one is also written from its parts.
  group_ = true;
  statements_ = std::move(statements);
}

std::wstring CCSSAtRule::GetTextExcluding(const std::vector<std::wstring>& excluded) const {
  // The excluded names do not reach the inside of such a rule. A group cannot use its source text,
  // since its rules may have been converted after parsing.
  if (!group_) return sourceText_ + L"\r\n";
  return keyword_ + prelude_ + L"{\r\n" + CssStatementsText(statements_, excluded) + L"}\r\n";
}

std::wstring CssStatementsText(const std::vector<std::unique_ptr<CCSSStatementBase>>& statements,
                               const std::vector<std::wstring>& excluded) {
  std::wstring text;
  for (const auto& statement : statements) {
    if (statement->GetKind() == CCSSStatementBase::kRuleSet) {
      const auto& ruleSet = static_cast<const CCSSRuleSet&>(*statement);
      // Skips the empty line as well, so an excluded rule set leaves no gap.
      if (ruleSet.SelectsAnyOf(excluded)) continue;
      text += ruleSet.GetText();
    } else {
      text += static_cast<const CCSSAtRule&>(*statement).GetTextExcluding(excluded);
    }
    text += L"\r\n";
  }
  return text;
}
