// Registry values, kept in one XML file in the per-user settings folder (registry.xml):
//   <registry>
//     <key root="HKEY_LOCAL_MACHINE" path="Software\Brennix">
//       <value name="ttsExcludePath">/path/to/ttsExcludeList.xml</value>
//       <value name="count" type="dword">12</value>
//     </key>
//   </registry>
// Key paths and value names compare without regard to ASCII case. Every change rewrites
// the file through a temporary file that replaces it, so a crash leaves the old file whole.
// A broken file reads as an empty registry; the first change keeps a copy of it beside,
// as registry.xml.broken, before replacing it.
#pragma once

#include "platform/win/win.h"

#include <string>

namespace win {

struct RegistryKeyTag;
using HKEY = RegistryKeyTag*;
using LSTATUS = LONG;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_WRITE_FAULT = 29;

// The registry file's path; an empty path restores the default (tests point it elsewhere).
std::wstring RegistryFilePath();
void SetRegistryFilePath(const std::wstring& path);

// Opens an existing key (ERROR_FILE_NOT_FOUND when it has no entry in the file).
LSTATUS RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD options, DWORD access, HKEY* result);
// Opens a key, making it when missing.
LSTATUS RegCreateKeyExW(HKEY root, const wchar_t* subKey, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
// Win32's contract: with data null only the type and size are told; a short buffer gives
// ERROR_MORE_DATA and the needed size. Strings are returned with their terminating zero.
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name);
// Deletes the key and the keys below it.
LSTATUS RegDeleteKeyW(HKEY root, const wchar_t* subKey);

// The same, for the common case of a string value; the string ends at its first zero.
bool RegQueryString(HKEY key, const wchar_t* name, std::wstring& value);
bool RegSetString(HKEY key, const wchar_t* name, const std::wstring& value);

}  // namespace win
