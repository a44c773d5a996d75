#pragma once
// Small DAISY 2.02 books written by the tests, and an owner that records what a book
// reader tells it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/formats/format_base.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/text_functions.h"
#include "temp_folder.h"

namespace daisytest {

using TempFolder = tgtest::TempFolder;

inline std::string Ncc(const std::string& head, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" + head +
         "</head><body>" + body + "</body></html>\n";
}

inline std::string Smil(const std::string& body, const std::string& seqAttributes = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smil><head></head><body><seq" + seqAttributes + ">" + body +
         "</seq></body></smil>\n";
}

// A par of a text and an audio clip, as the books write them.
inline std::string Par(const std::string& id, const std::string& textSrc, const std::string& begin,
                       const std::string& end, const std::string& extra = "") {
  return "<par endsync=\"last\" id=\"" + id + "\"" + extra + "><text src=\"" + textSrc + "\" id=\"" + id +
         "_t\"/><audio src=\"a.mp3\" clip-begin=\"npt=" + begin + "s\" clip-end=\"npt=" + end + "s\" id=\"" + id +
         "_a\"/></par>";
}

struct Registration {
  int hostId;
  int channelKey;
  int timelineKey;
  std::wstring id;
  double begin;
  double end;
  std::wstring path;
  CSynchItem* item;
};

struct TtsRegistration {
  int hostId;
  int channelKey;
  int timelineKey;
  std::wstring id;
  CSynchItem* item;
  bool hasAudio;
};

// Records every report and registration.
class RecordingOwner : public CFormatOwner {
 public:
  struct Report {
    int kind;
    std::wstring text1, text2, text3, text4;
  };

  int ReportFromFormat(int kind, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                       const std::wstring& t4) override {
    reports.push_back({kind, t1, t2, t3, t4});
    return 0;
  }
  int PeekMessages(int, int) override {
    ++peeks;
    if (onPeek) onPeek();
    return 0;
  }
  int OnAudioClipRegistered(int host, int channel, int timeline, const std::wstring& id, double* begin, double* end,
                            const std::wstring& path, CSynchItem* item) override {
    audio.push_back({host, channel, timeline, id, *begin, *end, path, item});
    return 0;
  }
  int OnVideoClipsRegistered(int host, int channel, int timeline, const std::wstring& id, double* begin, double* end,
                             const std::wstring& path, CSynchItem* item) override {
    video.push_back({host, channel, timeline, id, *begin, *end, path, item});
    return 0;
  }
  int OnTtsItemRegistered(int host, int channel, int timeline, const std::wstring& id, CSynchItem* item,
                          unsigned char hasAudio) override {
    tts.push_back({host, channel, timeline, id, item, hasAudio != 0});
    return 0;
  }
  int ReportError(const std::wstring& message, int code) override {
    errors.emplace_back(message, code);
    return 0;
  }

  std::vector<Report> ReportsOfKind(int kind) const {
    std::vector<Report> found;
    for (const auto& report : reports)
      if (report.kind == kind) found.push_back(report);
    return found;
  }

  std::vector<Report> reports;
  std::vector<Registration> audio;
  std::vector<Registration> video;
  std::vector<TtsRegistration> tts;
  std::vector<std::pair<std::wstring, int>> errors;
  int peeks = 0;
  std::function<void()> onPeek;
};

// A reader wired to a manager, a recording owner and a document reader.
template <class Format>
struct Wired {
  Wired() {
    format.SetSynchManager(&manager);
    format.SetOwner(&owner);
    format.SetReader(&reader);
  }

  // The text item of the current position (the first of the current host's first
  // timeline), or null.
  CSynchItem* CurrentItem() const {
    CSynchHost* host = manager.GetCurrentHost();
    return host ? host->GetCurrentItemOfKey(0) : nullptr;
  }
  // The id of the text item that the current item carries; empty without one.
  std::wstring CurrentTextId() const {
    if (CSynchItem* item = CurrentItem())
      for (CSynchInfoItem* info : item->GetInfoItems())
        if (std::string(info->GetClassName()) == "CTextInfoItem") return info->GetId();
    return {};
  }

  CSynchManager manager;
  RecordingOwner owner;
  CXMLReaderBase reader;
  Format format;
};

}  // namespace daisytest

namespace daisytest {

// A book made by the sample generator (silent audio), in its own temporary folder.
struct GeneratedBook {
  explicit GeneratedBook(int sections, int phrases) {
    const std::string tool = std::string(TG_BINARY_DIR) + "/tools/make_sample_book";
    const std::string command = "'" + tool + "' --fast --out '" + folder.Path().string() + "' --sections " +
                                std::to_string(sections) + " --phrases " + std::to_string(phrases) + " >/dev/null";
    made = std::system(command.c_str()) == 0;
  }
  std::wstring Ncc() const { return folder.File("ncc.html"); }

  TempFolder folder;
  bool made = false;
};

// What the conductor does with the queue: tells the book of every entry as one batch and
// empties the queue.
template <class Format>
void Dispatch(Wired<Format>& book) {
  auto& queue = book.manager.GetQueue();
  book.format.OnItemReached(nullptr, 1);
  bool any = false;
  for (auto& [info, kind] : queue.GetItems())
    if (kind != -1) {
      book.format.OnItemReached(info, kind);
      any = true;
    }
  queue.Clear();
  if (any) book.format.OnItemReached(nullptr, 2);
}

// The ids of the queue's entries of one kind, in order.
inline std::vector<std::wstring> QueuedIds(CSynchManager& manager, int kind, const char* className) {
  std::vector<std::wstring> ids;
  for (auto& [info, entryKind] : manager.GetQueue().GetItems())
    if (entryKind == kind && std::string(info->GetClassName()) == className) ids.push_back(info->GetId());
  return ids;
}

}  // namespace daisytest
