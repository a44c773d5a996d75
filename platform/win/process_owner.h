#pragma once
// What names one process for good: its id with its start time (clock ticks since boot),
// since an id is given again once its process has ended. Files and folders a process
// leaves behind carry this, so that a later start removes them only once it has ended.

#include <string>

namespace win {

// The start time of the process with this id; empty when no such process runs.
std::string ProcessStartTime(const std::string& pid);
// This process's start time.
std::string OwnStartTime();
// Whether the process of this id and start time still runs; false for ids that are not
// a decimal number.
bool ProcessRuns(const std::string& pid, const std::string& startTime);

}  // namespace win
