#pragma once
// A page read into the document model on a thread of its own ahead of its page switch:
// a book's first page is read while the opening still reads the rest of the book.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/html/xhtml_page.h"

namespace html {
class Document;
}

class CPagePreload {
 public:
  CPagePreload() = default;
  ~CPagePreload();
  CPagePreload(const CPagePreload&) = delete;
  CPagePreload& operator=(const CPagePreload&) = delete;

  // Starts reading the page findPage names; findPage runs on the reading thread (finding
  // the page may read a file too) and answers empty when there is none. A reading not
  // taken yet is dropped.
  void Start(std::function<std::wstring()> findPage);
  // The page read for path, waiting for the reading, when that is the page started and
  // its file is unchanged since it was read; null otherwise. The reading is done with
  // either way. `written`, when given, gets the page as the view takes it, written on the
  // reading thread too (html::WriteViewPage): a large book's page takes hundreds of
  // milliseconds to write, which the view's thread would otherwise spend before the first
  // phrase is heard.
  std::shared_ptr<html::Document> Take(const std::wstring& path, std::optional<html::ViewPage>* written = nullptr);
  void Drop();

 private:
  struct Reading {
    std::mutex lock;
    std::condition_variable changed;
    bool pathKnown = false;
    bool finished = false;
    // Cleared when nobody takes the page any more: it is freed as soon as it is read.
    bool wanted = true;
    std::wstring path;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::shared_ptr<html::Document> document;
    std::optional<html::ViewPage> page;
  };
  static void Read(const std::shared_ptr<Reading>& reading, const std::function<std::wstring()>& findPage);
  void Work();
  static void Abandon(const std::shared_ptr<Reading>& reading);

  std::mutex m_lock;
  std::shared_ptr<Reading> m_reading;
  // One thread reads every page: the memory of the pages it read before, freed meanwhile,
  // is what it reads the next into (memory new to the process costs much more to touch).
  std::thread m_worker;
  std::condition_variable m_wake;
  std::function<std::wstring()> m_nextFind;
  std::shared_ptr<Reading> m_next;
  bool m_stopping = false;
};
