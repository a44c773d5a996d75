/*
 * Plays clips through CAudioPlayer on the null audio device and checks two records: the samples
 * that reached the device and the done messages that reached the notify window. The test files
 * change pitch every second, so the frequency of a stretch of output tells which part of the file
 * it came from. Each test adds clips, starts playback and pumps messages until the last clip's
 * done message arrives. The fixture's log and sample buffer are shared by its main player and the
 * extra ones, so they have to be emptied before a second playback is judged.
 */
#include "engine/media/audio_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/media/audio_fixtures.h"
#include "foundation/app_messages.h"
#include "platform/audio/null_audio.h"

using audiotest::MessageLog;
using audiotest::PumpUntil;

namespace {

// Samples per second of the test files. As the output is kept as 16-bit samples, one second of
// mono sound is kRate entries, or 44100 bytes.
constexpr int kRate = 22050;

// Every second of the file has its own tone: 200 Hz in the first, 250 in the second...
std::vector<int16_t> SteppedTones(int seconds, int rate, int channels = 1) {
  std::vector<int16_t> out;
  // The phase runs on from one second to the next, so a change of pitch makes no jump in the wave
  // that could be counted as an extra crossing.
  double phase = 0;
  for (int s = 0; s < seconds; ++s) {
    const double f = 200 + 50 * s;
    for (int i = 0; i < rate; ++i) {
      const auto v = static_cast<int16_t>(10000 * std::sin(phase));
      phase += 2 * M_PI * f / rate;
      for (int c = 0; c < channels; ++c) out.push_back(v);
    }
  }
  return out;
}

// Begin and end are seconds within the file. The clip's place on the list's time line follows from
// the clips added before it.
CMediaClip Clip(const std::string& file, double begin, double end, const std::string& id) {
  CMediaClip c;
  c.SetFile(file);
  c.SetBegin(begin);
  c.SetEnd(end);
  c.SetId(id);
  return c;
}

// Members are destroyed in reverse order, so both players go before log_, whose window they
// notify. The observer writes to heard_ and mutex_, which go earlier still; that is why TearDown
// takes the observer away first.
class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null device has to be chosen before Create, so that no test depends on sound hardware.
    // The speed is a global setting that tests change when they need to catch the player in the
    // middle of a clip.
    audio::ForceNullAudio(true);
    audio::SetNullAudioSpeed(0);
    audio::SetNullOutputObserver([this](const WAVEFORMATEX& f, const audio::BYTE* data, size_t bytes) {
      // Heard and ClearHeard use the same vector under this lock.
      std::lock_guard lock(mutex_);
      heardFormat_ = f;
      const size_t at = heard_.size();
      // Each buffer is appended as whole samples; an odd last byte is dropped. Five bytes add two
      // samples and copy four bytes.
      heard_.resize(at + bytes / 2);
      std::memcpy(heard_.data() + at, data, bytes / 2 * 2);
    });
    ASSERT_TRUE(player_.Create());
    player_.SetNotifyWindow(log_.Window());
  }
  void TearDown() override {
    // Playback stops before the observer goes, and the observer goes before the fixture it
    // captures. The speed is put back because it outlives this fixture.
    player_.Stop();
    audio::SetNullOutputObserver({});
    audio::SetNullAudioSpeed(1);
  }

  std::string MakeTones(const std::string& name, int seconds, int channels = 1) {
    const std::string path = dir_.Path(name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return.
    EXPECT_TRUE(audiotest::WriteWave(path, SteppedTones(seconds, kRate, channels), kRate, channels));
    return path;
  }
  // Looks at the newest message only. After a completed playback it stays true until the log is
  // cleared, so a second wait without clearing would end at once.
  bool Finished() const { return !log_.entries.empty() && log_.entries.back().wParam == CAudioPlayer::kLastClipDone; }
  bool PlayToEnd() {
    return PumpUntil([this] { return Finished(); });
  }
  std::vector<int16_t> Heard() {
    // Returns a copy made under the lock, so a test can examine it while the device delivers more.
    std::lock_guard lock(mutex_);
    return heard_;
  }
  // A player of its own for a case of a table, with the log and the output emptied.
  CAudioPlayer& NewPlayer() {
    // The assignment destroys the previous extra player, so a reference from an earlier call is
    // dead from here on. Log and output are emptied after that, which keeps the old player's
    // leftovers out of the new case.
    extra_ = std::make_unique<CAudioPlayer>();
    EXPECT_TRUE(extra_->Create());
    extra_->SetNotifyWindow(log_.Window());
    log_.entries.clear();
    ClearHeard();
    return *extra_;
  }
  void ClearHeard() {
    std::lock_guard lock(mutex_);
    heard_.clear();
  }
  std::vector<std::pair<win::WPARAM, std::string>> Done() const {
    std::vector<std::pair<win::WPARAM, std::string>> out;
    // A recorder message in the log would show up here with an empty id and fail the comparison.
    for (const auto& e : log_.entries) out.emplace_back(e.wParam, e.clipId);
    return out;
  }

  audiotest::TempDir dir_;
  MessageLog log_;
  CAudioPlayer player_;
  std::unique_ptr<CAudioPlayer> extra_;
  std::mutex mutex_;
  // Interleaved as the device got it: a stereo frame takes two entries.
  std::vector<int16_t> heard_;
  WAVEFORMATEX heardFormat_{};
};

using DoneList = std::vector<std::pair<win::WPARAM, std::string>>;

TEST_F(AudioPlayerTest, ContiguousClipsOfOneFilePlayInOrderFromOneOpening) {
  const std::string file = MakeTones("tones.wav", 5);
  player_.AddClip(Clip(file, 0, 1.2, "a"));
  player_.AddClip(Clip(file, 1.2, 2.5, "b"));
  player_.AddClip(Clip(file, 2.5, 4.0, "c"));
  // The lengths of a and b add up to the offset: 1.2 + 1.3 = 2.5.
  EXPECT_DOUBLE_EQ(player_.GetClips()[2].GetListOffset(), 2.5);
  // With -1 the clip starts at its own begin; zero or more is an offset in seconds into the clip.
  player_.Play("a", -1);
  ASSERT_TRUE(PlayToEnd());
  // A clip with another one after it reports 0, and the last one reports 255, the value of
  // kLastClipDone that Finished waits for.
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {0, "b"}, {255, "c"}}));
  // One opening for three clips: each begins where the one before ended, so reading simply goes
  // on.
  EXPECT_EQ(player_.GetSourceOpenCount(), 1);

  // Gap-free: what was heard is the file's first four seconds, sample for sample.
  const auto heard = Heard();
  const auto tones = SteppedTones(5, kRate);
  ASSERT_EQ(heard.size(), static_cast<size_t>(4 * kRate));
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), tones.begin()));
  EXPECT_FALSE(player_.IsPlaying());
  // After the end, the resume time stands at the end of the list: 1.2 + 1.3 + 1.5.
  EXPECT_NEAR(player_.GetResumeTime(), 4.0, 1e-6);
}

TEST_F(AudioPlayerTest, AGapBetweenClipsReopensTheFileAtTheNextBegin) {
  const std::string file = MakeTones("tones.wav", 7);
  player_.AddClip(Clip(file, 0, 1, "a"));
  player_.AddClip(Clip(file, 5, 6, "b"));
  player_.PlayAt(0);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {255, "b"}}));
  // Clip b begins at 5 s and reading stopped at 1 s, which takes a second opening.
  EXPECT_EQ(player_.GetSourceOpenCount(), 2);
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), static_cast<size_t>(2 * kRate));
  const std::vector<int16_t> second(heard.begin() + kRate, heard.end());
  // The second kRate samples must come from 5 to 6 s of the file, where the tone is 200 + 50 * 5 =
  // 450 Hz.
  EXPECT_NEAR(audiotest::EstimateFrequency(second, kRate), 450, 5) << "the sixth second of the file";
}

TEST_F(AudioPlayerTest, StartPointsOnTheListsTimeLine) {
  const std::string file = MakeTones("tones.wav", 5);
  player_.AddClip(Clip(file, 0, 1.2, "a"));
  player_.AddClip(Clip(file, 1.2, 2.5, "b"));
  player_.AddClip(Clip(file, 2.5, 4.0, "c"));
  double offset = 0;
  // Clip c starts at 2.5 on the list, so 3.0 lies 0.5 s into it.
  EXPECT_EQ(player_.FindClipAtTime(3.0, &offset), 2);
  EXPECT_NEAR(offset, 0.5, 1e-9);
  EXPECT_EQ(player_.FindClipAtTime(99, &offset), 2) << "past the end: the last clip";

  player_.PlayAt(3.0);
  EXPECT_NEAR(player_.GetClipPosition(), 0.5, 1e-4);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{255, "c"}}));
  // From 3.0 to the list's end at 4.0 is one second.
  EXPECT_EQ(Heard().size(), static_cast<size_t>(kRate));

  // Without this the 255 of the first playback would satisfy the next PlayToEnd before anything
  // was played.
  log_.entries.clear();
  ClearHeard();
  player_.Play("b", 1.0);  // 1 s into clip b: the file's third second
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "b"}, {255, "c"}}));
  const auto heard = Heard();
  // 1 s into b is 2.2 s of the file, and c ends at 4.0, which leaves 1.8 s or 39690 samples.
  ASSERT_EQ(heard.size(), static_cast<size_t>(1.8 * kRate));
  // The quarter second checked runs from 2.2 to 2.45 s, inside the 300 Hz second.
  EXPECT_NEAR(audiotest::EstimateFrequency(std::vector<int16_t>(heard.begin(), heard.begin() + kRate / 4), kRate), 300,
              10);
}

TEST_F(AudioPlayerTest, NothingPlaysForAnUnknownId) {
  player_.AddClip(Clip(MakeTones("tones.wav", 1), 0, 1, "a"));
  player_.Play("nope", -1);
  EXPECT_FALSE(player_.IsPlaying());
  // The condition stays false, so this pumps for the whole timeout and gives a stray message time
  // to arrive.
  PumpUntil([] { return false; }, 20);
  EXPECT_TRUE(log_.entries.empty());
  EXPECT_TRUE(Heard().empty());
}

// A clip whose file is missing or no audio is passed over with its done message whether
// playback starts on it or reaches it, and the file is reported once.
TEST_F(AudioPlayerTest, AClipWithoutAUsableFileIsPassedOverAndReportedOnce) {
  const std::string wave = MakeTones("tones.wav", 1);
  const std::string ogg = dir_.Path("tones.ogg");
  // The bytes are a playable WAVE file; only the extension differs, and the expected code is still
  // kAudioFileUnplayable.
  std::filesystem::copy_file(wave, ogg);
  const std::string broken = dir_.Path("broken.wav");
  auto bytes = audiotest::ReadFileBytes(wave);
  // A RIFF header with a whole format chunk takes 36 bytes, so 30 cut it off in the middle.
  bytes.resize(30);
  audiotest::WriteFileBytes(broken, bytes);
  const std::string text = dir_.Path("text.mp3");
  // An MPEG frame starts with a 0xFF byte, and this text has none, so the extension promises what
  // the content lacks.
  audiotest::WriteFileBytes(text, std::vector<uint8_t>(3000, 'a'));
  const std::string missing = dir_.Path("missing.wav");

  struct Case {
    std::string bad;
    int code;
  };
  for (const Case& c :
       {Case{missing, CAudioPlayer::kAudioFileMissing}, Case{ogg, CAudioPlayer::kAudioFileUnplayable},
        Case{broken, CAudioPlayer::kAudioFileUnplayable}, Case{text, CAudioPlayer::kAudioFileUnplayable},
        Case{dir_.Path("noextension"), CAudioPlayer::kAudioFileMissing}}) {
    SCOPED_TRACE(c.bad);
    CAudioPlayer& player = NewPlayer();
    std::vector<std::pair<std::wstring, int>> reports;
    player.SetErrorReporter([&](const std::wstring& message, int code) { reports.emplace_back(message, code); });
    // Bad clips stand first, between good ones and last, so starting on one, reaching one and
    // ending on one are all covered.
    player.AddClip(Clip(c.bad, 0, 1, "bad1"));
    player.AddClip(Clip(wave, 0, 0.5, "good1"));
    player.AddClip(Clip(c.bad, 0, 1, "bad2"));
    player.AddClip(Clip(wave, 0.5, 1, "good2"));
    player.AddClip(Clip(c.bad, 2, 3, "bad3"));
    player.Play("bad1", -1);
    ASSERT_TRUE(PumpUntil([this] { return Finished(); }, 10000)) << "playback must not stall on the first clip";
    EXPECT_EQ(Done(), (DoneList{{0, "bad1"}, {0, "good1"}, {0, "bad2"}, {0, "good2"}, {255, "bad3"}}));
    // Two half seconds make kRate samples; the bad clips add no sound of their own.
    EXPECT_NEAR(static_cast<double>(Heard().size()), kRate, 0.05 * kRate) << "both good clips are heard";
    // Three clips name the same bad file, yet one report is expected.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].first.find(L"could not be"), std::wstring::npos);
    EXPECT_EQ(reports[0].second, c.code);
  }
  // A section whose one audio file is missing: every clip passes, the list ends, so the
  // reader goes on to the next section instead of waiting there for good.
  {
    CAudioPlayer& player = NewPlayer();
    int reported = 0;
    player.SetErrorReporter([&](const std::wstring&, int) { ++reported; });
    player.AddClip(Clip(missing, 0, 1, "m1"));
    player.AddClip(Clip(missing, 1, 2, "m2"));
    player.Play("m1", -1);
    ASSERT_TRUE(PumpUntil([this] { return Finished(); }, 10000)) << "a list without any playable clip must end";
    EXPECT_EQ(Done(), (DoneList{{0, "m1"}, {255, "m2"}}));
    EXPECT_EQ(reported, 1);
  }
  // A clip without a file (the reader refused it and told why) is passed over untold.
  CAudioPlayer& player = NewPlayer();
  std::vector<std::wstring> reports;
  player.SetErrorReporter([&](const std::wstring& message, int) { reports.push_back(message); });
  player.AddClip(Clip("", 0, 1, "none"));
  player.AddClip(Clip(wave, 0, 0.5, "good"));
  player.Play("none", -1);
  ASSERT_TRUE(PumpUntil([this] { return Finished(); }, 10000));
  EXPECT_EQ(Done(), (DoneList{{0, "none"}, {255, "good"}}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(AudioPlayerTest, StopRemembersWhatWasHeardAndResumeGoesOnFromThere) {
  audio::SetNullAudioSpeed(5);
  const std::string file = MakeTones("tones.wav", 4);
  player_.AddClip(Clip(file, 0, 2, "a"));
  player_.AddClip(Clip(file, 2, 4, "b"));
  player_.Play("a", -1);
  // One message means clip a is done, and a position above zero means some of b has been heard, so
  // Stop falls inside b.
  ASSERT_TRUE(PumpUntil([this] { return !log_.entries.empty() && player_.GetClipPosition() > 0; }));
  player_.Stop();
  const double position = player_.GetClipPosition();
  EXPECT_GT(position, 0);
  EXPECT_NEAR(player_.GetResumeTime(), 2.0 + position, 1e-9) << "list offset of clip b plus what was heard of it";
  PumpUntil([] { return false; }, 50);
  // The one entry is clip a's; the stopped clip b must not report itself done.
  EXPECT_EQ(log_.entries.size(), 1u) << "nothing is sent after Stop";

  // The speed changes before Resume, so the rest plays out at the fixture's usual setting. The log
  // is kept: its newest entry is a's 0, so Finished still waits for b.
  audio::SetNullAudioSpeed(0);
  ClearHeard();
  player_.Resume();
  EXPECT_NEAR(player_.GetClipPosition(), position, 2.0 / kRate);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {255, "b"}}));
  // Seconds back to bytes may round down by a sample.
  EXPECT_NEAR(static_cast<double>(Heard().size()) / kRate, 2.0 - position, 2.0 / kRate);
}

TEST_F(AudioPlayerTest, AStartBeyondTheClipsEndPlaysNothingOfThatClip) {
  const std::string file = MakeTones("tones.wav", 3);
  player_.AddClip(Clip(file, 0, 1, "a"));
  player_.AddClip(Clip(file, 2, 3, "b"));
  // Clip a lasts 1 s, so an offset of 1.5 is past its end.
  player_.Play("a", 1.5);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {255, "b"}}));
  // A full second is heard, so the extra 0.5 s is not carried over into clip b.
  EXPECT_EQ(Heard().size(), static_cast<size_t>(kRate)) << "only clip b";
}

TEST_F(AudioPlayerTest, ATruncatedFileEndsItsClipEarly) {
  const std::string file = MakeTones("tones.wav", 2);
  auto bytes = audiotest::ReadFileBytes(file);
  // kRate is used as a byte count here: 22050 bytes are 11025 samples. The header is not rewritten
  // and still announces two seconds.
  bytes.resize(bytes.size() - static_cast<size_t>(kRate));  // half a second of samples gone
  audiotest::WriteFileBytes(file, bytes);
  player_.AddClip(Clip(file, 0, 2, "a"));
  // Begins at 2 s, past the last sample left in the file, and must still be reported so that the
  // list ends.
  player_.AddClip(Clip(file, 2, 3, "b"));
  player_.Play("a", -1);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {255, "b"}}));
  // Only an upper bound: 1.5 s of samples, with room for up to kBufferLimit more.
  EXPECT_LE(Heard().size(), static_cast<size_t>(1.5 * kRate) + CAudioPlayer::kBufferLimit);
}

TEST_F(AudioPlayerTest, SpeedChangesLengthButNotPitch) {
  const std::string file = dir_.Path("sine.wav");
  ASSERT_TRUE(audiotest::WriteWave(file, audiotest::Sine(100, kRate, 3.0), kRate, 1));
  for (const short speed : {75, 125, 150, 175, 200, 225, 250, 275, 300}) {
    SCOPED_TRACE(speed);
    CAudioPlayer& player = NewPlayer();
    player.AddClip(Clip(file, 0, 3.0, "a"));
    player.SetSpeed(speed);
    player.Play("a", -1);
    ASSERT_TRUE(PlayToEnd());
    const auto heard = Heard();
    // At 200 percent three seconds shrink to 33075 samples; at 75 percent they grow to 88200.
    const double expected = 3.0 * kRate * 100 / speed;
    EXPECT_NEAR(static_cast<double>(heard.size()), expected, expected * 0.08);
    // The middle half leaves out both ends. At 300 percent it is still about half a second, enough
    // to tell steps of 2 Hz. Playing the samples faster instead of shortening the sound would show
    // 300 Hz here.
    const std::vector<int16_t> middle(heard.begin() + static_cast<long>(heard.size() / 4),
                                      heard.begin() + static_cast<long>(heard.size() * 3 / 4));
    EXPECT_NEAR(audiotest::EstimateFrequency(middle, kRate), 100, 4);
  }
}

TEST_F(AudioPlayerTest, SpeedMakesAStereoFileMono) {
  const std::string file = MakeTones("stereo.wav", 2, 2);
  player_.AddClip(Clip(file, 0, 2, "a"));
  player_.SetSpeed(150);
  player_.Play("a", -1);
  // The format can be asked for right after Play, before any message is pumped.
  EXPECT_EQ(player_.GetOutputFormat().nChannels, 1);
  EXPECT_EQ(player_.GetOutputFormat().nAvgBytesPerSec, static_cast<uint32_t>(kRate * 2));
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(heardFormat_.nChannels, 1);
  // Two seconds at 150 percent are 29400 mono samples; stereo output would be twice that and miss
  // the range.
  EXPECT_NEAR(static_cast<double>(Heard().size()), 2.0 * kRate / 1.5, 0.08 * 2.0 * kRate / 1.5);
}

TEST_F(AudioPlayerTest, RatePercentChangesTheDeviceRateOnly) {
  const std::string file = MakeTones("tones.wav", 1);
  player_.AddClip(Clip(file, 0, 1, "a"));
  player_.SetRatePercent(150);
  player_.Play("a", -1);
  // 150 percent of 22050 is 33075. The output format keeps the file's rate, and the sample count
  // below stays at one second, so nothing is dropped or stretched.
  EXPECT_EQ(player_.GetDeviceFormat().nSamplesPerSec, static_cast<uint32_t>(kRate * 3 / 2));
  EXPECT_EQ(player_.GetOutputFormat().nSamplesPerSec, static_cast<uint32_t>(kRate));
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Heard().size(), static_cast<size_t>(kRate));
}

TEST_F(AudioPlayerTest, GainAboveOneIsHeldToTheSampleRange) {
  const std::string file = dir_.Path("loud.wav");
  // A peak of 30000 times three is 90000, far outside 16 bits, while samples up to about 10922
  // still fit after the gain.
  const auto sine = audiotest::Sine(200, kRate, 1.0, 1, 30000);
  ASSERT_TRUE(audiotest::WriteWave(file, sine, kRate, 1));
  player_.AddClip(Clip(file, 0, 1, "a"));
  player_.SetGain(300);
  player_.Play("a", -1);
  ASSERT_TRUE(PlayToEnd());
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), sine.size());
  for (size_t i = 0; i < sine.size(); ++i) {
    // 20000 becomes 32767 instead of wrapping round to a negative value. The comparison is exact
    // for each sample, so a shift by one would show as well.
    ASSERT_EQ(heard[i], static_cast<int16_t>(std::clamp(sine[i] * 3, -32768, 32767))) << i;
  }
}

TEST_F(AudioPlayerTest, AdpcmFilesPlay) {
  for (const uint16_t tag : {WAVE_TAG_ADPCM_BLOCKS, WAVE_TAG_ADPCM_STREAM}) {
    SCOPED_TRACE(tag);
    // The tag is part of the name, so the second pass does not write over the first file.
    const std::string file = dir_.Path("adpcm" + std::to_string(tag) + ".wav");
    ASSERT_TRUE(audiotest::WriteAdpcmWave(file, SteppedTones(3, kRate), kRate, tag));
    CAudioPlayer& player = NewPlayer();
    player.AddClip(Clip(file, 0, 1, "a"));
    player.AddClip(Clip(file, 1, 2, "b"));
    player.AddClip(Clip(file, 2, 3, "c"));
    // Starting on b makes the player find 1 s in the compressed data without having played a.
    player.Play("b", -1);
    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(Done(), (DoneList{{0, "b"}, {255, "c"}}));
    const auto heard = Heard();
    EXPECT_NEAR(static_cast<double>(heard.size()), 2.0 * kRate, 0.01 * kRate);
    // This stretch is 1.25 to 1.75 s of the file, well inside the 250 Hz second.
    EXPECT_NEAR(audiotest::EstimateFrequency(
                    std::vector<int16_t>(heard.begin() + kRate / 4, heard.begin() + kRate * 3 / 4), kRate),
                250, 8);
  }
}

TEST_F(AudioPlayerTest, Mp3FilesPlayWhateverTheExtensionsCase) {
  const std::string wave = MakeTones("tones.wav", 3);
  // The extension is in capitals on purpose; the MP3 reader must be picked all the same.
  const std::string mp3 = dir_.Path("tones.MP3");
  if (!audiotest::EncodeMp3(wave, mp3, {"-b", "64"})) GTEST_SKIP() << "no MP3 encoder";
  player_.AddClip(Clip(mp3, 0, 1.5, "a"));
  player_.AddClip(Clip(mp3, 1.5, 3.0, "b"));
  player_.Play("a", -1);
  EXPECT_EQ(player_.GetSourceKind(), CAudioPlayer::kMp3Source);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{0, "a"}, {255, "b"}}));
  const auto heard = Heard();
  // MP3 works in frames, so the length is held to within 220 samples rather than exactly.
  EXPECT_NEAR(static_cast<double>(heard.size()), 3.0 * kRate, 0.01 * kRate);
  // Heard from 2.0 to 2.5 s, in clip b and in the file's 300 Hz second.
  EXPECT_NEAR(audiotest::EstimateFrequency(
                  std::vector<int16_t>(heard.begin() + kRate * 2, heard.begin() + kRate * 5 / 2), kRate),
              300, 8);
}

TEST_F(AudioPlayerTest, AnMp3TheReaderRefusesGoesToTheGeneralDecoder) {
  // A RIFF-wrapped PCM file named .mp3 has no MPEG frame: only the general decoder reads it.
  const std::string wave = MakeTones("tones.wav", 2);
  const std::string named = dir_.Path("wrapped.mp3");
  std::filesystem::copy_file(wave, named);
  player_.AddClip(Clip(named, 0, 2, "a"));
  player_.Play("a", -1);
  EXPECT_EQ(player_.GetSourceKind(), CAudioPlayer::kDecoderSource);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(Done(), (DoneList{{255, "a"}}));
  // The count is exact, so the general decoder neither loses nor adds samples of a PCM file.
  EXPECT_EQ(Heard().size(), static_cast<size_t>(2 * kRate));
}

TEST_F(AudioPlayerTest, SpokenClipsPlayFromWaveAndMp3) {
  const std::string wave = dir_.Path("speech.wav");
  if (!audiotest::Speak("Chapter one. The quick brown fox jumps over the lazy dog.", wave)) {
    GTEST_SKIP() << "no speech synthesiser";
  }
  const std::string mp3 = dir_.Path("speech.mp3");
  const bool haveMp3 = audiotest::EncodeMp3(wave, mp3);
  DaisyReadIO reader;
  ASSERT_NE(reader.OpenWave(wave), 0);
  // Bytes divided by bytes per second: 88200 at 44100 would be 2 s. The length of speech is not
  // known beforehand, so the clips are cut from this.
  const double seconds = static_cast<double>(reader.GetDataSize()) / reader.Format().nAvgBytesPerSec;
  reader.Close();
  player_.AddClip(Clip(wave, 0, seconds / 2, "w1"));
  player_.AddClip(Clip(wave, seconds / 2, seconds, "w2"));
  if (haveMp3) player_.AddClip(Clip(mp3, 0, 1.0, "m1"));
  player_.SetSpeed(200);
  player_.Play("w1", -1);
  ASSERT_TRUE(PlayToEnd());
  DoneList expected = {{0, "w1"}};
  // Without an encoder w2 is the last clip and carries the 255; otherwise m1 does.
  expected.emplace_back(haveMp3 ? 0 : 255, "w2");
  if (haveMp3) expected.emplace_back(255, "m1");
  EXPECT_EQ(Done(), expected);
}

TEST_F(AudioPlayerTest, AReceiverMayStopOrDestroyThePlayerOnADoneMessage) {
  const std::string file = MakeTones("tones.wav", 3);
  player_.AddClip(Clip(file, 0, 1, "a"));
  player_.AddClip(Clip(file, 1, 2, "b"));
  player_.AddClip(Clip(file, 2, 3, "c"));
  // Stop is called from inside the window procedure, while the player's own done message is being
  // handled.
  log_.onMessage = [this](const MessageLog::Entry&) { player_.Stop(); };
  player_.Play("a", -1);
  // PlayToEnd would wait in vain here, since a stopped list sends no last-clip message.
  ASSERT_TRUE(PumpUntil([this] { return !player_.IsPlaying(); }));
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(Done(), (DoneList{{0, "a"}}));
  // Clip a was heard to its end at 1.0 s on the list.
  EXPECT_NEAR(player_.GetResumeTime(), 1.0, 0.01);

  // The hook has to go before the next case, or it would still act on player_.
  log_.onMessage = nullptr;
  audio::SetNullAudioSpeed(2);
  CAudioPlayer& doomed = NewPlayer();
  doomed.AddClip(Clip(file, 0, 3, "a"));
  doomed.Play("a", -1);
  PumpUntil([] { return false; }, 20);
  // The reference doomed is dead after this. NewPlayer emptied the log, so an entry below could
  // only come from the destroyed player.
  extra_.reset();  // destroyed while its device plays
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(log_.entries.empty());
}

TEST_F(AudioPlayerTest, StereoStartsOnAFrameWhateverTheTime) {
  // Left is positive and right negative, so the first value heard tells which channel playback
  // began on.
  std::vector<int16_t> levels;
  for (int i = 0; i < kRate; ++i) {
    levels.push_back(1000);
    levels.push_back(-1000);
  }
  const std::string file = dir_.Path("levels.wav");
  ASSERT_TRUE(audiotest::WriteWave(file, levels, kRate, 2));
  player_.AddClip(Clip(file, 0, 0.5, "a"));
  player_.AddClip(Clip(file, 0.5, 1, "b"));
  // A stereo frame is 4 bytes and a second 88200. The first time gives 2.002 bytes, so rounding to
  // whole samples alone would start on the right channel.
  for (const double t : {0.0000227, 0.1, 0.33333, 0.5000454, 0.77777}) {
    SCOPED_TRACE(t);
    log_.entries.clear();
    ClearHeard();
    player_.PlayAt(t);
    ASSERT_TRUE(PlayToEnd());
    const auto heard = Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.size() % 2, 0u);
    EXPECT_EQ(heard.front(), 1000) << "left first";
    EXPECT_EQ(heard.back(), -1000);
  }
}

TEST_F(AudioPlayerTest, Mp3ClipsStartWhereTheyBegin) {
  const std::string wave = MakeTones("tones.wav", 5);
  const std::string mp3 = dir_.Path("tones.mp3");
  if (!audiotest::EncodeMp3(wave, mp3, {"-b", "64", "--cbr"})) GTEST_SKIP() << "no MP3 encoder";
  player_.AddClip(Clip(mp3, 1, 2, "a"));
  player_.AddClip(Clip(mp3, 3, 4, "b"));
  // On the list 0.5 is halfway through a, which is 1.5 s of the file. Half a second of a and one
  // of b make the 1.5 s expected.
  player_.PlayAt(0.5);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(player_.GetSourceOpenCount(), 2);
  const auto heard = Heard();
  ASSERT_NEAR(static_cast<double>(heard.size()), 1.5 * kRate, 0.02 * kRate);
  const auto tone = [&](size_t from) {
    // A fifth of a second resolves 5 Hz steps, so the tolerance of 10 still separates tones that
    // lie 50 apart.
    return audiotest::EstimateFrequency(std::vector<int16_t>(heard.begin() + static_cast<long>(from),
                                                             heard.begin() + static_cast<long>(from) + kRate / 5),
                                        kRate);
  };
  EXPECT_NEAR(tone(kRate / 10), 250, 10) << "clip a from 1.5 s: the second second";
  // 0.6 s into the output is 0.1 s into b, or 3.1 s of the file: 200 + 50 * 3 = 350 Hz.
  EXPECT_NEAR(tone(kRate * 3 / 5), 350, 10) << "clip b: the fourth second";
}

}  // namespace
