/*
 * Maps each listed icon number to an SVG path under the chosen folder and registers those that
 * exist as gdi image resources, counting them.
 */
#include "ui/widgets/toolkit_images.h"

#include <filesystem>
#include <system_error>

#include "platform/gdi/gdi.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"

const std::vector<int>& GetToolkitImageIds() {
  // 347 close; 373/374 play and pause faces; 333 open, 334 bookshelf, 341 sound on,
  // 342 muted, 345 find, 346 help.
  static const std::vector<int> ids = {347, 373, 374, 333, 334, 341, 342, 345, 346};
  return ids;
}

int RegisterToolkitImages(const std::wstring& folder) {
  const std::wstring base = folder.empty() ? shell::GetCommonDataFolder() + L"/icons" : folder;
  int found = 0;
  for (int id : GetToolkitImageIds()) {
    std::wstring path = base + L"/" + std::to_wstring(id) + L".svg";
    std::error_code ignored;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // so one absent icon doesn't stop the rest.
    if (!std::filesystem::is_regular_file(win::PathFromWide(path), ignored)) continue;
    gdi::RegisterImageResource(id, path);
    ++found;
  }
  return found;
}
