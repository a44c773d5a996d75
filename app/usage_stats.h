#pragma once
// The usage-statistics client: typed records that components log as they arise, and a table
// of event counters handed over in one section at shut-down.
//
// There is no outside statistics service. What receives the records is a local log file in
// the per-user folder (CLocalUsageLog), written only once the user has agreed: until
// SetUsageStatisticsParams runs (statistics on, after consent) every record is dropped and
// no event is counted. Records and event names that would carry a path, a drive or the
// home folder are refused; the installation number is never written. The log and the list
// of calls held while it cannot be opened are both bounded.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The five entry points of the statistics library, as the client calls them.
class IUsageStatisticsLibrary {
 public:
  virtual ~IUsageStatisticsLibrary() = default;
  virtual int Init(const std::wstring& identification, const std::wstring& product, const std::wstring& version,
                   int firstNumber, int secondNumber) = 0;
  virtual int L(const std::string& section, const std::string& value, const std::string& name, const std::string& type,
                int flag) = 0;
  virtual int LOF(const std::string& section, const std::string& text) = 0;
  virtual int LCF(const std::string& section, const std::string& text) = 0;
  virtual int Shutdown() = 0;
};

// The library that stands in: appends records to a log file, starting afresh (the old
// file kept as "<path>.old") whenever the file would grow past the size limit.
class CLocalUsageLog : public IUsageStatisticsLibrary {
 public:
  explicit CLocalUsageLog(const std::wstring& path, std::uintmax_t maxBytes = kDefaultMaxBytes);
  static constexpr std::uintmax_t kDefaultMaxBytes = 256 * 1024;

  int Init(const std::wstring& identification, const std::wstring& product, const std::wstring& version,
           int firstNumber, int secondNumber) override;
  int L(const std::string& section, const std::string& value, const std::string& name, const std::string& type,
        int flag) override;
  int LOF(const std::string& section, const std::string& text) override;
  int LCF(const std::string& section, const std::string& text) override;
  int Shutdown() override { return 0; }

 private:
  int Append(const std::string& line);
  std::wstring m_path;
  std::uintmax_t m_maxBytes;
};

// Makes the library from its path; null when it cannot be used (the call is then held).
using UsageLibraryLoader = std::function<std::unique_ptr<IUsageStatisticsLibrary>(const std::wstring& path)>;
// Replaces the loader (tests); an empty one puts back the local log's.
void SetUsageLibraryLoader(UsageLibraryLoader loader);

// The log file in the per-user folder.
std::wstring UsageLogPath();

// Statistics on: stores the parameters (the library path is the log's path), clears the
// disabled flag and starts counting the program's usage events.
void SetUsageStatisticsParams(const std::wstring& identification, const std::wstring& product,
                              const std::wstring& version, int firstNumber, const std::wstring& libraryPath,
                              int secondNumber);
// -1 when statistics are off or the record is refused; the load error when held; else the
// library's result.
int CallXQ_L(const std::string& section, const std::string& value, const std::string& name, const std::string& type,
             int flag);
int CallXQ_LOF(const std::string& section, const std::string& text);
int CallXQ_LCF(const std::string& section, const std::string& text);
void CallXQ_Shutdown();
void ClearPendingStatisticsCalls();
// Statistics off: nothing more is logged or counted, held calls and counts are dropped.
void DisableUsageStatistics();
void RemoveUsageCounter(const std::wstring& fragment);
void FlushUsageCounters();
void ShutdownStatisticsAtExit();

bool IsUsageStatisticsOn();
std::size_t PendingStatisticsCallCount();
inline constexpr std::size_t kMaxPendingStatisticsCalls = 256;
std::map<std::wstring, std::int32_t> UsageCounterSnapshot();
// Whether an event name or record text may be kept: nothing naming a file, a folder, a
// drive or the user's home.
bool IsUsageTextAllowed(const std::wstring& text);

// The ampersand, quotes, less-than and greater-than signs as entities, left to right.
void EscapeXmlInPlace(std::string& text);
std::string EscapeXmlCopy(const std::string& text);

// The answer of the product-improvement question, stored as main/cookie: a new
// installation number (never 0) when yes, 0 when no; statistics are switched on or off
// to match. The version text is what the log records as the program's version.
void StoreUsageConsent(bool agreed, const std::wstring& versionText);
