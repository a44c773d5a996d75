// The registry file: values by key and name, written whole through a temporary file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/registry.h"

using namespace win;

namespace {

// Each test gets a fresh folder and a registry file of its own in it, so no values carry over from
// one test to the next.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tg-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = std::filesystem::path(pattern);
    // A folder named with non-Latin letters, made on first write.
    file_ = root_ / std::filesystem::path(u8"Настройки 設定") / "registry.xml";
    // Names the same file as file_, which lets a test write or read it behind the registry's back.
    SetRegistryFilePath(root_.wstring() + L"/Настройки 設定/registry.xml");
  }
  void TearDown() override {
    SetRegistryFilePath(L"");
    std::filesystem::remove_all(root_);
  }
  // A file that cannot be opened gives an empty text, so a search in it finds nothing and the
  // check fails.
  std::string FileText() {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path root_, file_;
};

TEST_F(Registry, ValuesRoundTripByTypeAndNamesIgnoreCase) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brennix", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Brennix", &key), ERROR_SUCCESS);
  EXPECT_TRUE(RegSetString(key, L"Path", L"/home/ünï/книги"));
  DWORD number = 0xDEADBEEF;
  EXPECT_EQ(RegSetValueExW(key, L"count", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  // The zero and the byte above 0x7F would be lost or changed if the value were stored as plain
  // text.
  const BYTE blob[] = {0, 1, 0xFE, 0x7F};
  EXPECT_EQ(RegSetValueExW(key, L"blob", REG_BINARY, blob, 4), ERROR_SUCCESS);
  RegCloseKey(key);

  // Other letter case and a trailing backslash must still lead to the key created above.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\BRENNIX\\", 0, KEY_READ, &key), ERROR_SUCCESS);
  std::wstring text;
  EXPECT_TRUE(RegQueryString(key, L"PATH", text));
  EXPECT_EQ(text, L"/home/ünï/книги");
  DWORD type = 0, size = 0, read = 0;
  // Without a buffer the call reports only type and size; the 4 it leaves in size is then the
  // buffer length for the next call.
  EXPECT_EQ(RegQueryValueExW(key, L"count", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(key, L"count", &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, number);
  BYTE back[4] = {};
  // Two bytes are too few for the four stored. The failed call puts 4 into size, which is why the
  // next one succeeds without setting it again.
  size = 2;
  EXPECT_EQ(RegQueryValueExW(key, L"blob", &type, back, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(key, L"blob", &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(0, std::memcmp(back, blob, 4));
  EXPECT_EQ(RegDeleteValueW(key, L"count"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"count", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // The other root is another key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Brennix", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Deleting a key takes the keys below it.
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Brennix\\Sub", &key);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brennix"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brennix\\Sub", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClosedOrUnknownKeysFail) {
  HKEY key = nullptr;
  std::wstring text = L"untouched";
  // No open or create call returned this handle; the failed query must leave the caller's text
  // alone.
  EXPECT_FALSE(RegQueryString(reinterpret_cast<HKEY>(0x42), L"x", text));
  EXPECT_EQ(text, L"untouched");
  EXPECT_NE(RegOpenKeyExW(reinterpret_cast<HKEY>(0x42), L"x", 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"K", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The variable still holds the old handle value, which must be refused after closing.
  EXPECT_FALSE(RegSetString(key, L"x", L"y"));
}

TEST_F(Registry, BrokenFileReadsEmptyAndIsKeptAsideBeforeTheFirstWrite) {
  std::filesystem::create_directories(file_.parent_path());
  { std::ofstream(file_) << "<registry><key root="; }
  HKEY key = nullptr;
  // The file breaks off inside a tag, so it cannot be parsed; the key is reported as missing, not
  // as an error of another kind.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"K", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"K", &key), ERROR_SUCCESS);
  EXPECT_TRUE(RegSetString(key, L"v", L"1.5"));
  RegCloseKey(key);
  std::filesystem::path aside = file_;
  // Appends to the file name itself, giving registry.xml.broken beside the new file.
  aside += ".broken";
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_NE(FileText().find("1.5"), std::string::npos);
  // No temporary file is left in the folder.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(file_.parent_path())) files += entry.is_regular_file();
  // The new file and the one kept aside; a leftover temporary file would make it 3.
  EXPECT_EQ(files, 2);
}

}  // namespace
