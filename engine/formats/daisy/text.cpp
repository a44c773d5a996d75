/*
 * Lowers and compares names, ids and references, turns clip times into seconds, and maps the file
 * references of a book to paths on disk. A reference goes through DaisyFileInBook, which resolves
 * it against its folder, then DaisyMediaInBook, which checks it against the book's folder, with
 * DaisyExistingPath correcting the case in between. Refusals share one set owned by the caller, so
 * a path is reported once. The text helpers try a byte-wise ASCII path first and convert to wide
 * text only when a byte of 0x80 or above turns up.
 */
#include "engine/formats/daisy/text.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "engine/formats/format_base.h"
#include "engine/formats/text/book_text.h"
#include "engine/synch/smil_clock.h"
#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"
#include "platform/win/utf8.h"

// Call this before loading, since the settings govern the parse. With async off, the load has
// finished when it returns, so the tree can be walked at once.
void DaisyPrepareDocument(xml::DOMDocument& document) {
  document.setResolveExternals(false);
  document.setAsync(false);
  document.setValidateOnParse(false);
}

std::wstring DaisyLower(std::wstring text) {
  // Names, ids and srcs are nearly all ASCII, lowered alike in every locale; a SMIL walk
  // lowers each value it reads.
  for (auto& c : text) {
    // Only these characters go through towlower, whose result depends on the C locale.
    if (c >= 0x80)
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    else if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c + (L'a' - L'A'));
  }
  return text;
}

std::wstring DaisyLowerUtf8(std::string_view text) {
  std::wstring lowered(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // One byte beyond ASCII drops what was lowered so far and starts over on the whole text,
    // because bytes and wide characters no longer match one to one.
    if (c >= 0x80) return DaisyLower(win::WideFromUtf8(text));
    lowered[i] = static_cast<wchar_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return lowered;
}

bool DaisyIsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void DaisyAssignWide(std::wstring& target, std::string_view text) {
  if (DaisyIsAscii(text))
    target.assign(text.begin(), text.end());
  else
    target = win::WideFromUtf8(text);
}

// lowerAscii must already be lower case, as only text is lowered here.
bool DaisyLowerUtf8Is(std::string_view text, std::string_view lowerAscii) {
  if (text.size() != lowerAscii.size()) {
    // Only text beyond ASCII changes its length on the way to wide text.
    if (DaisyIsAscii(text)) return false;
  } else {
    bool ascii = true;
    for (size_t i = 0; i < text.size() && ascii; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // A multi-byte character leaves the answer to the wide comparison below. A mismatch found
      // before it is final, since the ASCII bytes ahead of it keep their positions.
      if (c >= 0x80)
        ascii = false;
      else if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != static_cast<unsigned char>(lowerAscii[i]))
        return false;
    }
    if (ascii) return true;
  }
  const std::wstring lowered = DaisyLower(win::WideFromUtf8(text));
  return std::equal(lowered.begin(), lowered.end(), lowerAscii.begin(), lowerAscii.end(),
                    [](wchar_t a, char b) { return a == static_cast<wchar_t>(static_cast<unsigned char>(b)); });
}

bool DaisyLowerEquals(const std::wstring& text, const std::wstring& lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](wchar_t a, wchar_t b) {
           return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a))) == b;
         });
}

int DaisyLeadingNumber(const std::wstring& text) { return static_cast<int>(StringToLong(ToNarrow(text))); }

// ParseClockValue counts in milliseconds; dividing by 1000.0 keeps the fraction, so 12500 gives
// 12.5.
double DaisyClockSeconds(const std::wstring& text) { return ParseClockValue(text) / 1000.0; }

// Takes what follows the first "=": in "npt=3s" it stands at 3, so "3s" is parsed.
double DaisyClipSeconds(const std::wstring& value) {
  const auto equals = value.find(L'=');
  return DaisyClockSeconds(equals == std::wstring::npos ? value : value.substr(equals + 1));
}

double DaisyClipLength(const std::wstring& clipBegin, const std::wstring& clipEnd) {
  if (clipEnd.empty()) return 0.0;
  // From "npt=2s" to "npt=5.5s" gives 3.5; the other way round, -3.5 is raised to 0.
  return std::max(0.0, DaisyClipSeconds(clipEnd) - DaisyClipSeconds(clipBegin));
}

double DaisyClipSeconds(std::string_view value) {
  const auto equals = value.find('=');
  return ParseClockValue(equals == std::string_view::npos ? value : value.substr(equals + 1)) / 1000.0;
}

double DaisyClipLength(std::string_view clipBegin, std::string_view clipEnd) {
  if (clipEnd.empty()) return 0.0;
  return std::max(0.0, DaisyClipSeconds(clipEnd) - DaisyClipSeconds(clipBegin));
}

// "a.smil#p1" gives "a.smil" and "p1". "#p1" gives an empty file and "p1", or the file "#p1" and
// no fragment with hashFirstIsNone. Neither output may be the reference string itself, because
// file is written before the fragment is cut from it.
void DaisySplitReference(const std::wstring& reference, std::wstring& file, std::wstring& fragment,
                         bool hashFirstIsNone) {
  const auto hash = reference.find(L'#');
  if (hash == std::wstring::npos || (hash == 0 && hashFirstIsNone)) {
    file = reference;
    fragment.clear();
    return;
  }
  file = reference.substr(0, hash);
  fragment = reference.substr(hash + 1);
}

std::wstring DaisyExistingPath(const std::wstring& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path original = win::PathFromWide(path);
  if (path.empty() || fs::exists(original, error)) return path;
  // Rebuilds the path from its root, one component at a time, so each directory listed below is
  // one already found on disk.
  fs::path resolved = original.root_path();
  for (const fs::path& part : original.relative_path()) {
    fs::path candidate = resolved / part;
    if (!fs::exists(candidate, error)) {
      const std::wstring wanted = LowerCaseText(win::WideFromPath(part));
      bool found = false;
      // A relative path starts with nothing resolved, so its first component is looked up in the
      // current directory. If several entries differ only in case, the first one listed wins.
      for (fs::directory_iterator it(resolved.empty() ? fs::path(".") : resolved, error), end; !error && it != end;
           it.increment(error)) {
        if (LowerCaseText(win::WideFromPath(it->path().filename())) == wanted) {
          candidate = resolved / it->path().filename();
          found = true;
          break;
        }
      }
      // Components already corrected are dropped too: the caller gets the whole path as written,
      // never a half-corrected one.
      if (!found) return path;
    }
    resolved = candidate;
  }
  return win::WideFromPath(resolved);
}

// Counts folder depth without touching the disk: "a/../b.mp3" runs 1, 0, 1 and stays, while
// "a/../../b.mp3" reaches -1 and is refused. A colon anywhere refuses the reference, which covers
// schemes and drive letters.
bool DaisyStaysInBook(const std::wstring& reference) {
  if (reference.empty() || reference[0] == L'/' || reference[0] == L'\\' || reference.find(L':') != std::wstring::npos)
    return false;
  int depth = 0;
  size_t start = 0;
  while (start <= reference.size()) {
    size_t end = reference.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = reference.size();
    const std::wstring_view part(reference.data() + start, end - start);
    if (part == L"..") {
      // Tested at each step, not at the end: "../b.mp3" would finish at 0 although it has left the
      // folder.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != L".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

namespace {

std::wstring RefuseOutside(const std::wstring& path, std::set<std::wstring>& refused, CFormatOwner* owner) {
  // The owner is tested first, so a call without one does not mark the path as told and a later
  // call with an owner still reports it.
  if (owner && refused.insert(path).second) owner->ReportError(kFileOutsideBookMessage + path, FORMAT_ERROR_BOOK_FILE);
  return {};
}

}  // namespace

std::wstring DaisyMediaInBook(const std::wstring& path, const std::wstring& bookFolder, std::set<std::wstring>& refused,
                              CFormatOwner* owner) {
  if (path.empty()) return {};
  // The clips of a SMIL file name one audio file after another: the last answer is kept.
  thread_local std::wstring lastPath;
  thread_local std::wstring lastFolder;
  thread_local std::wstring lastFound;
  // Only accepted paths are kept, so a refused one goes through RefuseOutside each time. Both path
  // and folder must match, as the same path may be outside another book. Being per thread, the
  // three strings need no lock.
  if (path == lastPath && bookFolder == lastFolder) return lastFound;
  // Checked as written before the disk is searched for its case, so that no folder
  // outside is even listed, and again as found, since the file found may be a link.
  if (PathInsideFolder(path, bookFolder)) {
    // A missing file comes back as written, so a non-empty result does not prove that the file
    // exists.
    std::wstring onDisk = DaisyExistingPath(path);
    if (PathInsideFolder(onDisk, bookFolder)) {
      lastPath = path;
      lastFolder = bookFolder;
      lastFound = onDisk;
      return onDisk;
    }
  }
  return RefuseOutside(path, refused, owner);
}

std::wstring DaisyFileInBook(const std::wstring& folder, const std::wstring& reference, const std::wstring& bookFolder,
                             std::set<std::wstring>& refused, CFormatOwner* owner) {
  if (reference.empty()) return {};
  const std::wstring path = ReferencePath(folder, reference);
  // When no path results, the reference as written becomes the key in refused, so the same text
  // met in another folder is not reported again.
  return path.empty() ? RefuseOutside(reference, refused, owner) : DaisyMediaInBook(path, bookFolder, refused, owner);
}

// Document order decides, not the order of names: the first element matching any of them is
// returned. Case counts here.
xml::Node DaisyFirstNamed(const xml::Node& top, std::initializer_list<const wchar_t*> names) {
  return DaisyFindElement(top, [&](const xml::Node& element) {
    const std::wstring name = element.nodeName();
    return std::any_of(names.begin(), names.end(), [&](const wchar_t* wanted) { return name == wanted; });
  });
}

// The result has one path per entry in the order of the list, so positions in the two correspond.
std::vector<std::wstring> SmilPathsInFolder(const std::wstring& baseFolder, const std::list<CSmilFileEntry>& files) {
  std::vector<std::wstring> paths;
  paths.reserve(files.size());
  for (const CSmilFileEntry& entry : files) paths.push_back(ResolveRelativePath(baseFolder, entry.name));
  return paths;
}
