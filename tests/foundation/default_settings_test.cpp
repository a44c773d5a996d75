/*
 * Tests shared default settings: where their file lies for a product, how loading reports a
 * missing or broken file, which engine voice is chosen first, how the defaults are merged into
 * other settings, and how registry values are read from an XML file. Tests that touch the disk use
 * a fixture that points the data folders, through environment variables, at a fresh temporary
 * tree, so computed paths land inside it. The others build their settings in memory.
 */
#include "foundation/default_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct FakeVoice {
  std::wstring m_name;
};
// Stands in for a speech engine with a voice list, whose index is the answer ChooseInitialVoice
// gives, and an availability flag.
struct FakeEngine {
  std::vector<FakeVoice> voices;
  bool available = true;
  const std::vector<FakeVoice>& GetVoices() const { return voices; }
  bool IsAvailable() const { return available; }
};

class DefaultSettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tg-defaults-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("TG_COMMON_APPDATA", (root_ / "common").c_str(), 1);
    fs::create_directories(root_ / "Brennix" / "Tomeglider");
    fs::create_directories(root_ / "common" / "Brennix" / "Tomeglider");
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteRegistry(const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a key is opened.
    std::ofstream(root_ / "Brennix" / "Tomeglider" / "registry.xml") << text;
  }

  fs::path root_;
};

void AddNames(CSettings& list, const std::wstring& group, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names) list.SetSetting(group, CSetting(n, L""));
}

TEST(DefaultSettings, ProductFolders) {
  struct Case {
    int product;
    const wchar_t* folder;
  };
  // The numbers 5 and -1 have no folder of their own and share one fallback.
  for (const Case c : {Case{10, L"Tomeglider"}, Case{11, L"BrennixInkwell"}, Case{18, L"Loomcraft"},
                       Case{23, L"Folioforge"}, Case{5, L"Brx_konf"}, Case{-1, L"Brx_konf"}}) {
    EXPECT_EQ(CDefaultSettings::ProductFolderName(c.product), c.folder) << c.product;
  }
}

TEST_F(DefaultSettingsFiles, PathAndLoading) {
  const std::wstring path = CDefaultSettings::GetSharedDefaultsPath(10);
  EXPECT_EQ(fs::path(path), root_ / "common" / "Brennix" / "Tomeglider" / "def_settings.xml");
  EXPECT_EQ(fs::path(CDefaultSettings::GetSharedDefaultsPath(5)).parent_path().filename(), "Brx_konf");

  CDefaultSettings missing;
  EXPECT_EQ(missing.LoadSharedDefaults(10), 1);

  // Cut off in the middle of a tag: the load must return 1, as for a missing file, and leave no
  // half-read groups behind.
  std::ofstream(fs::path(path)) << "<settings><group name=";
  CDefaultSettings broken;
  EXPECT_EQ(broken.LoadSharedDefaults(10), 1);
  EXPECT_TRUE(broken.GetGroups().empty());

  CSettings written;
  AddNames(written, CDefaultSettings::kCloseVoicesGroup, {L"B"});
  // Values are kept as text: the number 3 written here is read back below as L"3".
  written.SetSetting(L"Voice", CSetting(L"speed", 3));
  ASSERT_EQ(written.Save(path, L"group"), 0);
  CDefaultSettings loaded;
  EXPECT_EQ(loaded.LoadSharedDefaults(10), 0);
  EXPECT_EQ(loaded.GetSetting(L"Voice", L"speed").GetValue(), L"3");
}

TEST(DefaultSettings, ChoosingTheInitialVoice) {
  struct Case {
    const char* what;
    std::vector<const wchar_t*> close;  // null: no such group
    std::vector<const wchar_t*> init;
    // These flags, not the lists, decide whether a group is set up, so an empty group and an
    // absent one are separate cases.
    bool hasClose, hasInit;
    std::vector<std::wstring> engine;
    bool available;
    int expected;
  };
  // Here close holds the preferred names, init the names to pass over, and expected an index into
  // engine or -1. In the first row A is preferred but passed over, so B is tried and found at 1.
  // In the fourth, X is tried and the engine lacks it; D is not tried, and as the engine is
  // unavailable there is no fallback to its first voice, which gives -1.
  const Case cases[] = {
      {"preferred voice not passed over", {L"A", L"B"}, {L"A"}, true, true, {L"C", L"B"}, true, 1},
      {"preferred voice missing: first engine voice", {L"X"}, {L"Z"}, true, true, {L"C", L"D"}, true, 0},
      {"first engine voice not passed over", {}, {L"C"}, false, true, {L"C", L"D"}, true, 1},
      {"only the first preferred voice is tried", {L"X", L"D"}, {}, true, true, {L"C", L"D"}, false, -1},
      {"every voice passed over", {}, {L"C", L"D"}, false, true, {L"C", L"D"}, true, -1},
      {"no pass-over group still chooses", {L"D"}, {}, true, false, {L"C", L"D"}, true, 1},
      {"no groups at all still chooses", {}, {}, false, false, {L"C", L"D"}, true, 0},
      {"engine unavailable and nothing preferred", {}, {}, false, false, {L"C"}, false, -1},
      {"no voices", {L"A"}, {}, true, true, {}, true, -1},
  };
  for (const auto& c : cases) {
    CDefaultSettings defaults;
    if (c.hasClose) {
      // Adding one entry and removing it sets up the group even when its list is empty; the loop
      // alone would add nothing then.
      defaults.SetSetting(CDefaultSettings::kCloseVoicesGroup, CSetting(L"placeholder"));
      defaults.RemoveSetting(CDefaultSettings::kCloseVoicesGroup, L"placeholder");
      for (auto n : c.close) defaults.SetSetting(CDefaultSettings::kCloseVoicesGroup, CSetting(n, L""));
    }
    if (c.hasInit) {
      defaults.SetSetting(CDefaultSettings::kInitVoicesGroup, CSetting(L"placeholder"));
      defaults.RemoveSetting(CDefaultSettings::kInitVoicesGroup, L"placeholder");
      for (auto n : c.init) defaults.SetSetting(CDefaultSettings::kInitVoicesGroup, CSetting(n, L""));
    }
    FakeEngine engine;
    for (const auto& n : c.engine) engine.voices.push_back({n});
    engine.available = c.available;
    EXPECT_EQ(defaults.ChooseInitialVoice(engine), c.expected) << c.what;
  }
}

// Merging overwrites what both sides have and keeps the rest: speed goes from 1 to 5, pitch stays
// 2. The two voice groups must be absent from the target yet still present in the defaults, whose
// four groups are counted at the end.
TEST(DefaultSettings, MergeLeavesTheVoiceGroupsOut) {
  CDefaultSettings defaults;
  AddNames(defaults, CDefaultSettings::kCloseVoicesGroup, {L"A"});
  AddNames(defaults, CDefaultSettings::kInitVoicesGroup, {L"B"});
  defaults.SetSetting(L"Voice", CSetting(L"speed", 5));
  defaults.SetSetting(L"Settings", CSetting(L"loadLastBook", true));

  CSettings target;
  target.SetSetting(L"Voice", CSetting(L"speed", 1));
  target.SetSetting(L"Voice", CSetting(L"pitch", 2));
  EXPECT_EQ(defaults.MergeIntoExceptVoiceGroups(&target), 0);
  EXPECT_EQ(target.FindGroupIndex(CDefaultSettings::kCloseVoicesGroup), -1);
  EXPECT_EQ(target.FindGroupIndex(CDefaultSettings::kInitVoicesGroup), -1);
  EXPECT_EQ(target.GetSetting(L"Voice", L"speed").GetValue(), L"5");
  EXPECT_EQ(target.GetSetting(L"Voice", L"pitch").GetValue(), L"2");
  EXPECT_EQ(target.GetSetting(L"Settings", L"loadLastBook").GetValue(), L"True");
  EXPECT_NE(defaults.FindGroupIndex(CDefaultSettings::kCloseVoicesGroup), -1);
  EXPECT_NE(defaults.FindGroupIndex(CDefaultSettings::kInitVoicesGroup), -1);
  EXPECT_EQ(defaults.GetGroups().size(), 4u);
  EXPECT_EQ(defaults.MergeIntoExceptVoiceGroups(nullptr), 1);
}

TEST_F(DefaultSettingsFiles, RegistryValues) {
  WriteRegistry(
      "<registry><key root=\"HKEY_LOCAL_MACHINE\" path=\"Software\\Brennix\">"
      "<value name=\"ttsExcludePath\">/opt/list.xml</value><value name=\"empty\"></value></key></registry>");
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    bool opens, found;
    std::wstring text;
  };
  const std::wstring common = (root_ / "common").wstring();
  // Key and value names match whatever their case. An empty value is found and replaces the text,
  // while a missing one leaves it untouched. The last row is not in the XML; its answer is the
  // folder set in TG_COMMON_APPDATA.
  const Case cases[] = {
      {L"Software\\Brennix", L"ttsExcludePath", true, true, L"/opt/list.xml"},
      {L"software\\BRENNIX", L"TTSEXCLUDEPATH", true, true, L"/opt/list.xml"},
      {L"Software\\Brennix", L"empty", true, true, L""},
      {L"Software\\Brennix", L"missing", true, false, L"untouched"},
      {L"Software\\Other", L"ttsExcludePath", false, false, L"untouched"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"Common AppData", true, true, common},
  };
  for (const auto& c : cases) {
    CRegistryKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, c.key), c.opens) << c.key;
    std::wstring text = L"untouched";
    // Queried even when Open failed: a key that is not open must return false and leave the text
    // alone.
    EXPECT_EQ(key.QueryString(text, c.value), c.found) << c.value;
    EXPECT_EQ(text, c.text) << c.value;
    key.Close();
    EXPECT_FALSE(key.QueryString(text, c.value));
  }
}

TEST_F(DefaultSettingsFiles, BrokenOrMissingRegistryFileHasNoKeys) {
  // Nothing has been written yet, so the first Open meets a missing registry file and the second a
  // broken one.
  CRegistryKey key;
  EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, L"Software\\Brennix"));
  WriteRegistry("<registry><key root=");
  EXPECT_FALSE(key.Open(HKEY_LOCAL_MACHINE, L"Software\\Brennix"));
  EXPECT_FALSE(key.Open(nullptr, L"Software\\Brennix"));
}

}  // namespace
