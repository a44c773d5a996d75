/*
 * Checks that a window's class name is read back in lower case and that a null window gives an
 * empty name.
 */
#include "foundation/window_class.h"

#include <gtest/gtest.h>

#include "platform/win/test_window.h"

TEST(WindowClass, TheClassNameInLowerCaseWhateverCaseItWasRegisteredIn) {
  const win::HWND button = tgtest::MakeWindow(nullptr, L"", nullptr, 0, L"BuTTon");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(LowerClassName(button), L"button");
  EXPECT_EQ(LowerClassName(nullptr), L"");
  win::DestroyWindow(button);
}
