// Library.xml comes from disk, where anything may have happened to it: any bytes must read
// as a library or as a damaged file, and whatever was read must save and read back.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/win/utf8.h"
#include "ui/library/library_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInputFile file(data, size, ".xml");
  if (!file.ok()) return 0;
  const std::wstring path = win::WideFromUtf8(file.path());
  CLibraryListStorage storage;
  CLibraryList list;
  if (storage.Load(path, list) != 0) return 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    const CLibraryItem* item = list.GetItem(i);
    (void)item->GetLastUsedTime();
    (void)list.FindItem(item->GetPath(), item->GetUid(), true);
  }
  list.RemoveOlderThan(7, 0);
  if (storage.Save(path, list) != 0) __builtin_trap();
  CLibraryList back;
  if (storage.Load(path, back) != 0 || back.GetCount() != list.GetCount()) __builtin_trap();
  for (int i = 0; i < list.GetCount(); ++i)
    if (back.GetItem(i)->GetTitle() != list.GetItem(i)->GetTitle() ||
        back.GetItem(i)->GetPath() != list.GetItem(i)->GetPath())
      __builtin_trap();
  return 0;
}
