/*
 * Lets a test drive a CFormatText without a real window or conductor and look at the effects
 * afterwards. TextBookRig makes the connections in its constructor; the test then opens and moves
 * the book, and reads the lists in the owner or asks Current() for the position. The owner's
 * callbacks answer 0 whatever they are given, so the book meets no refusal from them. The two
 * string functions at the end build input text.
 */
#pragma once
// Test doubles for the text book: an owner that records what the book tells it, a view
// that holds one document, and scratch text files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/format_base.h"
#include "engine/formats/text/format_text.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "platform/html/document.h"
#include "temp_folder.h"

struct RecordedReport {
  int kind = 0;
  std::wstring text1, text2, text3, text4;
};

class RecordingOwner : public CFormatOwner {
 public:
  int ReportFromFormat(int kind, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                       const std::wstring& t4) override {
    reports.push_back({kind, t1, t2, t3, t4});
    return 0;
  }
  int PeekMessages(int, int) override {
    ++peeks;
    // Runs in the middle of the book's own work, so a test can act there, for example to interrupt
    // it.
    if (onPeek) onPeek();
    return 0;
  }
  int OnAudioClipRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                            CSynchItem*) override {
    return 0;
  }
  int OnVideoClipsRegistered(int, int, int, const std::wstring&, double*, double*, const std::wstring&,
                             CSynchItem*) override {
    return 0;
  }
  int OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, CSynchItem* item,
                          unsigned char hasAudio) override {
    // Only the presence of the item is kept, not the pointer, so a record stays readable after the
    // item is gone.
    speech.push_back({hostId, channelKey, timelineKey, itemId, item != nullptr, hasAudio != 0});
    return 0;
  }

  struct Speech {
    int hostId, channelKey, timelineKey;
    std::wstring id;
    bool hasItem, hasAudio;
  };
  std::vector<RecordedReport> reports;
  std::vector<Speech> speech;
  int peeks = 0;
  std::function<void()> onPeek;
};

class DocumentBrowser : public TextBookBrowser {
 public:
  // Null until the test puts a document in place.
  html::Document* GetShownDocument() override { return document.get(); }
  std::shared_ptr<html::Document> document;
};

using ScratchFolder = tgtest::TempFolder;

// A text book wired to its owner, manager and view, as the conductor wires it.
struct TextBookRig {
  TextBookRig() {
    manager.SetPlayMode(2);
    book.SetOwner(&owner);
    book.SetSynchManager(&manager);
    book.SetBrowser(&browser);
  }
  // The sentence the manager is at.
  std::wstring Current() {
    // Looks at key 0 only and returns the id of the first text item there; without a host, an item
    // or a text the result is empty.
    CSynchHost* host = manager.GetCurrentHost();
    CSynchItem* item = host ? host->GetCurrentItemOfKey(0) : nullptr;
    if (item)
      for (CSynchInfoItem* info : item->GetInfoItems())
        if (dynamic_cast<CTextInfoItem*>(info)) return info->GetId();
    return {};
  }

  // The book is declared last and so destroyed first, while the owner, manager and browser it
  // points to still exist.
  RecordingOwner owner;
  CSynchManager manager;
  DocumentBrowser browser;
  CFormatText book;
};

// "Sentence 0. Sentence 1. ..." with count sentences.
inline std::string NumberedSentences(int count) {
  std::string text;
  // The last sentence also ends in a blank: 2 gives "Sentence 0. Sentence 1. ".
  for (int i = 0; i < count; ++i) text += "Sentence " + std::to_string(i) + ". ";
  return text;
}

inline std::string Utf16Le(const std::u16string& text, bool withMark) {
  std::string bytes = withMark ? std::string("\xFF\xFE") : std::string();
  for (char16_t unit : text) {
    // Low byte first: U+5E73 becomes 73 5E.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
