#include "platform/shell/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/xml/utf8.h"
#include "scoped_env.h"

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::wstring& folder) { return fs::path(xml::Utf8FromWide(folder)); }

using tgtest::ScopedEnv;

class ScratchRoot {
 public:
  ScratchRoot() {
    char pattern[] = "/tmp/tg-folders-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern)) / "Общие данные";
    fs::create_directories(root_ / "Brennix" / "Loomcraft");
  }
  ~ScratchRoot() {
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
};

// The build tree's share folder holds the program's data flat: the language file, the
// first-run defaults and the icons.
void ExpectBuildTreeShare(const fs::path& folder, const char* what) {
  EXPECT_TRUE(fs::is_regular_file(folder / "def_settings.xml")) << what << ": " << folder;
  EXPECT_TRUE(fs::is_regular_file(folder / "TGLang.xml")) << what << ": " << folder;
  EXPECT_TRUE(fs::is_directory(folder / "icons")) << what << ": " << folder;
}

}  // namespace

// Both overrides and both layouts go through the one lookup: our own data and another
// product's defaults live under the same root.
TEST(Folders, SharedDataLookup) {
  ScratchRoot scratch;
  const fs::path root = scratch.path();
  const fs::path ours = root / "Brennix" / "Tomeglider";
  struct Case {
    const char* what;
    std::optional<std::string> shareDir;
    std::optional<std::string> commonAppData;
    bool makeOurFolder;
    std::optional<fs::path> expectedOurs;  // empty: the build tree's share folder
  };
  const Case cases[] = {
      {"share dir wins", (root / "elsewhere").string(), root.string(), true, root / "elsewhere"},
      {"relative share dir ignored", std::string("relative/share"), root.string(), true, ours},
      {"common root with our folder", std::nullopt, root.string(), true, ours},
      {"common root without our folder", std::nullopt, root.string(), false, std::nullopt},
      {"no overrides", std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv share("TG_SHARE_DIR", c.shareDir);
    ScopedEnv common("TG_COMMON_APPDATA", c.commonAppData);
    std::error_code ignored;
    fs::remove_all(ours, ignored);
    if (c.makeOurFolder) fs::create_directories(ours);

    const fs::path found = PathOf(shell::GetCommonDataFolder());
    EXPECT_EQ(PathOf(shell::GetProductDataFolder(L"Tomeglider")), found) << c.what;
    if (c.expectedOurs)
      EXPECT_EQ(found, *c.expectedOurs) << c.what;
    else
      ExpectBuildTreeShare(found, c.what);

    if (c.commonAppData) {
      EXPECT_EQ(PathOf(shell::GetCommonAppDataFolder()), root) << c.what;
      // Other products never take our share dir nor the build tree's folder.
      EXPECT_EQ(PathOf(shell::GetProductDataFolder(L"Loomcraft")), root / "Brennix" / "Loomcraft") << c.what;
      EXPECT_EQ(PathOf(shell::GetProductDataFolder(L"Folioforge")), root / "Brennix" / "Folioforge") << c.what;
    } else {
      // A test program in the build tree finds the build tree's share folder as its root.
      ExpectBuildTreeShare(PathOf(shell::GetCommonAppDataFolder()), c.what);
    }
  }
}
