/*
 * Keeps two process-wide tables, each under its own mutex: the installed hooks and the state of
 * the virtual keys. A chain is the hooks of one type on one thread; the runtime calls just the
 * newest, which reaches the older ones through CallNextHookEx. Hook procedures run with the table
 * unlocked, so they may install or remove hooks themselves. The input functions record keys, build
 * key message parameters and offer events to the calling thread's chain, reporting whether a hook
 * stopped them.
 */
#include "platform/win/input.h"
#include "platform/win/runtime_internal.h"

#include <algorithm>
#include <array>
#include <utility>

namespace win {

using namespace detail;

namespace {

struct HookRecord {
  HHOOK handle = nullptr;
  int type = 0;
  DWORD threadId = 0;
  HOOKPROC proc;
};

struct HookTable {
  std::mutex mutex;
  // In installation order; a chain runs from the back.
  std::vector<std::shared_ptr<HookRecord>> hooks;
};

HookTable& Hooks() {
  static auto* table = new HookTable;
  return *table;
}

bool SupportedType(int type) {
  return type == WH_KEYBOARD || type == WH_MOUSE || type == WH_CALLWNDPROC || type == WH_CBT;
}

// Zero is resolved once, at installation: to the GUI thread if one is set, otherwise to the
// installing thread. A GUI thread set later does not move the hook.
DWORD HookThread(DWORD threadId) {
  if (threadId != 0) return threadId;
  DWORD gui = GetRuntime().guiThread.load();
  return gui != 0 ? gui : GetCurrentThreadId();
}

// The hook of the chain that runs after `after` (the first of the chain for null).
std::shared_ptr<HookRecord> NextHook(int type, DWORD threadId, HHOOK after) {
  HookTable& table = Hooks();
  std::lock_guard lock(table.mutex);
  // For hooks A, B and C installed in that order with the same type and thread, null gives C, C
  // gives B and A gives null. An `after` that is no longer in the table also gives null, because
  // the walk never gets past it.
  bool passed = after == nullptr;
  for (auto it = table.hooks.rbegin(); it != table.hooks.rend(); ++it) {
    const auto& hook = *it;
    if (!passed) {
      passed = hook->handle == after;
      continue;
    }
    if (hook->type == type && hook->threadId == threadId) return hook;
  }
  return nullptr;
}

// The key table: what the messages fed so far say of each key.
struct KeyTable {
  std::mutex mutex;
  std::array<bool, 256> down{};
  // Flips on each new press of a key, not on release or repeat; GetKeyState reports it as bit 0.
  std::array<bool, 256> toggled{};
  // Counts changes from up to down seen by NoteKey. Repeats add nothing, nor does the generic key
  // that moves along with a left or right one.
  unsigned long presses = 0;
};

KeyTable& Keys() {
  static auto* keys = new KeyTable;
  return *keys;
}

// Left and right keys also set the generic key (VK_SHIFT, VK_CONTROL, VK_MENU): the
// hotkeys and the modifier checks ask for that one, whichever side was pressed.
int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

}  // namespace

namespace detail {

bool HasHooks(int type) {
  DWORD self = GetCurrentThreadId();
  HookTable& table = Hooks();
  std::lock_guard lock(table.mutex);
  return std::any_of(table.hooks.begin(), table.hooks.end(),
                     [&](const auto& h) { return h->type == type && h->threadId == self; });
}

LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam, bool* called) {
  auto first = NextHook(type, GetCurrentThreadId(), nullptr);
  // Lets the caller tell an empty chain from a hook that returned 0.
  if (called) *called = first != nullptr;
  if (!first) return 0;
  // The shared reference keeps the record alive even if the procedure unhooks itself during the
  // call.
  return first->proc(code, wParam, lParam);
}

LRESULT DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromThisThread) {
  // The hook gets a local copy of the arguments and its result is dropped, so it can neither
  // replace them nor stop the message.
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    CallHookChain(WH_CALLWNDPROC, HC_ACTION, fromThisThread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
  }
  return CallWindowProcedure(hwnd, message, wParam, lParam);
}

}  // namespace detail

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!SupportedType(type)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto hook = std::make_shared<HookRecord>();
  hook->handle = reinterpret_cast<HHOOK>(NewHandleValue());
  hook->type = type;
  hook->threadId = HookThread(threadId);
  hook->proc = std::move(proc);
  HookTable& table = Hooks();
  std::lock_guard lock(table.mutex);
  table.hooks.push_back(hook);
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  HookTable& table = Hooks();
  std::lock_guard lock(table.mutex);
  // A chain running now keeps its own reference to the record being removed.
  auto removed = std::erase_if(table.hooks, [&](const auto& h) { return h->handle == hook; });
  if (!removed) SetLastError(ERROR_INVALID_HANDLE);
  return removed ? TRUE : FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<HookRecord> current;
  {
    HookTable& table = Hooks();
    std::lock_guard lock(table.mutex);
    for (const auto& h : table.hooks)
      if (h->handle == hook) current = h;
  }
  // A hook that removed itself while running passes nothing on: its place is gone.
  if (!current) return 0;
  // Continues with the type and thread the current hook was installed for, whichever thread makes
  // this call.
  auto next = NextHook(current->type, current->threadId, hook);
  return next ? next->proc(code, wParam, lParam) : 0;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  KeyTable& keys = Keys();
  std::lock_guard lock(keys.mutex);
  auto index = static_cast<std::size_t>(virtualKey);
  // A key that is down and toggled gives 0xFF81, which is -127 as a SHORT: negative means down,
  // bit 0 means toggled.
  int value = (keys.down[index] ? 0xFF80 : 0) | (keys.toggled[index] ? 1 : 0);
  return static_cast<SHORT>(value);
}

// Drops the toggle bit, so the result is either 0 or the high bit alone.
SHORT GetAsyncKeyState(int virtualKey) { return static_cast<SHORT>(GetKeyState(virtualKey) & 0x8000); }

unsigned long GetKeyPressCount() {
  KeyTable& keys = Keys();
  std::lock_guard lock(keys.mutex);
  return keys.presses;
}

namespace input {

bool NoteKey(int vk, bool down) {
  if (vk <= 0 || vk > 255) return false;
  KeyTable& keys = Keys();
  std::lock_guard lock(keys.mutex);
  auto index = static_cast<std::size_t>(vk);
  bool wasDown = keys.down[index];
  // A held key repeats its down message; only the first one counts as a press and flips the
  // toggle.
  if (down && !wasDown) ++keys.presses;
  if (down && !wasDown) keys.toggled[index] = !keys.toggled[index];
  keys.down[index] = down;
  if (int generic = GenericKey(vk)) {
    // Relies on each right key's code being the left one plus 1, as with VK_LSHIFT 0xA0 and
    // VK_RSHIFT 0xA1.
    int left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    bool anyDown = keys.down[static_cast<std::size_t>(left)] || keys.down[static_cast<std::size_t>(left + 1)];
    auto g = static_cast<std::size_t>(generic);
    // The generic key toggles when the first of the two sides goes down and stays down until both
    // are up. Pressing left Shift, then right Shift, then releasing left leaves VK_SHIFT down,
    // toggled once.
    if (anyDown && !keys.down[g]) keys.toggled[g] = !keys.toggled[g];
    keys.down[g] = anyDown;
  }
  return wasDown;
}

void ResetKeys() {
  KeyTable& keys = Keys();
  std::lock_guard lock(keys.mutex);
  // Toggle states are kept, so a lock key does not change state because the keyboard was lost.
  keys.down.fill(false);
}

void MatchModifiers(int shift, int ctrl, int alt) {
  KeyTable& keys = Keys();
  std::lock_guard lock(keys.mutex);
  const std::pair<int, int> wanted[] = {{VK_SHIFT, shift}, {VK_CONTROL, ctrl}, {VK_MENU, alt}};
  for (const auto& [generic, held] : wanted) {
    auto g = static_cast<std::size_t>(generic);
    if (held < 0 || keys.down[g] == (held != 0)) continue;
    const auto left = static_cast<std::size_t>(generic == VK_SHIFT     ? VK_LSHIFT
                                               : generic == VK_CONTROL ? VK_LCONTROL
                                                                       : VK_LMENU);
    if (held) {
      // The caller does not say which side is held, so the left key stands for it.
      keys.down[left] = true;
    } else {
      // Both sides are cleared; a side left down would make the next NoteKey for the pair set the
      // generic key again.
      keys.down[left] = false;
      keys.down[left + 1] = false;
    }
    keys.down[g] = held != 0;
  }
}

LPARAM MakeKeyLParam(int repeat, int scanCode, bool extended, bool altDown, bool wasDown, bool up) {
  // The repeat count fills the low 16 bits and is at least 1. Repeat 1, scan code 0x1E, previously
  // down and going up gives 0xC01E0001, which the final cast makes negative.
  auto value = static_cast<std::uint32_t>(std::clamp(repeat, 1, 0xFFFF));
  value |= static_cast<std::uint32_t>(scanCode & 0xFF) << 16;
  if (extended) value |= 1u << 24;
  if (altDown) value |= 1u << 29;
  if (wasDown) value |= 1u << 30;
  if (up) value |= 1u << 31;
  // Sign-extend as a 32-bit LPARAM would be: hooks test bit 31 on a 32-bit value.
  return static_cast<LPARAM>(static_cast<std::int32_t>(value));
}

bool FeedKeyboardHooks(int vk, LPARAM lParam) {
  bool called = false;
  LRESULT eaten = CallHookChain(WH_KEYBOARD, HC_ACTION, static_cast<WPARAM>(vk), lParam, &called);
  return called && eaten != 0;
}

bool FeedMouseHooks(UINT message, POINT screen, HWND hwnd) {
  MOUSEHOOKSTRUCT info;
  info.pt = screen;
  info.hwnd = hwnd;
  bool called = false;
  LRESULT eaten = CallHookChain(WH_MOUSE, HC_ACTION, message, reinterpret_cast<LPARAM>(&info), &called);
  return called && eaten != 0;
}

bool FeedFocusHooks(HWND gaining, HWND losing) {
  bool called = false;
  LRESULT stop = CallHookChain(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(gaining),
                               reinterpret_cast<LPARAM>(losing), &called);
  return called && stop != 0;
}

}  // namespace input

}  // namespace win
