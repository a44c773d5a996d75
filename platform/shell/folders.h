#pragma once
// The folders the program keeps its files in.

#include <string>

namespace shell {

// $XDG_DATA_HOME/Brennix/Tomeglider (default ~/.local/share/Brennix/Tomeglider): the
// per-user settings, library and bookmarks. Not created here.
std::wstring GetUserDataFolder();
// The machine-wide data root that holds Brennix/<product>/ and the files the products
// share: $TG_COMMON_APPDATA when set, else the nearest "share" folder beside or at most
// three levels above the program's folder; "" when there is none.
std::wstring GetCommonAppDataFolder();
// The shared data of one product (folder name such as "Tomeglider"): <root>/Brennix/<product>
// of the data root above. Our own product's data may be elsewhere: $TG_SHARE_DIR when set,
// and when the root has no folder for it, the build tree's share folder (for programs run
// from the build tree, which keeps everything there).
std::wstring GetProductDataFolder(const std::wstring& product);
// The shared data that comes with the program (start page, sounds, first-run
// defaults): GetProductDataFolder("Tomeglider").
std::wstring GetCommonDataFolder();
// The folder of the running executable.
std::wstring GetProgramFolder();
// $TMPDIR when it names a folder, else /tmp.
std::wstring GetTempFolder();

}  // namespace shell
