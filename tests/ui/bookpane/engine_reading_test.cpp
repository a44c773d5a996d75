// Reading as a person meets it, through the wrapper and the engine thread: sentences with
// nothing to read, the settings of the reading reaching the open book, skipped structures,
// the elapsed time, pictures, and what the view asks of the book pane.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "engine/media/audio_player.h"
#include "engine/media/tts_facade.h"
#include "engine/synch/synch_manager.h"
#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"
#include "tests/ui/bookpane/engine_bridge_host.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// The id must also stand in the markup as the element's own id, because the SMIL text link is
// built as content.html#id and nothing here checks that the two agree.
struct Phrase {
  std::string id;
  std::string markup;  // the content element, with the id
  // When empty, the attribute is left out of the par altogether; otherwise the text becomes its
  // system-required value, as "pagenumber-on" does for the page number in the skipping test.
  std::string systemRequired;
};

// A DAISY 2.02 book of one section whose phrases are the given elements, each 0.1 s.
struct OneSectionBook {
  // Tests declare the book before the EngineHost, so the host is destroyed first and the files
  // outlast the engine that has them open.
  tgtest::TempFolder folder;
  std::wstring ncc;

  // At least one phrase is needed: the heading in ncc.html links to phrases.front(), which is
  // undefined for an empty vector. The ids must differ from one another, since they become the ids
  // of the pars, texts and audios.
  explicit OneSectionBook(const std::vector<Phrase>& phrases) {
    std::string pars;
    std::string content;
    // A running clock in seconds: a clip starts where the one before it ended. Three phrases give
    // 0.0 to 0.1, 0.1 to 0.2 and 0.2 to 0.3, so the seq lasts 0.3 and the wave is asked for with
    // 0.6, which leaves the last clip ending well inside the sound file.
    double begin = 0;
    for (const Phrase& phrase : phrases) {
      const std::string required =
          phrase.systemRequired.empty() ? "" : " system-required=\"" + phrase.systemRequired + "\"";
      pars += "<par endsync=\"last\" id=\"p_" + phrase.id + "\"" + required + "><text src=\"content.html#" + phrase.id +
              "\" id=\"t_" + phrase.id + "\"/><audio src=\"a.wav\" clip-begin=\"npt=" + std::to_string(begin) +
              "s\" clip-end=\"npt=" + std::to_string(begin + 0.1) + "s\" id=\"a_" + phrase.id + "\"/></par>";
      content += phrase.markup;
      begin += 0.1;
    }
    folder.Write("книга/s1.smil", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smil><head></head><body><seq dur=\"" +
                                      std::to_string(begin) + "s\">" + pars + "</seq></body></smil>\n");
    // The heading links to the par (p_ and the phrase's id), not to the text element in it, so
    // section and first phrase meet at the same place in the SMIL file.
    ncc = folder.Write("книга/ncc.html",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                       "<head><title>Bild</title><meta name=\"dc:title\" content=\"Bild\"/><meta name=\"dc:identifier\""
                       " content=\"id-bild\"/></head><body><h1 id=\"h1\"><a href=\"s1.smil#p_" +
                           phrases.front().id + "\">Section</a></h1></body></html>\n");
    folder.Write("книга/content.html",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/"
                 "xhtml\"><head><title>Bild</title></head><body>" +
                     content + "</body></html>\n");
    folder.Write("книга/a.wav", bookpanetest::SilentWave(begin + 0.3));
  }
};

std::vector<unsigned int> Notices() {
  return {ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU,
          ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS};
}

// Loading is reported by a notice, but the engine may still be at work when that arrives, so its
// thread and its pending command are waited for as well. The recorder must be new for the book
// being opened: a completion counted earlier would end the first wait at once. A failed load isn't
// looked for, so it shows up as the wait running out.
bool OpenAndWait(EngineHost& host, Recorder& recorder, const std::wstring& path) {
  if (host.wrapper.OpenBook(path) != 0) return false;
  return PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; },
                   std::chrono::seconds(30)) &&
         PumpUntil([&] { return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending(); });
}

// Both conditions are needed, since a command can be pending while the thread is not busy. Tests
// call this between moves so that the next command meets an engine that has finished the last one.
// It gives false when the time runs out, hence the ASSERT_TRUE around it.
bool Idle(EngineHost& host) {
  return PumpUntil([&] { return !host.thread->IsBusy() && !host.Conductor().engine.IsCommandPending(); });
}

// The sentence being read, as the reader gave it (its line breaks read as blanks).
std::wstring ReadingText(EngineHost& host) {
  // Blanks are cut from the end alone, so "One here. " compares equal to "One here."; a no-break
  // space there would stay.
  std::wstring text = host.Conductor().state.GetLocation().currentText;
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

// A page whose sentences "." and blanks sit between the ones with words.
std::wstring WritePageWithEmptySentences(tgtest::TempFolder& folder) {
  // Seven paragraphs, three of them with words. One "." separates the first two sentences, while
  // ".", a no-break space (C2 A0 in UTF-8) and "." stand in a row before the third, so a reader
  // that passes over a single empty sentence and then stops is caught too.
  return folder.Write("страница/page.html",
                      "<html><head><title>Page</title></head><body><p>One here.</p><p>.</p><p>Two here.</p>"
                      "<p>.</p><p>\xC2\xA0</p><p>.</p><p>Three here.</p></body></html>");
}

TEST(EngineReading, NextPhrasePassesSentencesWithNothingToRead) {
  tgtest::TempFolder folder;
  const std::wstring page = WritePageWithEmptySentences(folder);
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, page));
  ASSERT_EQ(ReadingText(host), L"One here.");
  // One command per expected sentence: the first has to cross one empty paragraph, the second
  // three. Stopping on any of them leaves the text different from the expected one until the wait
  // runs out.
  for (const std::wstring expected : {L"Two here.", L"Three here."}) {
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
    EXPECT_TRUE(PumpUntil([&] { return ReadingText(host) == expected; })) << "[" << ToNarrow(ReadingText(host)) << "]";
    ASSERT_TRUE(Idle(host));
  }
  // Back the same way.
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_PREV_ITEM), 1);
  // rfind with position 0 asks whether the text starts with "Two here.", so anything that follows
  // these words in the reading text is let through.
  EXPECT_TRUE(PumpUntil([&] { return ReadingText(host).rfind(L"Two here.", 0) == 0; }))
      << "[" << ToNarrow(ReadingText(host)) << "]";
}

// The book's folder deleted while it is read: every file after fails, and the listener
// hears once why instead of nothing.
TEST(EngineReading, TheBooksFolderGoneIsToldOnce) {
  DaisyBook book;
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  std::vector<std::wstring> told;
  host.wrapper.tellProblem = [&](const std::wstring& text) { told.push_back(text); };
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  const std::filesystem::path folder = std::filesystem::path(ToNarrow(book.ncc)).parent_path();
  // The folder goes only after the book is open and the engine idle, so what fails is the later
  // fetching of files and not the opening itself.
  std::filesystem::remove_all(folder);
  // Three moves give the engine several chances to meet the missing folder, which is how a message
  // repeated for each failure would be noticed. The result of posting is left unchecked, because
  // here a move may fail.
  for (int heading = 0; heading < 3; ++heading) {
    host.wrapper.PostEngineCommand(nullptr, EC_NEXT_HEADING);
    ASSERT_TRUE(Idle(host));
  }
  // The telling may arrive after the engine has come to rest, so it is waited for by itself. The
  // second wait for rest comes before the count, to let a further message show up.
  ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
  ASSERT_TRUE(Idle(host));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.front().find(L"folder is gone"), std::wstring::npos) << ToNarrow(told.front());
}

TEST(EngineReading, ReadingAloudGoesOnPastADotToTheEndOfThePage) {
  tgtest::TempFolder folder;
  const std::wstring page = WritePageWithEmptySentences(folder);
  EngineHost host(2);
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, page));
  CConductorFaces conductor = host.Conductor();
  conductor.settings.SetPlaybackMode(2);
  ASSERT_EQ(host.wrapper.Play(), 0);
  // The last sentence becomes the reading text when its reading begins, not when it ends, so the
  // stop is waited for separately. Both waits have a long limit because the sentences are read
  // through in real time.
  EXPECT_TRUE(PumpUntil([&] { return ReadingText(host) == L"Three here."; }, std::chrono::seconds(60)))
      << "[" << ToNarrow(ReadingText(host)) << "]";
  // At the end of the book the reading stops by itself.
  EXPECT_TRUE(PumpUntil([&] { return !conductor.media.IsPlaying(); }, std::chrono::seconds(60)));
}

// Paused in the middle of a sentence of a text book, Play pressed as soon as the engine
// takes commands again (before this thread has handled what the pause sent it) goes on
// reading: it neither waits out the lock's time limit nor is lost.
TEST(EngineReading, PlayRightAfterPauseInATextBookReadsOn) {
  tgtest::TempFolder folder;
  std::string text;
  // The text has to outlast three stretches of reading, one in each round and one after them, and
  // each sentence is long enough for a pause to fall inside it.
  for (int n = 1; n <= 30; ++n)
    text += "This is sentence number " + std::to_string(n) + " of a book that takes some time to read aloud. ";
  const std::wstring book = folder.Write("Тексты/pause.txt", text + "\n");
  EngineHost host(2);
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book));
  CConductorFaces conductor = host.Conductor();
  conductor.settings.SetPlaybackMode(1);
  // Progress is seen as a change of the highlighted element's id, so the test needs no knowledge
  // of how the engine names the sentences of a text file.
  const auto shown = [&] { return host.view.GetHighlight().elementId; };
  // The engine thread's own answer, without this thread's messages handled meanwhile.
  const auto engineFree = [&] {
    // PumpUntil can't be used here, as it would handle this thread's messages and so remove the
    // very situation being tested. The loop asks the thread directly and gives false after the
    // time limit, so a stuck engine fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + tgtest::Scaled(std::chrono::seconds(10));
    while (host.thread->IsBusy())
      if (std::chrono::steady_clock::now() >= until) return false;
    return true;
  };

  ASSERT_EQ(host.wrapper.Play(), 0);
  // The wait at the head of round 2 is what proves that the Play of round 1 took effect, and the
  // wait after the loop does the same for round 2. The second round also shows that a reading
  // resumed this way can be paused and resumed again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string before = shown();
    ASSERT_TRUE(PumpUntil([&] { return conductor.media.IsPlaying() && shown() != before; }))
        << "the reading did not go on from [" << before << "]";
    // The pause is to meet an engine with nothing pending, so that the only work left after Stop
    // is what the pause itself caused.
    ASSERT_TRUE(Idle(host));
    ASSERT_EQ(host.wrapper.Stop(), 0);
    ASSERT_TRUE(engineFree());
    ASSERT_EQ(host.wrapper.Play(), 0);
  }
  const std::string before = shown();
  EXPECT_TRUE(PumpUntil([&] { return conductor.media.IsPlaying() && shown() != before; }))
      << "the reading did not go on from [" << before << "]";
  // Reading could also go on after a lock had waited out its limit, and the highlight alone
  // wouldn't tell the difference. The count of time-outs does.
  EXPECT_EQ(conductor.engine.GetSynchTimeoutCount(), 0);
}

TEST(EngineReading, TheReadingsSettingsReachTheOpenBooksPlayers) {
  DaisyBook book("Laut");
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CConductorFaces conductor = host.Conductor();
  // The loop over the players below passes when there are none, so the list must be shown to hold
  // some first.
  ASSERT_FALSE(conductor.media.GetAudioPlayers().empty());
  const win::HWND wrapper = host.wrapper.GetSafeHwnd();
  struct Case {
    const char* what;
    std::function<void()> apply;
    double gain;
    short speed;
  };
  // The cases run in this order on one open book and build on each other. Master volume 50 gives a
  // gain of 0.5; audio volume 80 then gives 0.8 * 0.5 = 0.4. The stored master volume is read
  // while this table is built, before the first message is sent; if it is 100, unmuting is
  // expected to give 0.8. The last case keeps that gain and changes the speed alone.
  const Case cases[] = {
      {"master volume", [&] { win::SendMessageW(wrapper, ZEP_ON_BRIOWRAPPER_MASTERVOLUME, 50, 0); }, 0.5, 100},
      {"audio volume", [&] { conductor.settings.SetAudioVolume(80); }, 0.4, 100},
      {"mute",
       [&] { host.wrapper.OnSettingChanged(L"MasterVolume", CSetting(L"mute", false), CSetting(L"mute", true)); }, 0.0,
       100},
      {"unmute",
       [&] { host.wrapper.OnSettingChanged(L"MasterVolume", CSetting(L"mute", true), CSetting(L"mute", false)); },
       0.8 * host.wrapper.GetSetting(L"MasterVolume", L"volume").GetInt() / 100.0, 100},
      {"audio speed", [&] { conductor.settings.SetAudioSpeed(150); },
       0.8 * host.wrapper.GetSetting(L"MasterVolume", L"volume").GetInt() / 100.0, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.apply();
    // All the players have to agree, not just the first one. The gain may be off by 0.011, a
    // little more than one step of a volume counted in percent, while the speed must match
    // exactly.
    EXPECT_TRUE(PumpUntil([&] {
      for (const CAudioPlayer* player : conductor.media.GetAudioPlayers())
        if (std::fabs(player->GetGain() - c.gain) > 0.011 || player->GetSpeed() != c.speed) return false;
      return true;
    })) << conductor.media.GetAudioPlayers().front()->GetGain();
  }

  // A pause after each sentence switched on while the book is open reaches its hosts.
  win::SendMessageW(wrapper, ZEP_GUI_PAUSEAFTERSENTENCE, 1, 0);
  // SendMessageW returns after the message has been handled, so the flag is read at once without
  // pumping.
  EXPECT_TRUE(conductor.book.GetSynchManager()->GetPauseAfter());
  win::SendMessageW(wrapper, ZEP_GUI_PAUSEAFTERSENTENCE, 0, 0);
  win::SendMessageW(wrapper, ZEP_GUI_DELAYAFTERSENTENCE, 0, 0);
  EXPECT_FALSE(conductor.book.GetSynchManager()->GetPauseAfter());
}

TEST(EngineReading, SkippedPageNumbersAreNotReadAndReadAgainWhenAskedFor) {
  // The middle phrase alone carries a system-required value, so c1 and c3 are read whatever the
  // setting, and pg decides the result.
  OneSectionBook book({{"c1", "<p id=\"c1\">Before.</p>", ""},
                       {"pg", "<span id=\"pg\">7</span>", "pagenumber-on"},
                       {"c3", "<p id=\"c3\">After.</p>", ""}});
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  struct Case {
    bool navigable;
    std::vector<std::string> read;
  };
  // Skipping comes first and reading second, in the same open book, so the second case also shows
  // that a skipped phrase comes back without the book being opened again.
  const Case cases[] = {{false, {"c1", "c3"}}, {true, {"c1", "pg", "c3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.navigable);
    host.wrapper.SetSkippableStructure(L"pagenumber", c.navigable);
    ASSERT_TRUE(Idle(host));
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_GO_TO_TOP), 1);
    ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c1"; }));
    ASSERT_TRUE(Idle(host));
    // Taken after the move to the top has been highlighted and the engine is idle, so that the
    // highlights of the earlier round and of the move itself stay out of the count.
    const size_t before = host.view.GetHighlightHistory().size();
    host.wrapper.Play();
    ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c3"; }));
    host.wrapper.StopAndWait();
    // The reading starts on c1, whose highlight may lie before the mark, so it is entered by hand.
    // The loop drops an id equal to the last one kept: new entries c1, pg, c3 and entries pg, c3
    // both give c1, pg, c3.
    std::vector<std::string> read = {"c1"};
    const auto history = host.view.GetHighlightHistory();
    for (size_t i = before; i < history.size(); ++i)
      if (history[i].kind == CViewHighlight::kElement && history[i].elementId != read.back())
        read.push_back(history[i].elementId);
    EXPECT_EQ(read, c.read);
    // The next round changes the setting and moves to the top, which is to happen with no player
    // running.
    ASSERT_TRUE(PumpUntil([&] { return !host.Conductor().media.IsPlaying(); }));
  }
}

TEST(EngineReading, ElapsedTimeCountsFromTheStartOfTheBook) {
  DaisyBook book("Zeit", 0.1);
  EngineHost host;
  ASSERT_TRUE(host.started);
  CConductorFaces conductor = host.Conductor();
  // With no book open yet the time is zero, not an error value.
  EXPECT_EQ(conductor.state.GetElapsedTime(), 0.0);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  // Each section lasts 0.3 s: a place is its section's start and its phrase's start in it.
  struct Move {
    int code;
    std::string highlight;
    double seconds;
  };
  // The order matters, as each move starts from where the last one ended: c2a at 0.3, then the
  // page mark on c2b at 0.3 + 0.1 = 0.4, then the next section at 2 * 0.3 = 0.6. The step back and
  // the jump to the top show that the time also goes down again.
  const Move moves[] = {{EC_NEXT_HEADING, "c2a", 0.3}, {EC_NEXT_PAGE, "c2b", 0.4}, {EC_NEXT_HEADING, "c3a", 0.6},
                        {EC_NEXT_ITEM, "c3b", 0.7},    {EC_PREV_ITEM, "c3a", 0.6}, {EC_GO_TO_TOP, "c1a", 0.0}};
  for (const Move& move : moves) {
    SCOPED_TRACE(move.highlight);
    ASSERT_TRUE(Idle(host));
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, move.code), 1);
    ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == move.highlight; }));
    ASSERT_TRUE(Idle(host));
    // The tolerance of 0.02 is well under the 0.1 s of a phrase, so a time that belongs to a
    // neighbouring phrase fails.
    EXPECT_NEAR(conductor.state.GetElapsedTime(), move.seconds, 0.02);
  }
}

TEST(EngineReading, APicturePhraseSaysThePicturesText) {
  OneSectionBook book({{"c1", "<p id=\"c1\">Words.</p>", ""},
                       {"c2", "<p id=\"c2\"><img src=\"map.png\" alt=\"A map of the coast\"/></p>", ""},
                       {"c3", "<p id=\"c3\"><img src=\"x.png\"/></p>", ""}});
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CConductorFaces conductor = host.Conductor();
  // A picture with an alt text is given by that text; c3 has none and falls back to "image.", so
  // its phrase isn't silent.
  for (const auto& step : {std::pair<std::string, std::wstring>{"c2", L"A map of the coast"}, {"c3", L"image."}}) {
    const std::string& id = step.first;
    const std::wstring& text = step.second;
    ASSERT_TRUE(Idle(host));
    ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
    ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == id; }));
    // The highlight and the text kept for it are waited for separately, since seeing the first
    // doesn't show that the second has been set.
    EXPECT_TRUE(PumpUntil([&] { return conductor.state.GetLocation().lastHighlightedText == text; }))
        << ToNarrow(conductor.state.GetLocation().lastHighlightedText);
  }
}

TEST(EngineReading, TheViewsRequestsReachTheBookPane) {
  DaisyBook book("Menü");
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CHtmlViewer& viewer = *host.view.GetViewer();
  struct Case {
    const char* what;
    std::function<void()> act;
    unsigned int notice;
  };
  const Case cases[] = {
      {"right click",
       [&] {
         viewer.OnPointer({html::PointerKind::ContextMenu, 0, 10, 10, 0, 0, 2, 0});
       },
       ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU},
      {"scroll", [&] { viewer.OnScrolled(); }, ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS},
      {"tab out",
       [&] {
         // The notice is expected for the pair, the Tab key (0x09) going down and then the focus
         // leaving the view, in that order.
         viewer.OnKeyDown(0x09, 0);
         viewer.OnFocusLeft();
       },
       ZEP_ON_BRIOWRAPPER_TABFROMBROWSER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Notices of the same kind may already have come while the book opened, so the test looks for
    // an increase, not for a fixed count.
    const int before = recorder.Count(c.notice);
    c.act();
    EXPECT_TRUE(PumpUntil([&] { return recorder.Count(c.notice) > before; }));
  }
}

// The end of a selection made with the mouse is reported by the sentence reader; the
// reading place follows it.
TEST(EngineReading, ASelectionMovesTheReadingPlace) {
  tgtest::TempFolder folder;
  const std::wstring page = WritePageWithEmptySentences(folder);
  DaisyBook book("Auswahl");
  for (const bool daisy : {false, true}) {
    SCOPED_TRACE(daisy);
    EngineHost host;
    ASSERT_TRUE(host.started);
    Recorder recorder(Notices());
    ASSERT_TRUE(OpenAndWait(host, recorder, daisy ? book.ncc : page));
    CConductorFaces conductor = host.Conductor();
    const auto document = host.view.GetViewer()->GetDocument();
    ASSERT_TRUE(document);
    // The DAISY book's second phrase of section 2; the page's last paragraph.
    html::Element* target = daisy ? document->getElementById(L"c2b") : document->body()->children().back();
    ASSERT_NE(target, nullptr);
    // The range stands in for a mouse selection: it is laid over the whole element and handed
    // straight to the handler. It stays alive until the end of the loop body, past the wait for
    // its effect.
    html::TxtRange selection = document->createTextRange();
    ASSERT_TRUE(selection.moveToElementText(target));
    conductor.media.GetTTSHandler().SetSelectionRange(&selection, true);
    // The DAISY phrases have ids to compare. The paragraphs of the plain page have none, so there
    // the sentence's text tells where the reading went.
    if (daisy)
      EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c2b"; })) << host.CurrentHighlight();
    else
      EXPECT_TRUE(PumpUntil([&] { return ReadingText(host) == L"Three here."; }))
          << "[" << ToNarrow(ReadingText(host)) << "]";
  }
}

}  // namespace

namespace {

TEST(EngineReading, EquationsAreReadAsWordsNotAsTheirSymbols) {
  tgtest::TempFolder folder;
  const std::string equations =
      "<p>Start here.</p><p><m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\" alttext=\"pi r squared\">"
      "<m:mi>\xCF\x80</m:mi><m:msup><m:mi>r</m:mi><m:mn>2</m:mn></m:msup></m:math></p>"
      "<p><m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:mfrac><m:mi>a</m:mi><m:mi>b</m:mi></m:mfrac>"
      "</m:math></p><p>End here.</p>";
  std::string html = equations;
  // The plain page needs MathML without a prefix, because HTML parsing doesn't treat "m:" as a
  // namespace prefix. Cutting two characters turns "<m:" into "<" and "</m:" into "</"; the
  // namespace declaration is handled apart, as its "m" doesn't stand at the end. The DTBook, being
  // XML, keeps the prefixed form.
  for (const std::string prefix : {"<m:", "</m:", " xmlns:m="}) {
    const std::string plain = prefix == " xmlns:m=" ? " xmlns=" : prefix.substr(0, prefix.size() - 2);
    // The search goes on behind the inserted text, so a replacement is not scanned again.
    for (size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + plain.size()))
      html.replace(at, prefix.size(), plain);
  }
  const std::wstring books[] = {
      folder.Write("страница/math.html", "<html><head><title>Math</title></head><body>" + html + "</body></html>"),
      folder.Write(
          "книга/math.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\""
          " version=\"2005-2\"><head><meta name=\"dtb:uid\" content=\"M-1\"/><meta name=\"dc:Title\" "
          "content=\"Math\"/></head><book><bodymatter><level1><h1 id=\"h\">Math</h1>" +
              equations + "</level1></bodymatter></book></dtbook>\n"),
  };
  for (const std::wstring& book : books) {
    SCOPED_TRACE(ToNarrow(book));
    EngineHost host;
    ASSERT_TRUE(host.started);
    Recorder recorder(Notices());
    ASSERT_TRUE(OpenAndWait(host, recorder, book));
    std::vector<std::wstring> read = {ReadingText(host)};
    // The limit of ten texts ends the loop if the last sentence is never reached. A step counts as
    // done when the text differs from the one before, which works because no two neighbouring
    // sentences in these books are alike.
    while (read.back() != L"End here." && read.size() < 10) {
      ASSERT_TRUE(Idle(host));
      ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_ITEM), 1);
      ASSERT_TRUE(PumpUntil([&] { return ReadingText(host) != read.back(); })) << ToNarrow(read.back());
      read.push_back(ReadingText(host));
    }
    const std::vector<std::wstring> expected = {L"Start here.", L"pi r squared", L"a over b", L"End here."};
    // The four texts must follow each other without a gap, so a symbol read between them fails.
    // They may start later in the list, because the DTBook has a heading of its own in front of
    // them.
    EXPECT_TRUE(std::search(read.begin(), read.end(), expected.begin(), expected.end()) != read.end())
        << ToNarrow(read[0]) << " | " << ToNarrow(read.size() > 1 ? read[1] : L"") << " | "
        << ToNarrow(read.size() > 2 ? read[2] : L"");
  }
}

}  // namespace

namespace {

// Voices are chosen and asked about on the engine thread, whichever thread asks.
TEST(EngineReading, AVoiceChangeIsDoneOnlyWhenTheVoiceIsTakenAndKeepsItsRange) {
  EngineHost host(2);
  ASSERT_TRUE(host.started);
  CConductorFaces conductor = host.Conductor();
  ASSERT_NE(conductor.media.GetTTS(), nullptr);
  // Voices are numbered from 0, so the count itself is the first number with no voice behind it;
  // it is used below for the refusals. Two voices are needed, because the test changes from voice
  // 0 to voice 1.
  const int count = conductor.media.GetTTS()->GetVoiceCount();
  ASSERT_GE(count, 2);
  struct Query {
    const char* what;
    int (CConductorSettingsFace::*get)(int);
    int voice;
    int expected;
  };
  const Query queries[] = {
      {"highest speed", &CConductorSettingsFace::GetVoiceMaxSpeed, 1, 10},
      {"lowest speed", &CConductorSettingsFace::GetVoiceMinSpeed, 1, -10},
      {"highest pitch", &CConductorSettingsFace::GetVoiceMaxPitch, 0, 10},
      {"lowest pitch", &CConductorSettingsFace::GetVoiceMinPitch, 0, -10},
      {"default speed", &CConductorSettingsFace::GetVoiceDefaultSpeed, 0, 0},
      {"no such voice", &CConductorSettingsFace::GetVoiceMaxPitch, count, -1},
  };
  // The getters share one signature, so the table holds pointers to members. The range of a voice
  // that doesn't exist is answered with -1, which also lies inside a valid range and so can't be
  // told from a real value by itself.
  for (const Query& query : queries) {
    SCOPED_TRACE(query.what);
    EXPECT_EQ((conductor.settings.*query.get)(query.voice), query.expected);
  }
  // Asking about voice 1 leaves the reading's voice as it was.
  EXPECT_EQ(conductor.settings.GetVoiceIndex(), 0);

  // A refused voice gives 1 and leaves the old one in place; an accepted one gives 0.
  EXPECT_EQ(conductor.settings.SetVoice(count), 1);
  EXPECT_EQ(conductor.settings.GetVoiceIndex(), 0);
  // Both values lie outside the range from -10 to 10. After the change to voice 1 they must have
  // been brought to its nearest ends: 15 becomes 10 and -14 becomes -10.
  conductor.settings.SetTtsPitch(15);
  conductor.settings.SetTtsSpeed(-14);
  EXPECT_EQ(conductor.settings.SetVoice(1), 0);
  EXPECT_EQ(conductor.settings.GetVoiceIndex(), 1);
  EXPECT_EQ(conductor.settings.GetTtsPitch(), 10);
  EXPECT_EQ(conductor.settings.GetTtsSpeed(), -10);
}

}  // namespace

namespace {

// What the book pane asks of the page shown, and the moves it asks by file and fragment.
TEST(EngineReading, ThePagesQuestionsAndAMoveToAFilesFragment) {
  OneSectionBook book({{"c1", "<p id=\"c1\">Words.</p>", ""},
                       {"c2", "<p id=\"c2\"><img src=\"my map.svg\" alt=\"Coast\"/></p>", ""},
                       {"c3", "<p id=\"c3\">More words.</p>", ""}});
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CConductorFaces conductor = host.Conductor();

  // The SVG picture is an object of the page, read and shown as a picture.
  const auto document = host.view.GetViewer()->GetDocument();
  ASSERT_TRUE(document);
  html::Element* picture = document->getElementById(L"c2");
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->children().size(), 1u);
  EXPECT_EQ(html::AsciiLower(picture->children().front()->localName()), L"object");

  std::wstring id;
  // What is expected back is the id of the first phrase on the page, not the name of a file.
  EXPECT_EQ(conductor.view.GetSmilFileOfPage(&id), 0);
  EXPECT_EQ(id, L"c1");

  // A move to a fragment of a SMIL file.
  ASSERT_EQ(conductor.navigation.GoToNavItemEx(L"s1.smil", "p_c3"), 0);
  // The move has only been queued so far. The test drives the queue itself here, and then the
  // deferred work, so that nothing is left over when the next move is asked for.
  conductor.engine.DispatchSynchQueue();
  EXPECT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c3"; })) << host.CurrentHighlight();
  conductor.engine.ProcessDeferredWork();
  EXPECT_EQ(conductor.navigation.GoToNavItemEx(L"s1.smil", "nowhere"), 1);
  // A fragment that isn't in the file gives 1 and must leave no command pending, as a pending one
  // would keep the engine from counting as idle.
  EXPECT_FALSE(conductor.engine.IsCommandPending());

  // Without a layout the highlight counts as in sight.
  EXPECT_TRUE(conductor.view.GetVisibleElementId(&id));

  // Markup shown as the page; nothing for an empty text.
  EXPECT_EQ(conductor.view.LoadHtmlString(L""), 1);
  EXPECT_EQ(conductor.view.LoadHtmlString(L"<html><body><p id=\"n\">Notice.</p></body></html>"), 0);
  // The document is fetched anew on each try, because loading replaces it, and it may be null in
  // between.
  EXPECT_TRUE(PumpUntil([&] {
    const auto shown = host.view.GetViewer()->GetDocument();
    return shown && shown->getElementById(L"n");
  }));

  // The announcement's conductor takes a reader of the book's kind, or none.
  EXPECT_EQ(conductor.book.CopyReaderKind(conductor.book.GetReader()), 0);
  EXPECT_NE(conductor.book.GetBorrowedReader(), nullptr);
  // The borrowed reader is a second object of the same kind, so the announcement doesn't work on
  // the reader that holds the open book. Passing null takes it away again and counts as success.
  EXPECT_NE(conductor.book.GetBorrowedReader(), conductor.book.GetReader());
  EXPECT_EQ(conductor.book.CopyReaderKind(nullptr), 0);
  EXPECT_EQ(conductor.book.GetBorrowedReader(), nullptr);
}

}  // namespace

namespace {

// While a clip plays, and after a pause in it, the time counts where the clip got to.
TEST(EngineReading, ElapsedTimeFollowsTheClipAndKeepsWhereItWasPaused) {
  DaisyBook book("Pause", 2.0);
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CConductorFaces conductor = host.Conductor();
  ASSERT_EQ(host.wrapper.Play(), 0);
  ASSERT_TRUE(PumpUntil([&] { return conductor.state.GetElapsedTime() > 0.3; }));
  ASSERT_EQ(host.wrapper.StopAndWait(), 0);
  // The position is recorded as part of the pause, so the wait asks for a stopped player and a
  // filled list together.
  ASSERT_TRUE(PumpUntil([&] { return !conductor.media.IsPlaying() && !conductor.state.GetPlayedPositions().empty(); }));
  // Paused in the first phrase, which starts the book: the time is where its clip stopped.
  const double paused = conductor.state.GetElapsedTime();
  // A phrase lasts 2.0 s, so a time between 0.3 and 2.0 shows that the pause fell in the first
  // one, as the next comparison needs.
  EXPECT_GT(paused, 0.3);
  EXPECT_LT(paused, 2.0);
  EXPECT_NEAR(paused, conductor.state.GetPlayedPositions().front().second, 0.01);
  // A move starts counting from the new place.
  ASSERT_TRUE(Idle(host));
  ASSERT_EQ(host.wrapper.PostEngineCommand(nullptr, EC_NEXT_HEADING), 1);
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c2a"; }));
  ASSERT_TRUE(Idle(host));
  // The move must drop the paused position. Section 2 starts at 3 * 2.0 = 6.0 s, and the more than
  // 0.3 s played earlier would push the time out of the tolerance if it were still added.
  EXPECT_TRUE(conductor.state.GetPlayedPositions().empty());
  EXPECT_NEAR(conductor.state.GetElapsedTime(), 6.0, 0.01);
}

// Asked while the book or its players are busy (a lock taken), the time is the one the
// engine kept as the clip went on, never the start of the section.
TEST(EngineReading, ElapsedTimeWhileTheBookIsBusyIsTheOneTheEngineKept) {
  // The two rounds let the clip run past 1 s and then past 2 s, so a phrase of 4 s keeps both
  // within the first clip, where clip position and time in the book are the same.
  DaisyBook book("Beschäftigt", 4.0);
  EngineHost host;
  ASSERT_TRUE(host.started);
  Recorder recorder(Notices());
  ASSERT_TRUE(OpenAndWait(host, recorder, book.ncc));
  CConductorFaces conductor = host.Conductor();
  ASSERT_EQ(host.wrapper.Play(), 0);
  // How far the clip has played, as its player counts it.
  auto played = [&] {
    // With no player there yet the position counts as 0.0, which lets the wait go on.
    const auto players = conductor.media.GetAudioPlayers();
    return players.empty() ? 0.0 : players.front()->GetClipPosition();
  };
  struct Lock {
    const char* name;
    CConductorSemaphore& lock;
  };
  const Lock locks[] = {{"media", conductor.engine.GetMediaLock()},
                        {"synchronisation", conductor.engine.GetSynchLock()}};
  double before = 0.0;
  for (const Lock& busy : locks) {
    SCOPED_TRACE(busy.name);
    // Only the engine thread asks meanwhile: what is kept comes from it.
    ASSERT_TRUE(PumpUntil([&] { return played() > before + 1.0; }));
    // Read before the lock is taken, as the upper bound: the engine's kept time may lag behind the
    // clip but must not run ahead of it.
    const double reached = played();
    double kept = 0.0;
    {
      // The inner braces end the lock before anything else is done, so neither the next round nor
      // the final stop finds it still held.
      CSemaphoreLock held(busy.lock, win::INFINITE);
      ASSERT_TRUE(held.IsHeld());
      kept = conductor.state.GetElapsedTime();
    }
    // The first clip starts the book, so the time is where it got to.
    EXPECT_GT(kept, before + 0.5);
    EXPECT_LE(kept, reached + 0.01);
    before = reached;
  }
  ASSERT_EQ(host.wrapper.StopAndWait(), 0);
}

}  // namespace
