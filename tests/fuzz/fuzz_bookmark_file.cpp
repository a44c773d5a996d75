// A book's bookmark file comes from disk, where anything may have happened to it: any bytes
// must read as bookmarks or as a damaged file, and whatever was read must save and read
// back equal.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/win/utf8.h"
#include "ui/library/bookmark_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputFile file(data, size, ".xml");
  if (!file.ok()) return 0;
  const std::wstring path = win::WideFromUtf8(file.path());
  CBookmarkListStorage storage;
  CBookmarkList list;
  if (storage.Load(path, list) != 0) return 0;
  if (storage.Save(path, list) != 0) __builtin_trap();
  CBookmarkList back;
  if (storage.Load(path, back) != 0 || back.GetCount() != list.GetCount() || back.GetTitle() != list.GetTitle() ||
      back.GetUid() != list.GetUid())
    __builtin_trap();
  for (int i = 0; i < list.GetCount(); ++i) {
    const CBookmarkItem& a = list.GetItems()[i];
    const CBookmarkItem& b = back.GetItems()[i];
    if (a.GetTitle() != b.GetTitle() || a.GetNote() != b.GetNote() ||
        a.GetAbsolutePosition() != b.GetAbsolutePosition() || a.GetAudioNotePath() != b.GetAudioNotePath() ||
        a.GetAudioNoteLength() != b.GetAudioNoteLength())
      __builtin_trap();
  }
  return 0;
}
