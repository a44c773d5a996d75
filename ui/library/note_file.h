#pragma once
// Files of recorded notes: a private working folder while a note is being made, and a
// copy that either replaces the target whole or leaves it as it was.

#include <string>

bool NoteFileExists(const std::wstring& path);
// A new folder of the temporary folder, readable by this user only (mkdtemp); empty on
// failure.
std::wstring MakePrivateTempFolder(const std::string& prefix);
// Copies through a new temporary file beside the target, synced and then renamed over
// it. False, with the target untouched and no temporary file left, on any failure.
bool CopyFileAtomically(const std::wstring& from, const std::wstring& to);
// Removes the file (never a folder); true when it is gone afterwards.
bool RemoveNoteFile(const std::wstring& path);
