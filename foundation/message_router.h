#pragma once

#include "foundation/message_target.h"
#include "foundation/zep_critical_section.h"
#include "platform/win/win.h"

#include <map>
#include <set>
#include <vector>

// Delivers application messages to every target that subscribed to them. The table is used
// on the GUI thread; other threads (and other processes, through WM_COPYDATA) reach the
// subscribers by posting or sending to the router's window, which belongs to the GUI thread.
class CMessageRouter {
 public:
  CMessageRouter();
  virtual ~CMessageRouter();
  CMessageRouter(const CMessageRouter&) = delete;
  CMessageRouter& operator=(const CMessageRouter&) = delete;

  // The process-wide router.
  static CMessageRouter& GetRouter();

  // Creates the hidden window of class and title "CMessageRouter" on the calling thread and
  // makes it reachable from other processes; a second call does nothing.
  void CreateRouterWindow();
  void DestroyRouterWindow();
  win::HWND GetRouterWindow() const { return m_hWnd; }

  bool AddTarget(CMessageTarget* target);
  bool RemoveTarget(CMessageTarget* target);
  // Every message with the targets that subscribe to it now, for a look over what the
  // program's windows answer.
  std::map<unsigned int, std::vector<CMessageTarget*>> GetSubscribers();
  // The result of the last send or post the delivery made; 0 when it made none.
  win::LRESULT RouteMessage(unsigned int message, win::WPARAM wParam, win::LPARAM lParam);
  // The GUI loop offers this every message addressed to the router's window; it routes the
  // message and claims it.
  win::BOOL PreTranslateMessage(const win::MSG* msg);
  // Routes a copy of the bytes (wParam the buffer, lParam its size), to the subscribers that
  // are served during the call only; returns FALSE, the sender's result.
  win::BOOL OnCopyData(win::HWND sender, const win::COPYDATASTRUCT* data);

  // Declares that every subscriber of the message reads wParam as a byte buffer of lParam
  // bytes that it copies during the delivery. Only such messages are taken from another
  // process: any other message would hand subscribers a byte buffer where they expect a
  // record or a number.
  void AcceptFromOtherProcesses(unsigned int message);

  static constexpr const wchar_t* kClassName = L"CMessageRouter";
  static constexpr win::UINT kClassStyle = win::CS_VREDRAW | win::CS_HREDRAW | win::CS_DBLCLKS;

 private:
  struct Entry {
    unsigned int message;
    int mode;
    CMessageTarget* target;
  };
  struct SubscriberList {
    std::vector<Entry> entries;
    int activeDeliveries = 0;
    bool removedMet = false;
  };

  win::LRESULT Deliver(unsigned int message, win::WPARAM wParam, win::LPARAM lParam, bool duringCallOnly);
  win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

  CZEPCriticalSection m_lock;
  std::map<unsigned int, SubscriberList> m_subscriptions;
  std::set<unsigned int> m_acceptedFromOutside;
  bool m_windowCreated = false;
  win::HWND m_hWnd = nullptr;
};
