/*
 * Decodes a style sheet's bytes to UTF-8, has ParseStatements split them into statements, and
 * keeps those in statements_. The getters walk that list, and GetText joins it with the excluded
 * names to make the text that SaveToFile writes. Because the getters hand out raw pointers into
 * statements_, each successful load or parse ends the life of the pointers given out before.
 */
#include "engine/view/css_utility.h"

#include <fstream>
#include <iterator>

#include "engine/synch/text_encoding_code_pages.h"
#include "foundation/text_functions.h"
#include "platform/shell/folders.h"
#include "platform/xml/dom.h"

namespace {

constexpr uint32_t kUtf16Le = 1200;
constexpr uint32_t kUtf16Be = 1201;
constexpr uint32_t kUtf8 = 65001;

// A UTF-16 text (told by its byte-order mark) becomes UTF-8; a UTF-8 mark is dropped.
// When the conversion fails the bytes are parsed as they are.
std::string ToUtf8Text(std::string bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  // The test for a UTF-16 mark below reads two bytes, so shorter input leaves here.
  if (bytes.size() < 2) return bytes;
  uint32_t codePage = 0;
  if (bytes[0] == '\xFF' && bytes[1] == '\xFE') codePage = kUtf16Le;
  if (bytes[0] == '\xFE' && bytes[1] == '\xFF') codePage = kUtf16Be;
  if (codePage == 0) return bytes;
  CMLangCodePages codePages;
  if (codePages.Create() != 0) return bytes;
  codePages.EnumCodePages();
  // A UTF-16 unit becomes at most three UTF-8 bytes.
  std::string converted(bytes.size() / 2 * 3 + 4, '\0');
  // Passed in as the room available and read back as the bytes written. A file of 10 bytes gets 10
  // / 2 * 3 + 4 = 19 bytes of room, while its four units after the mark need at most 12.
  uint32_t length = static_cast<uint32_t>(converted.size());
  if (codePages.Convert(reinterpret_cast<const unsigned char*>(bytes.data()) + 2,
                        static_cast<uint32_t>(bytes.size() - 2), codePage,
                        reinterpret_cast<unsigned char*>(converted.data()), &length, kUtf8, 22) != 0)
    return bytes;
  converted.resize(length);
  return converted;
}

void CollectRuleSets(const std::vector<std::unique_ptr<CCSSStatementBase>>& statements,
                     std::vector<CCSSRuleSet*>& out) {
  for (const auto& statement : statements) {
    // Whatever is not a rule set is cast to CCSSAtRule unchecked, so a further kind of statement
    // needs its own branch here. Descending at the point where the group stands keeps the source
    // order.
    if (statement->GetKind() == CCSSStatementBase::kRuleSet)
      out.push_back(static_cast<CCSSRuleSet*>(statement.get()));
    else
      CollectRuleSets(static_cast<const CCSSAtRule&>(*statement).GetStatements(), out);
  }
}

}  // namespace

int CCSSUtility::LoadFile(const std::wstring& path) {
  if (path.empty()) return 1;
  std::ifstream in(ToNarrow(path), std::ios::binary);
  if (!in) return 1;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reached only once the file is open, so a failed load keeps the old statements.
  statements_ = ParseStatements(ToUtf8Text(std::move(bytes)));
  return 0;
}

int CCSSUtility::ParseText(const std::string& text) {
  if (text.empty()) return 1;
  statements_ = ParseStatements(ToUtf8Text(text));
  return 0;
}

std::wstring CCSSUtility::GetText() const { return CssStatementsText(statements_, excluded_); }

int CCSSUtility::SaveToFile(const std::wstring& path) const {
  std::ofstream out(ToNarrow(path), std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  std::string text = ToNarrow(GetText());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next.
  out.close();
  return out ? 0 : 1;
}

std::vector<CCSSRuleSet*> CCSSUtility::GetRuleSets() const {
  std::vector<CCSSRuleSet*> ruleSets;
  CollectRuleSets(statements_, ruleSets);
  return ruleSets;
}

std::vector<CSSSelector*> CCSSUtility::GetAllSelectors() const {
  std::vector<CSSSelector*> selectors;
  for (auto* ruleSet : GetRuleSets())
    for (auto* selector : ruleSet->GetSelectors()) selectors.push_back(selector);
  return selectors;
}

std::wstring CCSSUtility::GetBuiltInConversionDefinition() {
  return shell::GetCommonDataFolder() + L"/css_conversion.xml";
}

std::string CCSSUtility::GetDefaultStyleSheet() {
  xml::DOMDocument document;
  if (!document.load(shell::GetCommonDataFolder() + L"/css_default.xml")) return {};
  return ToNarrow(document.documentElement().text());
}
