#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/synch/bit_field.h"
#include "engine/synch/list_position.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_queue.h"
#include "platform/win/win.h"

// Answer of EscapeStructure when the current position lies in no escapable structure.
constexpr int SYNCH_E_CANNOT_ESCAPE = static_cast<int>(0x80040200u);

// The name of the event the manager sets whenever a call leaves work in its queue.
inline constexpr const wchar_t* kSynchItemEventName = L"SynchItemEvent";

// The synchronisation model of one open book: its hosts, the current one, the
// playback queue and the settings the hosts copy. Every move pauses the current host,
// moves the target host, makes it current and signals the event when the queue has work.
class CSynchManager {
 public:
  CSynchManager();
  CSynchManager(const CSynchManager&) = delete;
  CSynchManager& operator=(const CSynchManager&) = delete;
  virtual ~CSynchManager();

  CSynchQueue& GetQueue() { return m_queue; }
  CBitField& GetSkipMask() { return m_skipMask; }
  int SetSkipMask(CBitField mask);
  int SetPlayMode(int mode);
  int GetPlayMode() const { return m_playMode; }
  int SetHostFlag(bool flag);
  bool GetHostFlag() const { return m_hostFlag; }
  void SetPauseAfter(bool pauseAfter) { m_pauseAfter = pauseAfter; }
  bool GetPauseAfter() const { return m_pauseAfter; }

  CSynchHost* AddHost(int hostId);
  int RemoveHost(int hostId);
  CSynchHost* GetCurrentHost() const;
  int GetCurrentHostId() const;
  std::list<CSynchHost>& GetHosts() { return m_hosts; }
  CSynchInfoItem* FindItemBySrc(const std::wstring& lowerSrc, const char* className) const;
  // A host tells when its items change, so that the hosts by src are found again.
  void HostSrcsChanged() { m_hostsBySrcValid = false; }

  int Next(bool moveFlag);
  int Previous(bool moveFlag);
  int EscapeStructure(bool firstOnly);
  int GoToFirstOfHost(int hostId, bool moveFlag);
  int GoToLastOfHost(int hostId, bool moveFlag);
  int GoToTime(double seconds, int hostId, bool moveFlag);
  int GoToSrcInHost(const std::wstring& src, int hostId, bool moveFlag);
  int GoToSrc(const std::wstring& src, bool moveFlag);
  int GoToId(const std::wstring& id, int hostId, bool moveFlag);
  int GoToItemNumber(int number, int hostId, bool moveFlag);
  int Pause();
  int Resume();
  int PlayItem(CSynchItem* item);

  win::HANDLE GetEvent() const { return m_event.get(); }

 private:
  using HostMove = std::function<int(CSynchHost&)>;

  bool IsCurrentValid() const;
  void Signal();
  int MoveInCurrent(const HostMove& move);
  int MoveToHost(int hostId, const HostMove& move);
  void MakeCurrent(std::list<CSynchHost>::iterator host, bool currentWasValid);

  struct EventCloser {
    void operator()(win::KernelHandleTag* handle) const { win::CloseHandle(handle); }
  };

  std::list<CSynchHost> m_hosts;
  // The hosts holding each lower-cased src, in the order of the list: a search of a
  // book of thousands of sections asks only those.
  // The keys are the hosts' own index keys: any change to a host's srcs makes this
  // invalid before they go.
  struct SrcHolders {
    const CSynchHost* first = nullptr;
    std::vector<const CSynchHost*> more;
  };
  mutable std::unordered_map<std::wstring_view, SrcHolders> m_hostsBySrc;
  mutable bool m_hostsBySrcValid = false;
  CListPosition<CSynchHost> m_current;
  std::unique_ptr<win::KernelHandleTag, EventCloser> m_event;
  CSynchQueue m_queue;
  CBitField m_skipMask{0};
  int m_playMode = 0;
  bool m_hostFlag = false;
  bool m_pauseAfter = false;
};
