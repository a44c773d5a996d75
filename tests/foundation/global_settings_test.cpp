/*
 * Drives the one process-wide settings store through listeners and an observer, and compares what
 * they were told as lines of text. Both kinds of receiver write to the shared g_log, so one
 * comparison covers who was told, in which order, the old and new values and the reason. The
 * reasons seen here are 1 for a plain set, 2 for the replay on subscribing, 3 for a default being
 * stored and 4 as passed to NotifyAll. The fixture empties the store around each test, because its
 * contents would otherwise carry over. Subscribing itself notifies, so tests clear the log before
 * the step they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "foundation/global_settings.h"
#include "foundation/settings_access.h"

namespace {

// Every notification, in order, as "who:group/name old->new (reason)".
std::vector<std::wstring> g_log;

// The reason is not passed in but read from the store, so this has to run while the notification
// is still being delivered. Only the old setting's type is written: a change from 5 to 6 gives
// "obs:G/k Int'5'->'6' (1)".
std::wstring Describe(const std::wstring& who, const std::wstring& group, const CSetting& oldSetting,
                      const CSetting& newSetting) {
  return who + L":" + group + L"/" + newSetting.GetName() + L" " + CSetting::TypeName(oldSetting.GetTypeId()) + L"'" +
         oldSetting.GetValue() + L"'->'" + newSetting.GetValue() + L"' (" +
         std::to_wstring(CGlobalSettings::Instance().GetChangeReason()) + L")";
}

// A listener with fixed groups and defaults that logs each notification under its name. The
// counters are public so that tests can check them directly.
class Listener : public CSettingsAccess {
 public:
  Listener(std::wstring name, std::vector<std::wstring> groups,
           std::vector<std::pair<std::wstring, CSetting>> defaults = {})
      : m_name(std::move(name)), m_groups(std::move(groups)), m_defaults(std::move(defaults)) {}
  // The store does not own its listeners: each leaves it before it goes.
  ~Listener() override { CGlobalSettings::Instance().Unregister(this); }
  std::vector<std::wstring> GetSettingGroups() override { return m_groups; }
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override {
    g_log.push_back(Describe(m_name, group, oldSetting, newSetting));
    // Asked during the callback, since the answer belongs to the change being delivered: true for
    // reason 1, false for the replays and defaults with reasons 2 and 3.
    userChanges.push_back(IsUserChange());
  }
  void RegisterDefaultSettings() override {
    ++defaultsRegistered;
    // Offers a default; the store keeps it only if it has no defined value of that name yet.
    for (const auto& [group, setting] : m_defaults) RegisterDefault(group, setting);
  }
  int defaultsRegistered = 0;
  std::vector<bool> userChanges;

 private:
  std::wstring m_name;
  std::vector<std::wstring> m_groups;
  std::vector<std::pair<std::wstring, CSetting>> m_defaults;
};

// The store holds a single observer, which hears of changes in whatever group and is handed the
// reason as an argument.
class Observer : public CGlobalObserver {
 public:
  void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting, int reason) override {
    // The argument and the store's own reason must agree, as listeners have only the latter to go
    // by.
    EXPECT_EQ(reason, CGlobalSettings::Instance().GetChangeReason());
    g_log.push_back(Describe(L"obs", group, oldSetting, newSetting));
  }
};

class GlobalSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store().SetGroups({});
    store().SetObserver(&observer);
    // Cleared last, so that nothing logged while the store was being reset reaches the test.
    g_log.clear();
  }
  void TearDown() override {
    // The observer is a member of the fixture and dies with it, while the store lives on, so the
    // pointer must be taken back here.
    store().SetObserver(nullptr);
    store().SetGroups({});
  }
  static CGlobalSettings& store() { return CGlobalSettings::Instance(); }
  void Subscribe(Listener& l) { l.Subscribe(); }
  Observer observer;
};

}  // namespace

TEST_F(GlobalSettingsTest, SetterIsNotToldOthersAreAfterTheObserver) {
  Listener a(L"a", {L"G"}), b(L"b", {L"G"}), other(L"o", {L"H"});
  Subscribe(a);
  Subscribe(b);
  Subscribe(other);
  g_log.clear();
  // The setter passes itself as the sender and is left out. With no earlier value, the old setting
  // is reported as Undefined with empty text.
  a.SetSetting(L"G", CSetting(L"k", 5));
  a.SetSetting(L"G", CSetting(L"k", 6));
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"obs:G/k Undefined''->'5' (1)", L"b:G/k Undefined''->'5' (1)",
                                              L"obs:G/k Int'5'->'6' (1)", L"b:G/k Int'5'->'6' (1)"}));
  EXPECT_EQ(b.userChanges, (std::vector<bool>{true, true}));
  g_log.clear();
  // The value is already 6. The three lines come from the observer, a and b; the third listener
  // follows only group H.
  store().SetSetting(nullptr, L"G", CSetting(L"k", 6), 1);
  EXPECT_EQ(g_log.size(), 3u) << "a null sender tells everyone, even of an equal value";
}

TEST_F(GlobalSettingsTest, DefaultsAreStoredOnlyWhenNothingIsThere) {
  // The qualified call goes to the base class and stores without telling anyone, which lets a test
  // prepare contents as if they had been loaded.
  store().CSettings::SetSetting(L"G", CSetting(L"fromFile", 1));
  // A setting with a name but no value: it is present in the group, yet still counts as missing
  // when a default is offered.
  CSetting undefined(L"undef");
  store().CSettings::SetSetting(L"G", undefined);
  Listener watcher(L"w", {L"G"});
  Subscribe(watcher);
  g_log.clear();
  Listener l(L"l", {L"G"},
             {{L"G", CSetting(L"fromFile", 9)}, {L"G", CSetting(L"undef", 2)}, {L"G", CSetting(L"new", 3)}});
  // The defaults go in before the new listener's replay. So the observer and the watcher hear of
  // the two that were stored with reason 3, and the new listener first meets them in its replay.
  Subscribe(l);
  EXPECT_EQ(store().GetSetting(L"G", L"fromFile").GetInt(), 1);
  EXPECT_EQ(store().GetSetting(L"G", L"undef").GetInt(), 2);
  EXPECT_EQ(store().GetSetting(L"G", L"new").GetInt(), 3);
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"obs:G/undef Undefined''->'2' (3)", L"w:G/undef Undefined''->'2' (3)",
                                              L"obs:G/new Undefined''->'3' (3)", L"w:G/new Undefined''->'3' (3)",
                                              // the replay to the new listener, with the observer after each
                                              L"l:G/fromFile Int'1'->'1' (2)", L"obs:G/fromFile Int'1'->'1' (2)",
                                              L"l:G/undef Int'2'->'2' (2)", L"obs:G/undef Int'2'->'2' (2)",
                                              L"l:G/new Int'3'->'3' (2)", L"obs:G/new Int'3'->'3' (2)"}));
  // Clearing g_log does not touch this list: two entries are from the watcher's own replay of
  // fromFile and undef, two from the defaults stored later.
  EXPECT_EQ(watcher.userChanges, (std::vector<bool>{false, false, false, false})) << "replays and defaults";
}

TEST_F(GlobalSettingsTest, SubscribeReplaysOnlyStoredGroupsAndRegistersOnce) {
  store().CSettings::SetSetting(L"A", CSetting(L"x", 1));
  store().CSettings::SetSetting(L"A", CSetting(L"y", 2));
  // Nothing is stored under B, so that group adds no lines to the replay.
  Listener l(L"l", {L"A", L"B"});
  Subscribe(l);
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"l:A/x Int'1'->'1' (2)", L"obs:A/x Int'1'->'1' (2)",
                                              L"l:A/y Int'2'->'2' (2)", L"obs:A/y Int'2'->'2' (2)"}));
  EXPECT_TRUE(l.IsRegistered());
  // The listener is already registered, so its defaults are not offered again, but the replay adds
  // four more lines to the first four.
  l.Subscribe();
  EXPECT_EQ(l.defaultsRegistered, 1);
  EXPECT_EQ(g_log.size(), 8u) << "a second subscription replays again";
  // Leaving also resets the registered state, which is why the next subscription offers the
  // defaults a second time.
  store().Unregister(&l);
  EXPECT_FALSE(l.IsRegistered());
  l.Subscribe();
  EXPECT_EQ(l.defaultsRegistered, 2);
}

TEST_F(GlobalSettingsTest, NotifyAllReplaysPerListenerWithTheObserverOnceAndHonoursTheFilter) {
  store().CSettings::SetSetting(L"G", CSetting(L"a", 1));
  store().CSettings::SetSetting(L"G", CSetting(L"b", 2));
  // No listener follows this group, so not even the observer is told of it below.
  store().CSettings::SetSetting(L"Lonely", CSetting(L"z", 0));
  Listener first(L"1", {L"G"}), second(L"2", {L"G"});
  Subscribe(first);
  Subscribe(second);
  g_log.clear();
  store().NotifyAll(4, L"");
  // The observer is told of each setting once, alongside the first listener; the second listener's
  // replay goes without it.
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"1:G/a Int'1'->'1' (4)", L"obs:G/a Int'1'->'1' (4)",
                                              L"1:G/b Int'2'->'2' (4)", L"obs:G/b Int'2'->'2' (4)",
                                              L"2:G/a Int'1'->'1' (4)", L"2:G/b Int'2'->'2' (4)"}));
  g_log.clear();
  store().NotifyAll(4, L"Other");
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(store().GetChangeReason(), 4);
}

TEST_F(GlobalSettingsTest, ListenersMaySetSettingsWhileBeingTold) {
  struct Chain : Listener {
    using Listener::Listener;
    void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override {
      Listener::OnSettingChanged(group, oldSetting, newSetting);
      // A nested set from inside the callback. It is delivered in full before the outer one goes
      // on, so the other listener hears of "second" before "first", and the chain, being the
      // sender, does not hear of "second".
      if (newSetting.GetName() == L"first") SetSetting(L"G", CSetting(L"second", 2));
    }
  };
  Chain chain(L"c", {L"G"});
  Listener other(L"o", {L"G"});
  Subscribe(chain);
  Subscribe(other);
  g_log.clear();
  store().SetSetting(nullptr, L"G", CSetting(L"first", 1), 1);
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"obs:G/first Undefined''->'1' (1)", L"c:G/first Undefined''->'1' (1)",
                                              L"obs:G/second Undefined''->'2' (1)", L"o:G/second Undefined''->'2' (1)",
                                              L"o:G/first Undefined''->'1' (1)"}));
}

// A listener told of a change may unregister and destroy another one (a window closing
// another), or itself; the store never calls a listener that has gone.
TEST_F(GlobalSettingsTest, AListenerRemovedDuringANotificationIsNotToldAnyMore) {
  struct Closer : Listener {
    using Listener::Listener;
    void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override {
      Listener::OnSettingChanged(group, oldSetting, newSetting);
      // Destroys a listener while the store is still going through its listeners. A replay calls
      // this twice, and resetting an empty optional the second time does nothing.
      if (victim) victim->reset();  // its destructor unregisters it
    }
    std::optional<Listener>* victim = nullptr;
  };
  enum class Path { Set, Replay };
  // A single change and a full replay are both tried, each on a store emptied anew.
  for (Path path : {Path::Set, Path::Replay}) {
    store().SetGroups({});
    Closer closer(L"c", {L"G"});
    std::optional<Listener> victim;
    victim.emplace(L"v", std::vector<std::wstring>{L"G"});
    // The closer has to subscribe first, so that it is told before the victim and can remove it in
    // time.
    Subscribe(closer);
    Subscribe(*victim);
    store().SetSetting(nullptr, L"G", CSetting(L"a", 1), 1);
    store().SetSetting(nullptr, L"G", CSetting(L"b", 2), 1);
    g_log.clear();
    // Set only now, because the notifications during the preparation would already have destroyed
    // the victim.
    closer.victim = &victim;
    if (path == Path::Set)
      store().SetSetting(nullptr, L"G", CSetting(L"a", 3), 1);
    else
      store().NotifyAll(4, L"");
    EXPECT_FALSE(victim.has_value());
    for (const auto& line : g_log) EXPECT_NE(line.substr(0, 2), L"v:") << std::string(line.begin(), line.end());
  }
}

TEST_F(GlobalSettingsTest, AListenerThatLeavesDuringItsReplayHearsNoMore) {
  struct Quitter : Listener {
    using Listener::Listener;
    void OnSettingChanged(std::wstring group, CSetting oldSetting, CSetting newSetting) override {
      Listener::OnSettingChanged(group, oldSetting, newSetting);
      // This destroys the very object whose method is running, so it must stay the last statement:
      // no member may be touched after it.
      if (self) self->reset();
    }
    std::optional<Quitter>* self = nullptr;
  };
  store().SetSetting(nullptr, L"G", CSetting(L"a", 1), 1);
  // A second setting is needed, so that the replay still has something to deliver after the
  // listener has gone.
  store().SetSetting(nullptr, L"G", CSetting(L"b", 2), 1);
  std::optional<Quitter> quitter;
  quitter.emplace(L"q", std::vector<std::wstring>{L"G"});
  // Must be set before subscribing, as the replay runs inside Subscribe and the object no longer
  // exists when that call returns.
  quitter->self = &quitter;
  g_log.clear();
  quitter->Subscribe();
  EXPECT_FALSE(quitter.has_value());
  EXPECT_EQ(
      std::count_if(g_log.begin(), g_log.end(), [](const std::wstring& line) { return line.substr(0, 2) == L"q:"; }),
      1);
}
