// Moves and playback through a large synthetic recorded book: 200 hosts of 167 pars,
// each par a text item, an audio item and a closing item (about 100,000 items).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"

namespace {

constexpr int kHosts = 200;
constexpr int kParsPerHost = 167;

enum {
  kTextChannel = 1,
  kSpeechChannel = 2,
  kAudioChannel = 3,
  kPauseChannel = 4,
};

// The pushes go crosswise: a is the list that belongs to x and receives y, b belongs to y and
// receives x. One call so makes both items name each other.
void Link(std::vector<CSynchItem*>& a, std::vector<CSynchItem*>& b, CSynchItem* x, CSynchItem* y) {
  a.push_back(y);
  b.push_back(x);
}

// Par p starts at p * 1.5 seconds and takes the numbers 3p + 1 to 3p + 3: p = 2 starts at 3.0 with
// the numbers 7, 8 and 9. The par's three synch items share one text info item.
void FillHost(CSynchHost& host) {
  double time = 0;
  int number = 1;
  for (int p = 0; p < kParsPerHost; ++p) {
    const std::wstring id = std::to_wstring(p);
    CSynchInfoItem* text = host.NewInfoItem(kTextChannel, SIT_TEXT);
    text->SetId(L"t" + id);
    text->SetSrc(L"book.html#t" + id);
    auto* speech = dynamic_cast<CTTSInfoItem*>(host.NewInfoItem(kSpeechChannel, SIT_TTS));
    speech->SetId(L"s" + id);
    auto* clip = dynamic_cast<CAudioInfoItem*>(host.NewInfoItem(kAudioChannel, SIT_AUDIO));
    clip->SetId(L"a" + id);
    clip->SetStartTime(time);
    clip->SetDuration(1.5);
    CSynchInfoItem* pause = host.NewInfoItem(kPauseChannel, SIT_PAUSE);

    CSynchItem* textItem = host.NewSynchItem(0);
    textItem->SetStartTime(time);
    textItem->SetStructureStart(true);
    textItem->SetNumber(number++);
    textItem->GetInfoItems() = {text, speech};
    // Made with 1, the value BM_PlayThroughBook passes to GetCurrentItemOfKey to find the clip
    // that plays; the text and closing items are made with 0.
    CSynchItem* audioItem = host.NewSynchItem(1);
    audioItem->SetStartTime(time);
    audioItem->SetNumber(number++);
    audioItem->GetInfoItems() = {text, clip};
    Link(textItem->GetParallelStarts(), audioItem->GetParallelStarts(), textItem, audioItem);
    Link(textItem->GetParallelEnds(), audioItem->GetParallelEnds(), textItem, audioItem);
    // Moved on before the closing item is made, so that item starts where the clip ends: at 1.5
    // for the first par, which is also the start of the second par's text.
    time += 1.5;
    CSynchItem* endItem = host.NewSynchItem(0);
    endItem->SetStartTime(time);
    endItem->SetNumber(number++);
    endItem->GetInfoItems() = {text, pause};
  }
}

std::unique_ptr<CSynchManager> MakeBook(int playMode) {
  auto manager = std::make_unique<CSynchManager>();
  manager->SetPlayMode(playMode);
  for (int h = 0; h < kHosts; ++h) FillHost(*manager->AddHost(h));
  return manager;
}

// Every phrase of the book by the next-phrase move, host after host.
void BM_NextThroughBook(benchmark::State& state) {
  auto manager = MakeBook(static_cast<int>(state.range(0)));
  int64_t moves = 0;
  for (auto _ : state) {
    for (int h = 0; h < kHosts; ++h) {
      manager->GoToFirstOfHost(h, false);
      ++moves;
      // Nothing here reads the queue. It is emptied after each move so that entries do not pile up
      // from one move to the next.
      manager->GetQueue().Clear();
      while (manager->Next(false) == 0) {
        ++moves;
        manager->GetQueue().Clear();
      }
    }
  }
  state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NextThroughBook)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The whole book played clip by clip, as the conductor reports each clip's end.
void BM_PlayThroughBook(benchmark::State& state) {
  auto manager = MakeBook(1);
  int64_t clips = 0;
  for (auto _ : state) {
    for (int h = 0; h < kHosts; ++h) {
      manager->GoToFirstOfHost(h, false);
      manager->Resume();
      manager->GetQueue().Clear();
      while (CSynchItem* playing = manager->GetCurrentHost()->GetCurrentItemOfKey(1)) {
        // An item that is current but not playing ends the host as well, which is why Resume comes
        // before the loop.
        if (playing->GetState() != SIS_PLAYING) break;
        manager->PlayItem(playing);
        manager->GetQueue().Clear();
        ++clips;
      }
    }
  }
  state.counters["clips"] = benchmark::Counter(static_cast<double>(clips), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayThroughBook)->Unit(benchmark::kMillisecond);

// Jumps to times spread over the hosts.
void BM_GoToTime(benchmark::State& state) {
  auto manager = MakeBook(0);
  int64_t moves = 0;
  int step = 0;
  for (auto _ : state) {
    // 37 shares no factor with 200, so 200 steps in a row meet each host once: 0, 37, 74, 111,
    // 148, 185, 22 and so on.
    const int host = (step * 37) % kHosts;
    // The remainder counts tenths of a second from 0 to 2504, so the time stays inside the host's
    // 250.5 seconds. Step 25 gives 2525 % 2505 = 20, or 2.0 seconds, in host 125.
    const double time = ((step * 101) % (kParsPerHost * 15)) / 10.0;
    benchmark::DoNotOptimize(manager->GoToTime(time, host, false));
    manager->GetQueue().Clear();
    ++step;
    ++moves;
  }
  state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GoToTime);

}  // namespace

BENCHMARK_MAIN();
