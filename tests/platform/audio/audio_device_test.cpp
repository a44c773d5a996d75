#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "platform/audio/null_audio.h"
#include "platform/audio/pcm_stream.h"
#include "platform/audio/wave_device.h"
#include "platform/win/win.h"
#include "test_wait.h"

using namespace audio;

namespace {

// Collects notifications from the device's thread.
struct Notifications {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<UINT, WAVEHDR*>> seen;

  WaveNotify Sink() {
    return [this](UINT message, WAVEHDR* header) {
      std::lock_guard lock(mutex);
      seen.emplace_back(message, header);
      changed.notify_all();
    };
  }
  size_t Count(UINT message) {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& s : seen) n += s.first == message;
    return n;
  }
  bool WaitFor(UINT message, size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs)), [&] {
      size_t n = 0;
      for (const auto& s : seen) n += s.first == message;
      return n >= count;
    });
  }
};

struct Buffers {
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers;
  Buffers(size_t count, size_t bytes, const std::function<char(size_t, size_t)>& fill) : data(count), headers(count) {
    for (size_t i = 0; i < count; ++i) {
      data[i].resize(bytes);
      for (size_t k = 0; k < bytes; ++k) data[i][k] = fill(i, k);
      headers[i].lpData = data[i].data();
      headers[i].dwBufferLength = static_cast<DWORD>(bytes);
      headers[i].dwUser = i;
    }
  }
};

class AudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceNullAudio(true);
    SetNullAudioSpeed(0);
  }
  void TearDown() override {
    SetNullOutputObserver({});
    SetNullInputSource({});
    SetNullAudioSpeed(1);
  }
  const WAVEFORMATEX format_ = MakePcmFormat(1, 22050, 16);
};

TEST_F(AudioDeviceTest, BuffersAreDoneInOrderAndCloseComesLast) {
  std::vector<char> heard;
  std::mutex heardMutex;
  SetNullOutputObserver([&](const WAVEFORMATEX&, const BYTE* data, size_t bytes) {
    std::lock_guard lock(heardMutex);
    heard.insert(heard.end(), data, data + bytes);
  });
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  // Sizes that are not multiples of the device's internal slice, and an empty buffer.
  const std::vector<size_t> sizes = {3000, 0, 882, 5000};
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers(sizes.size());
  std::vector<char> expected;
  for (size_t i = 0; i < sizes.size(); ++i) {
    data.emplace_back(sizes[i]);
    for (size_t k = 0; k < sizes[i]; ++k) data[i][k] = static_cast<char>(i * 31 + k);
    expected.insert(expected.end(), data[i].begin(), data[i].end());
    headers[i].lpData = data[i].empty() ? reinterpret_cast<char*>(&headers[i]) : data[i].data();
    headers[i].dwBufferLength = static_cast<DWORD>(sizes[i]);
    ASSERT_EQ(waveOutPrepareHeader(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, sizes.size()));
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  std::vector<WAVEHDR*> order;
  for (const auto& s : n.seen) {
    if (s.first == MM_WOM_DONE) order.push_back(s.second);
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(order[i], &headers[i]);
    EXPECT_TRUE(headers[i].dwFlags & WHDR_DONE);
    EXPECT_FALSE(headers[i].dwFlags & WHDR_INQUEUE);
  }
  EXPECT_EQ(n.seen.front().first, MM_WOM_OPEN);
  EXPECT_EQ(n.seen.back().first, MM_WOM_CLOSE);
  EXPECT_EQ(heard, expected);
}

TEST_F(AudioDeviceTest, ResetReturnsEveryBufferWithNoLaterDoneNotification) {
  SetNullAudioSpeed(1);
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  Buffers b(8, 22050, [](size_t, size_t) { return 0; });  // half a second each
  for (auto& header : b.headers) {
    waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
    waveOutWrite(h, &header, sizeof(WAVEHDR));
  }
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, 1));
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  const size_t doneAtReset = n.Count(MM_WOM_DONE);
  for (auto& header : b.headers) {
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(n.Count(MM_WOM_DONE), doneAtReset);
  EXPECT_LT(doneAtReset, b.headers.size());
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// With TG_NULL_AUDIO_MARKS set, the first buffer a stream plays, and the first after each
// reset, leaves one line naming its format for a benchmark outside the process; without
// it nothing is written.
TEST_F(AudioDeviceTest, FirstBufferOfEachStreamIsMarkedWhenAsked) {
  char folder[] = "/tmp/tg-marks-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::filesystem::path marks = std::filesystem::path(folder) / "marks";
  const auto play = [&](int resets) {
    Notifications n;
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
    Buffers b(2, 882, [](size_t, size_t) { return 0; });
    size_t done = 0;
    for (int round = 0; round <= resets; ++round) {
      for (auto& header : b.headers) {
        waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
        waveOutWrite(h, &header, sizeof(WAVEHDR));
      }
      done += b.headers.size();
      ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, done));
      if (round < resets) {
        ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
      }
      for (auto& header : b.headers) waveOutUnprepareHeader(h, &header, sizeof(WAVEHDR));
    }
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  };
  play(0);
  EXPECT_FALSE(std::filesystem::exists(marks));

  ::setenv("TG_NULL_AUDIO_MARKS", marks.c_str(), 1);
  play(1);
  ::unsetenv("TG_NULL_AUDIO_MARKS");
  std::ifstream in(marks);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    std::istringstream fields(line);
    std::string word, stamp, rest;
    fields >> word >> stamp;
    std::getline(fields, rest);
    EXPECT_EQ(word, "audio");
    EXPECT_GT(std::stoll(stamp), 0);
    EXPECT_EQ(rest, " 22050 1 16");
  }
  EXPECT_EQ(lines, 2);
  std::filesystem::remove_all(folder);
}

// A reset silences the output before it returns, whether buffers were queued or the
// last one had already been handed over, and what the output threw away never counts
// as heard.
TEST_F(AudioDeviceTest, EveryResetDropsWhatTheOutputHolds) {
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  Buffers b(3, 4410, [](size_t, size_t) { return 1; });
  for (bool queued : {false, true, false}) {
    SCOPED_TRACE(queued ? "queue full" : "queue empty");
    const unsigned long before = NullOutputDropCount();
    if (queued) {
      for (auto& header : b.headers) {
        waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
        waveOutWrite(h, &header, sizeof(WAVEHDR));
      }
    }
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(NullOutputDropCount(), before + 1);
    for (auto& header : b.headers) waveOutUnprepareHeader(h, &header, sizeof(WAVEHDR));
  }
  unsigned long long position = 0;
  EXPECT_EQ(waveOutGetBytePosition(h, &position), MMSYSERR_NOERROR);
  EXPECT_LE(position, 3u * 4410);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// The output holds a buffer's worth of sound (the null device as a card does): a done
// comes once its buffer's last sample has been heard, not when it was handed over, and
// the position counts what was heard. Where what the output holds is looked at, the sound
// all but stands still (a tiny speed): a loaded machine that keeps the device's thread
// waiting lets a playing output run dry, and then all it was handed has rightly been heard.
TEST_F(AudioDeviceTest, DoneAndPositionFollowWhatWasHeard) {
  constexpr double kStill = 0.001;
  SetNullAudioSpeed(kStill);
  std::mutex mutex;
  std::condition_variable handedMore;
  unsigned long long handed = 0;
  SetNullOutputObserver([&](const WAVEFORMATEX&, const BYTE*, size_t bytes) {
    std::lock_guard lock(mutex);
    handed += bytes;
    handedMore.notify_all();
  });
  struct Done {
    DWORD_PTR buffer;
    unsigned long long position;
    unsigned long long handed;
  };
  std::vector<Done> dones;
  std::atomic<HWAVEOUT> device{nullptr};
  // The sound stands still from this buffer's done on, before the device hands more over.
  std::atomic<WAVEHDR*> stillAfter{nullptr};
  Notifications n;
  const WaveNotify record = n.Sink();
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_,
                        [&](UINT message, WAVEHDR* header) {
                          if (message == MM_WOM_DONE) {
                            if (header == stillAfter.load()) SetNullAudioSpeed(kStill);
                            unsigned long long position = 0;
                            waveOutGetBytePosition(device.load(), &position);
                            std::lock_guard lock(mutex);
                            dones.push_back({header->dwUser, position, handed});
                          }
                          record(message, header);
                        }),
            MMSYSERR_NOERROR);
  device = h;
  // Waits until the output holds at least `bytes` of sound not yet heard.
  const auto waitUntilTheOutputHolds = [&](unsigned long long bytes) {
    std::unique_lock lock(mutex);
    return handedMore.wait_for(lock, tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs)), [&] {
      unsigned long long position = 0;
      waveOutGetBytePosition(h, &position);
      return handed >= position + bytes;
    });
  };
  // A fifth of a second each, the first one ending inside a sample.
  const size_t bytes = 8820;
  // What the null output holds: a tenth of a second of this format.
  const unsigned long long holds = 4410;
  Buffers b(4, bytes, [](size_t, size_t) { return 1; });
  b.headers[0].dwBufferLength = bytes - 1;
  std::vector<unsigned long long> ends;
  unsigned long long end = 0;
  for (auto& header : b.headers) {
    end += header.dwBufferLength;
    ends.push_back(end);
    waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
    waveOutWrite(h, &header, sizeof(WAVEHDR));
  }
  // Handed over is not heard: the output is filled, and the position stays behind.
  ASSERT_TRUE(waitUntilTheOutputHolds(holds)) << "the output's delay counts as heard";
  EXPECT_EQ(n.Count(MM_WOM_DONE), 0u) << "done before its buffer was heard";

  SetNullAudioSpeed(2);
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, 4));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(dones.size(), 4u);
    for (size_t i = 0; i < dones.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(dones[i].buffer, i);
      EXPECT_GE(dones[i].position, ends[i]) << "done before its buffer was heard";
      EXPECT_LE(dones[i].position, dones[i].handed);
      // Only an output that was still fed could have been heard to the next end in time;
      // one that ran dry (the machine kept the device's thread waiting) played all it had.
      if (i + 1 < dones.size() && dones[i].position < dones[i].handed) {
        EXPECT_LT(dones[i].position, ends[i + 1]) << "done only once the next buffer was heard too";
      }
    }
  }
  unsigned long long position = 0;
  waveOutGetBytePosition(h, &position);
  EXPECT_EQ(position, ends.back());

  // A reset drops what the output held: none of it counts as heard, and the next buffer
  // is counted from what was.
  Buffers more(3, bytes, [](size_t, size_t) { return 2; });
  stillAfter = &more.headers[0];
  for (auto& header : more.headers) {
    waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
    waveOutWrite(h, &header, sizeof(WAVEHDR));
  }
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, 5));
  ASSERT_TRUE(waitUntilTheOutputHolds(holds));
  unsigned long long handedAtReset = 0;
  {
    std::lock_guard lock(mutex);
    handedAtReset = handed;
  }
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  SetNullAudioSpeed(2);
  unsigned long long afterReset = 0;
  waveOutGetBytePosition(h, &afterReset);
  EXPECT_GE(afterReset, ends.back() + bytes);
  EXPECT_LT(afterReset, handedAtReset) << "what the output still held was heard";
  Buffers last(1, 441, [](size_t, size_t) { return 3; });
  waveOutPrepareHeader(h, &last.headers[0], sizeof(WAVEHDR));
  waveOutWrite(h, &last.headers[0], sizeof(WAVEHDR));
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, 6));
  waveOutGetBytePosition(h, &position);
  EXPECT_EQ(position, afterReset + 441);
  for (auto* set : {&b, &more, &last}) {
    for (auto& header : set->headers) waveOutUnprepareHeader(h, &header, sizeof(WAVEHDR));
  }
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// A write into a full output sleeps until its slice has room, as a writer to a sound
// card does, instead of waking again and again to look: the CPU a reader takes on a
// machine without a card is then its own.
TEST_F(AudioDeviceTest, NullOutputWriteSleepsOnceForRoom) {
  SetNullAudioSpeed(1);
  const std::unique_ptr<PcmOutput> output = OpenNullOutput(format_);
  const std::vector<BYTE> slice(SliceBytes(format_));
  const AbortCheck never = [] { return false; };
  // Slices of a fiftieth of a second: the first five fill the output, each later one waits.
  constexpr long kSlices = 20;
  rusage before{};
  ASSERT_EQ(::getrusage(RUSAGE_THREAD, &before), 0);
  for (long i = 0; i < kSlices; ++i) ASSERT_EQ(output->Write(slice.data(), slice.size(), never), slice.size());
  rusage after{};
  ASSERT_EQ(::getrusage(RUSAGE_THREAD, &after), 0);
  EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, kSlices) << "the writer woke more often than once a slice";
}

// While its last buffers play out, the device looks at the output again once they should
// have been heard, not every few milliseconds: a reader that plays phrase by phrase, each
// buffer waited for before the next, takes the CPU of its own work.
TEST_F(AudioDeviceTest, PlayingOutWaitsForTheEndOfTheBuffer) {
  SetNullAudioSpeed(1);
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  // Three tenths of a second each, played one after another.
  constexpr size_t kBuffers = 4;
  Buffers b(kBuffers, 13230, [](size_t, size_t) { return 0; });
  rusage before{};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
  for (size_t i = 0; i < kBuffers; ++i) {
    waveOutPrepareHeader(h, &b.headers[i], sizeof(WAVEHDR));
    waveOutWrite(h, &b.headers[i], sizeof(WAVEHDR));
    ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, i + 1));
  }
  rusage after{};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &after), 0);
  // Each buffer: a wait for room for each of its slices beyond the output's tenth of a
  // second, a few for its play-out, and this thread's wait for its done.
  const long slices = static_cast<long>(13230 / SliceBytes(format_));
  EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, static_cast<long>(kBuffers) * (slices + 6))
      << "the device woke again and again while its buffers played out";
  for (auto& header : b.headers) waveOutUnprepareHeader(h, &header, sizeof(WAVEHDR));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// A reset while the sound all but stands still comes back at once: the device's write,
// waiting for room that would take hours to come, is woken to see the reset.
TEST_F(AudioDeviceTest, ResetWakesAWriteWaitingForRoom) {
  SetNullAudioSpeed(1e-6);
  std::mutex mutex;
  std::condition_variable handedMore;
  size_t handed = 0;
  SetNullOutputObserver([&](const WAVEFORMATEX&, const BYTE*, size_t bytes) {
    std::lock_guard lock(mutex);
    handed += bytes;
    handedMore.notify_all();
  });
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  Buffers b(1, 22050, [](size_t, size_t) { return 0; });
  waveOutPrepareHeader(h, &b.headers[0], sizeof(WAVEHDR));
  waveOutWrite(h, &b.headers[0], sizeof(WAVEHDR));
  {
    // The output holds a tenth of a second; the slice after it waits for room.
    const size_t full = 4410 + SliceBytes(format_);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(handedMore.wait_for(lock, tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs)),
                                    [&] { return handed >= full; }));
  }
  auto reset = std::async(std::launch::async, [h] { return waveOutReset(h); });
  ASSERT_EQ(reset.wait_for(tgtest::Scaled(std::chrono::milliseconds(tgtest::kEventWaitMs))), std::future_status::ready)
      << "the reset waits for the write's room";
  EXPECT_EQ(reset.get(), MMSYSERR_NOERROR);
  EXPECT_TRUE(b.headers[0].dwFlags & WHDR_DONE);
  waveOutUnprepareHeader(h, &b.headers[0], sizeof(WAVEHDR));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(AudioDeviceTest, VolumeScalesEachChannel) {
  std::vector<int16_t> heard;
  std::mutex heardMutex;
  SetNullOutputObserver([&](const WAVEFORMATEX&, const BYTE* data, size_t bytes) {
    std::lock_guard lock(heardMutex);
    const size_t at = heard.size();
    heard.resize(at + bytes / 2);
    std::memcpy(heard.data() + at, data, bytes);
  });
  const WAVEFORMATEX stereo = MakePcmFormat(2, 22050, 16);
  Notifications n;
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &stereo, n.Sink()), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutSetVolume(h, 0x0000FFFF | (0x8000u << 16)), MMSYSERR_NOERROR);
  std::vector<int16_t> samples(200, 10000);
  WAVEHDR header;
  header.lpData = reinterpret_cast<char*>(samples.data());
  header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
  waveOutPrepareHeader(h, &header, sizeof header);
  waveOutWrite(h, &header, sizeof header);
  ASSERT_TRUE(n.WaitFor(MM_WOM_DONE, 1));
  waveOutClose(h);
  ASSERT_EQ(heard.size(), samples.size());
  EXPECT_EQ(heard[0], 10000);
  EXPECT_NEAR(heard[1], 5000, 2);
  EXPECT_EQ(samples[1], 10000) << "the caller's buffer is left as it was";
}

TEST_F(AudioDeviceTest, CallsAreCheckedBeforeTheyTakeEffect) {
  struct FormatCase {
    const char* name;
    WAVEFORMATEX format;
  };
  WAVEFORMATEX float32 = MakePcmFormat(1, 22050, 32);
  WAVEFORMATEX six = MakePcmFormat(6, 22050, 16);
  WAVEFORMATEX badAlign = MakePcmFormat(2, 22050, 16);
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX adpcm = MakePcmFormat(1, 22050, 16);
  adpcm.wFormatTag = 0xDA03;
  WAVEFORMATEX noRate = MakePcmFormat(1, 0, 16);
  for (const FormatCase& c :
       {FormatCase{"32 bits", float32}, FormatCase{"6 channels", six}, FormatCase{"block align", badAlign},
        FormatCase{"not PCM", adpcm}, FormatCase{"no rate", noRate}}) {
    SCOPED_TRACE(c.name);
    HWAVEOUT h = reinterpret_cast<HWAVEOUT>(1);
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &c.format, WaveNotify{}), WAVERR_BADFORMAT);
    EXPECT_EQ(h, nullptr);
  }

  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, WaveNotify{}), MMSYSERR_NOERROR);
  std::vector<char> data(64);
  WAVEHDR header;
  header.lpData = data.data();
  header.dwBufferLength = 64;
  EXPECT_EQ(waveOutWrite(h, &header, sizeof header), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutWrite(nullptr, &header, sizeof header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(AudioDeviceTest, CloseWhilePlayingIsRefused) {
  SetNullAudioSpeed(1);
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, WaveNotify{}), MMSYSERR_NOERROR);
  Buffers b(2, 44100, [](size_t, size_t) { return 0; });
  for (auto& header : b.headers) {
    waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
    waveOutWrite(h, &header, sizeof(WAVEHDR));
  }
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(h, &b.headers[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  waveOutReset(h);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(AudioDeviceTest, WindowNotificationsArriveOnTheWindowsThread) {
  win::WNDCLASSW wc;
  wc.lpfnWndProc = win::DefWindowProcW;
  wc.lpszClassName = L"AudioDeviceTestWindow";
  win::RegisterClassW(&wc);
  const win::HWND window =
      win::CreateWindowExW(0, L"AudioDeviceTestWindow", L"", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<std::pair<win::UINT, win::WPARAM>> got;
  const std::thread::id self = std::this_thread::get_id();
  bool otherThread = false;
  win::SetWindowProc(window, [&](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message >= MM_WOM_OPEN && message <= MM_WIM_DATA) {
      got.emplace_back(message, wParam);
      otherThread |= std::this_thread::get_id() != self;
      return win::LRESULT{0};
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
  });
  HWAVEOUT h = nullptr;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format_, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  Buffers b(3, 1000, [](size_t, size_t) { return 0; });
  for (auto& header : b.headers) {
    waveOutPrepareHeader(h, &header, sizeof(WAVEHDR));
    waveOutWrite(h, &header, sizeof(WAVEHDR));
  }
  auto pumpUntil = [&](size_t count) {
    tgtest::PumpUntil([&] { return got.size() >= count; }, std::chrono::seconds(30));
  };
  pumpUntil(4);
  waveOutClose(h);
  pumpUntil(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].first, MM_WOM_OPEN);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(got[i].first, MM_WOM_DONE);
    EXPECT_EQ(got[i].second, reinterpret_cast<win::WPARAM>(h));
  }
  EXPECT_EQ(got[4].first, MM_WOM_CLOSE);
  EXPECT_FALSE(otherThread);
  win::DestroyWindow(window);
}

TEST_F(AudioDeviceTest, InputFillsBuffersInOrderAndResetHandsBackThePartOne) {
  std::atomic<size_t> produced{0};
  std::atomic<bool> drained{false};
  constexpr size_t kTotal = 2 * 1000 + 301;  // two full buffers and an odd rest
  SetNullInputSource([&](const WAVEFORMATEX&, BYTE* data, size_t bytes) {
    const size_t n = std::min(bytes, kTotal - produced.load());
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<BYTE>((produced + i) % 251);
    produced += n;
    // Asked again after the end: everything before is in the buffers by now.
    if (n == 0) drained = true;
    return n;
  });
  Notifications n;
  HWAVEIN h = nullptr;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &format_, n.Sink()), MMSYSERR_NOERROR);
  Buffers b(4, 1000, [](size_t, size_t) { return 0; });
  for (auto& header : b.headers) {
    ASSERT_EQ(waveInPrepareHeader(h, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(n.WaitFor(MM_WIM_DATA, 2));
  while (!drained) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(n.Count(MM_WIM_DATA), 2u);
  EXPECT_EQ(b.headers[0].dwBytesRecorded, 1000u);
  EXPECT_EQ(b.headers[1].dwBytesRecorded, 1000u);
  EXPECT_EQ(b.headers[2].dwBytesRecorded, 301u);
  EXPECT_TRUE(b.headers[2].dwFlags & WHDR_DONE);
  EXPECT_EQ(b.headers[3].dwBytesRecorded, 0u);
  for (size_t i = 0; i < kTotal; ++i) {
    ASSERT_EQ(static_cast<BYTE>(b.data[i / 1000][i % 1000]), i % 251) << i;
  }
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(n.seen.back().first, MM_WIM_CLOSE);
}

}  // namespace
