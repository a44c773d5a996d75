#pragma once
// A book's style sheet as a list of statements whose selectors can be rewritten (the
// DTBook conversion definition) and written back out, optionally without the rule sets
// that select certain elements. Works on selectors only; declaration blocks and at-rules
// other than conditional groups are carried as the text that stood in the source.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/view/css_statement.h"

class CCSSUtility {
 public:
  CCSSUtility() = default;
  CCSSUtility(const CCSSUtility&) = delete;
  CCSSUtility& operator=(const CCSSUtility&) = delete;

  // 0 when the file could be opened (an empty file gives an empty sheet), 1 when the path
  // is empty or the file cannot be opened; then the sheet stays as it was.
  int LoadFile(const std::wstring& path);
  // 1 for an empty text (the sheet stays as it was), else 0.
  int ParseText(const std::string& text);
  std::wstring GetText() const;
  // 0 when the whole text was written, 1 otherwise.
  int SaveToFile(const std::wstring& path) const;

  void AddExcludedElement(const std::wstring& name) { excluded_.push_back(name); }
  bool IsEmpty() const { return statements_.empty(); }
  // Every rule set, also those inside conditional groups, in source order. The pointers
  // stay valid until the next load or the sheet's end.
  std::vector<CCSSRuleSet*> GetRuleSets() const;
  std::vector<CSSSelector*> GetAllSelectors() const;

  static std::unique_ptr<CSSSelector> ParseSelectorText(const std::wstring& text);
  static std::unique_ptr<CCSSRuleSet> ParseRuleSetText(const std::wstring& text);

  // Applies the conversion definition at the path (or file URL): 0 when it was loaded and
  // applied, 1 when the path is empty or the definition cannot be loaded.
  int LoadConversionDefinition(const std::wstring& url);
  // The built-in definition that turns DTBook selectors into those of our XHTML view.
  static std::wstring GetBuiltInConversionDefinition();
  // The default style sheet of our XHTML views, as CSS text.
  static std::string GetDefaultStyleSheet();

  // The statements of a UTF-8 text (a byte-order mark of UTF-16 is honoured).
  static std::vector<std::unique_ptr<CCSSStatementBase>> ParseStatements(std::string_view text);

 private:
  std::vector<std::unique_ptr<CCSSStatementBase>> statements_;
  std::vector<std::wstring> excluded_;
};
