// The settings file and the file helpers in a folder whose name is not in Latin letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_functions.h"
#include "foundation/settings.h"
#include "platform/win/utf8.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(NonLatinFolder, SettingsAreSavedLoadedAndSetAside) {
  tgtest::TempFolder temp;
  const fs::path folder =
      temp.Path() / win::Utf8FromWide(L"B\u00fccher/\u5e73\u5b89\u6642\u4ee3/\u041a\u043d\u0438\u0433\u0438");
  fs::create_directories(folder);
  const std::wstring file = win::WideFromPath(folder / "tgsettings.xml");

  CSettings list;
  list.SetSetting(L"\u8a2d\u5b9a", CSetting(L"folder", std::wstring(L"/\u672c/B\u00fccher")));
  ASSERT_EQ(list.Save(file, L"group"), 0);
  CSettings back;
  ASSERT_EQ(back.Load(file, L"group"), 0);
  EXPECT_EQ(back.GetSetting(L"\u8a2d\u5b9a", L"folder").GetValue(), L"/\u672c/B\u00fccher");

  // A file that does not load is moved aside, next to it, before the new one is written.
  std::ofstream(folder / "tgsettings.xml", std::ios::binary | std::ios::trunc) << "<settings><group";
  ASSERT_EQ(list.Save(file, L"group"), 0);
  EXPECT_TRUE(fs::exists(folder / "tgsettings.xml.unreadable"));
  ASSERT_EQ(back.Load(file, L"group"), 0);

  std::vector<std::wstring> files;
  ListFilesRecursive(win::WideFromPath(temp.Path() / win::Utf8FromWide(L"B\u00fccher")) + L"/", files, false);
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], file);
  EXPECT_EQ(files[1], file + L".unreadable");
}

}  // namespace
