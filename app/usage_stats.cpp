/*
 * Collects usage records and event counts and writes them to a local log once statistics are on.
 * All state sits in one Client: SetUsageStatisticsParams fills it, lifts the disabled flag and
 * installs the sink through which components report. Records pass through Call, which opens the
 * log on first need and holds records while that fails. Events are merely counted in memory until
 * FlushUsageCounters writes them as one section, so the flush has to come before
 * ShutdownStatisticsAtExit. DisableUsageStatistics undoes the switch-on and drops what was
 * gathered.
 */
#include "app/usage_stats.h"

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "foundation/file_functions.h"
#include "foundation/global_settings.h"
#include "foundation/usage_events.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"

namespace {

// Limits distinct event names, not events: when the table is full, known names still count up and
// new ones are ignored.
constexpr std::size_t kMaxCounters = 4096;

// One record kept for replay. The section kinds kLOF and kLCF use just section and value; name,
// type and flag matter for kL alone.
struct PendingCall {
  enum Kind { kL, kLOF, kLCF } kind;
  std::string section, value, name, type;
  int flag = 0;
};

struct Client {
  std::wstring identification, product, version, libraryPath;
  int firstNumber = 0, secondNumber = 0;
  std::unique_ptr<IUsageStatisticsLibrary> library;
  // Result of the last Init. It means something only while library is set; 0 with a library says
  // the log is ready for records.
  int initResult = 0;
  // Off until the user has agreed: nothing is kept before that.
  bool disabled = true;
  std::deque<PendingCall> pending;
  std::map<std::wstring, std::int32_t> counters;
  // Name fragments left out at the flush. They outlast DisableUsageStatistics, which clears the
  // counters but not these.
  std::vector<std::wstring> exclusions;
  UsageLibraryLoader loader;
};

Client& State() {
  static Client client;
  return client;
}

// Opening for append creates a missing file and proves that it can be written, without touching
// existing contents. A null result makes the caller hold its record.
std::unique_ptr<IUsageStatisticsLibrary> LoadLocalLog(const std::wstring& path) {
  if (path.empty()) return nullptr;
  if (!CreateFolderTree(path)) return nullptr;
  std::ofstream probe(win::PathFromWide(path), std::ios::app);
  if (!probe) return nullptr;
  return std::make_unique<CLocalUsageLog>(path);
}

int Invoke(IUsageStatisticsLibrary& library, const PendingCall& call) {
  switch (call.kind) {
    case PendingCall::kL: return library.L(call.section, call.value, call.name, call.type, call.flag);
    case PendingCall::kLOF: return library.LOF(call.section, call.value);
    case PendingCall::kLCF: return library.LCF(call.section, call.value);
  }
  return 1;
}

// Returns 0 when the log is ready, 1 without a path, 2 when the loader gave nothing, else Init's
// own error. Since each held call comes through here, a failed load or Init is tried again with
// the next record.
int EnsureStatisticsLibrary() {
  Client& c = State();
  if (c.library && c.initResult == 0) return 0;
  if (c.libraryPath.empty()) return 1;
  if (!c.library) {
    c.library = c.loader ? c.loader(c.libraryPath) : LoadLocalLog(c.libraryPath);
    if (!c.library) return 2;
  }
  c.initResult = c.library->Init(c.identification, c.product, c.version, c.firstNumber, c.secondNumber);
  // The library is kept after a failed Init, so the next try skips the loading and repeats Init
  // alone. The held calls stay in the list.
  if (c.initResult != 0) return c.initResult;
  // Replayed in the order they were made; their results are not reported.
  for (const PendingCall& call : c.pending) Invoke(*c.library, call);
  c.pending.clear();
  return 0;
}

// Older held calls are replayed inside EnsureStatisticsLibrary before this one is invoked, so the
// log keeps the order in which records arose. While the log stays closed, the 257th held call
// pushes out the first.
int Call(PendingCall call) {
  Client& c = State();
  if (c.disabled) return -1;
  const int loaded = EnsureStatisticsLibrary();
  if (loaded != 0) {
    // Held for a later call; the oldest give way so the list cannot grow without bound.
    if (c.pending.size() >= kMaxPendingStatisticsCalls) c.pending.pop_front();
    c.pending.push_back(std::move(call));
    return loaded;
  }
  return Invoke(*c.library, call);
}

bool IsAllowedNarrow(const std::string& text) { return IsUsageTextAllowed(win::WideFromUtf8(text)); }

void CountEvent(const std::wstring& event) {
  Client& c = State();
  if (c.disabled || event.empty() || !IsUsageTextAllowed(event)) return;
  auto it = c.counters.find(event);
  if (it == c.counters.end()) {
    if (c.counters.size() >= kMaxCounters) return;
    // Entered as 0 because the increment below serves new and known names alike; a first event
    // ends up as 1.
    it = c.counters.emplace(event, 0).first;
  }
  ++it->second;
}

void InstallSink() {
  UsageSink sink;
  sink.countEvent = CountEvent;
  // Goes through CallXQ_L rather than Call so that sink records get the same text check and
  // escaping as direct ones. The result is dropped, since the sink has nobody to report it to.
  sink.logRecord = [](const std::wstring& section, const std::wstring& value, const std::wstring& name,
                      const std::wstring& type, int flag) {
    CallXQ_L(win::Utf8FromWide(section), win::Utf8FromWide(value), win::Utf8FromWide(name), win::Utf8FromWide(type),
             flag);
  };
  sink.formRecord = [](const std::wstring& section, bool opened) {
    if (opened)
      CallXQ_LOF(win::Utf8FromWide(section), "");
    else
      CallXQ_LCF(win::Utf8FromWide(section), "");
  };
  SetUsageSink(std::move(sink));
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The date takes 10 characters and a terminating zero.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace

CLocalUsageLog::CLocalUsageLog(const std::wstring& path, std::uintmax_t maxBytes)
    : m_path(path), m_maxBytes(maxBytes) {}

// Opens and closes the file for each line, so the log can be renamed between two lines. Returns 0
// on success and 1 on failure.
int CLocalUsageLog::Append(const std::string& line) {
  const std::filesystem::path path = win::PathFromWide(m_path);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The 1 is for the newline. With the default limit of 262144, a file of 262100 bytes and a line
  // of 50 make 262151, so the file is moved aside first. A missing file sets the error and skips
  // this step.
  if (!error && size + line.size() + 1 > m_maxBytes) {
    std::filesystem::rename(path, win::PathFromWide(m_path + L".old"), error);
    // When the old file cannot be moved aside it is deleted, which keeps the log within its limit
    // at the price of its contents.
    if (error) std::filesystem::remove(path, error);
  }
  std::ofstream file(path, std::ios::app | std::ios::binary);
  if (!file) return 1;
  file << line << '\n';
  return file ? 0 : 1;
}

int CLocalUsageLog::Init(const std::wstring&, const std::wstring& product, const std::wstring& version, int, int) {
  // Neither the identification text nor the installation number goes into the log.
  if (!CreateFolderTree(m_path)) return 1;
  return Append("<run product=\"" + EscapeXmlCopy(win::Utf8FromWide(product)) + "\" version=\"" +
                EscapeXmlCopy(win::Utf8FromWide(version)) + "\" date=\"" + Today() + "\"/>");
}

int CLocalUsageLog::L(const std::string& section, const std::string& value, const std::string& name,
                      const std::string& type, int flag) {
  // The client has escaped the value and the name already.
  return Append("<record section=\"" + EscapeXmlCopy(section) + "\" name=\"" + name + "\" type=\"" +
                EscapeXmlCopy(type) + "\" flag=\"" + std::to_string(flag) + "\">" + value + "</record>");
}

int CLocalUsageLog::LOF(const std::string& section, const std::string&) {
  return Append("<section name=\"" + EscapeXmlCopy(section) + "\">");
}

int CLocalUsageLog::LCF(const std::string& section, const std::string&) {
  // An XML end tag takes no attributes, so the section's name follows in a comment.
  return Append("</section><!-- " + EscapeXmlCopy(section) + " -->");
}

void SetUsageLibraryLoader(UsageLibraryLoader loader) { State().loader = std::move(loader); }

std::wstring UsageLogPath() { return shell::GetUserDataFolder() + L"/Statistics/usage_log.xml"; }

// Opens nothing itself; the first record does. A log that is already open keeps the parameters its
// Init received until CallXQ_Shutdown closes it.
void SetUsageStatisticsParams(const std::wstring& identification, const std::wstring& product,
                              const std::wstring& version, int firstNumber, const std::wstring& libraryPath,
                              int secondNumber) {
  Client& c = State();
  c.identification = identification;
  c.product = product;
  c.version = version;
  c.firstNumber = firstNumber;
  c.libraryPath = libraryPath;
  c.secondNumber = secondNumber;
  c.disabled = false;
  InstallSink();
}

int CallXQ_L(const std::string& section, const std::string& value, const std::string& name, const std::string& type,
             int flag) {
  // Checked before escaping, on the text as the caller gave it. A refused record is neither
  // written nor held.
  if (!IsAllowedNarrow(value) || !IsAllowedNarrow(name)) return -1;
  // The flag is cut to one byte: 256 becomes 0 and -1 becomes 255.
  return Call(
      {PendingCall::kL, section, EscapeXmlCopy(value), EscapeXmlCopy(name), type, static_cast<unsigned char>(flag)});
}

int CallXQ_LOF(const std::string& section, const std::string& text) {
  return Call({PendingCall::kLOF, section, text, {}, {}, 0});
}

int CallXQ_LCF(const std::string& section, const std::string& text) {
  return Call({PendingCall::kLCF, section, text, {}, {}, 0});
}

// Held calls and counters stay. Statistics also stay on, so a later record loads the library anew
// and runs Init again.
void CallXQ_Shutdown() {
  Client& c = State();
  if (!c.library) return;
  c.library->Shutdown();
  c.library.reset();
  c.initResult = 0;
}

void ClearPendingStatisticsCalls() { State().pending.clear(); }

void DisableUsageStatistics() {
  Client& c = State();
  // Set before anything is torn down, so a record arriving meanwhile is turned away by Call
  // instead of opening the log again.
  c.disabled = true;
  SetUsageSink({});
  CallXQ_Shutdown();
  ClearPendingStatisticsCalls();
  c.counters.clear();
}

// Deletes no count. It hides matching names at the flush, by substring and with case respected:
// "Dlg" leaves out "AboutDlg" but not "dlgOpen".
void RemoveUsageCounter(const std::wstring& fragment) { State().exclusions.push_back(fragment); }

// Writes the counters in name order, as the map sorts them. The counts are not reset, so a second
// flush would write the same totals again.
void FlushUsageCounters() {
  Client& c = State();
  if (c.disabled) return;
  CallXQ_LOF("counterFlush", "");
  for (const auto& [name, count] : c.counters) {
    bool excluded = false;
    for (const auto& fragment : c.exclusions) excluded = excluded || name.find(fragment) != std::wstring::npos;
    if (!excluded) CallXQ_L("counterFlush", std::to_string(count), win::Utf8FromWide(name), "long", 0);
  }
  CallXQ_LCF("counterFlush", "");
}

// Unlike DisableUsageStatistics, this leaves the disabled flag, the sink and the counters alone.
// Held calls are dropped without another try.
void ShutdownStatisticsAtExit() {
  CallXQ_Shutdown();
  ClearPendingStatisticsCalls();
}

bool IsUsageStatisticsOn() { return !State().disabled; }
std::size_t PendingStatisticsCallCount() { return State().pending.size(); }
std::map<std::wstring, std::int32_t> UsageCounterSnapshot() { return State().counters; }

bool IsUsageTextAllowed(const std::wstring& text) {
  // Refuses on any slash, so harmless text such as "on/off" is turned away too.
  if (text.find_first_of(L"/\\") != std::wstring::npos) return false;
  // A drive letter ("C:") or a book's drive event.
  if (text.size() >= 2 && text[1] == L':') return false;
  if (text.find(L"(Drive(") != std::wstring::npos) return false;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::wstring homeText = win::WideFromUtf8(home);
    const auto slash = homeText.find_last_of(L'/');
    const std::wstring user = slash == std::wstring::npos ? homeText : homeText.substr(slash + 1);
    // The last part of HOME is searched for anywhere in the text: with /home/reader, "readerView"
    // is refused. Names under 3 characters are not searched for, as they would turn up inside many
    // ordinary words.
    if (user.size() >= 3 && text.find(user) != std::wstring::npos) return false;
  }
  return true;
}

// Must be applied once to a text: a second pass would turn &amp; into &amp;amp;. That is why
// CLocalUsageLog::L leaves the value and name as they come.
void EscapeXmlInPlace(std::string& text) {
  // The ampersand has to stay first. Handled later, it would escape the ampersands that the other
  // entities had just brought in.
  static const std::pair<char, const char*> kTable[] = {
      {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
  for (const auto& [character, entity] : kTable) {
    const std::string replacement = entity;
    // The search goes on behind the inserted entity; starting at its beginning would find the
    // ampersand of &amp; again and not end.
    for (std::size_t at = text.find(character); at != std::string::npos;
         at = text.find(character, at + replacement.size()))
      text.replace(at, 1, replacement);
  }
}

std::string EscapeXmlCopy(const std::string& text) {
  std::string copy = text;
  EscapeXmlInPlace(copy);
  return copy;
}

// A refusal stores 0 and then switches statistics off. Consent keeps an existing installation
// number, so agreeing again does not change it, and draws a new one only when none of at least 1
// is stored.
void StoreUsageConsent(bool agreed, const std::wstring& versionText) {
  CGlobalSettings& store = CGlobalSettings::Instance();
  if (!agreed) {
    store.CSettings::SetSetting(L"main", CSetting(L"cookie", 0.0));
    DisableUsageStatistics();
    return;
  }
  double number = store.GetSetting(L"main", L"cookie").GetDouble();
  if (number < 1.0) {
    std::random_device source;
    // Zero stands for no consent in main/cookie, so a drawn 0 is thrown away and drawn again; the
    // result lies between 1 and 4294967295.
    std::uint32_t value = 0;
    while (value == 0) value = source();
    number = static_cast<double>(value);
  }
  store.CSettings::SetSetting(L"main", CSetting(L"cookie", number));
  // The number goes through the unsigned type first, because converting a double beyond the range
  // of int straight to int is undefined. 3000000000 arrives as -1294967296, with the same 32 bits.
  SetUsageStatisticsParams(L"", L"Brennix Tomeglider", versionText, 0, UsageLogPath(),
                           static_cast<int>(static_cast<std::uint32_t>(number)));
}
