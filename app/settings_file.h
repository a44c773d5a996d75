#pragma once
// The user's settings file, tgsettings.xml in the per-user folder: read into the settings
// store at start, written back at the end. Both results are told to the caller, which
// tells the user: a settings file that cannot be read or written is never passed over in
// silence.

#include <string>

enum class SettingsFileResult {
  kDone,
  kMissing,     // no file yet (a first start)
  kUnreadable,  // a file that is not a settings file; the store keeps its defaults
  kNoFolder,    // the per-user folder cannot be made
  kNotWritten,
};

// Empty when there is no per-user folder.
std::wstring UserSettingsFilePath();
// Merges the file into the store (the file's values win) and replays every setting.
SettingsFileResult LoadUserSettings(const std::wstring& path);
SettingsFileResult SaveUserSettings(const std::wstring& path);
// The book the file says was read last, unless it says the reader starts without it; a
// guess read before the settings are (empty when there is none): the start opens what the
// settings, once read, say.
std::wstring LastBookInFile(const std::wstring& path);
