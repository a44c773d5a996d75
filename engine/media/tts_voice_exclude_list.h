#pragma once
// The voices an installation wants kept out of the voice lists, read from
// ttsExcludeList.xml.

#include <string>
#include <vector>

#include "engine/media/tts_records.h"

class CTTSVoiceExcludeList {
 public:
  // Loads the file found by GetPath.
  CTTSVoiceExcludeList();
  // Loads the given file ("" for none).
  explicit CTTSVoiceExcludeList(std::wstring path);

  // The registry value "ttsExcludePath", else the file beside the common application
  // data; "" when neither names an existing file.
  static std::wstring GetPath();

  void Load();
  bool Contains(const CTTSVoiceInfo& voice) const;
  const std::vector<CTTSVoiceInfo>& Entries() const { return m_entries; }

 private:
  std::wstring m_path;
  std::vector<CTTSVoiceInfo> m_entries;
};
