#pragma once
// Updates. This program has no update service: nothing is looked up on the network and
// nothing downloaded is ever run. The update library is therefore never loaded (its load
// fails, as when it is missing): the check at start-up does nothing, and the Help menu's
// command tells the user that updates are not available. What remains is the date of the
// last check and the comparison of versions.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/win/win.h"

struct VersionNumbers {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};
// <0, 0 or >0 as a is older than, the same as or newer than b: part by part, so that
// 5 build 100 and 51 build 0 are never taken for the same version.
int CompareVersions(const VersionNumbers& a, const VersionNumbers& b);

// main/textWndSize: Base64 of 40 bytes holding "YYYY-MM-DD hh:mm:ss" of local time.
std::wstring EncodeUpdateCheckDate(const std::tm& local);
// Whether the check is due with the stored value at `now`: no value, an unreadable one, a
// date in the future or 7 days and more ago.
bool IsUpdateCheckDue(const std::wstring& stored, std::time_t now);

// The update library's holder. There is no library: Load always fails and Start reports
// that nothing started.
class CUpdateLauncher {
 public:
  // 1: the library is not available.
  int Load(const std::wstring& folder);
  // 1: nothing started.
  int Start();
  void Unload() {}
  bool IsLoaded() const { return false; }
};

// How the command shows its answer; a skinned message box unless a test puts another.
using UpdateMessageBox =
    std::function<int(win::HWND owner, const std::wstring& text, const std::wstring& caption, win::UINT style)>;
void SetUpdateMessageBox(UpdateMessageBox box);

// The check at start-up: when due, it would need the network, which this program does not
// use for updates, so it stops there and the stored date stays.
void CheckForUpdatesAtStart();
// The Help menu's "Check for update" (automatic false): says that updates are not
// available and returns false. Automatic: returns false silently.
bool RunUpdateInstaller(win::HWND owner, bool automatic);
// The library's three reports to the main window (WM_USER+200, +202, +203); they never
// come, since no library runs, but the main frame may route them here. Returns 0.
win::LRESULT OnUpdateLibraryReport(win::HWND frame, win::UINT message, win::WPARAM wParam);
