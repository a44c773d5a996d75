/*
 * Builds small synthetic books in a CSynchHost and turns a queue into lines that a test can
 * compare. BookBuilder keeps a running clock and a running item number, so the order of the Add
 * calls decides both the start times and the numbers. Info items and synch items are made through
 * the host, then joined in both directions: the item lists its info items, and each info item
 * points back to one item. Describe is the reading side and changes nothing in the queue.
 */
#include "synch_test_book.h"

#include "engine/synch/command_info_item.h"

namespace synch_test {

// Widens char by char without decoding, so it suits only the ASCII names the tests use.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

namespace {

// Keeps only the low byte of each character, the counterpart of Wide for ASCII ids.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

// The channel and type must make the host return an Item. With a mismatch the cast gives null and
// SetId would be called on it.
template <class Item>
Item* Make(CSynchHost& host, int channel, int type, const std::string& id) {
  auto* item = dynamic_cast<Item*>(host.NewInfoItem(channel, type));
  item->SetId(Wide(id));
  return item;
}

}  // namespace

// Numbers follow the order of creation over all timeline keys, not the order within one key.
CSynchItem* BookBuilder::NewItem(int timelineKey, double start, bool structureStart) {
  CSynchItem* item = m_host.NewSynchItem(timelineKey);
  item->SetNumber(m_number++);
  item->SetStartTime(start);
  item->SetStructureStart(structureStart);
  return item;
}

// On a fresh builder a par of duration 2 gives the text item number 1 and the audio item number 2,
// both at time 0, and the closing item number 3 at time 2. The clock then stands at 2 for the next
// par.
Par BookBuilder::AddPar(const std::string& name, double duration, int skipBit) {
  Par par;
  const double start = m_time;
  par.parInfo = Make<CCustomSynchInfoItem>(m_host, kParChannel, SIT_CUSTOM, "par" + name);
  if (skipBit >= 0) par.parInfo->GetStructureBits().SetBit(static_cast<unsigned>(skipBit));
  par.textInfo = Make<CTextInfoItem>(m_host, kTextChannel, SIT_TEXT, "t" + name);
  par.textInfo->SetSrc(Wide("file.html#t" + name));
  par.speech = Make<CTTSInfoItem>(m_host, kTtsChannel, SIT_TTS, "s" + name);
  par.speech->SetSrc(Wide("file.html#t" + name));
  par.speech->SetStartTime(start);

  par.text = NewItem(0, start, true);
  // The text and par info items are listed in all three synch items, but they point back only to
  // the text item, where they begin.
  par.textInfo->SetSynchItem(par.text);
  par.speech->SetSynchItem(par.text);
  par.parInfo->SetSynchItem(par.text);
  par.text->GetInfoItems() = {par.textInfo, par.parInfo, par.speech};

  par.clip = Make<CAudioInfoItem>(m_host, kAudioChannel, SIT_AUDIO, "a" + name);
  par.clip->SetStartTime(start);
  // The clip begins in its audio at the same position as in the book, as if one recording held all
  // the pars.
  par.clip->SetClipBegin(start);
  par.clip->SetDuration(duration);
  par.audio = NewItem(1, start, false);
  par.clip->SetSynchItem(par.audio);
  par.audio->GetInfoItems() = {par.parInfo, par.textInfo, par.clip};
  LinkStarts(par.text, par.audio);
  LinkEnds(par.text, par.audio);

  m_time = start + duration;
  par.pause = Make<CPauseSynchInfoItem>(m_host, kPauseChannel, SIT_PAUSE, "p" + name);
  par.end = NewItem(0, m_time, false);
  par.pause->SetSynchItem(par.end);
  par.end->GetInfoItems() = {par.parInfo, par.textInfo, par.pause};
  return par;
}

// Needs at least one duration. With durations 1, 2 and 3 on a fresh builder the clips start at 0,
// 1 and 3 with numbers 2, 4 and 5, and the closing item moves to time 6 with number 6. The
// returned audio and clip remain those of the first clip.
Par BookBuilder::AddParWithSeq(const std::string& name, const std::vector<double>& durations) {
  const double start = m_time;
  Par par = AddPar(name, durations.front());
  par.clip->SetId(Wide("a" + name + "a"));
  // The closing item follows the whole seq.
  par.text->GetParallelEnds().clear();
  // AddPar linked the first clip's end to the text. Both directions are removed here, and the link
  // is made again below with the last clip, which is the first one when there is a single
  // duration.
  par.audio->GetParallelEnds().clear();
  CSynchItem* last = par.audio;
  double time = start + durations.front();
  for (size_t i = 1; i < durations.size(); ++i) {
    auto* clip = Make<CAudioInfoItem>(m_host, kAudioChannel, SIT_AUDIO, "a" + name + char('a' + i));
    clip->SetStartTime(time);
    clip->SetDuration(durations[i]);
    last = NewItem(1, time, false);
    clip->SetSynchItem(last);
    last->GetInfoItems() = {par.parInfo, par.textInfo, clip};
    time += durations[i];
  }
  LinkEnds(par.text, last);
  par.end->SetStartTime(time);
  // The closing item was made before the later clips, so it takes a new number to stay behind
  // them; its old number remains a gap.
  par.end->SetNumber(m_number++);
  m_time = time;
  return par;
}

CSynchItem* BookBuilder::AddClip(int timelineKey, const std::string& id, double duration, bool structureStart) {
  auto* clip = Make<CAudioInfoItem>(m_host, kAudioChannel, SIT_AUDIO, id);
  clip->SetStartTime(m_time);
  clip->SetDuration(duration);
  CSynchItem* item = NewItem(timelineKey, m_time, structureStart);
  clip->SetSynchItem(item);
  item->GetInfoItems().push_back(clip);
  m_time += duration;
  return item;
}

CSynchItem* BookBuilder::AddSpoken(int timelineKey, const std::string& id, bool structureStart) {
  auto* text = Make<CTextInfoItem>(m_host, kTextChannel, SIT_TEXT, id);
  text->SetSrc(Wide("file.html#" + id));
  auto* speech = Make<CTTSInfoItem>(m_host, kTtsChannel, SIT_TTS, id);
  speech->SetIndex(1);
  speech->SetStartTime(m_time);
  CSynchItem* item = NewItem(timelineKey, m_time, structureStart);
  text->SetSynchItem(item);
  speech->SetSynchItem(item);
  item->GetInfoItems() = {text, speech};
  // Speech has no duration here, so a tiny step makes the next item start later than this one.
  m_time += 0.00001;
  return item;
}

// A later marker ends up ahead of an earlier one in the same item, because each is inserted at the
// front. The marker points back to the first item of the list alone.
CCustomSynchInfoItem* AttachMarker(CSynchHost& host, const std::vector<CSynchItem*>& items, const std::string& list,
                                   const std::string& id) {
  auto* marker = Make<CCustomSynchInfoItem>(host, kCustomChannel, SIT_CUSTOM, id);
  marker->SetName(Wide(list));
  marker->SetSrc(Wide("ncc.html#" + id));
  for (CSynchItem* item : items) {
    if (!marker->GetSynchItem()) marker->SetSynchItem(item);
    item->GetInfoItems().insert(item->GetInfoItems().begin(), marker);
  }
  return marker;
}

// Appends without looking for an existing link, so a repeated call would list each item twice.
void LinkStarts(CSynchItem* a, CSynchItem* b) {
  a->GetParallelStarts().push_back(b);
  b->GetParallelStarts().push_back(a);
}

void LinkEnds(CSynchItem* a, CSynchItem* b) {
  a->GetParallelEnds().push_back(b);
  b->GetParallelEnds().push_back(a);
}

std::vector<std::string> Describe(const CSynchQueue& queue) {
  std::vector<std::string> lines;
  for (const auto& [info, kind] : queue.GetItems()) {
    // Commands are told apart by their class, not by the entry's kind, and get no prefix.
    if (auto command = dynamic_cast<const CCommandInfoItem*>(info)) {
      std::string line = command->GetCommand();
      for (int i = 0; i < command->GetPropertyCount(); ++i)
        line += " " + Narrow(command->GetPropertyName(i)) + "=" + Narrow(command->GetPropertyValue(i));
      lines.push_back(line);
      continue;
    }
    // A kind without a mark of its own shows as "?", which makes it visible in a failed
    // comparison.
    const char* prefix = kind == SQK_START             ? "+"
                         : kind == SQK_STOP            ? "-"
                         : kind == SQK_START_REPLACING ? "+="
                         : kind == SQK_STOP_REPLACED   ? "-="
                         : kind == SQK_SKIPPED         ? "~"
                                                       : "?";
    lines.push_back(prefix + Narrow(info->GetId()));
  }
  return lines;
}

}  // namespace synch_test
