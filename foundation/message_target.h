#pragma once

#include "platform/win/win.h"

#include <set>
#include <utility>
#include <vector>

// How the router hands a message to a subscriber.
enum MessageDeliveryMode : int {
  DELIVERY_SEND = 0,    // SendMessageW to the target's window
  DELIVERY_POST = 1,    // PostMessageW to the target's window
  DELIVERY_DIRECT = 2,  // a call of OnRoutedMessage
};

// {message number, delivery mode}
using MessageSubscription = std::pair<unsigned int, int>;
using MessageSubscriptions = std::vector<MessageSubscription>;

// A subscriber of routed application messages. The router holds it by plain pointer, so a
// target removes itself from the router before it is destroyed.
class CMessageTarget {
 public:
  virtual ~CMessageTarget();

  // The messages this target wants, in order, each with its delivery mode.
  virtual MessageSubscriptions GetSubscriptions() = 0;
  virtual std::set<unsigned int> GetMessageSet();
  // Deliveries in DELIVERY_DIRECT mode; the router ignores the result.
  virtual int OnRoutedMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam);

  // Read by the router at delivery time only, so they may be set after AddTarget.
  // The window that takes sent and posted deliveries; null until the owner sets it.
  win::HWND m_hTargetWnd = nullptr;
  // Non-zero for a target living on its own thread: every delivery becomes a thread message.
  win::DWORD m_dwTargetThreadId = 0;
};
