#pragma once
// Where the removable-media monitor learns which removable drives are present: UDisks2
// where it runs (the integrator may install such a source), else the mount table with
// /sys/block/*/removable. A drive's root is its mount point.

#include <memory>
#include <string>
#include <vector>

struct RemovableDrive {
  std::wstring root;  // the mount point
  bool optical = false;
  std::wstring label;   // the volume's label; empty when it has none
  std::wstring fsType;  // "vfat", "iso9660", ...
  // What tells two media in one place apart: the block device, or the volume's identity
  // where the disk service knows it.
  std::wstring device;
};

// The same medium in the same place.
bool IsSameDrive(const RemovableDrive& a, const RemovableDrive& b);

class CRemovableDriveSource {
 public:
  virtual ~CRemovableDriveSource() = default;
  // In a stable order (by mount point).
  virtual std::vector<RemovableDrive> ListRemovableDrives() = 0;
};

// The mount table and sysfs; both places can be pointed elsewhere for tests.
class CMountTableDriveSource : public CRemovableDriveSource {
 public:
  explicit CMountTableDriveSource(std::string mountsFile = "/proc/self/mounts", std::string sysBlock = "/sys/block");
  std::vector<RemovableDrive> ListRemovableDrives() override;

 private:
  bool IsRemovableDevice(const std::wstring& device, bool& optical) const;
  std::string m_mountsFile;
  std::string m_sysBlock;
};

// The whole-disk name of a partition device: "/dev/sdb1" gives "sdb", "/dev/mmcblk0p1"
// "mmcblk0", "/dev/sr0" "sr0".
std::string DiskOfDevice(const std::wstring& device);
