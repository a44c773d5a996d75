#pragma once
// The temporary file a save writes before it replaces the user's file. Its name is one
// only this writer makes: beside the target, hidden, with the writing process named in it
// (".tg~<pid>-<start time>-XXXXXX"; not the target's name, which may already fill a file
// name's 255 bytes). A save killed half-way leaves it behind; RemoveLeftSaveFiles clears
// such files once their process has ended, and nothing else.

#include <string>

namespace xml {

// The mkstemp pattern for a save of `target` (a path in bytes) by this process.
std::string SaveTempPattern(const std::string& target);
// Removes the leftovers of saves into the folder (a path in bytes) whose writers have
// ended: regular files of this user, named as SaveTempPattern names them. How many went.
int RemoveLeftSaveFiles(const std::string& folder);

}  // namespace xml
