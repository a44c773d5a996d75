#pragma once
// The prompt store: every visible and spoken text of the interface, looked up by group
// (entry) and key (item) in the language file, with the English default given by the
// caller.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/xml/dom.h"

class CPrompts {
 public:
  CPrompts();
  virtual ~CPrompts();
  CPrompts(const CPrompts&) = delete;
  CPrompts& operator=(const CPrompts&) = delete;

  // The process-wide store.
  static CPrompts& Instance();

  // Loads the language file, waiting at most the load time-out for it; 0 on success,
  // 1 on any failure (the store then answers with the callers' defaults).
  int Load(const std::wstring& path);
  void Unload();

  // The item's text, or the default when the file, the language, the entry or the item
  // is missing, or the item is empty. An empty language code means the store's own.
  std::wstring GetPrompt(const std::string& language, const std::string& entry, const std::string& item,
                         const std::wstring& defaultText) const;
  // The text of the data item's first CDATA section; empty when there is none.
  std::wstring GetDataItem(const std::string& language, const std::string& name) const;
  int GetDefaultLanguage() const;
  std::string GetLanguageCode() const { return m_languageCode; }
  std::wstring GetCurrentLanguage() const;
  int ReadVersion() const;
  int GetVersion() const { return m_version; }
  std::wstring GetLoadedPath() const { return m_path; }

  // Attaches (or, with an empty handler, detaches) the document's ready-state handler;
  // 1 when there is no document.
  int SetReadyStateHandler(std::function<void()> handler);
  virtual void OnReadyStateChange();

  void SetLoadTimeout(int milliseconds) { m_loadTimeoutMs = milliseconds; }

 private:
  struct SinkLink;

  std::optional<std::wstring> FindPrompt(const std::string& code, const std::string& entry,
                                         const std::string& item) const;

  std::shared_ptr<SinkLink> m_sink;
  std::optional<xml::DOMDocument> m_document;
  std::wstring m_path;
  bool m_parseError = false;
  std::mutex m_eventMutex;
  std::condition_variable m_event;
  bool m_loaded = true;  // the load event, created signalled
  std::string m_languageCode;
  // The texts found so far (none where the file has no text), by language, entry and
  // item: each search walks the whole file, and the windows ask for hundreds as they are
  // made. Emptied with the document.
  mutable std::mutex m_foundMutex;
  mutable std::unordered_map<std::string, std::optional<std::wstring>> m_found;
  int m_version = 0;
  int m_loadTimeoutMs = 5000;
};

// Base of every class that looks up interface texts.
class CPromptAccess {
 public:
  virtual ~CPromptAccess() = default;
};

// Looks up the texts of one prompt group in the process-wide store.
class CPromptAccessEntry : public CPromptAccess {
 public:
  explicit CPromptAccessEntry(const std::string& entry) : m_entry(entry) {}
  virtual std::wstring GetPrompt(const std::string& item, const std::wstring& defaultText);

 private:
  std::string m_entry;
};

// The language file the program loads: TGLang.xml in the program folder, else in the
// shared data folder (a build tree keeps it there). $TG_LANG_FILE overrides both.
std::wstring LanguageFilePath();
