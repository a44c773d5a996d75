/*
 * Hands usage events to the one sink that all threads share. Each reporting function fetches a
 * copy through Current() and calls the matching callback, if it is set.
 */
#include "foundation/usage_events.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_lock;
UsageSink& Sink() {
  static UsageSink sink;
  return sink;
}
// Returning a copy means callbacks run without g_lock, so they may report events or replace the
// sink themselves. A replaced sink can still receive a call already under way.
UsageSink Current() {
  std::lock_guard<std::mutex> hold(g_lock);
  return Sink();
}
}  // namespace

UsageSink SetUsageSink(UsageSink sink) {
  std::lock_guard<std::mutex> hold(g_lock);
  // After the swap the parameter holds the previous sink.
  std::swap(Sink(), sink);
  return sink;
}

void CountUsageEvent(const std::wstring& event) {
  UsageSink sink = Current();
  if (sink.countEvent) sink.countEvent(event);
}

void LogUsageLong(long value, const std::wstring& name, const std::wstring& section, int flag) {
  UsageSink sink = Current();
  if (sink.logRecord) sink.logRecord(section, std::to_wstring(value), name, L"long", flag);
}

void LogUsageBool(bool value, const std::wstring& name, const std::wstring& section, int flag) {
  UsageSink sink = Current();
  if (sink.logRecord) sink.logRecord(section, value ? L"1" : L"0", name, L"bool", flag);
}

void LogUsageFormOpened(const std::wstring& section) {
  UsageSink sink = Current();
  if (sink.formRecord) sink.formRecord(section, true);
}

void LogUsageFormClosed(const std::wstring& section) {
  UsageSink sink = Current();
  if (sink.formRecord) sink.formRecord(section, false);
}
