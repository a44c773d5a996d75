// Helpers of the library and bookmark store tests.
#pragma once

#include <functional>
#include <string>

namespace tgtest {

// Forks a child that calls `save` over and over, kills it after `delayMs`, and returns
// true when the child was still alive (so it died in the middle of its saves).
bool KillChildDuringSaves(const std::function<void()>& save, int delayMs);
std::string ReadFileBytes(const std::wstring& path);

// Kills a writer at `kills` random points of its saves, checking the file after each kill.
// Each round forks a child that calls save(0), save(1), save(2)... for ever (a test saves
// two different contents by the parity of the number); once the child tells that its
// first save has begun, the parent waits a random time of up to about two saves and kills
// it. `check` then reads the file, which must hold the old or the new content whole,
// wherever the kill fell; its failures name the round.
void KillWriterAtRandomPoints(const std::function<void(int round)>& save, const std::function<void(int round)>& check,
                              int kills, unsigned seed);

}  // namespace tgtest
