/*
 * Finds the system's ICU at run time, binds its calls by name and uses its charset detector to
 * tell whether bytes are UTF-8. FindEncodingLibraryCandidates lists library files by version, Load
 * takes the first that opens, and ResolveExports fills a table of function pointers in which a
 * missing call stays null. SharedEncodingLibrary loads the binding on first use and hands out
 * shared references under one mutex; IsUtf8ByEncodingLibrary asks through it.
 * InstallEncodingLibrary hands the question and the release to the hooks, and a changed candidate
 * list counts only for a later load.
 */
#include "engine/formats/icu_library.h"

#include "engine/synch/text_encoding_library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// The ICU calls the entry points are built on. ICU's status is an int-sized enum whose
// failures are positive; the detector and its matches are opaque here.
using DetectorOpen = void* (*)(int* status);
using DetectorSetText = void (*)(void* detector, const char* text, int32_t length, int* status);
using DetectorDetect = const void* (*)(void* detector, int* status);
using MatchText = const char* (*)(const void* match, int* status);
using MatchConfidence = int32_t (*)(const void* match, int* status);
using DetectorClose = void (*)(void* detector);
using CountAvailable = int32_t (*)();
using AvailableName = const char* (*)(int32_t index);
using ConverterOpen = void* (*)(const char* name, int* status);
using ConverterClose = void (*)(void* converter);
using ToUChars = int32_t (*)(void* converter, char16_t* dest, int32_t capacity, const char* src, int32_t length,
                             int* status);
using FromUChars = int32_t (*)(void* converter, char* dest, int32_t capacity, const char16_t* src, int32_t length,
                               int* status);
using DefaultName = const char* (*)();
using MaxCharSize = int8_t (*)(const void* converter);

constexpr const char* kLibraryStem = "libicui18n.so";

// Copies at most 259 characters and writes no terminator, so the field must be zeroed beforehand,
// as GetTextEncoding does. A null text leaves the field as it was. The cast keeps a byte such as
// 0x80 from being sign-extended to 0xFF80.
void CopyName(char16_t (&field)[260], const char* text) {
  for (size_t i = 0; text && text[i] && i + 1 < std::size(field); ++i) field[i] = static_cast<unsigned char>(text[i]);
}

// "libicui18n.so.72" or "libicui18n.so.72.1" -> 72; -1 for anything else.
int VersionOf(std::string_view file) {
  const std::string_view stem = kLibraryStem;
  // The size test also turns away "libicui18n.so" and "libicui18n.so.", which leave no digit to
  // read.
  if (file.substr(0, stem.size()) != stem || file.size() <= stem.size() + 1 || file[stem.size()] != '.') return -1;
  std::string_view digits = file.substr(stem.size() + 1);
  digits = digits.substr(0, digits.find('.'));
  // With at most four digits atoi cannot overflow. "72.1" has been cut to "72" by now, while a
  // name ending in ".7a" is refused here.
  if (digits.empty() || digits.size() > 4 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::atoi(std::string(digits).c_str());
}

std::string FolderOf(const char* path) {
  const std::string p = path ? path : "";
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest = env;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      // An empty entry, as between the colons of "/a::/b", puts the colon at 0 and is skipped. The
      // last entry has no colon, so substr takes all that is left and the loop ends.
      if (colon) folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The C library's own folder is where the system keeps its libraries. Asked through a
  // function nobody replaces: malloc may come from the program itself (a sanitizer or
  // another allocator), which would point at the program's folder.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info) && info.dli_fname) {
    const std::string libc = FolderOf(info.dli_fname);
    folders.push_back(libc);
    // A C library found in "/lib/x86_64-linux-gnu" adds "/usr/lib/x86_64-linux-gnu" as well,
    // because ICU may be installed in the /usr twin of that folder.
    if (libc.rfind("/lib/", 0) == 0) folders.push_back("/usr" + libc);
  }
  for (const char* f : {"/usr/local/lib", "/usr/lib64", "/usr/lib", "/lib64", "/lib"}) folders.emplace_back(f);
  return folders;
}

// The version suffix ICU puts on its symbols ("_72"), from the file name of the library.
std::string VersionSuffix(const std::string& libraryFile) {
  // Only the part after the last slash is read, so folder names play no part. A file without a
  // version gives an empty suffix, which tells Load to look at the file the loader really opened.
  const size_t slash = libraryFile.rfind('/');
  const int version = VersionOf(slash == std::string::npos ? libraryFile : libraryFile.substr(slash + 1));
  return version < 0 ? std::string() : "_" + std::to_string(version);
}

// Guards both g_shared and g_candidates.
std::mutex g_sharedMutex;
std::shared_ptr<CEncodingDll> g_shared;
std::vector<std::string> g_candidates;

}  // namespace

struct CEncodingDll::Symbols {
  DetectorOpen detectorOpen = nullptr;
  DetectorSetText detectorSetText = nullptr;
  DetectorDetect detectorDetect = nullptr;
  MatchText matchName = nullptr;
  MatchText matchLanguage = nullptr;
  MatchConfidence matchConfidence = nullptr;
  DetectorClose detectorClose = nullptr;
  CountAvailable countAvailable = nullptr;
  AvailableName availableName = nullptr;
  ConverterOpen converterOpen = nullptr;
  ConverterClose converterClose = nullptr;
  ToUChars toUChars = nullptr;
  FromUChars fromUChars = nullptr;
  DefaultName defaultName = nullptr;
  MaxCharSize maxCharSize = nullptr;

  // The calls GetTextEncoding cannot do without. matchLanguage is left out on purpose of this
  // test, since the language is filled in only when that call exists.
  bool Detects() const {
    return detectorOpen && detectorSetText && detectorDetect && matchName && matchConfidence && detectorClose;
  }
  bool Converts() const { return converterOpen && converterClose && toUChars; }
};

CEncodingDll::CEncodingDll(std::unique_ptr<Symbols> symbols) : symbols_(std::move(symbols)) {}

// Defined here because Symbols is incomplete in the header, and unique_ptr needs the complete type
// to delete it.
CEncodingDll::~CEncodingDll() = default;

std::vector<std::string> FindEncodingLibraryCandidates() {
  std::vector<std::pair<int, std::string>> found;
  for (const std::string& folder : LibraryFolders()) {
    // The deleter closes the folder on every way out; unique_ptr does not call it for the null
    // that opendir returns when a folder cannot be opened.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) continue;
    while (const dirent* entry = readdir(dir.get())) {
      const int version = VersionOf(entry->d_name);
      if (version >= 0) found.emplace_back(version, folder + "/" + entry->d_name);
    }
  }
  // A stable sort keeps files of equal version in folder order, so a library on LD_LIBRARY_PATH
  // comes before a system one of the same version.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> candidates;
  for (auto& [version, path] : found) candidates.push_back(std::move(path));
  // A build of ICU without versioned file names is found through the loader's own search.
  candidates.emplace_back(kLibraryStem);
  return candidates;
}

std::unique_ptr<CEncodingDll> CEncodingDll::Load() { return Load(FindEncodingLibraryCandidates()); }

std::unique_ptr<CEncodingDll> CEncodingDll::Load(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    // The library stays loaded for the rest of the process, so the handle is not kept.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    std::string suffix = VersionSuffix(candidate);
    if (suffix.empty()) {
      // A plain name: the file the loader chose tells the version.
      link_map* map = nullptr;
      if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        // Follows the links to the real file: "libicui18n.so" leading to "libicui18n.so.72.1"
        // gives "_72". realpath allocates the result, hence the free. If this fails the suffix
        // stays empty and the plain symbol names are tried.
        std::unique_ptr<char, decltype(&std::free)> real(realpath(map->l_name, nullptr), &std::free);
        if (real) suffix = VersionSuffix(real.get());
      }
    }
    return ResolveExports(module, suffix);
  }
  return nullptr;
}

// Each name is looked up with the suffix first, as "ucsdet_open_72", and then without it, for an
// ICU built without symbol renaming. A failed lookup is not an error here; HasExport and
// GetTextEncoding test the pointers before use.
std::unique_ptr<CEncodingDll> CEncodingDll::ResolveExports(void* module, const std::string& versionSuffix) {
  auto symbols = std::make_unique<Symbols>();
  auto resolve = [&](auto& slot, const char* name) {
    void* address = dlsym(module, (name + versionSuffix).c_str());
    if (!address && !versionSuffix.empty()) address = dlsym(module, name);
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  resolve(symbols->detectorOpen, "ucsdet_open");
  resolve(symbols->detectorSetText, "ucsdet_setText");
  resolve(symbols->detectorDetect, "ucsdet_detect");
  resolve(symbols->matchName, "ucsdet_getName");
  resolve(symbols->matchLanguage, "ucsdet_getLanguage");
  resolve(symbols->matchConfidence, "ucsdet_getConfidence");
  resolve(symbols->detectorClose, "ucsdet_close");
  // The ucnv calls live in ICU's common library. They are still found through this handle, because
  // dlsym also searches the libraries the module depends on.
  resolve(symbols->countAvailable, "ucnv_countAvailable");
  resolve(symbols->availableName, "ucnv_getAvailableName");
  resolve(symbols->converterOpen, "ucnv_open");
  resolve(symbols->converterClose, "ucnv_close");
  resolve(symbols->toUChars, "ucnv_toUChars");
  resolve(symbols->fromUChars, "ucnv_fromUChars");
  resolve(symbols->defaultName, "ucnv_getDefaultName");
  resolve(symbols->maxCharSize, "ucnv_getMaxCharSize");
  return std::unique_ptr<CEncodingDll>(new CEncodingDll(std::move(symbols)));
}

bool CEncodingDll::HasExport(Export entry) const {
  const Symbols& s = *symbols_;
  switch (entry) {
    case kGetTextEncoding: return s.Detects();
    case kGetAllEncodings: return s.countAvailable && s.availableName;
    case kGetUnicodeTextA:
    case kGetUnicodeTextW: return s.Converts();
    case kGetDefaultEncoding: return s.defaultName != nullptr;
    case kWriteToFile:
    case kConvert: return s.Converts() && s.fromUChars;
    case kGetMaxCharLength: return s.converterOpen && s.maxCharSize;
    case kExportCount: break;
  }
  return false;
}

TextEncodingResult CEncodingDll::GetTextEncoding(const void* bytes, uint32_t count) const {
  TextEncodingResult result;
  std::memset(&result, 0, sizeof result);
  const Symbols& s = *symbols_;
  if (!s.Detects() || !bytes) return result;
  int status = 0;
  void* detector = s.detectorOpen(&status);
  if (status > 0 || !detector) return result;
  // ICU takes a signed length and reads -1 as "up to the terminating zero", so a count of
  // 0xFFFFFFFF must be capped rather than cast.
  const auto length = static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFF));
  s.detectorSetText(detector, static_cast<const char*>(bytes), length, &status);
  // ICU's warnings are negative and its failures positive, so only a status above 0 stops the
  // detection.
  const void* match = status > 0 ? nullptr : s.detectorDetect(detector, &status);
  if (match && status <= 0) {
    CopyName(result.encodingName, s.matchName(match, &status));
    if (s.matchLanguage) CopyName(result.language, s.matchLanguage(match, &status));
    result.confidence = s.matchConfidence(match, &status);
  }
  // The match belongs to the detector, so its name, language and confidence had to be copied
  // before this call.
  s.detectorClose(detector);
  return result;
}

std::shared_ptr<CEncodingDll> SharedEncodingLibrary() {
  std::lock_guard lock(g_sharedMutex);
  // The lock is held while loading, so two threads cannot bind at once. A failed load leaves
  // g_shared null, and the next call tries again.
  if (!g_shared) g_shared = g_candidates.empty() ? CEncodingDll::Load() : CEncodingDll::Load(g_candidates);
  return g_shared;
}

void ReleaseSharedEncodingLibrary() {
  // Declared before the lock so that it is destroyed after it: if this is the last reference, the
  // binding is deleted with the mutex already free.
  std::shared_ptr<CEncodingDll> dropped;
  std::lock_guard lock(g_sharedMutex);
  dropped.swap(g_shared);
}

void SetEncodingLibraryCandidates(std::vector<std::string> candidates) {
  // A binding already loaded stays in use; the new list takes effect once
  // ReleaseSharedEncodingLibrary has dropped it.
  std::lock_guard lock(g_sharedMutex);
  g_candidates = std::move(candidates);
}

bool IsUtf8ByEncodingLibrary(const void* bytes, uint32_t count, uint32_t* codePage) {
  const std::shared_ptr<CEncodingDll> library = SharedEncodingLibrary();
  if (!library) return false;
  const TextEncodingResult result = library->GetTextEncoding(bytes, count);
  const auto& name = result.encodingName;
  // Cuts the fixed field at its first zero. A record left zeroed gives an empty name, which fails
  // the comparison below.
  const std::u16string_view named(name, std::find(std::begin(name), std::end(name), u'\0') - std::begin(name));
  if (named != u"UTF-8") return false;
  if (codePage) *codePage = 65001;
  return true;
}

void InstallEncodingLibrary() {
  TextEncodingLibraryHooks hooks;
  hooks.isUtf8 = &IsUtf8ByEncodingLibrary;
  hooks.release = &ReleaseSharedEncodingLibrary;
  SetTextEncodingLibraryHooks(hooks);
}
