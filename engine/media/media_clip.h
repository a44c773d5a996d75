#pragma once
// One clip of the audio player's list: a stretch of an audio file and where it sits on
// the list's time line.

#include <cstdint>
#include <string>

class CMediaClip {
 public:
  double GetBegin() const { return m_begin; }
  void SetBegin(double seconds) { m_begin = seconds; }
  double GetEnd() const { return m_end; }
  void SetEnd(double seconds) { m_end = seconds; }
  double GetListOffset() const { return m_listOffset; }
  void SetListOffset(double seconds) { m_listOffset = seconds; }
  const std::string& GetFile() const { return m_file; }
  void SetFile(const std::string& file) { m_file = file; }
  const std::string& GetId() const { return m_id; }
  void SetId(const std::string& id) { m_id = id; }
  uintptr_t GetUserData() const { return m_userData; }
  void SetUserData(uintptr_t value) { m_userData = value; }

 private:
  double m_begin = 0;
  double m_end = 0;
  double m_listOffset = 0;
  std::string m_file;
  std::string m_id;
  uintptr_t m_userData = 0;
};
