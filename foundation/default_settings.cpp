#include "foundation/default_settings.h"

#include "platform/shell/folders.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/xml/dom.h"
#include "platform/win/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

std::wstring TrimSlashes(std::wstring s) {
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  while (!s.empty() && s.front() == L'\\') s.erase(s.begin());
  return s;
}

bool SameKey(const std::wstring& a, const std::wstring& b) { return Lower(TrimSlashes(a)) == Lower(TrimSlashes(b)); }

// The <key> element of the registry file for root and path; a null node when absent.
xml::Node FindKey(xml::DOMDocument& doc, const std::wstring& root, const std::wstring& path) {
  xml::NodeList keys = doc.getElementsByTagName(L"key");
  for (long i = 0; i < keys.length(); ++i) {
    xml::Node key = keys.item(i);
    if (Lower(key.getAttribute(L"root")) == Lower(root) && SameKey(key.getAttribute(L"path"), path)) return key;
  }
  return xml::Node();
}

bool LoadRegistry(xml::DOMDocument& doc) {
  std::error_code ec;
  const std::wstring file = CRegistryKey::RegistryFilePath();
  return fs::exists(win::PathFromWide(file), ec) && doc.load(file);
}

}  // namespace

std::wstring PerUserDataFolder() { return shell::GetUserDataFolder(); }

std::wstring CommonAppDataFolder() {
  if (const char* forced = std::getenv("TG_COMMON_APPDATA"); forced && *forced) return win::WideFromPath(forced);
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  for (int level = 0; level < 4 && !dir.empty(); ++level) {
    if (fs::is_directory(dir / "share", ec)) return win::WideFromPath(dir / "share");
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

std::wstring CRegistryKey::RegistryFilePath() {
  const std::wstring folder = PerUserDataFolder();
  return folder.empty() ? std::wstring() : win::WideFromPath(win::PathFromWide(folder) / "registry.xml");
}

bool CRegistryKey::Open(HKEY root, const std::wstring& subKey) {
  if (!root) return false;
  bool exists = std::wstring(root) == HKEY_LOCAL_MACHINE && SameKey(subKey, kShellFolders);
  if (!exists) {
    xml::DOMDocument doc;
    exists = LoadRegistry(doc) && FindKey(doc, root, subKey);
  }
  if (!exists) return false;
  m_open = true;
  m_root = root;
  m_path = subKey;
  return true;
}

void CRegistryKey::Close() {
  m_open = false;
  m_root.clear();
  m_path.clear();
}

bool CRegistryKey::QueryString(std::wstring& value, const std::wstring& valueName) {
  if (!m_open) return false;
  xml::DOMDocument doc;
  if (LoadRegistry(doc)) {
    if (xml::Node key = FindKey(doc, m_root, m_path)) {
      xml::NodeList values = key.selectNodes(L"value");
      for (long i = 0; i < values.length(); ++i) {
        xml::Node v = values.item(i);
        if (Lower(v.getAttribute(L"name")) != Lower(valueName)) continue;
        // Stored data ends at its first zero character, as a registry string does.
        std::wstring text = v.text();
        if (auto zero = text.find(L'\0'); zero != std::wstring::npos) text.resize(zero);
        value = text;
        return true;
      }
    }
  }
  if (m_root == HKEY_LOCAL_MACHINE && SameKey(m_path, kShellFolders) && Lower(valueName) == L"common appdata") {
    const std::wstring common = CommonAppDataFolder();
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
  std::wstring folder = CommonAppDataFolder();
  if (folder.empty()) return {};
  if (folder.back() != L'/') folder += L'/';
  return folder + L"Brennix/" + ProductFolderName(product) + L"/def_settings.xml";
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
    if (std::find(passedOver.begin(), passedOver.end(), name) == passedOver.end()) out.push_back(name);
  }
  return out;
}

int CDefaultSettings::FindVoiceName(const std::vector<std::wstring>& names, const std::wstring& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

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
  const std::list<CSettingGroup> kept = GetGroups();
  RemoveGroup(kCloseVoicesGroup);
  RemoveGroup(kInitVoicesGroup);
  const int result = target ? target->Merge(this) : 1;
  SetGroups(kept);
  return result;
}
