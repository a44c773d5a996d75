/*
 * Runs the recorder on a null audio device whose input the test supplies, then checks the messages
 * it posted and the WAVE file it left. Feed installs a source with a known byte pattern, Start
 * begins taking from it, WaitForAll pumps messages until the source has run dry, and Stop finishes
 * the file. Stopping before the source is dry would cut off data the checks count on.
 */
#include "engine/media/audio_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "engine/media/audio_fixtures.h"
#include "foundation/app_messages.h"
#include "platform/audio/null_audio.h"

namespace {

class AudioRecTest : public ::testing::Test {
 protected:
  // The null device is chosen before a test can call Start, so no real sound hardware is needed.
  void SetUp() override {
    audio::ForceNullAudio(true);
    audio::SetNullAudioSpeed(0);
    recorder_.SetNotifyWindow(log_.Window());
    recorder_.SetFileName(dir_.Path("note.wav"));
  }
  void TearDown() override {
    // The source captures the fixture, so it has to be taken out before the fixture is destroyed.
    audio::SetNullInputSource({});
    audio::SetNullAudioSpeed(1);
  }
  // The null input gives `total` bytes of a counting pattern and then nothing.
  void Feed(size_t total) {
    total_ = total;
    audio::SetNullInputSource([this](const WAVEFORMATEX&, audio::BYTE* data, size_t bytes) {
      const size_t n = std::min(bytes, total_ - produced_.load());
      // The pattern repeats every 253 bytes, which does not divide the buffer size: 0x4000 leaves
      // 192, so each full buffer starts at another value and a swapped or lost one shows.
      for (size_t i = 0; i < n; ++i) data[i] = static_cast<audio::BYTE>((produced_ + i) % 253);
      produced_ += n;
      // Asked again after the end: what came before is in the device's buffers by now.
      if (n == 0) drained_ = true;
      return n;
    });
  }
  void WaitForAll() {
    audiotest::PumpUntil([this] { return drained_.load(); });
  }
  std::vector<audiotest::MessageLog::Entry> Of(win::UINT message) const {
    std::vector<audiotest::MessageLog::Entry> out;
    for (const auto& e : log_.entries) {
      if (e.message == message) out.push_back(e);
    }
    return out;
  }

  audiotest::TempDir dir_;
  audiotest::MessageLog log_;
  CAudioRec recorder_;
  std::atomic<size_t> produced_{0};
  std::atomic<bool> drained_{false};
  size_t total_ = 0;
};

TEST_F(AudioRecTest, RecordsInOrderAndReportsTheLength) {
  // 66150 bytes: four full buffers of 0x4000 and 614 bytes over.
  const size_t bytes = 22050 * 2 * 3 / 2;  // 1.5 s
  Feed(bytes);
  ASSERT_EQ(recorder_.Start(), 0);
  WaitForAll();
  recorder_.Stop();
  EXPECT_FALSE(recorder_.IsRecording());

  const auto times = Of(ZEP_AUDIOREC_RECTIME);
  ASSERT_GE(times.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // The default format takes 44100 bytes a second, so the reports read 371, 743, 1114 and 1486
    // ms, cut to whole numbers.
    EXPECT_EQ(times[i].lParam, static_cast<win::LPARAM>((i + 1) * 0x4000 * 1000.0 / 44100)) << i;
  }
  const auto done = Of(ZEP_AUDIOREC_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].lParam, 1500);

  DaisyReadIO reader;
  ASSERT_EQ(reader.OpenWave(dir_.Path("note.wav")), WAVE_TAG_PCM);
  EXPECT_EQ(reader.Format().nSamplesPerSec, 22050u);
  EXPECT_EQ(reader.Format().nChannels, 1);
  ASSERT_EQ(reader.GetDataSize(), bytes);
  std::vector<uint8_t> data(bytes);
  ASSERT_EQ(reader.ReadData(data.data(), static_cast<long>(bytes)), static_cast<long>(bytes));
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(data[i], i % 253) << i;
}

TEST_F(AudioRecTest, AnOddLastBufferLosesItsLastByte) {
  Feed(1001);
  recorder_.SetFormat(44100, 2);
  ASSERT_EQ(recorder_.Start(), 0);
  WaitForAll();
  recorder_.Stop();
  DaisyReadIO reader;
  ASSERT_EQ(reader.OpenWave(dir_.Path("note.wav")), WAVE_TAG_PCM);
  EXPECT_EQ(reader.Format().nChannels, 2);
  EXPECT_EQ(reader.Format().nAvgBytesPerSec, 44100u * 4);
  EXPECT_EQ(reader.GetDataSize(), 1000u);
  ASSERT_EQ(Of(ZEP_AUDIOREC_DONE).size(), 1u);
  // 1000 bytes at 176400 a second last 5.67 ms, reported as 5.
  EXPECT_EQ(Of(ZEP_AUDIOREC_DONE)[0].lParam, static_cast<win::LPARAM>(1000 / (44100.0 * 4) * 1000));
}

TEST_F(AudioRecTest, StopWithoutStartDoesNothing) {
  recorder_.Stop();
  EXPECT_TRUE(log_.entries.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("note.wav")));
}

TEST_F(AudioRecTest, AFileThatCannotBeMadeIsReported) {
  Feed(10000);
  recorder_.SetFileName(dir_.Path("no/such/folder/note.wav"));
  EXPECT_EQ(recorder_.Start(), CAudioRec::kFileNotCreated);
  EXPECT_FALSE(recorder_.IsRecording());
  recorder_.Stop();
  // The condition never comes true, so this just gives a late message time to arrive.
  audiotest::PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(log_.entries.empty());

  recorder_.SetFileName(dir_.Path("note.wav"));
  ASSERT_EQ(recorder_.Start(), 0) << "the recorder stays usable";
  recorder_.Stop();
}

}  // namespace
