#include "foundation/message_router.h"

#include "foundation/reg_app_msg.h"

#include <algorithm>

using namespace win;

CMessageRouter::CMessageRouter() = default;

CMessageRouter::~CMessageRouter() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // The window may outlive this object on another thread; it must not call back into it.
    SetWindowProc(m_hWnd, DefWindowProcW);
    DestroyWindow(m_hWnd);
  }
}

CMessageRouter& CMessageRouter::GetRouter() {
  static CMessageRouter router;
  return router;
}

void CMessageRouter::CreateRouterWindow() {
  if (m_windowCreated) return;
  m_windowCreated = true;
  WNDCLASSW windowClass;
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kClassName;
  // Several routers (tests) share the class; a repeated registration is harmless.
  RegisterClassW(&windowClass);
  m_hWnd = CreateWindowExW(0, kClassName, kClassName, WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), 0, nullptr);
  if (!m_hWnd) return;
  SetWindowProc(m_hWnd, [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(hwnd, message, wParam, lParam);
  });
  PublishWindow(m_hWnd);
}

void CMessageRouter::DestroyRouterWindow() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

bool CMessageRouter::AddTarget(CMessageTarget* target) {
  if (!target) return true;
  ZepLock lock(m_lock);
  for (const MessageSubscription& subscription : target->GetSubscriptions())
    m_subscriptions[subscription.first].entries.push_back({subscription.first, subscription.second, target});
  return true;
}

bool CMessageRouter::RemoveTarget(CMessageTarget* target) {
  ZepLock lock(m_lock);
  // Entries are only nulled here: a delivery in progress keeps its positions.
  for (auto& [message, list] : m_subscriptions)
    for (Entry& entry : list.entries)
      if (entry.target == target) entry.target = nullptr;
  return true;
}

std::map<unsigned int, std::vector<CMessageTarget*>> CMessageRouter::GetSubscribers() {
  ZepLock lock(m_lock);
  std::map<unsigned int, std::vector<CMessageTarget*>> subscribers;
  for (const auto& [message, list] : m_subscriptions)
    for (const Entry& entry : list.entries)
      if (entry.target) subscribers[message].push_back(entry.target);
  return subscribers;
}

LRESULT CMessageRouter::RouteMessage(unsigned int message, WPARAM wParam, LPARAM lParam) {
  return Deliver(message, wParam, lParam, false);
}

LRESULT CMessageRouter::Deliver(unsigned int message, WPARAM wParam, LPARAM lParam, bool duringCallOnly) {
  ZepLock lock(m_lock);
  SubscriberList& list = m_subscriptions[message];
  ++list.activeDeliveries;
  LRESULT result = 0;
  // The length is read anew on every pass: targets added by a subscriber are served too.
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    Entry entry = list.entries[i];
    if (!entry.target) {
      list.removedMet = true;
      continue;
    }
    HWND window = entry.target->m_hTargetWnd;
    DWORD thread = entry.target->m_dwTargetThreadId;
    if (thread != 0) {
      if (!duringCallOnly) result = PostThreadMessageW(thread, message, wParam, lParam);
    } else if (entry.mode == DELIVERY_SEND && window) {
      result = SendMessageW(window, message, wParam, lParam);
    } else if (entry.mode == DELIVERY_POST && window) {
      if (!duringCallOnly) result = PostMessageW(window, message, wParam, lParam);
    } else if (entry.mode == DELIVERY_DIRECT) {
      entry.target->OnRoutedMessage(message, wParam, lParam);
    }
  }
  // A nested delivery of the same message must not shift the outer one's positions, so
  // removed entries are erased by the outermost delivery only.
  if (--list.activeDeliveries == 0 && list.removedMet) {
    std::erase_if(list.entries, [](const Entry& entry) { return entry.target == nullptr; });
    list.removedMet = false;
  }
  return result;
}

BOOL CMessageRouter::PreTranslateMessage(const MSG* msg) {
  if (msg) RouteMessage(msg->message, msg->wParam, msg->lParam);
  return TRUE;
}

void CMessageRouter::AcceptFromOtherProcesses(unsigned int message) {
  ZepLock lock(m_lock);
  m_acceptedFromOutside.insert(message);
}

BOOL CMessageRouter::OnCopyData(HWND sender, const COPYDATASTRUCT* data) {
  if (!data || (data->cbData > 0 && !data->lpData)) return FALSE;
  auto message = static_cast<unsigned int>(data->dwData);
  {
    ZepLock lock(m_lock);
    if (data->dwData > 0xFFFFFFFFu || !m_acceptedFromOutside.count(message)) return FALSE;
  }
  // At least one byte, so that an empty payload still arrives as a valid pointer.
  std::vector<BYTE> buffer(std::max<DWORD>(data->cbData, 1));
  std::copy_n(static_cast<const BYTE*>(data->lpData), data->cbData, buffer.begin());
  // Posted and thread deliveries would outlive the buffer, so they are left out.
  Deliver(message, reinterpret_cast<WPARAM>(buffer.data()), static_cast<LPARAM>(data->cbData), true);
  return FALSE;
}

LRESULT CMessageRouter::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_DESTROY: m_hWnd = nullptr; return DefWindowProcW(hwnd, message, wParam, lParam);
    default: break;
  }
  // An application message dispatched here by a plain loop (one without pre-translation,
  // such as the message-pumping wait) would otherwise be lost.
  if (CRegAppMsg* registry = CRegAppMsg::GetInstance(); registry->IsRegistered(message))
    return RouteMessage(message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
