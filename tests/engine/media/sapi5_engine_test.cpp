/*
 * Runs CTTSSAPI5 with its built-in synthesizer and watches what reaches the owner window: one
 * record per word, then an end record with position -1. Speaking goes on in the background, so
 * each test pumps the owner's messages before it counts. The tests cover positions in the caller's
 * text, the silence expected after a new text, a stop or the engine's destruction, and the list of
 * excluded voices, which is read when Init builds the voice list.
 */
#include "engine/media/sapi5_engine.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/speech/synth_voice.h"
#include "platform/xml/utf8.h"
#include "speech_test_owner.h"

namespace {

// The engine is declared after the owner and so is destroyed before it, while the window it
// reports to still exists.
class Sapi5EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine_.Init(owner_.hwnd()), 0); }

  // The list index of the first voice of that language number.
  unsigned VoiceOf(int languageId) {
    const auto& voices = engine_.GetVoices();
    for (size_t i = 0; i < voices.size(); ++i) {
      if (voices[i].m_languageId == languageId) return static_cast<unsigned>(i);
    }
    // Marks the test as failed but lets it go on with voice 0, since a function that returns a
    // value cannot use a fatal assertion.
    ADD_FAILURE() << "no voice for language " << languageId;
    return 0;
  }

  std::vector<std::wstring> SpokenWords() const {
    std::vector<std::wstring> words;
    for (const auto& r : owner_.records) {
      // The end record has a start of -1 and is left out.
      if (r.m_start >= 0) words.push_back(r.m_word);
    }
    return words;
  }

  ScratchUserFolder folder_;
  SpeechTestOwner owner_;
  CTTSSAPI5 engine_;
};

TEST_F(Sapi5EngineTest, WordsAndEndArriveForLatinAndOtherScripts) {
  struct Case {
    int language;
    std::wstring text;
    std::vector<std::wstring> words;
  };
  const Case cases[] = {
      {0x0409, L"A quick fox", {L"A", L"quick", L"fox"}},
      {0x0419, L"Привет, мир", {L"Привет", L"мир"}},
      {0x0408, L"Καλημέρα κόσμε", {L"Καλημέρα", L"κόσμε"}},
  };
  for (const auto& c : cases) {
    owner_.records.clear();
    ASSERT_EQ(engine_.SelectVoice(VoiceOf(c.language)), 0);
    // The language number serves as the tag, so every record can be traced to the text it belongs
    // to.
    engine_.SetTag(c.language);
    ASSERT_EQ(engine_.Speak(c.text), 0);
    ASSERT_TRUE(owner_.PumpUntilEnds(1));
    // Pumps on after the end, so that a second end or a late word would be noticed.
    owner_.Pump(50);
    EXPECT_EQ(owner_.Ends(), 1);
    EXPECT_EQ(SpokenWords(), c.words);
    for (const auto& r : owner_.records) {
      EXPECT_EQ(r.m_tag, c.language);
      if (r.m_start >= 0) {
        // Positions count characters, not UTF-8 bytes: the second Russian word starts at 8, where
        // bytes would give 14 and cut out the wrong piece.
        EXPECT_EQ(c.text.substr(r.m_start, r.m_length), r.m_word);
      }
    }
    const CTTSWordInfo& end = owner_.records.back();
    EXPECT_TRUE(end.m_word.empty());
    EXPECT_EQ(end.m_start, -1);
    EXPECT_EQ(end.m_length, -1);
  }
}

TEST_F(Sapi5EngineTest, PitchMarkupDoesNotMovePositions) {
  struct Case {
    int16_t pitch;
    size_t prefixLength;
  };
  // A pitch other than 0 puts markup before the text. The minus sign makes it one character
  // longer, and pitch 0 adds none.
  for (const Case c : {Case{3, 21}, Case{-4, 22}, Case{0, 0}}) {
    owner_.records.clear();
    engine_.SetPitch(c.pitch);
    ASSERT_EQ(engine_.Speak(L"one\u00a0two three"), 0);
    EXPECT_EQ(engine_.MarkupPrefix().size(), c.prefixLength);
    ASSERT_TRUE(owner_.PumpUntilEnds(1));
    ASSERT_GE(owner_.records.size(), 4u);
    // Positions leave out the prefix: with pitch 3 the first word stands behind 21 characters of
    // markup and is still reported at 0.
    EXPECT_EQ(owner_.records[0].m_start, 0);
    EXPECT_EQ(owner_.records[1].m_start, 4);
    EXPECT_EQ(owner_.records[2].m_start, 8);
    EXPECT_EQ(SpokenWords(), (std::vector<std::wstring>{L"one", L"two", L"three"}));
  }
}

TEST_F(Sapi5EngineTest, NewTextPurgesTheRunningOne) {
  ASSERT_EQ(engine_.Speak(L"one two three four five six seven eight nine ten eleven twelve"), 0);
  owner_.Pump(30);
  // Words of the first text may have arrived by now, so only the records from here on have to
  // belong to the new one.
  const size_t before = owner_.records.size();
  ASSERT_EQ(engine_.Speak(L"final"), 0);
  ASSERT_TRUE(owner_.PumpUntilEnds(1));
  owner_.Pump(100);
  // Just one end for two calls of Speak: the text that was cut off sends none.
  EXPECT_EQ(owner_.Ends(), 1);
  for (size_t i = before; i < owner_.records.size(); ++i) {
    const auto& r = owner_.records[i];
    if (r.m_start >= 0) {
      EXPECT_EQ(r.m_word, L"final");
    }
  }
}

TEST_F(Sapi5EngineTest, StopSilencesWithoutAnEnd) {
  ASSERT_EQ(engine_.Speak(L"one two three four five six seven eight"), 0);
  owner_.Pump(30);
  EXPECT_EQ(engine_.Stop(), 0);
  owner_.Pump(300);
  EXPECT_EQ(owner_.Ends(), 0);
  // The engine speaks again after a stop.
  ASSERT_EQ(engine_.Speak(L"again"), 0);
  EXPECT_TRUE(owner_.PumpUntilEnds(1));
}

TEST_F(Sapi5EngineTest, FailedSelectionKeepsTheCurrentVoice) {
  ASSERT_EQ(engine_.SelectVoice(1), 0);
  // An index far beyond the list, to show that the voice is changed only when the selection
  // succeeds.
  EXPECT_NE(engine_.SelectVoice(100000), 0);
  EXPECT_EQ(engine_.GetCurrentVoice(), 1);
}

TEST_F(Sapi5EngineTest, VoicesCarryKindLanguageAndTokenIndex) {
  const auto& voices = engine_.GetVoices();
  ASSERT_GT(voices.size(), 2u);
  for (size_t i = 0; i < voices.size(); ++i) {
    EXPECT_EQ(voices[i].m_engineKind, 2);
    // With nothing excluded, the token index equals the place in the list.
    EXPECT_EQ(voices[i].m_tokenIndex, static_cast<int>(i));
    EXPECT_FALSE(voices[i].m_name.empty());
    EXPECT_NE(voices[i].m_languageId, 0);
  }
  EXPECT_FALSE(voices[VoiceOf(0x0409)].m_languageName.empty());
}

// Reports may already be waiting in the owner's queue when the engine is destroyed. They must not
// be delivered either, whichever thread destroys it.
TEST(Sapi5EngineLifetime, NothingArrivesOnceTheEngineIsGone) {
  ScratchUserFolder folder;
  SpeechTestOwner owner;
  for (bool otherThread : {false, true}) {
    auto engine = std::make_unique<CTTSSAPI5>();
    ASSERT_EQ(engine->Init(owner.hwnd()), 0);
    ASSERT_EQ(engine->Speak(L"one two three four five six seven eight"), 0);
    owner.Pump(40);
    if (otherThread) {
      // The join makes sure that the engine is gone before the records are counted.
      std::thread([&engine] { engine.reset(); }).join();
    } else {
      engine.reset();
    }
    const size_t seen = owner.records.size();
    owner.Pump(200);
    EXPECT_EQ(owner.records.size(), seen);
  }
}

TEST(Sapi5EngineExclusion, ExcludeListFromRegistryOrCommonFolder) {
  ScratchUserFolder folder;
  SpeechTestOwner owner;
  // Lists the voices before any exclusion is set up, as the measure for the cases below.
  CTTSSAPI5 probe;
  ASSERT_EQ(probe.Init(owner.hwnd()), 0);
  const auto all = probe.GetVoices();
  ASSERT_GT(all.size(), 3u);
  auto utf8 = [](const std::wstring& w) { return xml::Utf8FromWide(w); };
  // The entry sits one group deep and is marked sapi4, yet the cases expect it to remove the voice
  // here too: it is found by its name.
  const std::string excludeSecond =
      "<list><group><voice name=\"" + utf8(all[1].m_name) + "\" version=\"sapi4\"/></group></list>";

  struct Case {
    const char* what;
    bool registryNamesFile;  // else no registry value
    bool fileExists;
    bool commonFileExists;
    bool secondExcluded;
  };
  // A file named in the registry takes the place of the common one. If it is missing, the common
  // list is not used instead, and nothing is excluded.
  const Case cases[] = {
      {"registry file", true, true, false, true},
      {"registry names a missing file", true, false, true, false},
      {"common folder", false, false, true, true},
      {"nothing", false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto file = folder.Root() / "exclude.xml";
    // Clears what the round before left behind: both lists and the stored registry, so that a case
    // without a registry value really has none.
    std::filesystem::remove(file);
    std::filesystem::remove(folder.CommonExcludeList());
    std::filesystem::remove(folder.Root() / "Brennix" / "Tomeglider" / "registry.xml");
    if (c.registryNamesFile) folder.SetExcludePath(file.string());
    if (c.fileExists) folder.Write(file, excludeSecond);
    if (c.commonFileExists) folder.Write(folder.CommonExcludeList(), excludeSecond);

    CTTSSAPI5 engine;
    ASSERT_EQ(engine.Init(owner.hwnd()), 0);
    const auto& voices = engine.GetVoices();
    if (c.secondExcluded) {
      ASSERT_EQ(voices.size(), all.size() - 1) << c.what;
      // The voice after the excluded one moves up to index 1 but keeps token index 2, its place in
      // the full list. SelectVoice takes the list index.
      EXPECT_EQ(voices[1].m_name, all[2].m_name) << c.what;
      EXPECT_EQ(voices[1].m_tokenIndex, 2) << c.what;
      EXPECT_EQ(engine.SelectVoice(1), 0);
    } else {
      EXPECT_EQ(voices.size(), all.size()) << c.what;
    }
  }
}

TEST(Sapi5EngineWithoutVoice, EveryOperationAnswersOne) {
  ScratchUserFolder folder;
  SpeechTestOwner owner;
  // The factory gives no synthesizer. Init still succeeds and lists the voices, but the engine
  // stays unavailable and the calls that need a synthesizer answer 1.
  CTTSSAPI5 engine([] { return std::unique_ptr<speech::SynthVoice>(); });
  EXPECT_FALSE(engine.IsAvailable());
  EXPECT_EQ(engine.Speak(L"x"), 1);
  EXPECT_EQ(engine.Init(owner.hwnd()), 0);
  EXPECT_FALSE(engine.IsAvailable());
  EXPECT_FALSE(engine.GetVoices().empty());
  EXPECT_EQ(engine.Speak(L"x"), 1);
  EXPECT_EQ(engine.Stop(), 1);
  EXPECT_EQ(engine.SelectVoice(0), 1);
}

}  // namespace
