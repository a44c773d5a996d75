// Our picture window: an SVG picture of a book shown on its own, as large as the screen
// allows, keeping its proportions; Escape closes it.
#pragma once

#include <string>

class QWidget;

namespace html {

// False when the file is not an SVG picture we can draw (then nothing opens).
bool OpenSvgPictureWindow(const std::string& path, const std::wstring& title, QWidget* owner);

}  // namespace html
