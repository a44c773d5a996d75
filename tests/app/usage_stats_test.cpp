// Usage statistics kept locally, only after consent, without values, paths or ids; the
// settings observer's event names; the update command without an update service.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/settings_observer.h"
#include "app/update_check.h"
#include "app/usage_stats.h"
#include "foundation/global_settings.h"
#include "foundation/usage_events.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"

namespace {

// Bytes are read untranslated so UTF-8 text can be searched as written. A file that cannot be
// opened gives an empty string, so a check that text is absent means something only beside one
// that finds text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

// Statistics start off in every test and end off.
class UsageStatistics : public testing::Test {
 protected:
  void SetUp() override { DisableUsageStatistics(); }
  void TearDown() override {
    DisableUsageStatistics();
    // The loaders set by the tests may capture locals of the test body by reference, so none may
    // stay installed once the test has returned.
    SetUsageLibraryLoader({});
  }
  // The folder with the umlaut is not created here: the log has to make it itself and cope with a
  // name outside ASCII.
  std::wstring LogIn(const tgtest::TempFolder& folder) {
    return win::WideFromPath(folder.Path() / "Benutzer ö" / "usage_log.xml");
  }
};

TEST_F(UsageStatistics, NothingIsKeptBeforeConsentAndTheLogHoldsNoValuePathOrId) {
  tgtest::TempFolder folder("tg_statistik_");
  const std::wstring log = LogIn(folder);
  // Counted while statistics are off, so it must not add to the three presses below: the flushed
  // record says 3, not 4.
  CountUsageEvent(L"Button(Play(Pressed))");
  EXPECT_EQ(CallXQ_LOF("before", ""), -1);
  EXPECT_TRUE(UsageCounterSnapshot().empty());

  SetUsageStatisticsParams(L"kennung-123", L"Brennix Tomeglider", L"0.1.0  001", 0, log, 987654321);
  for (int i = 0; i < 3; ++i) CountUsageEvent(L"Button(Play(Pressed))");
  // This event carries a path in its name; neither its name nor the path may turn up in the log.
  CountUsageEvent(L"Book(Drive(/h))");
  CountUsageEvent(L"Hotkey(2(79))");
  CountUsageEvent(L"ToolBar(height)");
  LogUsageBool(true, L"bRet", L"CBRIOWnd::OpenBook", 0);
  // A value that looks like a path is refused with -1, while the next one, merely full of markup
  // characters, is accepted and has to be escaped exactly once.
  EXPECT_EQ(CallXQ_L("s", "/home/someone/Bücher/a.opf", "path", "wstring", 0), -1);
  EXPECT_EQ(CallXQ_L("s", "<a & \"b\">", "n", "wstring", 0), 0);
  // The group name alone removes ToolBar(height). It has to come before the flush, which writes
  // the counters still held.
  RemoveUsageCounter(L"ToolBar");
  FlushUsageCounters();

  const std::string text = ReadFile(win::PathFromWide(log));
  EXPECT_NE(
      text.find("<record section=\"counterFlush\" name=\"Button(Play(Pressed))\" type=\"long\" flag=\"0\">3</record>"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("name=\"Hotkey(2(79))\""), std::string::npos);
  EXPECT_NE(text.find("name=\"bRet\" type=\"bool\" flag=\"0\">1<"), std::string::npos);
  EXPECT_NE(text.find(">&lt;a &amp; &quot;b&quot;&gt;<"), std::string::npos) << "entities are not escaped twice";
  // The identifier and number handed over with the parameters are looked for too, as is the
  // section refused before consent: it must not have been held back and written later.
  for (const char* absent : {"Drive", "ToolBar", "/home", "Bücher", "kennung", "987654321", "before"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// While the loader yields no library, calls are queued; the first call after it yields one sends
// the queue ahead of itself.
TEST_F(UsageStatistics, HeldCallsAreReplayedInOrderAndBounded) {
  int loads = 0;
  std::vector<std::string> calls;
  struct Recorder : IUsageStatisticsLibrary {
    // Points at the test's own vector, because the recorder is handed over to the statistics code
    // and what it recorded must outlive it.
    std::vector<std::string>* calls;
    int Init(const std::wstring&, const std::wstring&, const std::wstring&, int, int) override { return 0; }
    int L(const std::string& s, const std::string& v, const std::string& n, const std::string& t, int) override {
      calls->push_back(s + "|" + v + "|" + n + "|" + t);
      return 0;
    }
    // The comma operator records the call and then returns 0, the success code.
    int LOF(const std::string& s, const std::string&) override { return calls->push_back("open " + s), 0; }
    int LCF(const std::string& s, const std::string&) override { return calls->push_back("close " + s), 0; }
    int Shutdown() override { return 0; }
  };
  bool available = false;
  SetUsageLibraryLoader([&](const std::wstring&) -> std::unique_ptr<IUsageStatisticsLibrary> {
    ++loads;
    if (!available) return nullptr;
    auto library = std::make_unique<Recorder>();
    library->calls = &calls;
    return library;
  });
  SetUsageStatisticsParams(L"", L"Brennix Tomeglider", L"v", 0, L"somewhere", 1);
  // Nonzero tells the caller that the call was not delivered, yet it is kept: both calls show up
  // in the pending count.
  EXPECT_NE(CallXQ_LOF("first", ""), 0);
  EXPECT_NE(CallXQ_L("first", "1", "a", "long", 0), 0);
  EXPECT_EQ(PendingStatisticsCallCount(), 2u);
  available = true;
  // This call triggers another load, which now succeeds, so the two held calls arrive first and
  // this one third.
  EXPECT_EQ(CallXQ_LCF("first", ""), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"open first", "first|1|a|long", "close first"}));
  EXPECT_EQ(PendingStatisticsCallCount(), 0u);

  // Shutting down gives up the library but leaves statistics on, so the following calls ask the
  // loader again, get nothing and are queued. Fifty more than the limit are made, and the count
  // stops at the limit.
  CallXQ_Shutdown();
  available = false;
  for (std::size_t i = 0; i < kMaxPendingStatisticsCalls + 50; ++i) CallXQ_LOF("x", "");
  EXPECT_EQ(PendingStatisticsCallCount(), kMaxPendingStatisticsCalls);
  DisableUsageStatistics();
  EXPECT_EQ(PendingStatisticsCallCount(), 0u);
  // Switched off, a call is refused with -1 and no longer queued, unlike a call that only lacks
  // its library.
  EXPECT_EQ(CallXQ_LOF("x", ""), -1);
}

TEST_F(UsageStatistics, TheLogStaysWithinItsLimit) {
  tgtest::TempFolder folder("tg_statistik_");
  const std::wstring log = LogIn(folder);
  // The log gets a limit of 2000 bytes. The 200 records below, each with its section, name and
  // type, come to far more, so it has to roll over into the .old file.
  SetUsageLibraryLoader([](const std::wstring& path) { return std::make_unique<CLocalUsageLog>(path, 2000); });
  SetUsageStatisticsParams(L"", L"Brennix Tomeglider", L"v", 0, log, 1);
  for (int i = 0; i < 200; ++i) CallXQ_L("section", std::to_string(i), "value", "long", 0);
  EXPECT_LE(std::filesystem::file_size(win::PathFromWide(log)), 2000u);
  // Asking the size of a missing file throws, so this line also proves that the older log was
  // made.
  EXPECT_LE(std::filesystem::file_size(win::PathFromWide(log + L".old")), 2000u);
  // The newest record must be in the current log, not lost or moved away by the rollover.
  EXPECT_NE(ReadFile(win::PathFromWide(log)).find(">199<"), std::string::npos);
}

TEST_F(UsageStatistics, ConsentIsStoredAsAnInstallationNumberAndARefusalSwitchesOff) {
  tgtest::TempFolder folder("tg_statistik_");
  // Consent names no log path here, so the user data folder is pointed into the temporary one
  // first.
  setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
  CGlobalSettings& store = CGlobalSettings::Instance();
  StoreUsageConsent(true, L"0.1.0");
  EXPECT_TRUE(IsUsageStatisticsOn());
  const double number = store.GetSetting(L"main", L"cookie").GetDouble();
  // A granted number is at least 1, which leaves 0 free to stand for the refusal checked at the
  // end.
  EXPECT_GE(number, 1.0);
  StoreUsageConsent(true, L"0.1.0");
  EXPECT_EQ(store.GetSetting(L"main", L"cookie").GetDouble(), number) << "the number is kept";
  StoreUsageConsent(false, L"0.1.0");
  EXPECT_FALSE(IsUsageStatisticsOn());
  EXPECT_EQ(store.GetSetting(L"main", L"cookie").GetInt(), 0);
}

TEST_F(UsageStatistics, SettingChangesCountTheirGroupAndKeyButNeverTheValue) {
  SetUsageStatisticsParams(L"", L"Brennix Tomeglider", L"v", 0, L"", 1);
  CTG_GlobalObserver observer;
  struct Case {
    const wchar_t* group;
    CSetting setting;
    int reason;
  } cases[] = {
      {L"PaintPalette", CSetting(L"useSystemColors", true), kChangeBySetting},
      {L"PaintPalette", CSetting(L"useSystemColors", true), kChangeBySetting},
      {L"PaintPalette", CSetting(L"toolbarColor", L"1,2,3"), kChangeBySetting},
      {L"SelfVoice", CSetting(L"voice", 2), kChangeByReplay},
      {L"BookShelf", CSetting(L"recentTimeOut", 30), kChangeBySetting},
      {L"Settings", CSetting(L"lastBookPath", L"/home/x/Bücher/a.opf"), kChangeBySubscribe},
      {L"Voice", CSetting(L"rate", 3), kChangeByDefault},
  };
  // The same setting is passed twice, so an event counts even where nothing differs between the
  // two.
  for (const auto& c : cases) observer.OnSettingChanged(c.group, c.setting, c.setting, c.reason);
  // Two changes of useSystemColors add up to 2 under Settings, not under their own group. The
  // replayed change counts, those by subscription or default do not, and toolbarColor is left out
  // although it was changed by setting.
  const std::map<std::wstring, std::int32_t> expected{
      {L"Settings(useSystemColors)", 2}, {L"SelfVoice(voice)", 1}, {L"BookShelf(recentTimeOut)", 1}};
  EXPECT_EQ(UsageCounterSnapshot(), expected);
}

TEST(Updates, TheCommandSaysNotAvailableAndNothingIsLoadedOrRun) {
  tgtest::TempFolder folder("tg_update_ü_");
  // A library planted beside the program is never loaded or run.
  const std::filesystem::path planted = folder.Path() / "brx_iupd.dll";
  // Run as a script, the planted file would leave a marker named after itself with .ran added,
  // which is looked for further down.
  std::ofstream(planted) << "#!/bin/sh\ntouch \"$0.ran\"\n";
  // It must be executable, or a missing marker would prove nothing.
  std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
  CUpdateLauncher launcher;
  EXPECT_EQ(launcher.Load(win::WideFromPath(folder.Path())), 1);
  EXPECT_EQ(launcher.Start(), 1);

  std::vector<std::wstring> shown;
  SetUpdateMessageBox([&](win::HWND, const std::wstring& text, const std::wstring& caption, win::UINT) {
    shown.push_back(caption + L": " + text);
    return 1;
  });
  // With true, the start-up case, the command fails silently; with false it fails too but shows
  // one message.
  EXPECT_FALSE(RunUpdateInstaller(nullptr, true));
  EXPECT_TRUE(shown.empty()) << "nothing at start-up";
  EXPECT_FALSE(RunUpdateInstaller(nullptr, false));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(L"not available"), std::wstring::npos) << win::Utf8FromWide(shown[0]);
  SetUpdateMessageBox({});
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "brx_iupd.dll.ran"));

  // The base class is named because its two-argument setter is wanted, not the one of
  // CGlobalSettings that also takes a reason.
  CGlobalSettings::Instance().CSettings::SetSetting(L"main", CSetting(L"textWndSize", L"stays"));
  CheckForUpdatesAtStart();
  EXPECT_EQ(CGlobalSettings::Instance().GetSetting(L"main", L"textWndSize").GetString(), L"stays");
}

TEST(Updates, CheckDueAfterSevenDaysOrAClockSetBackAndVersionsComparePartByPart) {
  std::tm base{};
  // The year counts from 1900 and the month from 0, so this is 10 March 2024 at noon; -1 below
  // lets mktime work out daylight saving.
  base.tm_year = 2024 - 1900;
  base.tm_mon = 2;
  base.tm_mday = 10;
  base.tm_hour = 12;
  base.tm_isdst = -1;
  // mktime rewrites the structure it is given, so it works on a copy and the date encoded below
  // stays as filled in.
  std::tm copy = base;
  const std::time_t then = std::mktime(&copy);
  const std::wstring stored = EncodeUpdateCheckDate(base);
  struct Case {
    const char* name;
    std::wstring value;
    std::time_t now;
    bool due;
  } cases[] = {
      {"6 days 23 hours", stored, then + 6 * 86400 + 23 * 3600, false},
      {"7 days", stored, then + 7 * 86400, true},
      {"in the future", stored, then - 3600 * 25, true},
      {"nothing stored", L"", then, true},
      {"not a date", L"bm90IGEgZGF0ZQ==", then, true},
  };
  // The limit itself is due: 604800 seconds are, 601200 are not. A stored date 25 hours ahead, an
  // empty one or an unreadable one also makes the check due rather than putting it off.
  for (const auto& c : cases) EXPECT_EQ(IsUpdateCheckDue(c.value, c.now), c.due) << c.name;
  // Base64 turns every 3 bytes begun into 4 characters: 40 bytes make 14 groups, so 56.
  EXPECT_EQ(stored.size(), 56u) << "40 bytes in Base64";

  // Run together as digits, 500100 would beat 51000; compared part by part, 5 is less than 51 and
  // settles it. In the next line the second part decides, whatever the 9 and 999 after it.
  EXPECT_LT(CompareVersions({5, 0, 0, 100}, {51, 0, 0, 0}), 0);
  EXPECT_GT(CompareVersions({5, 1, 0, 0}, {5, 0, 9, 999}), 0);
  EXPECT_EQ(CompareVersions({5, 0, 2, 17}, {5, 0, 2, 17}), 0);
}

}  // namespace
