/*
 * Answers registry string lookups and handles a product's shared default settings, including the
 * choice of a starting voice. A registry key must be opened before it is queried, and the root and
 * path remembered then let a query fall back to the shell layer for one well-known value. On the
 * settings side, a product number becomes a folder name, then a file path, then loaded groups.
 * Voice selection and merging both work on those groups, so they give useful results only after a
 * load.
 */
#include "foundation/default_settings.h"

#include "platform/shell/folders.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "platform/win/registry.h"
#include "platform/xml/dom.h"

namespace {

constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// Outer backslashes go and inner ones stay, so "\Software\X\" becomes "Software\X".
std::wstring TrimSlashes(std::wstring s) {
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  while (!s.empty() && s.front() == L'\\') s.erase(s.begin());
  return s;
}

bool SameKey(const std::wstring& a, const std::wstring& b) { return Lower(TrimSlashes(a)) == Lower(TrimSlashes(b)); }

std::optional<win::HKEY> RootOf(HKEY root) {
  // Must come before the comparisons, which build a string from the pointer.
  if (!root) return std::nullopt;
  // Roots are compared by text, not by pointer, so an equal name held at another address still
  // matches.
  if (Lower(root) == Lower(HKEY_LOCAL_MACHINE)) return win::HKEY_LOCAL_MACHINE;
  if (Lower(root) == Lower(HKEY_CURRENT_USER)) return win::HKEY_CURRENT_USER;
  return std::nullopt;
}

}  // namespace

std::wstring PerUserDataFolder() { return shell::GetUserDataFolder(); }

std::wstring CRegistryKey::RegistryFilePath() { return win::RegistryFilePath(); }

bool CRegistryKey::Open(HKEY root, const std::wstring& subKey) {
  // Releases the previous key first, so a failed open leaves the object closed rather than on its
  // old key.
  Close();
  auto winRoot = RootOf(root);
  if (!winRoot) return false;
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(*winRoot, subKey.c_str(), 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) {
    // The machine's shell-folder key always exists: it answers "Common AppData" itself.
    if (!(*winRoot == win::HKEY_LOCAL_MACHINE && SameKey(subKey, kShellFolders))) return false;
    key = nullptr;
  }
  // May be null while m_open is true: the key then has no handle, and QueryString answers from
  // m_root and m_path.
  m_key = key;
  m_open = true;
  m_root = root;
  m_path = subKey;
  return true;
}

void CRegistryKey::Close() {
  if (m_key) win::RegCloseKey(m_key);
  m_key = nullptr;
  m_open = false;
  m_root.clear();
  m_path.clear();
}

bool CRegistryKey::QueryString(std::wstring& value, const std::wstring& valueName) {
  if (!m_open) return false;
  // A stored value wins; the folder lookup below runs only when there is no handle or the read
  // fails.
  if (m_key && win::RegQueryString(m_key, valueName.c_str(), value)) return true;
  if (Lower(m_root) == Lower(HKEY_LOCAL_MACHINE) && SameKey(m_path, kShellFolders) &&
      Lower(valueName) == L"common appdata") {
    const std::wstring common = shell::GetCommonAppDataFolder();
    if (common.empty()) return false;
    value = common;
    return true;
  }
  return false;
}

std::wstring CDefaultSettings::ProductFolderName(int product) {
  switch (product) {
    case 10: return L"Tomeglider";
    case 11: return L"BrennixInkwell";
    case 18: return L"Loomcraft";
    case 23: return L"Folioforge";
    default: return L"Brx_konf";
  }
}

std::wstring CDefaultSettings::GetSharedDefaultsPath(int product) {
  const std::wstring folder = shell::GetProductDataFolder(ProductFolderName(product));
  // An empty folder must stay empty, or the result would be "/def_settings.xml" at the file system
  // root.
  return folder.empty() ? std::wstring() : folder + L"/def_settings.xml";
}

int CDefaultSettings::LoadSharedDefaults(int product) {
  const std::wstring path = GetSharedDefaultsPath(product);
  if (path.empty()) return 1;
  return Load(path, L"group");
}

const CSettingGroup* CDefaultSettings::Group(const std::wstring& name) const {
  for (const auto& group : GetGroups()) {
    if (group.GetName() == name) return &group;
  }
  return nullptr;
}

std::vector<std::wstring> CDefaultSettings::VoicesNotInInitGroup(const std::vector<std::wstring>& names) const {
  const CSettingGroup* init = Group(kInitVoicesGroup);
  if (!init) return names;
  std::vector<std::wstring> passedOver;
  for (const auto& setting : init->GetSettings()) passedOver.push_back(setting.GetName());
  std::vector<std::wstring> out;
  for (const auto& name : names) {
    // Names must match exactly, including case; order and duplicates in the input are kept.
    if (std::find(passedOver.begin(), passedOver.end(), name) == passedOver.end()) out.push_back(name);
  }
  return out;
}

int CDefaultSettings::FindVoiceName(const std::vector<std::wstring>& names, const std::wstring& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Tries the preferred voice first, then the first engine voice not passed over. With preferred A
// and B, A passed over and engine voices C and B, B is sought and 1 is returned. If the engine had
// only C, the second step would return 0, provided the engine is available.
int CDefaultSettings::ChooseInitialVoice(const std::vector<std::wstring>& engineVoices, bool engineAvailable) const {
  int result = -1;
  if (const CSettingGroup* close = Group(kCloseVoicesGroup)) {
    std::vector<std::wstring> preferred;
    for (const auto& setting : close->GetSettings()) preferred.push_back(setting.GetName());
    preferred = VoicesNotInInitGroup(preferred);
    // Only the first preferred voice is tried.
    if (!preferred.empty()) result = FindVoiceName(engineVoices, preferred.front());
  }
  if (result == -1 && engineAvailable) {
    const std::vector<std::wstring> remaining = VoicesNotInInitGroup(engineVoices);
    if (!remaining.empty()) result = FindVoiceName(engineVoices, remaining.front());
  }
  return result;
}

int CDefaultSettings::MergeIntoExceptVoiceGroups(CSettings* target) {
  // A full copy, because the groups are removed from this list itself before Merge reads it;
  // SetGroups puts them back even when target is null.
  const std::list<CSettingGroup> kept = GetGroups();
  RemoveGroup(kCloseVoicesGroup);
  RemoveGroup(kInitVoicesGroup);
  const int result = target ? target->Merge(this) : 1;
  SetGroups(kept);
  return result;
}
