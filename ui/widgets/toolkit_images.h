#pragma once
// The numbered icons the skinned toolkit loads (the dialogs' close button, the play
// button's faces, the toolbar's buttons), registered as gdi image resources from the
// shared data folder's "icons" folder, one "<number>.svg" each.

#include <string>
#include <vector>

// The numbers RegisterToolkitImages registers.
const std::vector<int>& GetToolkitImageIds();

// Registers every toolkit icon found in folder (empty: the shared data folder's "icons");
// returns how many were found. A missing file leaves its number unregistered, so its
// loader gets no icon and the control draws without one.
int RegisterToolkitImages(const std::wstring& folder = std::wstring());
