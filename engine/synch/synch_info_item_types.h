#pragma once

#include <any>
#include <memory>
#include <string>

#include "engine/synch/synch_info_item.h"

class CTextInfoItem : public CSynchInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CTextInfoItem"; }
};

class CImageInfoItem : public CSynchInfoItem {
 public:
  // Two pictures of the same file are one picture on screen.
  bool Equals(const CSynchInfoItem* other) const override;
  bool IsVisualMedia() const override { return true; }
  std::string ToString() const override;
  const char* GetClassName() const override { return "CImageInfoItem"; }
};

class CAnchorInfoItem : public CSynchInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CAnchorInfoItem"; }

  std::wstring GetAnchorText() const { return m_anchorText; }
  int SetAnchorText(const std::wstring& text);
  bool GetAnchorFlag() const { return m_anchorFlag; }
  int SetAnchorFlag(bool flag);

 private:
  std::wstring m_anchorText;
  bool m_anchorFlag = false;
};

class CCustomSynchInfoItem : public CSynchInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CCustomSynchInfoItem"; }

  std::wstring GetName() const { return m_name; }
  int SetName(std::wstring name);
  std::wstring GetCustomText() const { return m_name; }
  const std::wstring& NameRef() const { return m_name; }

 protected:
  std::string Describe(const char* className) const;

 private:
  std::wstring m_name;
};

class CPauseSynchInfoItem : public CCustomSynchInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CPauseSynchInfoItem"; }
};

// A range of the shown HTML document. The range type belongs to the document model,
// so the item holds it opaquely: whatever is stored (normally a shared pointer to the
// model's range) is one reference, released when replaced or destroyed.
class CHtmlInfoItem : public CSynchInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CHtmlInfoItem"; }

  // 1 for an empty range, keeping the one held; else 0.
  int SetRange(std::any range);
  // 1 when out is null, no range is held or the held one is not of type Range.
  template <class Range>
  int GetRange(Range* out) const {
    if (!out || !m_range.has_value()) return 1;
    const Range* held = std::any_cast<Range>(&m_range);
    if (!held) return 1;
    *out = *held;
    return 0;
  }
  bool HasRange() const { return m_range.has_value(); }

 private:
  std::any m_range;
};

// An item that takes time to present: audio, video or speech.
class CTimeDependenceInfoItem : public CSynchInfoItem {
 public:
  double GetStartTime() const { return m_startTime; }
  int SetStartTime(double seconds);
  double GetClipBegin() const { return m_clipBegin; }
  int SetClipBegin(double seconds);
  double GetDuration() const { return m_duration; }
  int SetDuration(double seconds);

 protected:
  std::string Describe(const char* className) const;

 private:
  double m_startTime = 0;
  double m_clipBegin = 0;
  double m_duration = 0;
};

class CAudioInfoItem : public CTimeDependenceInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CAudioInfoItem"; }
};

class CVideoInfoItem : public CTimeDependenceInfoItem {
 public:
  bool Equals(const CSynchInfoItem* other) const override;
  bool IsVisualMedia() const override { return true; }
  std::string ToString() const override;
  const char* GetClassName() const override { return "CVideoInfoItem"; }
};

class CTTSInfoItem : public CTimeDependenceInfoItem {
 public:
  std::string ToString() const override;
  const char* GetClassName() const override { return "CTTSInfoItem"; }

  int GetIndex() const { return m_index; }
  int SetIndex(int index);

 private:
  int m_index = 0;
};
