/*
 * Keeps the hooks in a map from index to object and leads the system's callbacks through it. The
 * callback that Install hands to the system holds only the index, so Dispatch looks the hook up on
 * each call and finds null, not a deleted object, once UninstallAll has cleared the entry.
 */
#include "ui/selfvoice/hook.h"

namespace {
// Counts up and is not reused, so an old callback cannot reach a later hook.
int g_nextIndex = 0;
}  // namespace

std::map<int, CHook*>& CHook::EnsureRegistry() {
  static auto* registry = new std::map<int, CHook*>;
  return *registry;
}

void CHook::Unhook() {
  if (m_hook) win::UnhookWindowsHookEx(m_hook);
  m_hook = nullptr;
}

int CHook::Install(CHook* hook) {
  if (!hook) return -1;
  auto& registry = EnsureRegistry();
  for (const auto& entry : registry) {
    if (entry.second == hook) return -1;
  }
  const int index = g_nextIndex++;
  registry[index] = hook;
  if (!hook->m_hook) {
    // A failing install leaves the handle null; the index still stands, as callers keep it.
    hook->m_hook = win::SetWindowsHookExW(
        hook->GetHookType(),
        [index](int code, win::WPARAM wParam, win::LPARAM lParam) { return Dispatch(index, code, wParam, lParam); },
        hook->m_instance, hook->m_threadId);
  }
  return index;
}

void CHook::UninstallAll() {
  auto& registry = EnsureRegistry();
  for (auto& entry : registry) {
    if (!entry.second) continue;
    CHook* hook = entry.second;
    // Cleared before the delete, so a lookup made while the hook is being destroyed finds null.
    entry.second = nullptr;
    hook->Unhook();
    delete hook;
  }
}

CHook* CHook::Lookup(int index) {
  auto& registry = EnsureRegistry();
  auto it = registry.find(index);
  return it == registry.end() ? nullptr : it->second;
}

win::LRESULT CHook::Dispatch(int index, int code, win::WPARAM wParam, win::LPARAM lParam) {
  CHook* hook = Lookup(index);
  if (!hook) return 1;
  if (hook->suspended) return hook->CallNext(code, wParam, lParam);
  return hook->HookProc(code, wParam, lParam);
}

int CurrentModifierMask() {
  auto held = [](int vk) { return (win::GetKeyState(vk) & 0xA0) != 0; };
  // Shift and Ctrl together give 1 | 2 = 3.
  int mask = 0;
  if (held(win::VK_SHIFT)) mask |= 1;
  if (held(win::VK_CONTROL)) mask |= 2;
  if (held(win::VK_MENU)) mask |= 4;
  return mask;
}
