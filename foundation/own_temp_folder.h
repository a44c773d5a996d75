#pragma once
// Folders of ours under the temporary folder (an unpacked book, rendered equations, a
// recorded note). Each holds a marker file naming the process that made it, so that a
// later start can remove what a run that was killed left behind, and only that: a folder
// is never judged by its name, and never while the process that made it still runs.

#include <string>

// The marker's file name inside such a folder.
extern const char* const kOwnTempFolderMarker;

// A new folder of the temporary folder, readable by this user only, with the marker of
// this process in it; empty when it cannot be made.
std::wstring MakeOwnTempFolder(const std::string& prefix);

// Removes the folders directly under the temporary folder (or the folder given) that are
// this user's, hold a marker of ours and whose process has ended. Returns how many went.
int RemoveLeftTempFolders(const std::wstring& tempFolder = {});
