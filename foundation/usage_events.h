#pragma once
// Usage events: counters of what the program is used for, kept on this machine only.
// Components report events here; the statistics client, once started, installs the sink.
// Without a sink (statistics off, or in tests) events are dropped.

#include <functional>
#include <string>

struct UsageSink {
  // One occurrence of a named event, e.g. "Book(Load(FAIL))".
  std::function<void(const std::wstring& event)> countEvent;
  // One typed record of a section: (section, value as text, name, type name "long"/"bool", flag).
  std::function<void(const std::wstring& section, const std::wstring& value, const std::wstring& name,
                     const std::wstring& type, int flag)>
      logRecord;
  // A dialog of the section was opened (true) or closed (false).
  std::function<void(const std::wstring& section, bool opened)> formRecord = {};
};

// Replaces the sink; returns the previous one.
UsageSink SetUsageSink(UsageSink sink);

void CountUsageEvent(const std::wstring& event);
void LogUsageLong(long value, const std::wstring& name, const std::wstring& section, int flag);
void LogUsageBool(bool value, const std::wstring& name, const std::wstring& section, int flag);
void LogUsageFormOpened(const std::wstring& section);
void LogUsageFormClosed(const std::wstring& section);
