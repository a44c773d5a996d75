#pragma once
// One named, typed setting whose value is held as text.

#include <string>

#include "platform/win/win.h"

namespace win {
// Red in the low byte, then green, then blue.
using COLORREF = DWORD;
}  // namespace win

class CSetting {
 public:
  enum Type { Undefined = 0, Bool, Int, Double, String, Point, Rect, Color, Size };

  CSetting() = default;
  explicit CSetting(const std::wstring& name) : m_name(name) {}
  CSetting(const std::wstring& name, bool value) : m_name(name) { SetBool(value); }
  CSetting(const std::wstring& name, int value) : m_name(name) { SetInt(value); }
  CSetting(const std::wstring& name, double value) : m_name(name) { SetDouble(value); }
  CSetting(const std::wstring& name, const std::wstring& value) : m_name(name) { SetString(value); }
  CSetting(const std::wstring& name, const wchar_t* value) : m_name(name) { SetString(value ? value : L""); }
  CSetting(const std::wstring& name, const win::POINT& value) : m_name(name) { SetPoint(value); }
  CSetting(const std::wstring& name, const win::RECT& value) : m_name(name) { SetRect(value); }
  CSetting(const std::wstring& name, const win::SIZE& value) : m_name(name) { SetSize(value); }
  // An unsigned 32-bit value is a colour; a plain int is an Int.
  CSetting(const std::wstring& name, win::COLORREF value) : m_name(name) { SetColor(value); }
  CSetting(const CSetting&) = default;
  CSetting& operator=(const CSetting&) = default;
  virtual ~CSetting() = default;

  void Assign(const CSetting& other) { *this = other; }

  std::wstring GetName() const { return m_name; }
  std::wstring GetValue() const { return m_value; }
  int GetTypeId() const { return m_type; }
  void SetName(const std::wstring& name) { m_name = name; }
  void SetValue(const std::wstring& value) { m_value = value; }
  void SetTypeId(int type) { m_type = type; }

  void SetBool(bool value);
  void SetInt(int value);
  void SetDouble(double value);
  void SetString(const std::wstring& value);
  void SetPoint(const win::POINT& value);
  void SetRect(const win::RECT& value);
  void SetColor(win::COLORREF value);
  void SetSize(const win::SIZE& value);

  // The getters read the text as their own type, whatever the setting's type.
  std::wstring GetString() const { return m_value; }
  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;
  win::POINT GetPoint() const;
  win::SIZE GetSize() const;
  win::RECT GetRect() const;
  win::COLORREF GetColor() const;

  static std::wstring TypeName(int type);
  static int TypeIdFromName(const std::wstring& name);

 private:
  std::wstring m_name;
  std::wstring m_value;
  int m_type = Undefined;
};
