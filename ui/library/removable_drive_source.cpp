/*
 * Builds the list of removable drives from the mount table. Each device is cut down to its disk
 * name by DiskOfDevice, because sysfs keeps the removable flag for the whole disk, and the flag,
 * an "sr" name or an optical file system lets the entry in. The table is read anew on each call,
 * so IsSameDrive is what links one listing to the next.
 */
#include "ui/library/removable_drive_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "foundation/text_functions.h"
#include "ui/library/drive_info.h"

std::string DiskOfDevice(const std::wstring& device) {
  std::string name = ToNarrow(device);
  if (name.rfind("/dev/", 0) != 0) return {};
  name = name.substr(5);
  if (name.rfind("sr", 0) == 0) return name;
  // These disk names end in a digit themselves, so only a "p" with digits after it is cut:
  // "nvme0n1p2" gives "nvme0n1", and "nvme0n1" stays whole.
  const bool hasPartitionMark = name.rfind("mmcblk", 0) == 0 || name.rfind("nvme", 0) == 0;
  if (hasPartitionMark) {
    if (auto p = name.rfind('p'); p != std::string::npos && p + 1 < name.size() &&
                                  std::all_of(name.begin() + static_cast<long>(p) + 1, name.end(), ::isdigit))
      return name.substr(0, p);
    return name;
  }
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  return name;
}

bool IsSameDrive(const RemovableDrive& a, const RemovableDrive& b) {
  return a.root == b.root && a.device == b.device && a.label == b.label && a.fsType == b.fsType;
}

CMountTableDriveSource::CMountTableDriveSource(std::string mountsFile, std::string sysBlock)
    : m_mountsFile(std::move(mountsFile)), m_sysBlock(std::move(sysBlock)) {}

bool CMountTableDriveSource::IsRemovableDevice(const std::wstring& device, bool& optical) const {
  const std::string disk = DiskOfDevice(device);
  if (disk.empty()) return false;
  optical = disk.rfind("sr", 0) == 0;
  std::ifstream flag(m_sysBlock + "/" + disk + "/removable");
  // Stays 0 when the flag file cannot be opened, so such a disk counts as removable only if it is
  // optical.
  int removable = 0;
  flag >> removable;
  return removable == 1 || optical;
}

std::vector<RemovableDrive> CMountTableDriveSource::ListRemovableDrives() {
  std::vector<RemovableDrive> drives;
  for (const MountEntry& entry : ReadMountTable(m_mountsFile)) {
    bool optical = false;
    if (!IsRemovableDevice(entry.device, optical) && !IsOpticalFileSystem(entry.fsType)) continue;
    RemovableDrive drive;
    drive.root = entry.mountPoint;
    drive.optical = optical || IsOpticalFileSystem(entry.fsType);
    drive.fsType = entry.fsType;
    drive.device = entry.device;
    // Desktops mount a labelled volume under its label.
    if (auto slash = entry.mountPoint.rfind(L'/'); slash != std::wstring::npos)
      drive.label = entry.mountPoint.substr(slash + 1);
    drives.push_back(drive);
  }
  // unique drops only equal neighbours, so the sort by root must come first.
  std::sort(drives.begin(), drives.end(),
            [](const RemovableDrive& a, const RemovableDrive& b) { return a.root < b.root; });
  drives.erase(std::unique(drives.begin(), drives.end(),
                           [](const RemovableDrive& a, const RemovableDrive& b) { return a.root == b.root; }),
               drives.end());
  return drives;
}
