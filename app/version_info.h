#pragma once
// The version of a program file. Our executables carry a version record (a marker followed
// by "major.minor.release.build"), written into the binary by the build; Load finds it in
// the file, so the version shown is the one of the file actually running.

#include <cstdint>
#include <string>

class CZEPVersionInfo {
 public:
  CZEPVersionInfo() = default;
  virtual ~CZEPVersionInfo() = default;

  // 1 when the file holds a version record, else 0 (the numbers are then 0).
  int Load(const std::wstring& path);
  // "major.minor.release suffix build", the build with three digits; the suffix is cut to
  // its first 253 characters.
  std::wstring FormatVersion(const std::wstring& suffix) const;

  std::uint16_t GetMajorVersion() const { return m_major; }
  std::uint16_t GetMinorVersion() const { return m_minor; }
  std::uint16_t GetReleaseNumber() const { return m_release; }
  std::uint16_t GetBuildNumber() const { return m_build; }
  std::uint16_t GetLanguage() const { return m_language; }
  std::uint16_t GetCodePage() const { return m_codePage; }

 private:
  std::uint16_t m_major = 0, m_minor = 0, m_release = 0, m_build = 0;
  std::uint16_t m_language = 0;
  std::uint16_t m_codePage = 1252;
};

// The record's marker; a file carries "<marker>major.minor.release.build[ language codepage]"
// and a zero byte. Tests write files with it.
const char* VersionRecordMarker();
// The running executable's path; empty when it cannot be read.
std::wstring ExecutablePath();
// The running program's version text for people ("0.1.0 Build 007"), from its own file;
// empty when it carries none.
std::wstring ProgramVersionText(const std::wstring& buildWord);
