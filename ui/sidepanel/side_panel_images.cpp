/*
 * Collects the image numbers of the side panel and registers an SVG file for each one found, so
 * that drawing code can ask for a picture by number.
 */
#include "ui/sidepanel/side_panel_images.h"

#include <filesystem>
#include <system_error>

#include "platform/gdi/gdi.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"

std::vector<int> GetSidePanelImageIds() {
  using namespace sidepanel_images;
  std::vector<int> ids = kTabs;
  ids.insert(ids.end(), kHeadings.begin(), kHeadings.end());
  ids.insert(ids.end(), kNavKinds.begin(), kNavKinds.end());
  ids.push_back(kTextNote);
  ids.push_back(kAudioNote);
  return ids;
}

int RegisterSidePanelImages(const std::wstring& folder) {
  const std::wstring base = folder.empty() ? shell::GetCommonDataFolder() + L"/icons" : folder;
  int found = 0;
  for (int id : GetSidePanelImageIds()) {
    const std::wstring path = base + L"/" + std::to_wstring(id) + L".svg";
    std::error_code ignored;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(win::PathFromWide(path), ignored)) continue;
    gdi::RegisterImageResource(id, path);
    ++found;
  }
  return found;
}

void EnsureSidePanelImages() {
  // The first tab's number stands for the whole set.
  if (gdi::ImageResourcePath(sidepanel_images::kTabs.front()).empty()) RegisterSidePanelImages();
}
