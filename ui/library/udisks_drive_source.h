#pragma once
// Removable drives from the desktop's disk service (UDisks2 on the system bus), which
// knows which drives are removable and which are optical better than the mount table.

#include <memory>
#include <string>

#include "ui/library/removable_drive_source.h"

class CUDisks2DriveSource : public CRemovableDriveSource {
 public:
  // False when the system bus or the service is not there.
  static bool IsAvailable();
  std::vector<RemovableDrive> ListRemovableDrives() override;
};

// UDisks2 where it runs, else the mount table (the two places can be pointed elsewhere for
// tests).
std::unique_ptr<CRemovableDriveSource> CreateRemovableDriveSource(const std::string& mountsFile = "/proc/self/mounts",
                                                                  const std::string& sysBlock = "/sys/block");
