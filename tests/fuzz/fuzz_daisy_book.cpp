// A DAISY 2.02 book is an NCC and SMIL files of any quality: opening it and walking its
// phrases, sections and lists must end in an error code or a position, never a crash.
// The input holds ncc.html, a.smil, b.smil, c.smil and t.html (the text the SMIL files
// point into), separated by byte 0x01.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/formats/daisy/format_daisy.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "fuzz_support.h"
#include "tests/temp_folder.h"

namespace {

class QuietOwner : public CFormatOwner {
 public:
  int ReportFromFormat(int, const std::wstring&, const std::wstring&, const std::wstring&,
                       const std::wstring&) override {
    return 0;
  }
  int PeekMessages(int, int) override { return 0; }
  int OnAudioClipRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                            CSynchItem*) override {
    return 0;
  }
  int OnVideoClipsRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                             CSynchItem*) override {
    return 0;
  }
  int OnTtsItemRegistered(int, int, int, const std::wstring&, CSynchItem*, unsigned char) override { return 0; }
};

// What the conductor does with the queue after each move: tells the book of every entry
// as one batch and empties the queue.
void Dispatch(CSynchManager& manager, CFormatDAISY& format) {
  CSynchQueue& queue = manager.GetQueue();
  format.OnItemReached(nullptr, 1);
  for (auto& [info, kind] : queue.GetItems())
    if (kind != -1) format.OnItemReached(info, kind);
  queue.Clear();
  format.OnItemReached(nullptr, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"ncc.html", "a.smil", "b.smil", "c.smil", "t.html"};
  constexpr size_t kFiles = sizeof kNames / sizeof kNames[0];
  const std::vector<std::string> files = SplitFuzzInput(data, size, kFiles);
  tgtest::TempFolder folder("tg_fuzz_daisy_");
  if (folder.Path().empty()) return 0;
  for (size_t i = 0; i < kFiles; ++i) folder.Write(kNames[i], files[i]);

  CSynchManager manager;
  QuietOwner owner;
  CXMLReaderBase reader;
  CFormatDAISY format;
  format.SetSynchManager(&manager);
  format.SetOwner(&owner);
  format.SetReader(&reader);
  // The play mode comes from the input's length: by time (recorded audio) or by structure.
  manager.SetPlayMode(static_cast<int>(size % 3));
  if (format.Open(folder.File("ncc.html")) != 0) return 0;
  Dispatch(manager, format);
  for (int i = 0; i < 8 && format.NextItem() == 0; ++i) Dispatch(manager, format);
  const std::wstring position = format.GetPosition();
  (void)format.PrevItem();
  Dispatch(manager, format);
  (void)format.NextSection();
  (void)format.NextInNavList(L"Pages");
  (void)format.NextInNavList(L"noteref");
  Dispatch(manager, format);
  (void)format.GoToLast(1);
  Dispatch(manager, format);
  (void)format.PrevSection();
  (void)format.GoToTime(2.5);
  Dispatch(manager, format);
  (void)format.GoToPosition(position);
  (void)format.ComparePositions(position, format.GetPosition());
  (void)format.GetTotalTime();
  return 0;
}
