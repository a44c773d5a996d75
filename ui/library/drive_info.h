#pragma once
// Mounted drives as the library and the removable-media monitor see them: the mount
// table, the roots that paths lie under, and whether a medium is an optical disc.

#include <string>
#include <vector>

struct MountEntry {
  std::wstring device;      // "/dev/sdb1"
  std::wstring mountPoint;  // "/media/user/STICK" (octal escapes of the table decoded)
  std::wstring fsType;      // "vfat", "iso9660", ...
};

// The entries of a mount table in the format of /proc/self/mounts.
std::vector<MountEntry> ParseMountTable(const std::string& text);
std::vector<MountEntry> ReadMountTable(const std::string& file = "/proc/self/mounts");

// True when the path is the root itself or lies below it: "/media/u/A" holds
// "/media/u/A/b" but not "/media/u/AB". Case-sensitive, as the file systems here are.
bool PathIsUnderRoot(const std::wstring& path, const std::wstring& root);

bool IsOpticalFileSystem(const std::wstring& fsType);
// The mount entry with the longest mount point that holds the path, or null.
const MountEntry* FindMountOf(const std::vector<MountEntry>& mounts, const std::wstring& path);
// Whether the path lies on a mounted optical disc (an ISO 9660 or UDF file system).
bool IsOnOpticalDisc(const std::wstring& path);
