#pragma once
// The pieces of a parsed style sheet: statements (rule sets and at-rules), selectors and
// the tokens of a selector. Declaration blocks are not parsed; they are carried as the
// text that stood in the source, so whatever the book wrote there comes back unchanged.

#include <memory>
#include <string>
#include <vector>

class CSSRuleTokenBase {
 public:
  enum Kind { kWildcard = 1, kElement = 2, kDescendant = 3, kChild = 4, kAdjacentSibling = 5 };

  explicit CSSRuleTokenBase(int kind) : kind_(kind) {}
  virtual ~CSSRuleTokenBase() = default;
  int GetKind() const { return kind_; }
  bool IsSimpleSelector() const { return kind_ == kWildcard || kind_ == kElement; }
  virtual std::wstring GetText() const;
  // A new token of the same kind with the same texts.
  virtual std::unique_ptr<CSSRuleTokenBase> Clone() const;

 private:
  int kind_;
};

class CSSRuleTokenElementBase : public CSSRuleTokenBase {
 public:
  using CSSRuleTokenBase::CSSRuleTokenBase;
  std::wstring GetId() const { return id_; }
  std::wstring GetClass() const { return class_; }
  std::wstring GetAttribute() const { return attribute_; }
  std::wstring GetPseudo() const { return pseudo_; }
  void SetId(std::wstring text) { id_ = std::move(text); }
  void SetClass(std::wstring text) { class_ = std::move(text); }
  void SetAttribute(std::wstring text) { attribute_ = std::move(text); }
  void SetPseudo(std::wstring text) { pseudo_ = std::move(text); }
  // The element name; empty for a wildcard, which has none.
  virtual std::wstring GetElementName() const { return {}; }
  virtual void SetElementName(std::wstring) {}
  std::wstring GetText() const override;

 protected:
  void CopyPartsFrom(const CSSRuleTokenElementBase& other);

 private:
  std::wstring id_;         // without the "#"
  std::wstring class_;      // with its leading "."; several classes together
  std::wstring attribute_;  // with its brackets; several together
  std::wstring pseudo_;     // after the first ":"; later ones stay in the text
};

class CSSRuleTokenElement : public CSSRuleTokenElementBase {
 public:
  CSSRuleTokenElement() : CSSRuleTokenElementBase(kElement) {}
  std::wstring GetElementName() const override { return name_; }
  void SetElementName(std::wstring name) override { name_ = std::move(name); }
  std::wstring GetText() const override;
  std::unique_ptr<CSSRuleTokenBase> Clone() const override;

 private:
  std::wstring name_;
};

class CSSRuleTokenWildcard : public CSSRuleTokenElementBase {
 public:
  CSSRuleTokenWildcard() : CSSRuleTokenElementBase(kWildcard) {}
  std::wstring GetText() const override;
  std::unique_ptr<CSSRuleTokenBase> Clone() const override;
};

class CSSSelector {
 public:
  CSSSelector() = default;
  CSSSelector(const CSSSelector& other);
  CSSSelector& operator=(const CSSSelector&) = delete;

  std::wstring GetText() const;
  // The tokens, owned by the selector.
  std::vector<CSSRuleTokenBase*> GetTokens() const;
  // Replaces the tokens by copies of the given ones.
  void SetTokens(const std::vector<CSSRuleTokenBase*>& tokens);
  void AddToken(std::unique_ptr<CSSRuleTokenBase> token) { tokens_.push_back(std::move(token)); }
  void ClearTokens() { tokens_.clear(); }

 private:
  std::vector<std::unique_ptr<CSSRuleTokenBase>> tokens_;
};

class CCSSStatementBase {
 public:
  enum Kind { kRuleSet = 1, kAtRule = 2 };

  explicit CCSSStatementBase(int kind) : kind_(kind) {}
  virtual ~CCSSStatementBase() = default;
  int GetKind() const { return kind_; }
  virtual std::wstring GetText() const = 0;

 private:
  int kind_;
};

class CCSSRuleSet : public CCSSStatementBase {
 public:
  CCSSRuleSet() : CCSSStatementBase(kRuleSet) {}

  std::vector<CSSSelector*> GetSelectors() const;
  // Replaces the selectors by copies of the given ones.
  void SetSelectors(const std::vector<CSSSelector*>& selectors);
  void AddSelector(std::unique_ptr<CSSSelector> selector) { selectors_.push_back(std::move(selector)); }
  void ClearSelectors() { selectors_.clear(); }
  // From the opening "{" to the closing "}" inclusive; empty when the source had none.
  const std::wstring& GetDeclarations() const { return declarations_; }
  void SetDeclarations(std::wstring text) { declarations_ = std::move(text); }
  // True when an element token of any selector is named one of `names` (exactly).
  bool SelectsAnyOf(const std::vector<std::wstring>& names) const;
  std::wstring GetText() const override;

 private:
  std::vector<std::unique_ptr<CSSSelector>> selectors_;
  std::wstring declarations_;
};

// An at-rule keeps its whole source text. A conditional group (@media, @supports, ...)
// also holds the statements of its block, parsed like the sheet's own, so that the
// conversions and the element exclusion reach the rules inside it; the block is written
// back from them.
class CCSSAtRule : public CCSSStatementBase {
 public:
  CCSSAtRule() : CCSSStatementBase(kAtRule) {}

  // The at-keyword with its "@" («@import»).
  const std::wstring& GetKeyword() const { return keyword_; }
  void SetKeyword(std::wstring keyword) { keyword_ = std::move(keyword); }
  // The whole at-rule as it stood in the source.
  void SetSourceText(std::wstring text) { sourceText_ = std::move(text); }
  // Everything between the keyword and the block's "{" of a group rule.
  void SetPrelude(std::wstring prelude) { prelude_ = std::move(prelude); }
  bool IsGroup() const { return group_; }
  void SetGroup(std::vector<std::unique_ptr<CCSSStatementBase>> statements);
  const std::vector<std::unique_ptr<CCSSStatementBase>>& GetStatements() const { return statements_; }
  // The group's text without the rule sets that select one of `excluded`.
  std::wstring GetTextExcluding(const std::vector<std::wstring>& excluded) const;
  std::wstring GetText() const override { return GetTextExcluding({}); }

 private:
  std::wstring keyword_;
  std::wstring sourceText_;
  std::wstring prelude_;
  bool group_ = false;
  std::vector<std::unique_ptr<CCSSStatementBase>> statements_;
};

// The text of statements in order, each followed by an empty line, leaving out the rule
// sets that select an excluded element.
std::wstring CssStatementsText(const std::vector<std::unique_ptr<CCSSStatementBase>>& statements,
                               const std::vector<std::wstring>& excluded);
