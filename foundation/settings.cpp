/*
 * Keeps settings in named groups and moves them to and from an XML file. CSettings finds a group
 * by name and hands the work on to CSettingGroup, which searches its own list; in both, the first
 * match counts and the order of entries is kept. Save and WriteXml produce the file that Load and
 * ReadXml take in, with SetEscapable and IsEscaped as the two halves of one convention for text
 * XML cannot carry. Methods returning int give 0 for success.
 */
#include "foundation/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "foundation/file_functions.h"
#include "foundation/text_functions.h"
#include "platform/xml/dom.h"
#include "platform/xml/store_text.h"

namespace {

constexpr int kSaveFailed = static_cast<int>(0x80004005u);

// A stored setting can count as absent too: an unknown type name in the file is read as Undefined.
bool IsPresent(const CSetting& setting) { return setting.GetTypeId() != CSetting::Undefined; }

void Configure(xml::DOMDocument& document) {
  // With a synchronous load, the result of load can be tested at once, as Load and Save do.
  document.setAsync(false);
  document.setResolveExternals(false);
  document.setValidateOnParse(false);
  document.setProperty(L"NewParser", L"True");
}

// What Save writes; a well-formed file of anything else is no file of ours to replace.
bool IsSettingsDocument(const xml::DOMDocument& document) {
  const xml::Node root = document.documentElement();
  return root && root.nodeName() == L"settings";
}

// A setting may hold any text (a pasted control character, a lone surrogate), but the
// file may not: a name or value that needs it is written escaped (platform/xml/store_text.h).
// Sets the name (and the value) escaped when either needs it, marking the element.
void SetEscapable(xml::Node& element, const std::wstring& name, const std::wstring* type, const std::wstring* value) {
  // One mark covers the whole element, so when either text needs escaping both are escaped, and
  // the reader unescapes both.
  const bool escape = xml::NeedsStoreEscape(name) || (value && xml::NeedsStoreEscape(*value));
  // The name must be set first: CSettings::Load takes a group's name from the element's first
  // attribute.
  element.setAttribute(L"name", escape ? xml::EscapeStoreText(name) : name);
  if (type) element.setAttribute(L"type", *type);
  if (value) element.setAttribute(L"value", escape ? xml::EscapeStoreText(*value) : *value);
  if (escape) element.setAttribute(xml::kEscapedAttribute, L"1");
}

bool IsEscaped(const xml::Node& element) { return element.getAttribute(xml::kEscapedAttribute) == L"1"; }

// An XML comment may not hold "--" nor end with "-", nor any character XML cannot carry;
// the comment is never read back, so such a character is simply replaced.
std::wstring CommentText(std::wstring text) {
  // The search resumes at the same place, which handles longer runs: "---" becomes "- --" and then
  // "- - -". A hyphen at the very end is harmless because Save puts a space after the text.
  for (size_t at = text.find(L"--"); at != std::wstring::npos; at = text.find(L"--", at)) text.insert(at + 1, L" ");
  for (wchar_t& c : text) {
    if (!xml::IsXmlChar(c)) c = L'\xFFFD';
  }
  return text;
}

}  // namespace

// Returns a copy, so changing it leaves the group as it was; SetSetting stores a change. When
// nothing matches, the result is nameless and of type Undefined.
CSetting CSettingGroup::FindSetting(const std::wstring& name) const {
  for (const auto& setting : m_settings) {
    if (setting.GetName() == name) return setting;
  }
  return CSetting();
}

void CSettingGroup::SetSetting(const CSetting& setting) {
  for (auto& existing : m_settings) {
    if (existing.GetName() == setting.GetName()) {
      existing.Assign(setting);
      return;
    }
  }
  m_settings.push_back(setting);
}

int CSettingGroup::RemoveSetting(const std::wstring& name) {
  for (auto it = m_settings.begin(); it != m_settings.end(); ++it) {
    if (it->GetName() == name) {
      // The erase makes the iterator unusable, so the loop must be left at once.
      m_settings.erase(it);
      return 0;
    }
  }
  return 1;
}

int CSettingGroup::Merge(const CSettingGroup* other) {
  if (!other) return 1;
  // The other group wins. The first pass overwrites in place what both hold, the second appends
  // what is new: a=1, b=2 merged with b=3, c=4 gives a=1, b=3, c=4.
  for (auto& mine : m_settings) {
    CSetting theirs = other->FindSetting(mine.GetName());
    if (IsPresent(theirs)) mine.Assign(theirs);
  }
  for (const auto& theirs : other->m_settings) {
    if (!IsPresent(FindSetting(theirs.GetName()))) m_settings.push_back(theirs);
  }
  return 0;
}

int CSettingGroup::ReadXml(const xml::Node& element) {
  m_settings.clear();
  for (const xml::Node& child : element.childNodes()) {
    // Skips the line breaks and tabs that WriteXml puts between elements. The element's own name
    // is not tested.
    if (child.nodeType() != xml::NODE_ELEMENT) continue;
    CSetting setting;
    // Kept apart from the value itself, since an empty value attribute is a valid value and must
    // not be replaced by the element's text.
    bool hasValue = false;
    xml::NamedNodeMap attributes = child.attributes();
    for (long i = 0; i < attributes.length(); ++i) {
      xml::Node attribute = attributes.item(i);
      std::wstring name = attribute.nodeName();
      if (name == L"name")
        setting.SetName(attribute.nodeValue());
      else if (name == L"type")
        setting.SetTypeId(CSetting::TypeIdFromName(attribute.nodeValue()));
      else if (name == L"value") {
        setting.SetValue(attribute.nodeValue());
        hasValue = true;
      }
    }
    // The element's text serves as the value here, and SetString makes the type String whatever
    // the type attribute said.
    if (!hasValue) setting.SetString(child.text());
    // Done after the loop because the attributes may come in any order, and the value may have
    // come from the element's text.
    if (IsEscaped(child)) {
      setting.SetName(xml::UnescapeStoreText(setting.GetName()));
      setting.SetValue(xml::UnescapeStoreText(setting.GetValue()));
    }
    m_settings.push_back(setting);
  }
  return 0;
}

void CSettingGroup::WriteXml(xml::DOMDocument& document, xml::Node& element) const {
  AppendIndentText(document, element, 2);
  for (size_t i = 0; i < m_settings.size(); ++i) {
    const CSetting& setting = m_settings[i];
    xml::Node node = document.createElement(L"setting");
    const std::wstring type = CSetting::TypeName(setting.GetTypeId()), value = setting.GetValue();
    SetEscapable(node, setting.GetName(), &type, &value);
    element.appendChild(node);
    // The text after the last setting has one tab, not two, so that the group's closing tag lines
    // up with its opening tag.
    AppendIndentText(document, element, i + 1 == m_settings.size() ? 1 : 2);
  }
}

void AppendIndentText(xml::DOMDocument& document, xml::Node& parent, int tabs) {
  // A negative count is raised to 0, since the cast would turn it into a huge length.
  parent.appendChild(document.createTextNode(L"\n" + std::wstring(static_cast<size_t>(std::max(tabs, 0)), L'\t')));
}

const CSettingGroup* CSettings::Find(const std::wstring& name) const {
  for (const auto& group : m_groups) {
    if (group.GetName() == name) return &group;
  }
  return nullptr;
}

int CSettings::FindGroup(const std::wstring& name, CSettingGroup** group) {
  const CSettingGroup* found = Find(name);
  if (!found) return 1;
  // The cast is sound because this method is not const, so the groups may be changed. The pointer
  // leads into m_groups and must not be used once the group is removed or Load has cleared them. A
  // null argument just asks whether the group exists.
  if (group) *group = const_cast<CSettingGroup*>(found);
  return 0;
}

int CSettings::FindGroupIndex(const std::wstring& name) const {
  int index = 0;
  for (const auto& group : m_groups) {
    if (group.GetName() == name) return index;
    ++index;
  }
  return -1;
}

CSetting CSettings::GetSetting(const std::wstring& group, const std::wstring& name) const {
  CSetting result;
  if (const CSettingGroup* found = Find(group)) result = found->FindSetting(name);
  // The result carries the name asked for even when nothing was found; its type is then Undefined
  // and its value empty, which GetBool reads as false and GetInt as 0.
  result.SetName(name);
  return result;
}

void CSettings::SetSetting(const std::wstring& group, const CSetting& setting) {
  CSettingGroup* found = nullptr;
  if (FindGroup(group, &found) == 0) {
    found->SetSetting(setting);
    return;
  }
  // A group comes into being with its first setting. RemoveSetting does not undo this: a group
  // emptied by it stays.
  m_groups.emplace_back(group);
  m_groups.back().SetSetting(setting);
}

int CSettings::RemoveSetting(const std::wstring& group, const std::wstring& name) {
  CSettingGroup* found = nullptr;
  if (FindGroup(group, &found) != 0) return 1;
  return found->RemoveSetting(name);
}

int CSettings::RemoveGroup(const std::wstring& name) {
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (it->GetName() == name) {
      m_groups.erase(it);
      return 0;
    }
  }
  return 1;
}

int CSettings::Merge(const CSettings* other) {
  if (!other) return 1;
  for (auto& mine : m_groups) {
    // Groups both sides hold are merged setting by setting; the loop after this one copies the
    // others whole.
    if (const CSettingGroup* theirs = other->Find(mine.GetName())) mine.Merge(theirs);
  }
  for (const auto& theirs : other->m_groups) {
    if (!Find(theirs.GetName())) m_groups.push_back(theirs);
  }
  return 0;
}

int CSettings::Load(const std::wstring& path, const std::wstring& groupTag) {
  // Cleared before the file is read, so a failed load leaves no groups rather than the former
  // ones.
  m_groups.clear();
  xml::DOMDocument document;
  Configure(document);
  if (!document.load(path)) return 1;
  for (const xml::Node& element : document.getElementsByTagName(groupTag)) {
    CSettingGroup group;
    xml::NamedNodeMap attributes = element.attributes();
    // The first attribute is taken whatever it is called; an element without attributes makes a
    // nameless group.
    if (attributes.length() > 0) group.SetName(attributes.item(0).nodeValue());
    if (IsEscaped(element)) group.SetName(xml::UnescapeStoreText(group.GetName()));
    group.ReadXml(element);
    m_groups.push_back(group);
  }
  return 0;
}

std::wstring SetAsidePath(const std::wstring& path) {
  std::wstring candidate = path + L".unreadable";
  // With ".unreadable" and ".unreadable.1" both taken, the result is ".unreadable.2", so files set
  // aside earlier are kept.
  for (int n = 1; PathExists(candidate); ++n) candidate = path + L".unreadable." + std::to_wstring(n);
  return candidate;
}

std::wstring SetAsideFile(const std::wstring& path) {
  if (path.empty() || !PathExists(path)) return {};
  const std::wstring aside = SetAsidePath(path);
  // The new name lies in the same folder. An empty result means the file was not moved.
  return std::rename(ToNarrow(path).c_str(), ToNarrow(aside).c_str()) == 0 ? aside : std::wstring();
}

int CSettings::Save(const std::wstring& path, const std::wstring& groupTag) const {
  xml::DOMDocument document;
  Configure(document);
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The comment becomes part of the text parsed below, so without CommentText a "--" in it would
  // make the parse, and with it the save, fail.
  if (!m_comment.empty()) text += L"<!-- " + CommentText(m_comment) + L" -->\n";
  text += L"\n<settings/>";
  if (!document.loadXML(text)) return kSaveFailed;
  xml::Node root = document.selectSingleNode(L"settings");
  if (root) {
    AppendIndentText(document, root, 1);
    size_t index = 0;
    for (const auto& group : m_groups) {
      xml::Node element = document.createElement(groupTag);
      SetEscapable(element, group.GetName(), nullptr, nullptr);
      group.WriteXml(document, element);
      root.appendChild(element);
      // The index is raised before the comparison, so the last group is followed by no tabs and
      // the root's closing tag stands at the margin.
      AppendIndentText(document, root, ++index == m_groups.size() ? 0 : 1);
    }
  }

  const std::string target = ToNarrow(path);
  if (PathExists(path)) {
    xml::DOMDocument existing;
    Configure(existing);
    // A file that cannot be parsed, or has another root element, is moved aside first. If that
    // move fails, the save is given up with the file still in place, rather than overwriting it.
    if (!(existing.load(path) && IsSettingsDocument(existing)) &&
        std::rename(target.c_str(), ToNarrow(SetAsidePath(path)).c_str()) != 0)
      return kSaveFailed;
  }
  return document.save(path) ? 0 : kSaveFailed;
}
