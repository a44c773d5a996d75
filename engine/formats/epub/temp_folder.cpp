/*
 * Owns one unpacking folder for the life of the object: an empty m_path means there is nothing to
 * remove, so a failed creation and a Release both leave the destructor with no work.
 */
#include "engine/formats/epub/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "engine/view/html_viewer.h"
#include "foundation/own_temp_folder.h"
#include "foundation/text_functions.h"

EpubTempFolder::EpubTempFolder() : m_path(MakeOwnTempFolder("tg_epub_")) {}

EpubTempFolder::~EpubTempFolder() {
  if (!m_path.empty()) RemoveEpubFolder(m_path);
}

std::wstring EpubTempFolder::Release() {
  std::wstring path = std::move(m_path);
  m_path.clear();
  return path;
}

void RemoveEpubFolder(const std::wstring& folder) {
  if (folder.empty()) return;
  CHtmlViewer::ForgetBuiltPages(folder);
  std::error_code ignored;
  std::filesystem::remove_all(ToNarrow(folder), ignored);
}
