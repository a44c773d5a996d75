/*
 * Replaces the window layer's hooks so that tests can see which windows were repainted, resized or
 * shown. The hooks answer from maps that Create fills with parentage, sibling order and client
 * sizes. They sit in one shared seam, so a second live instance would take over the first one's
 * hooks.
 */
#include "ui/widgets/widgets_test_support.h"

#include <algorithm>
#include <set>

namespace widgets_test {

FakeWindows::FakeWindows() {
  WindowSeam& seam = GetWindowSeam();
  seam.invalidateRect = [this](win::HWND hwnd, const win::RECT*, bool) {
    invalidated.push_back(hwnd);
    return true;
  };
  seam.updateWindow = [this](win::HWND hwnd) {
    updated.push_back(hwnd);
    return true;
  };
  seam.getClientRect = [this](win::HWND hwnd, win::RECT* rect) {
    auto found = m_client.find(hwnd);
    if (found == m_client.end()) return false;
    *rect = found->second;
    return true;
  };
  seam.getTopWindow = [this](win::HWND hwnd) -> win::HWND {
    auto found = m_children.find(hwnd);
    return found == m_children.end() || found->second.empty() ? nullptr : found->second.front();
  };
  // Siblings are kept topmost first: with A created before B, A is followed by B and B by null.
  seam.getNextWindow = [this](win::HWND hwnd) -> win::HWND {
    auto& siblings = m_children[m_parent[hwnd]];
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    return at == siblings.end() || at + 1 == siblings.end() ? nullptr : *(at + 1);
  };
  seam.setWindowSize = [this](win::HWND hwnd, int cx, int cy) {
    resized.push_back({hwnd, win::SIZE{cx, cy}});
    m_client[hwnd] = win::RECT{0, 0, cx, cy};
    return true;
  };
  seam.showWindow = [this](win::HWND hwnd) {
    shown.push_back(hwnd);
    return true;
  };
}

FakeWindows::~FakeWindows() {
  // The hooks capture this object, so they are cleared before its windows and maps go.
  GetWindowSeam() = WindowSeam{};
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) win::DestroyWindow(*it);
}

win::HWND FakeWindows::Create(const std::wstring& className, win::HWND parent, win::RECT client) {
  static std::set<std::wstring> registered;
  if (registered.insert(className).second) {
    win::WNDCLASSW windowClass;
    windowClass.lpfnWndProc = win::DefWindowProcW;
    windowClass.lpszClassName = className.c_str();
    win::RegisterClassW(&windowClass);
  }
  // The real window gets no parent; the given one is recorded only in the maps.
  win::HWND hwnd =
      win::CreateWindowExW(0, className.c_str(), L"", 0, 0, 0, client.right, client.bottom, nullptr, 0, nullptr);
  m_windows.push_back(hwnd);
  m_children[parent].push_back(hwnd);
  m_parent[hwnd] = parent;
  m_client[hwnd] = client;
  return hwnd;
}

}  // namespace widgets_test
