#pragma once
// Setting groups and the ordered list of groups that is stored as the settings file.
// Names compare exactly; lists keep insertion order; lookups take the first of a name.

#include <list>
#include <string>
#include <vector>

#include "foundation/setting.h"

namespace xml {
class DOMDocument;
class Node;
}  // namespace xml

class CSettingGroup {
 public:
  CSettingGroup() = default;
  explicit CSettingGroup(const std::wstring& name) : m_name(name) {}

  std::wstring GetName() const { return m_name; }
  void SetName(const std::wstring& name) { m_name = name; }

  // A copy of the first setting of the name; an Undefined setting with an empty name
  // and value when there is none.
  CSetting FindSetting(const std::wstring& name) const;
  void SetSetting(const CSetting& setting);
  // 0 when one was removed, 1 when there is none of that name.
  int RemoveSetting(const std::wstring& name);
  std::vector<CSetting> GetSettings() const { return m_settings; }
  // The other group's present values win; its extra settings are appended. 1 when no
  // other group is given.
  int Merge(const CSettingGroup* other);

  // Replaces the settings by those of the group element's child elements.
  int ReadXml(const xml::Node& element);
  // Appends the setting elements, with their indentation, to the group element.
  void WriteXml(xml::DOMDocument& document, xml::Node& element) const;

 private:
  std::wstring m_name;
  std::vector<CSetting> m_settings;
};

class CSettings {
 public:
  CSettings() = default;
  CSettings(const CSettings&) = default;
  CSettings& operator=(const CSettings&) = default;

  // 0 with the out-parameter pointing at the first group of the name; 1 and the
  // out-parameter untouched when there is none. The pointer stays valid until that
  // group is removed.
  int FindGroup(const std::wstring& name, CSettingGroup** group);
  int FindGroupIndex(const std::wstring& name) const;
  // Always carries the requested name; Undefined and empty when missing.
  CSetting GetSetting(const std::wstring& group, const std::wstring& name) const;
  void SetSetting(const std::wstring& group, const CSetting& setting);
  int RemoveSetting(const std::wstring& group, const std::wstring& name);
  int RemoveGroup(const std::wstring& name);
  int Merge(const CSettings* other);

  // Replaces the groups by those of the file; 0 when it was read, 1 when it is missing
  // or not well-formed (the list is then empty). The comment is not touched.
  int Load(const std::wstring& path, const std::wstring& groupTag);
  // Writes the list through a temporary file that replaces the old one; 0 on success.
  // An existing file that does not read as XML is first kept aside under a new name,
  // so that a user's settings are never silently lost.
  int Save(const std::wstring& path, const std::wstring& groupTag) const;

  std::wstring GetComment() const { return m_comment; }
  void SetComment(const std::wstring& comment) { m_comment = comment; }
  const std::list<CSettingGroup>& GetGroups() const { return m_groups; }
  void SetGroups(const std::list<CSettingGroup>& groups) { m_groups = groups; }

 private:
  const CSettingGroup* Find(const std::wstring& name) const;

  std::list<CSettingGroup> m_groups;
  std::wstring m_comment;
};

// Appends one text node of a line feed and `tabs` tabs to the parent.
void AppendIndentText(xml::DOMDocument& document, xml::Node& parent, int tabs);

// Where a settings file that could not be read is kept aside: the path with
// ".unreadable" appended, then ".unreadable.1", ... whichever does not exist yet.
std::wstring SetAsidePath(const std::wstring& path);
// Renames a file that could not be read to SetAsidePath, so that nothing writes over it;
// the new path, or empty when there was no file or it could not be renamed.
std::wstring SetAsideFile(const std::wstring& path);
