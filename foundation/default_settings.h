#pragma once
// First-start defaults shared by every user of the machine, and the registry values the
// speech layer reads.

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "platform/win/registry.h"

// Registry roots; keys below them are named with "\" as in the registry.
using HKEY = const wchar_t*;
inline const HKEY HKEY_LOCAL_MACHINE = L"HKEY_LOCAL_MACHINE";
inline const HKEY HKEY_CURRENT_USER = L"HKEY_CURRENT_USER";

// Holds one open registry key (the registry layer's file registry.xml of the per-user
// folder). Key paths and value names compare without regard to case, as in the registry. The key
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" of the machine
// always exists; its "Common AppData" is the common application-data folder unless the
// file says otherwise.
class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  bool Open(HKEY root, const std::wstring& subKey);
  void Close();
  // False, with `value` untouched, when no key is held or it has no such value.
  bool QueryString(std::wstring& value, const std::wstring& valueName);
  bool IsOpen() const { return m_open; }

  // Where the registry file lies.
  static std::wstring RegistryFilePath();

 private:
  bool m_open = false;
  win::HKEY m_key = nullptr;
  std::wstring m_root;
  std::wstring m_path;
};

// The per-user folder Brennix/Tomeglider ($XDG_DATA_HOME, else ~/.local/share).
std::wstring PerUserDataFolder();

// The machine-wide defaults file def_settings.xml, loaded into a settings list of its
// own on a first start. Two of its groups name speech voices: the voices to prefer
// (brx_konfig_close_tts_voices) and the voices to pass over (brx_konfig_init_tts_voices).
// The engine arguments are any speech engine with GetVoices() (records whose m_name is
// the voice name) and IsAvailable().
class CDefaultSettings : public CSettings {
 public:
  static constexpr wchar_t kCloseVoicesGroup[] = L"brx_konfig_close_tts_voices";
  static constexpr wchar_t kInitVoicesGroup[] = L"brx_konfig_init_tts_voices";

  static std::wstring ProductFolderName(int product);
  // def_settings.xml in the product's shared data folder; "" when there is none.
  static std::wstring GetSharedDefaultsPath(int product);
  // 0 when the file was read; 1 when there is no path or the file is missing or broken.
  int LoadSharedDefaults(int product);

  // The names, in order, that the pass-over group does not name. Without that group
  // nothing is passed over.
  std::vector<std::wstring> VoicesNotInInitGroup(const std::vector<std::wstring>& names) const;

  template <class Engine>
  static std::vector<std::wstring> GetEngineVoiceNames(const Engine& engine) {
    std::vector<std::wstring> names;
    for (const auto& voice : engine.GetVoices()) names.push_back(voice.m_name);
    return names;
  }
  template <class Engine>
  static int FindEngineVoice(const Engine& engine, const std::wstring& name) {
    return FindVoiceName(GetEngineVoiceNames(engine), name);
  }
  // A position in the engine's voice list, or -1.
  template <class Engine>
  int ChooseInitialVoice(const Engine& engine) const {
    return ChooseInitialVoice(GetEngineVoiceNames(engine), engine.IsAvailable());
  }
  int ChooseInitialVoice(const std::vector<std::wstring>& engineVoices, bool engineAvailable) const;

  // Merges this list into the target (this list's values win), leaving out the two voice
  // groups; this list is unchanged afterwards. 1 when no target is given.
  int MergeIntoExceptVoiceGroups(CSettings* target);

 private:
  static int FindVoiceName(const std::vector<std::wstring>& names, const std::wstring& name);
  // The setting names of the first group of that name, in stored order; null when the
  // group is missing.
  const CSettingGroup* Group(const std::wstring& name) const;
};
