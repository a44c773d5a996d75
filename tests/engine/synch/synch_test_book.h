#pragma once

// Test helpers: a synthetic book built the way the book readers build hosts, and a
// readable form of the playback queue.

#include <string>
#include <vector>

#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_queue.h"

namespace synch_test {

// Channel keys of the synthetic book, one per element kind.
enum Channel {
  kParChannel = 1,
  kTextChannel = 2,
  kTtsChannel = 3,
  kAudioChannel = 4,
  kPauseChannel = 5,
  kImageChannel = 6,
  kVideoChannel = 7,
  kCustomChannel = 8,
};

// One par of a recorded book: the text branch on timeline key 0 (a structure start
// carrying the text item and a silent speech item "s<name>"), the audio branch on key 1, linked
// as parallel starts and ends, and the closing item on key 0 with a pause item.
struct Par {
  CSynchItem* text = nullptr;
  CSynchItem* audio = nullptr;
  CSynchItem* end = nullptr;
  CTextInfoItem* textInfo = nullptr;
  CTTSInfoItem* speech = nullptr;
  CAudioInfoItem* clip = nullptr;
  CPauseSynchInfoItem* pause = nullptr;
  CCustomSynchInfoItem* parInfo = nullptr;
};

class BookBuilder {
 public:
  explicit BookBuilder(CSynchHost& host, double startTime = 0) : m_host(host), m_time(startTime) {}

  // A par with text and a clip of the duration; name is used for ids and srcs
  // ("t<name>", "a<name>", "file.html#<name>"). A skip bit >= 0 puts the par into
  // that skippable structure.
  Par AddPar(const std::string& name, double duration, int skipBit = -1);

  // A par whose audio branch is a seq of clips ("a<name>a", "a<name>b", ...): the
  // text starts together with the first clip and ends together with the last.
  Par AddParWithSeq(const std::string& name, const std::vector<double>& durations);

  // An item on its own timeline key carrying one audio clip (no par around it).
  CSynchItem* AddClip(int timelineKey, const std::string& id, double duration, bool structureStart = true);
  // An item carrying a speech item that is to be spoken (index 1).
  CSynchItem* AddSpoken(int timelineKey, const std::string& id, bool structureStart = true);

  double Time() const { return m_time; }
  int NextNumber() const { return m_number; }

 private:
  CSynchItem* NewItem(int timelineKey, double start, bool structureStart);

  CSynchHost& m_host;
  double m_time;
  int m_number = 1;
};

// A navigation marker as the book readers make one: a custom item named after its list,
// pointing at its entry ("ncc.html#<id>"), put ahead of the info items of every item
// from the marked one up to the next marker of the same list.
CCustomSynchInfoItem* AttachMarker(CSynchHost& host, const std::vector<CSynchItem*>& items, const std::string& list,
                                   const std::string& id);

std::wstring Wide(const std::string& text);

// Each queue entry as text: "+id" start, "-id" stop, "+=id" replacing start, "-=id"
// replaced stop, "~id" skipped, and commands as "play listid=1 offsettime=0 ...".
std::vector<std::string> Describe(const CSynchQueue& queue);

// Links two items of one par as the readers do: both ways.
void LinkStarts(CSynchItem* a, CSynchItem* b);
void LinkEnds(CSynchItem* a, CSynchItem* b);

}  // namespace synch_test
