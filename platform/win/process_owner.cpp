/*
 * Identifies a process by its start time as read from /proc, and compares that with a recorded
 * one.
 */
#include "platform/win/process_owner.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace win {

std::string ProcessStartTime(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  // The command name in brackets may hold blanks: the fields are counted after it.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // What follows the bracket starts at field 3, so field 22 is the twentieth token read.
  for (int index = 3; index <= 22 && fields >> field; ++index)
    if (index == 22) return field;
  return {};
}

std::string OwnStartTime() { return ProcessStartTime(std::to_string(::getpid())); }

bool ProcessRuns(const std::string& pid, const std::string& startTime) {
  // A missing process also reads as empty, so an empty recorded time would match it.
  if (pid.empty() || startTime.empty()) return false;
  for (char c : pid)
    if (c < '0' || c > '9') return false;
  return ProcessStartTime(pid) == startTime;
}

}  // namespace win
