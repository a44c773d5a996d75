#pragma once
// The side panel's pictures: the tabs' icons, the headings and navigation trees' icons
// and the bookmark lines' note marks, numbered image resources read from the shared data
// folder's "icons" folder ("<number>.svg"), so that a new look needs no new build.

#include <string>
#include <vector>

namespace sidepanel_images {
// Tabs, in tab order.
inline const std::vector<int> kTabs = {348, 349, 350, 351, 352, 357, 353, 354, 355};
// Headings by level 1 to 6, then the same levels of a heading with a relation.
inline const std::vector<int> kHeadings = {360, 361, 362, 363, 364, 365, 387, 388, 389, 390, 391, 392};
// Navigation lists by kind: other, sidebar, note, producer's note, line number, annotation,
// note reference, page.
inline const std::vector<int> kNavKinds = {372, 367, 368, 369, 383, 384, 386, 366};
constexpr int kTextNote = 376, kAudioNote = 377;
}  // namespace sidepanel_images

// Every picture the panel uses.
std::vector<int> GetSidePanelImageIds();
// Registers the pictures found in folder (empty: the shared data folder's "icons"); returns
// how many were found. A missing file leaves its number unregistered: that place draws
// without a picture.
int RegisterSidePanelImages(const std::wstring& folder = std::wstring());
// Registers them once, unless the tab picture is known already.
void EnsureSidePanelImages();
