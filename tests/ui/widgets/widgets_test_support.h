// Windows and window-layer hooks for the toolkit's tests: real runtime windows of a given
// class, a fake Z order among them, and a record of what the toolkit asked of them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "ui/widgets/window_seam.h"

namespace widgets_test {

class FakeWindows {
 public:
  FakeWindows();
  ~FakeWindows();

  // A window of the class (registered on first use) under the parent, last in Z order.
  win::HWND Create(const std::wstring& className, win::HWND parent = nullptr, win::RECT client = {0, 0, 100, 30});

  std::vector<win::HWND> invalidated;
  std::vector<win::HWND> updated;
  std::vector<std::pair<win::HWND, win::SIZE>> resized;
  std::vector<win::HWND> shown;

 private:
  std::map<win::HWND, std::vector<win::HWND>> m_children;
  std::map<win::HWND, win::HWND> m_parent;
  std::map<win::HWND, win::RECT> m_client;
  std::vector<win::HWND> m_windows;
};

}  // namespace widgets_test
