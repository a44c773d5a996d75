/*
 * Keeps a command and its properties, a list of name and value pairs in the order they were added,
 * on top of what CSynchInfoItem holds.
 */
#include "engine/synch/command_info_item.h"

#include "foundation/text_functions.h"

// The base is default-built and then filled by CopyFrom, which copies both parts.
CCommandInfoItem::CCommandInfoItem(const CCommandInfoItem& other) : CSynchInfoItem() { CopyFrom(other); }

int CCommandInfoItem::SetCommand(const std::string& command) {
  m_command = command;
  return 0;
}

int CCommandInfoItem::AddProperty(const std::wstring& name, const std::wstring& value) {
  m_properties.emplace_back(name, value);
  return 0;
}

std::wstring CCommandInfoItem::GetPropertyName(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return {};
  return m_properties[static_cast<size_t>(index)].first;
}

std::wstring CCommandInfoItem::GetPropertyValue(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return {};
  return m_properties[static_cast<size_t>(index)].second;
}

// Among repeated names the first added wins; an absent name gives an empty string, just as an
// empty value does.
std::wstring CCommandInfoItem::GetProperty(const std::wstring& name) const {
  for (const auto& [key, value] : m_properties)
    if (key == name) return value;
  return {};
}

void CCommandInfoItem::CopyFrom(const CCommandInfoItem& other) {
  if (&other == this) return;
  m_command = other.m_command;
  m_properties = other.m_properties;
  CSynchInfoItem::CopyFrom(other);
}

// A command go with the property a of value 1 gives go, a tab, (a, 1), a tab and the line end.
std::string CCommandInfoItem::ToString() const {
  std::string text = m_command + "\t";
  for (const auto& [name, value] : m_properties) text += "(" + ToNarrow(name) + ", " + ToNarrow(value) + ")\t";
  return text + "\r\n";
}
