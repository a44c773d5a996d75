/*
 * Reads the excluded voices from an XML file on construction and tells whether a given voice is
 * among them. GetPath chooses the file, Load turns its voice elements into entries, and Contains
 * compares a voice with them. If no file can be loaded the list is empty and nothing is excluded.
 */
#include "engine/media/tts_voice_exclude_list.h"

#include <filesystem>
#include <system_error>

#include "foundation/default_settings.h"
#include "platform/win/utf8.h"
#include "platform/xml/dom.h"

CTTSVoiceExcludeList::CTTSVoiceExcludeList() : m_path(GetPath()) { Load(); }

CTTSVoiceExcludeList::CTTSVoiceExcludeList(std::wstring path) : m_path(std::move(path)) { Load(); }

std::wstring CTTSVoiceExcludeList::GetPath() {
  std::wstring path;
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, L"Software\\Brennix")) key.QueryString(path, L"ttsExcludePath");
  key.Close();
  // The default place is tried only when the registry gives no value; a value naming a missing
  // file ends in "" without a second try.
  if (path.empty()) {
    std::wstring common;
    if (key.Open(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
      key.QueryString(common, L"Common AppData");
    if (!common.empty()) {
      if (common.back() != L'/') common += L'/';
      path = common + L"Brennix/ttsExcludeList.xml";
    }
  }
  std::error_code ec;
  // With the error code the check does not throw, and a failed check counts as no file.
  if (!path.empty() && !std::filesystem::exists(win::PathFromWide(path), ec)) path.clear();
  return path;
}

void CTTSVoiceExcludeList::Load() {
  m_entries.clear();
  if (m_path.empty()) return;
  xml::DOMDocument doc;
  doc.setProperty(L"NewParser", L"True");
  if (!doc.load(m_path)) return;
  xml::NodeList voices = doc.getElementsByTagName(L"voice");
  for (long i = 0; i < voices.length(); ++i) {
    xml::Node node = voices.item(i);
    CTTSVoiceInfo entry;
    entry.m_name = node.getAttribute(L"name");
    const std::wstring version = node.getAttribute(L"version");
    entry.m_engineKind = version == L"sapi4" ? TTS_ENGINE_SAPI4 : version == L"sapi5" ? TTS_ENGINE_SAPI5 : 0;
    // A text that is no identifier leaves the null one.
    speech::ParseGuid(L"{" + node.getAttribute(L"guid") + L"}", entry.m_engineGuid);
    m_entries.push_back(std::move(entry));
  }
}

// SAPI 4 voices are matched by engine identifier, so one entry covers all voices that share it;
// SAPI 5 voices are matched by exact name. Voices of other kinds are never excluded.
bool CTTSVoiceExcludeList::Contains(const CTTSVoiceInfo& voice) const {
  for (const auto& entry : m_entries) {
    if (voice.m_engineKind == TTS_ENGINE_SAPI4 && entry.m_engineGuid == voice.m_engineGuid) return true;
    if (voice.m_engineKind == TTS_ENGINE_SAPI5 && entry.m_name == voice.m_name) return true;
  }
  return false;
}
