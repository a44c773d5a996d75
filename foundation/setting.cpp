/*
 * Turns typed values into text and back. Each setter stores a type together with the text form of
 * its value, with compound values joined by commas through Join; each getter parses that text
 * through Fields or a number function and does not look at the stored type. Text that cannot be
 * read as asked therefore gives some value, not an error.
 */
#include "foundation/setting.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/text_functions.h"

namespace {

// Indexed by CSetting::Type, so the order must follow the enum, with Size last as the upper bound
// of the lookups below. CSettingGroup writes these names to its file; a renamed type would be read
// from older files as Undefined.
const wchar_t* const kTypeNames[] = {L"Undefined", L"Bool", L"Int",   L"Double", L"String",
                                     L"Point",     L"Rect", L"Color", L"Size"};

std::wstring Join(std::initializer_list<long> numbers) {
  std::wstring out;
  for (long n : numbers) {
    if (!out.empty()) out += L',';
    out += IntToWString(static_cast<int32_t>(n));
  }
  return out;
}

// Reads a decimal field the way wcstol does: white space, sign, digits; saturating.
long ReadField(const std::wstring& text, size_t from, size_t to) {
  std::wstring field = text.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
  // A field without digits gives 0. The clamp below keeps results within 32 bits: "3000000000"
  // becomes 2147483647.
  long long value = std::wcstoll(field.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<long>(value);
}

// n comma-separated fields. A field without a following comma makes the next field
// begin again at the start of the text: "5" read as a Point is 5,5.
std::vector<long> Fields(const std::wstring& text, int count) {
  std::vector<long> out;
  size_t begin = 0;
  for (int i = 0; i < count; ++i) {
    if (i == count - 1) {
      // The last field runs to the end of the text, but its number stops at a comma: "1,2,3" read
      // as a Point is 1,2.
      out.push_back(ReadField(text, begin, std::wstring::npos));
      break;
    }
    size_t comma = text.find(L',', begin);
    out.push_back(ReadField(text, begin, comma));
    begin = comma == std::wstring::npos ? 0 : comma + 1;
  }
  return out;
}

}  // namespace

void CSetting::SetBool(bool value) {
  m_type = Bool;
  m_value = value ? L"True" : L"False";
}

void CSetting::SetInt(int value) {
  m_type = Int;
  m_value = IntToWString(value);
}

void CSetting::SetDouble(double value) {
  m_type = Double;
  m_value = DoubleToWString(value);
}

void CSetting::SetString(const std::wstring& value) {
  m_type = String;
  m_value = value;
}

void CSetting::SetPoint(const win::POINT& value) {
  m_type = Point;
  m_value = Join({value.x, value.y});
}

void CSetting::SetRect(const win::RECT& value) {
  m_type = Rect;
  m_value = Join({value.left, value.top, value.right, value.bottom});
}

void CSetting::SetColor(win::COLORREF value) {
  m_type = Color;
  // 0xFF8040 is written as "64,128,255", low byte first; the top byte is dropped.
  m_value = Join({static_cast<long>(value & 0xFF), static_cast<long>((value >> 8) & 0xFF),
                  static_cast<long>((value >> 16) & 0xFF)});
}

void CSetting::SetSize(const win::SIZE& value) {
  m_type = Size;
  m_value = Join({value.cx, value.cy});
}

// The match is exact: "true" and "2" both read as false.
bool CSetting::GetBool() const { return m_value == L"True" || m_value == L"1"; }

int CSetting::GetInt() const {
  // The words SetBool writes are turned into numbers here, so a Bool setting can be read as an
  // Int.
  if (m_value.empty() || m_value == L"False") return 0;
  if (m_value == L"True") return 1;
  return StringToInt(ToNarrow(m_value));
}

double CSetting::GetDouble() const {
  if (m_value.empty() || m_value == L"False") return 0;
  if (m_value == L"True") return 1;
  return StringToDouble(ToNarrow(m_value));
}

win::POINT CSetting::GetPoint() const {
  auto f = Fields(m_value, 2);
  return win::POINT{static_cast<win::LONG>(f[0]), static_cast<win::LONG>(f[1])};
}

win::SIZE CSetting::GetSize() const {
  auto f = Fields(m_value, 2);
  return win::SIZE{static_cast<win::LONG>(f[0]), static_cast<win::LONG>(f[1])};
}

win::RECT CSetting::GetRect() const {
  auto f = Fields(m_value, 4);
  return win::RECT{static_cast<win::LONG>(f[0]), static_cast<win::LONG>(f[1]), static_cast<win::LONG>(f[2]),
                   static_cast<win::LONG>(f[3])};
}

win::COLORREF CSetting::GetColor() const {
  auto f = Fields(m_value, 3);
  // Each field is masked to a byte, so one out of range wraps and cannot spill into its neighbour:
  // 300 becomes 44.
  return static_cast<win::COLORREF>((f[0] & 0xFF) | ((f[1] & 0xFF) << 8) | ((f[2] & 0xFF) << 16));
}

std::wstring CSetting::TypeName(int type) {
  // The range is tested first because SetTypeId accepts any int.
  return type >= 0 && type <= Size ? kTypeNames[type] : kTypeNames[Undefined];
}

int CSetting::TypeIdFromName(const std::wstring& name) {
  for (int i = 0; i <= Size; ++i) {
    if (name == kTypeNames[i]) return i;
  }
  return Undefined;
}
