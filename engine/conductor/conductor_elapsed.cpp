// How far into the book the reading is, in seconds: the start of the current SMIL file
// in the book, plus the furthest its channels have got.

#include <algorithm>

#include "engine/conductor/conductor.h"
#include "engine/media/audio_player.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_item.h"
#include "engine/synch/synch_manager.h"

namespace {

// An item counts while it is neither done (2) nor skipped (3); a timed one only when it lasts.
bool Counts(const CSynchItem* item, bool timed) {
  if (!item || item->GetState() == 2 || item->GetState() == 3) return false;
  return !timed || item->GetDuration() > 0;
}

}  // namespace

std::vector<std::pair<std::pair<int, CConductor::ChannelKey>, double>> CConductor::GetPlayedPositions() const {
  std::lock_guard<std::mutex> guard(m_playedMutex);
  return m_playedPositions;
}

std::vector<const CAudioPlayer*> CConductor::GetAudioPlayers() {
  std::vector<const CAudioPlayer*> players;
  CSemaphoreLock lock(m_mediaLock, win::INFINITE);
  for (const auto& [host, entries] : m_players)
    for (const auto& [key, entry] : entries)
      if (entry.player) players.push_back(entry.player.get());
  return players;
}

double CConductor::GetElapsedTime() {
  // The book and its players are shared with the engine thread: while either lock is
  // taken (a move, a drain, a player starting) the answer is the figure kept when both
  // were last free, so that the GUI thread never waits for the engine here.
  CSemaphoreLock synch(m_synchLock, 0);
  if (!synch.IsHeld()) return m_keptElapsed.load();
  CSemaphoreLock media(m_mediaLock, 0);
  if (!media.IsHeld()) return m_keptElapsed.load();
  const double elapsed = ElapsedInBook();
  m_keptElapsed.store(elapsed);
  return elapsed;
}

void CConductor::KeepElapsedTime() { GetElapsedTime(); }

double CConductor::ElapsedInBook() {
  if (!m_format || !m_synchManager) return 0.0;
  const int hostId = m_synchManager->GetCurrentHostId();
  // Before the reading is placed nothing has been played; asking a DAISY 3 book for its
  // files' start times then would read every SMIL file on the GUI thread.
  if (!m_synchManager->GetCurrentHost()) return 0.0;
  double start = 0.0;
  bool countsVideo = false;
  return m_format->GetHostClock(hostId, &start, &countsVideo) ? ElapsedInHost(start, countsVideo) : 0.0;
}

double CConductor::ElapsedInHost(double base, bool withVideo) {
  CSynchHost* host = m_synchManager->GetCurrentHost();
  if (!host) return base;
  const int hostId = m_synchManager->GetCurrentHostId();
  const auto played = GetPlayedPositions();
  double furthest = -1.0;
  auto reach = [&furthest](double value) { furthest = std::max(furthest, value); };
  // The caller holds the media lock: the players and speech records are the conductor's.
  {
    if (const auto players = m_players.find(hostId); players != m_players.end())
      for (const auto& [key, entry] : players->second) {
        const CSynchItem* item = host->GetFirstItemOfKey(key.second);
        if (!entry.player || !Counts(item, true)) continue;
        double offset = item->GetStartOffset();
        const auto place = std::make_pair(hostId, key);
        const auto stored = std::find_if(played.begin(), played.end(),
                                         [&place](const auto& position) { return position.first == place; });
        if (entry.started)
          offset = entry.player->GetClipPosition();
        else if (stored != played.end() && stored->second > 0)
          offset = stored->second;
        reach(base + item->GetStartTime() + offset);
      }
    if (withVideo)
      for (const auto& [videoHost, key] : m_videoChannels)
        if (const CSynchItem* item = videoHost == hostId ? host->GetFirstItemOfKey(key.second) : nullptr;
            Counts(item, true))
          reach(base + item->GetStartTime());
    // A speech channel has got as far as its current item: the items after it have not
    // begun either, and would count the whole file as read.
    if (const auto speech = m_speechItems.find(hostId); speech != m_speechItems.end())
      for (const auto& [key, entries] : speech->second)
        if (const CSynchItem* item = host->GetFirstItemOfKey(key.second); Counts(item, false))
          for (const CConductorSpeechEntry& entry : entries)
            if (entry.item == item) reach(base + item->GetStartTime());
  }
  return furthest < 0 ? base : furthest;
}
