/*
 * Runs the hosts of one book and feeds the playback queue they write to. The public moves wrap a
 * host call in a small function and pass it to MoveInCurrent or MoveToHost, which pause the
 * current host, run the move and signal the event; GoToSrc follows the same steps itself. Settings
 * are kept here and copied to the hosts, both on change and when a host is added. A lookup by src
 * uses an index over all hosts that is rebuilt on demand.
 */
#include "engine/synch/synch_manager.h"

#include <iterator>

// If the event could not be created, m_event is null and Signal does nothing, while the queue
// still fills.
CSynchManager::CSynchManager() : m_event(win::CreateEventW(win::TRUE, win::FALSE, kSynchItemEventName)) {
  m_queue.Clear();
  m_hosts.clear();
}

CSynchManager::~CSynchManager() {
  // Queue entries point at info items inside the hosts, so they go before the hosts do, and so
  // does the current position.
  m_queue.Clear();
  m_current.MakeNone();
  m_hosts.clear();
}

int CSynchManager::SetSkipMask(CBitField mask) {
  m_skipMask.Copy(mask);
  for (CSynchHost& host : m_hosts) host.SetSkipMask(m_skipMask);
  return 0;
}

int CSynchManager::SetPlayMode(int mode) {
  m_playMode = mode;
  for (CSynchHost& host : m_hosts) host.SetPlayMode(mode);
  return 0;
}

int CSynchManager::SetHostFlag(bool flag) {
  m_hostFlag = flag;
  for (CSynchHost& host : m_hosts) host.SetFlag(flag);
  return 0;
}

// The host is set up as a local and then copied into the list, so the returned pointer must be to
// the stored copy. It stays valid until that host is removed, whatever happens to the others.
CSynchHost* CSynchManager::AddHost(int hostId) {
  CSynchHost made;
  made.SetId(hostId);
  made.SetSkipMask(m_skipMask);
  made.SetPlayMode(m_playMode);
  made.SetFlag(m_hostFlag);
  made.SetManager(this);
  m_hosts.push_back(made);
  HostSrcsChanged();
  // The first host in the list becomes current, which need not be the new one. With hosts 4 and 7,
  // removing the current 4 leaves none current, and adding 9 then makes 7 current.
  if (!IsCurrentValid()) m_current = CListPosition<CSynchHost>(m_hosts.begin());
  return &m_hosts.back();
}

int CSynchManager::RemoveHost(int hostId) {
  for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
    if (it->GetId() != hostId) continue;
    // The position must be cleared before the erase below, and no other host takes over. Command
    // entries also stay in the queue, because the queue itself owns them.
    if (!m_current.IsNone() && m_current.Get() == it) m_current.MakeNone();
    // Entries pointing into the host would dangle once it is gone.
    m_queue.GetItems().remove_if(
        [&](const SynchQueueEntry& entry) { return entry.second != SQK_COMMAND && it->OwnsInfoItem(entry.first); });
    m_hosts.erase(it);
    HostSrcsChanged();
    return 0;
  }
  return 1;
}

bool CSynchManager::IsCurrentValid() const { return !m_current.IsNone() && m_current.Get() != m_hosts.end(); }

CSynchHost* CSynchManager::GetCurrentHost() const { return IsCurrentValid() ? &*m_current : nullptr; }

int CSynchManager::GetCurrentHostId() const {
  const CSynchHost* host = GetCurrentHost();
  return host ? host->GetId() : -1;
}

CSynchInfoItem* CSynchManager::FindItemBySrc(const std::wstring& lowerSrc, const char* className) const {
  if (!m_hostsBySrcValid) {
    m_hostsBySrc.clear();
    size_t count = 0;
    for (const CSynchHost& host : m_hosts) count += host.GetSrcIndex().Size();
    // The sum counts a src once for each host that holds it, so it is an upper limit and the map
    // need not grow while it is filled.
    m_hostsBySrc.reserve(count);
    for (const CSynchHost& host : m_hosts)
      host.GetSrcIndex().ForEachSrc([&](const std::wstring& src) {
        // The first host is stored in place and the vector is used just for further ones. If hosts
        // A and B both hold a src, first is A and more holds B, and B is asked only if A has no
        // item of the wanted class.
        SrcHolders& holders = m_hostsBySrc[src];
        if (!holders.first)
          holders.first = &host;
        else
          holders.more.push_back(&host);
      });
    m_hostsBySrcValid = true;
  }
  const auto holders = m_hostsBySrc.find(lowerSrc);
  if (holders == m_hostsBySrc.end()) return nullptr;
  const SynchSrcKey key(lowerSrc);
  if (CSynchInfoItem* found = holders->second.first->FindInfoItemBySrc(key, className)) return found;
  for (const CSynchHost* host : holders->second.more)
    if (CSynchInfoItem* found = host->FindInfoItemBySrc(key, className)) return found;
  return nullptr;
}

void CSynchManager::Signal() {
  if (!m_queue.IsEmpty() && m_event) win::SetEvent(m_event.get());
}

// The first signal lets playback act on the pause before the move has finished, and the second
// covers what the move queued. A failed move leaves the host paused, and its own error code is
// reported as plain 1.
int CSynchManager::MoveInCurrent(const HostMove& move) {
  if (!IsCurrentValid()) return 1;
  m_current->Pause(&m_queue);
  Signal();
  if (move(*m_current) != 0) return 1;
  Signal();
  return 0;
}

void CSynchManager::MakeCurrent(std::list<CSynchHost>::iterator host, bool currentWasValid) {
  if (currentWasValid && host != m_current.Get()) {
    // The old host's stop entries go first, so that its presentation ends before
    // anything of the new host starts.
    CSynchQueue stopped;
    // Called after the move, when the new host's entries are already queued, so the stops are
    // collected apart and put in front. Append copies command items, which lets this local queue
    // go afterwards.
    m_current->Stop(&stopped);
    m_queue.Append(stopped, 1);
  }
  m_current = CListPosition<CSynchHost>(host);
}

int CSynchManager::MoveToHost(int hostId, const HostMove& move) {
  const bool currentWasValid = IsCurrentValid();
  if (currentWasValid) {
    m_current->Pause(&m_queue);
    Signal();
  }
  for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
    // A failed move does not end the search, as a later host with the same id may still succeed.
    // If none does, the current host stays current but paused.
    if (it->GetId() != hostId || move(*it) != 0) continue;
    MakeCurrent(it, currentWasValid);
    Signal();
    return 0;
  }
  return 1;
}

int CSynchManager::Next(bool moveFlag) {
  // Capturing by reference is fine here, because the move runs before this call returns.
  return MoveInCurrent([&](CSynchHost& host) { return host.Next(&m_queue, moveFlag); });
}

int CSynchManager::Previous(bool moveFlag) {
  return MoveInCurrent([&](CSynchHost& host) { return host.Previous(&m_queue, moveFlag); });
}

int CSynchManager::EscapeStructure(bool firstOnly) {
  if (!IsCurrentValid()) return 1;
  // Checked before MoveInCurrent, so that a refused escape does not pause playback.
  if (!m_current->CanEscape()) return SYNCH_E_CANNOT_ESCAPE;
  return MoveInCurrent([&](CSynchHost& host) { return host.Escape(&m_queue, firstOnly); });
}

int CSynchManager::GoToFirstOfHost(int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToFirst(&m_queue, moveFlag); });
}

int CSynchManager::GoToLastOfHost(int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToLast(&m_queue, moveFlag); });
}

int CSynchManager::GoToTime(double seconds, int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToTime(&m_queue, seconds, moveFlag); });
}

int CSynchManager::GoToSrcInHost(const std::wstring& src, int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToSrc(&m_queue, src, moveFlag); });
}

int CSynchManager::GoToId(const std::wstring& id, int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToId(&m_queue, id, moveFlag); });
}

int CSynchManager::GoToItemNumber(int number, int hostId, bool moveFlag) {
  return MoveToHost(hostId, [&](CSynchHost& host) { return host.GoToItemNumber(&m_queue, number, moveFlag); });
}

// The current host is tried first and the others follow in list order. With hosts 1, 2 and 3 and 2
// current, the order is 2, 1, 3, and the first that succeeds becomes current.
int CSynchManager::GoToSrc(const std::wstring& src, bool moveFlag) {
  const bool currentWasValid = IsCurrentValid();
  if (currentWasValid) {
    m_current->Pause(&m_queue);
    Signal();
    if (m_current->GoToSrc(&m_queue, src, moveFlag) == 0) {
      Signal();
      return 0;
    }
  }
  for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
    if (currentWasValid && it == m_current.Get()) continue;
    if (it->GoToSrc(&m_queue, src, moveFlag) != 0) continue;
    MakeCurrent(it, currentWasValid);
    Signal();
    return 0;
  }
  return 1;
}

int CSynchManager::Pause() {
  if (IsCurrentValid()) {
    m_current->Pause(&m_queue);
    Signal();
  }
  return 0;
}

int CSynchManager::Resume() {
  if (!IsCurrentValid()) return 1;
  m_current->UpdateHeld(false);
  // The result is kept from the resume itself; the held update after it runs even if that failed,
  // and its answer is dropped.
  const int result = m_current->Resume(&m_queue);
  m_current->UpdateHeld(true);
  Signal();
  return result;
}

int CSynchManager::PlayItem(CSynchItem* item) {
  int result = 1;
  if (item && IsCurrentValid()) {
    // The item is played only after it was deactivated successfully. From then on the result is
    // that of UpdateHeld, not of the host's PlayItem.
    result = m_current->DeactivateItem(&m_queue, item);
    if (result == 0) {
      m_current->PlayItem(&m_queue, item);
      result = m_current->UpdateHeld(true);
    }
  }
  Signal();
  return result;
}
