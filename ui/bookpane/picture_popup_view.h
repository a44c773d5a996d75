#pragma once
// What the picture pop-up shows its picture with: the picture file drawn in the pop-up's
// content window. A book's picture needs no page of its own, and a second page view would
// cost the program seconds to start.

#include <memory>

#include "ui/bookpane/media_popup.h"

std::unique_ptr<CImagePopupView> CreatePicturePopupView();
