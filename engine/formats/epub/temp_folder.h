#pragma once
// A fresh folder of its own under the temporary folder for one unpacked publication,
// removed with everything in it when the object goes (also after a failed load).

#include <string>

class EpubTempFolder {
 public:
  EpubTempFolder();
  ~EpubTempFolder();
  EpubTempFolder(const EpubTempFolder&) = delete;
  EpubTempFolder& operator=(const EpubTempFolder&) = delete;

  // Empty when no folder could be made.
  const std::wstring& Path() const { return m_path; }
  bool IsValid() const { return !m_path.empty(); }
  // Keeps the folder when the object goes; the caller removes it.
  std::wstring Release();

 private:
  std::wstring m_path;
};

// Removes a folder made for an unpacked publication with everything in it; symbolic
// links inside are removed, never followed.
void RemoveEpubFolder(const std::wstring& folder);
