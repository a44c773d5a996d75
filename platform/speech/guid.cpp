/*
 * Converts 128-bit identifiers to and from their braced text form, and derives one from a name by
 * hashing it twice.
 */
#include "platform/speech/guid.h"

#include <cstdio>

namespace speech {

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Makes no bounds check of its own: ParseGuid has already fixed the length at 38. At most eight
// digits are read per call, so the value cannot overflow.
bool ReadHex(std::wstring_view text, size_t pos, size_t digits, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    value = value * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

uint64_t Fnv1a(std::string_view data, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

bool Guid::IsNull() const { return *this == Guid{}; }

bool ParseGuid(std::wstring_view text, Guid& out) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  for (size_t dash : {9u, 14u, 19u, 24u}) {
    if (text[dash] != L'-') return false;
  }
  Guid g;
  uint64_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Where each byte's two digits start; the step from 22 to 25 passes over the dash at 24.
  const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, bytePos[i], 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  out = g;
  return true;
}

std::wstring FormatGuid(const Guid& g) {
  wchar_t buf[40];
  std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// The first hash also seeds the second, and both are cut up from the high end: a first hash of
// 0x1122334455667788 gives Data1 0x11223344, Data2 0x5566 and Data3 0x7788. Changing a constant or
// the order would change every derived identifier.
Guid GuidFromName(std::string_view name) {
  uint64_t a = Fnv1a(name, 0xcbf29ce484222325ULL);
  uint64_t b = Fnv1a(name, a ^ 0x9e3779b97f4a7c15ULL);
  Guid g;
  g.Data1 = static_cast<uint32_t>(a >> 32);
  g.Data2 = static_cast<uint16_t>(a >> 16);
  g.Data3 = static_cast<uint16_t>(a);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
  return g;
}

}  // namespace speech
