#include "app/settings_file.h"

#include "foundation/file_functions.h"
#include "foundation/global_settings.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"
#include "platform/xml/dom.h"

namespace {

std::wstring FolderWithSeparator(const std::wstring& path) {
  const auto slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The reader takes the groups below any root; a well-formed file of something else (another
// program's, or one cut down to a stray element) is as unreadable as a broken one, instead
// of a file of no settings that the first-run wizard replaces.
bool HasSettingsRoot(const std::wstring& path) {
  xml::DOMDocument document;
  document.setResolveExternals(false);
  if (!document.load(path)) return false;
  const xml::Node root = document.documentElement();
  return root && root.nodeName() == L"settings";
}

}  // namespace

std::wstring UserSettingsFilePath() {
  std::wstring folder = shell::GetUserDataFolder();
  if (folder.empty()) return folder;
  if (folder.back() != L'/') folder += L'/';
  return folder + L"tgsettings.xml";
}

SettingsFileResult LoadUserSettings(const std::wstring& path) {
  if (path.empty()) return SettingsFileResult::kNoFolder;
  if (!PathExists(path)) return SettingsFileResult::kMissing;
  CSettings file;
  if (file.Load(path, L"group") != 0 || !HasSettingsRoot(path)) return SettingsFileResult::kUnreadable;
  CGlobalSettings& store = CGlobalSettings::Instance();
  store.Merge(&file);
  store.NotifyAll(kChangeByReplay, L"");
  return SettingsFileResult::kDone;
}

std::wstring LastBookInFile(const std::wstring& path) {
  CSettings file;
  if (path.empty() || !PathExists(path) || file.Load(path, L"group") != 0) return {};
  const CSetting resume = file.GetSetting(L"Settings", L"loadLastBook");
  if (!resume.GetValue().empty() && !resume.GetBool()) return {};
  return file.GetSetting(L"Settings", L"lastBookPath").GetString();
}

SettingsFileResult SaveUserSettings(const std::wstring& path) {
  if (path.empty()) return SettingsFileResult::kNoFolder;
  const std::wstring folder = FolderWithSeparator(path);
  if (!folder.empty() && !CreateFolderTree(folder)) return SettingsFileResult::kNoFolder;
  return CGlobalSettings::Instance().Save(path, L"group") == 0 ? SettingsFileResult::kDone
                                                               : SettingsFileResult::kNotWritten;
}
