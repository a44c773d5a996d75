/*
 * Emulates registry calls on top of an XML document that is loaded from disk for each operation
 * and written back after each change. An open handle is just an entry in a process-wide table
 * holding a root name and a path, so no XML node outlives a call. One mutex guards that table, the
 * file path and the broken flag, and it is held from loading to saving so that threads cannot
 * overwrite each other's changes. The string helpers at the end are built on the general query and
 * set calls.
 */
#include "platform/win/registry.h"
#include "platform/win/utf8.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/shell/folders.h"
#include "platform/win/runtime_internal.h"
#include "platform/xml/dom.h"
#include "platform/xml/store_text.h"

namespace win {

namespace {

// Names a key instead of pointing at it, so a handle stays usable after its key was deleted:
// queries then find nothing, and setting a value makes the key again.
struct OpenKey {
  std::wstring root;
  std::wstring path;
};

// The mutex is not recursive. The helpers that read this state expect the caller to hold it, and
// must not call a public function that locks it again.
struct RegistryState {
  std::mutex mutex;
  std::wstring path;  // empty: the default
  std::map<std::uintptr_t, OpenKey> keys;
  // The file did not parse: it is kept aside before the first write replaces it.
  bool broken = false;
};

// Never freed, so that calls made while static objects are being destroyed still find it.
RegistryState& State() {
  static auto* state = new RegistryState;
  return *state;
}

// Folds ASCII letters only, independent of the locale; other letters must match exactly.
std::wstring Lower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

std::wstring TrimSlashes(std::wstring path) {
  while (!path.empty() && (path.front() == L'\\' || path.front() == L'/')) path.erase(path.begin());
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Slashes are trimmed at both ends only. Inside a path "a/b" and "a\b" remain different keys.
bool SamePath(const std::wstring& a, const std::wstring& b) { return Lower(TrimSlashes(a)) == Lower(TrimSlashes(b)); }

// A path below another (or the same): "Software\Brennix\X" is below "software\brennix".
bool Below(const std::wstring& path, const std::wstring& top) {
  std::wstring p = Lower(TrimSlashes(path)), t = Lower(TrimSlashes(top));
  // The backslash test keeps siblings with a common beginning apart: "software\brennixold" starts
  // with "software\brennix", but the next character is "o", so it is not below it.
  return p == t || (p.size() > t.size() && p.compare(0, t.size(), t) == 0 && p[t.size()] == L'\\');
}

// Just the two predefined roots are known. A handle that Open returned is not accepted as a root,
// so subkeys are always addressed by their full path.
std::optional<std::wstring> RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  return std::nullopt;
}

// Call with the mutex held. The result is empty when no path was set and there is no user data
// folder; Load then gives an empty registry and Save fails.
std::wstring FilePathLocked() {
  RegistryState& s = State();
  if (!s.path.empty()) return s.path;
  std::wstring folder = shell::GetUserDataFolder();
  return folder.empty() ? std::wstring() : folder + L"/registry.xml";
}

std::filesystem::path FsPath(const std::wstring& path) { return PathFromWide(path); }

// The file's document; an empty registry when the file is missing or broken.
void Load(xml::DOMDocument& doc) {
  std::wstring file = FilePathLocked();
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(FsPath(file), ec)) {
    doc.loadXML(L"<registry/>");
  } else if (!doc.load(file) || !doc.documentElement()) {
    State().broken = true;
    doc.loadXML(L"<registry/>");
  }
}

bool Save(xml::DOMDocument& doc) {
  std::wstring file = FilePathLocked();
  if (file.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(FsPath(file).parent_path(), ec);
  // The flag is cleared after the copy, so that later saves do not replace the kept file with a
  // good one. A ".broken" file from an earlier time is overwritten.
  if (State().broken) {
    std::filesystem::copy_file(FsPath(file), FsPath(file + L".broken"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    State().broken = false;
  }
  return doc.save(file);
}

// The keys form a flat list, each with its full path, so a key may exist without entries for its
// parents. With duplicates the first in the document wins.
xml::Node FindKey(xml::DOMDocument& doc, const std::wstring& root, const std::wstring& path) {
  xml::NodeList keys = doc.getElementsByTagName(L"key");
  for (long i = 0; i < keys.length(); ++i) {
    xml::Node key = keys.item(i);
    if (Lower(key.getAttribute(L"root")) == Lower(root) && SamePath(key.getAttribute(L"path"), path)) return key;
  }
  return xml::Node();
}

xml::Node FindValue(const xml::Node& key, const std::wstring& name) {
  for (xml::Node v = key.firstChild(); v; v = v.nextSibling())
    if (v.nodeName() == L"value" && Lower(v.getAttribute(L"name")) == Lower(name)) return v;
  return xml::Node();
}

// The pointer leads into the table, so it is valid only while the mutex is held and the handle is
// not closed.
const OpenKey* Lookup(HKEY key) {
  auto& keys = State().keys;
  auto it = keys.find(reinterpret_cast<std::uintptr_t>(key));
  return it == keys.end() ? nullptr : &it->second;
}

// Each success makes a new handle, even for a key that is already open, and each one needs its own
// RegCloseKey. A null subKey means the root itself, stored with an empty path.
LSTATUS Open(HKEY root, const wchar_t* subKey, HKEY* result, bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto rootName = RootName(root);
  if (!rootName) return ERROR_INVALID_HANDLE;
  std::wstring path = TrimSlashes(subKey ? subKey : L"");
  std::lock_guard lock(State().mutex);
  xml::DOMDocument doc;
  Load(doc);
  if (!FindKey(doc, *rootName, path)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    xml::Node key = doc.createElement(L"key");
    key.setAttribute(L"root", *rootName);
    key.setAttribute(L"path", path);
    doc.documentElement().appendChild(key);
    if (!Save(doc)) return ERROR_WRITE_FAULT;
  }
  // The handle is made last, so a failed save leaves no entry in the table.
  auto handle = detail::NewHandleValue();
  State().keys[handle] = OpenKey{*rootName, path};
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

// A string value may hold any text a book brings; XML cannot carry all of it.
std::wstring ValueText(const xml::Node& value) {
  const std::wstring text = value.text();
  return value.getAttribute(xml::kEscapedAttribute) == L"1" ? xml::UnescapeStoreText(text) : text;
}

void SetValueText(xml::Node& value, const std::wstring& text) {
  if (xml::NeedsStoreEscape(text)) {
    value.setAttribute(xml::kEscapedAttribute, L"1");
    value.setText(xml::EscapeStoreText(text));
  } else {
    // A value that was escaped before may now be plain; a mark left behind would have the plain
    // text unescaped on reading.
    value.removeAttribute(xml::kEscapedAttribute);
    value.setText(text);
  }
}

std::wstring HexOf(const BYTE* data, DWORD size) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring out;
  for (DWORD i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Reads pairs up to the first one that is not hex and drops an odd last digit: "1fa" gives the
// single byte 0x1F, and so does "1fzz22".
std::vector<BYTE> BytesOfHex(const std::wstring& text) {
  std::vector<BYTE> out;
  auto nibble = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

std::wstring RegistryFilePath() {
  std::lock_guard lock(State().mutex);
  return FilePathLocked();
}

void SetRegistryFilePath(const std::wstring& path) {
  std::lock_guard lock(State().mutex);
  State().path = path;
}

LSTATUS RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD, DWORD, HKEY* result) {
  return Open(root, subKey, result, false);
}

LSTATUS RegCreateKeyExW(HKEY root, const wchar_t* subKey, HKEY* result) { return Open(root, subKey, result, true); }

LSTATUS RegCloseKey(HKEY key) {
  std::lock_guard lock(State().mutex);
  return State().keys.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) {
  std::lock_guard lock(State().mutex);
  const OpenKey* open = Lookup(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  xml::DOMDocument doc;
  // Has to come before Load, since it governs how the text is parsed.
  doc.setPreserveWhiteSpace(true);
  Load(doc);
  xml::Node k = FindKey(doc, open->root, open->path);
  // A null name and an empty one both mean the key's unnamed value.
  xml::Node v = k ? FindValue(k, name ? name : L"") : xml::Node();
  if (!v) return ERROR_FILE_NOT_FOUND;
  std::wstring kind = Lower(v.getAttribute(L"type"));
  std::vector<BYTE> bytes;
  DWORD valueType = REG_SZ;
  if (kind == L"dword") {
    valueType = REG_DWORD;
    std::string digits = Utf8FromWide(v.text());
    // Stays 0 when the text does not start with a digit or does not fit in 32 bits, because
    // from_chars then leaves the variable untouched.
    std::uint32_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    bytes.resize(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
  } else if (kind == L"binary") {
    valueType = REG_BINARY;
    bytes = BytesOfHex(v.text());
  } else {
    // Any type other than the two above, a missing one included, is read as a string. The size
    // counts the zero: "ab" takes 3 characters, 12 bytes with Linux's 4-byte wchar_t.
    std::wstring text = ValueText(v);
    text.push_back(L'\0');
    bytes.resize(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
  }
  if (type) *type = valueType;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::wstring text, kind;
  if (type == REG_SZ) {
    // The size is in bytes; a trailing partial character is dropped, and the string ends at its
    // first zero, so the terminator never gets into the XML.
    std::wstring value(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    if (auto zero = value.find(L'\0'); zero != std::wstring::npos) value.resize(zero);
    text = value;
  } else if (type == REG_DWORD) {
    if (size < 4) return ERROR_INVALID_PARAMETER;
    std::uint32_t number = 0;
    std::memcpy(&number, data, 4);
    text = std::to_wstring(number);
    kind = L"dword";
  } else if (type == REG_BINARY) {
    text = HexOf(data, size);
    kind = L"binary";
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard lock(State().mutex);
  const OpenKey* open = Lookup(key);
  if (!open) return ERROR_INVALID_HANDLE;
  xml::DOMDocument doc;
  doc.setPreserveWhiteSpace(true);
  Load(doc);
  xml::Node k = FindKey(doc, open->root, open->path);
  // The key may have been deleted since the handle was opened.
  if (!k) {
    k = doc.createElement(L"key");
    k.setAttribute(L"root", open->root);
    k.setAttribute(L"path", open->path);
    doc.documentElement().appendChild(k);
  }
  xml::Node v = FindValue(k, name ? name : L"");
  if (!v) {
    v = doc.createElement(L"value");
    v.setAttribute(L"name", name ? name : L"");
    k.appendChild(v);
  }
  // Strings carry no type attribute. Removing it matters when a value changes from a number to a
  // string, as the old type would otherwise still decide how it is read.
  if (kind.empty())
    v.removeAttribute(L"type");
  else
    v.setAttribute(L"type", kind);
  SetValueText(v, text);
  return Save(doc) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name) {
  std::lock_guard lock(State().mutex);
  const OpenKey* open = Lookup(key);
  if (!open) return ERROR_INVALID_HANDLE;
  xml::DOMDocument doc;
  doc.setPreserveWhiteSpace(true);
  Load(doc);
  xml::Node k = FindKey(doc, open->root, open->path);
  xml::Node v = k ? FindValue(k, name ? name : L"") : xml::Node();
  if (!v) return ERROR_FILE_NOT_FOUND;
  k.removeChild(v);
  return Save(doc) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LSTATUS RegDeleteKeyW(HKEY root, const wchar_t* subKey) {
  auto rootName = RootName(root);
  // An empty subKey is refused, so this call cannot be used to address the root itself.
  if (!rootName || !subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(State().mutex);
  xml::DOMDocument doc;
  doc.setPreserveWhiteSpace(true);
  Load(doc);
  bool removed = false;
  xml::NodeList keys = doc.getElementsByTagName(L"key");
  for (long i = 0; i < keys.length(); ++i) {
    xml::Node key = keys.item(i);
    // Handles still open on a removed key stay in the table until they are closed.
    if (Lower(key.getAttribute(L"root")) == Lower(*rootName) && Below(key.getAttribute(L"path"), subKey)) {
      key.parentNode().removeChild(key);
      removed = true;
    }
  }
  if (!removed) return ERROR_FILE_NOT_FOUND;
  return Save(doc) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Asks for the size first, then for the data. The lock is released in between, so a value that has
// outgrown the buffer by then makes the call fail. On failure `value` is left as it was.
bool RegQueryString(HKEY key, const wchar_t* name, std::wstring& value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // One character more than reported, so a zero is always found below: "ab" reports 12 bytes,
  // giving a buffer of 4 characters that is cut to 2.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) return false;
  if (auto zero = buffer.find(L'\0'); zero != std::wstring::npos) buffer.resize(zero);
  value = buffer;
  return true;
}

bool RegSetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace win
