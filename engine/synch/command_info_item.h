/*
 * Pairs a narrow command string with a vector of wide name and value pairs, so a property can be
 * read either by its index in the vector or by name.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/synch/synch_info_item.h"

// A queued instruction for the conductor ("play", "pause", "hostdone") with its
// name/value properties.
class CCommandInfoItem : public CSynchInfoItem {
 public:
  // Declared because the copy constructor below suppresses the implicit default constructor; it
  // also suppresses the implicit move, so moving an item copies it.
  CCommandInfoItem() = default;
  CCommandInfoItem(const CCommandInfoItem& other);

  std::string ToString() const override;
  const char* GetClassName() const override { return "CCommandInfoItem"; }

  int SetCommand(const std::string& command);
  std::string GetCommand() const { return m_command; }
  int AddProperty(const std::wstring& name, const std::wstring& value);
  int GetPropertyCount() const { return static_cast<int>(m_properties.size()); }
  std::wstring GetPropertyName(int index) const;
  std::wstring GetPropertyValue(int index) const;
  std::wstring GetProperty(const std::wstring& name) const;
  void CopyFrom(const CCommandInfoItem& other);

 private:
  std::vector<std::pair<std::wstring, std::wstring>> m_properties;
  std::string m_command;
};
