#pragma once
// The folders the program keeps its files in.

#include <string>

namespace shell {

// $XDG_DATA_HOME/Brennix/Tomeglider (default ~/.local/share/Brennix/Tomeglider): the
// per-user settings, library and bookmarks. Not created here.
std::wstring GetUserDataFolder();
// The shared data that comes with the program (start page, sounds, first-run
// defaults): $TG_SHARE_DIR when set, else share/Brennix/Tomeglider beside the
// installed program, else the build tree's share folder.
std::wstring GetCommonDataFolder();
// The folder of the running executable.
std::wstring GetProgramFolder();
// $TMPDIR when it names a folder, else /tmp.
std::wstring GetTempFolder();

}  // namespace shell
