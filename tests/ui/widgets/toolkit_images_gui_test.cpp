#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_support.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"
#include "ui/widgets/toolkit_images.h"

using gdi_test::Canvas;

namespace {

// Each icon loads at the size its control asks for and draws something in a good part of it.
TEST(ToolkitImages, EachInstalledIconLoadsAndDraws) {
  ASSERT_EQ(RegisterToolkitImages(), static_cast<int>(GetToolkitImageIds().size()));
  for (int id : GetToolkitImageIds()) {
    SCOPED_TRACE(id);
    const int size = id == 347 ? 16 : (id == 373 || id == 374) ? 48 : 32;
    gdi::HICON icon = gdi::LoadIconResource(id, size, size);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdi::GetIconSize(icon).cx, size);
    Canvas canvas(size, size);
    ASSERT_TRUE(gdi::DrawIconEx(canvas.dc(), 0, 0, icon, size, size, 0, nullptr, 0));
    EXPECT_GT(canvas.Inked(gdi::RECT{0, 0, size, size}), size * size / 10) << canvas.Dump(gdi::RECT{0, 0, size, size});
    gdi::DestroyIcon(icon);
  }
}

// A folder missing some icons registers the ones it has; the others stay as they were.
TEST(ToolkitImages, OnlyTheIconsPresentAreRegistered) {
  tgtest::TempFolder folder("tg_ikonen_\u00e4\u00f6_");
  EXPECT_EQ(RegisterToolkitImages(win::WideFromPath(folder.Path() / "fehlt")), 0);
  const std::wstring path = folder.Write("347.svg",
                                         "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                         "<rect width='16' height='16' fill='#102030'/></svg>");
  EXPECT_EQ(RegisterToolkitImages(win::WideFromPath(folder.Path())), 1);
  EXPECT_EQ(gdi::ImageResourcePath(347), path);
  gdi::HICON icon = gdi::LoadIconResource(347, 16, 16);
  ASSERT_NE(icon, nullptr);
  Canvas canvas(16, 16);
  gdi::DrawIconEx(canvas.dc(), 0, 0, icon, 16, 16, 0, nullptr, 0);
  EXPECT_EQ(canvas.At(8, 8), gdi::COLORREF{0x302010});
  gdi::DestroyIcon(icon);
  // Back to the installed set for whatever runs next in this program.
  RegisterToolkitImages();
}

}  // namespace
