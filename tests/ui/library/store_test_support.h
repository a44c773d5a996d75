// Helpers of the library and bookmark store tests.
#pragma once

#include <functional>
#include <string>

namespace tgtest {

// Forks a child that calls `save` over and over, kills it after `delayMs`, and returns
// true when the child was still alive (so it died in the middle of its saves).
bool KillChildDuringSaves(const std::function<void()>& save, int delayMs);
std::string ReadFileBytes(const std::wstring& path);

}  // namespace tgtest
