/*
 * Loads the language file into an XML document and answers text lookups from it, remembering what
 * GetPrompt finds. Load starts an asynchronous read and waits on m_event until OnReadyStateChange,
 * reached through the sink link, reports the end or the time-out passes. Lookups test the ready
 * state first, so without a completed document they give the default, an empty text or 0. The
 * store's two mutexes guard separate things: m_eventMutex the load flags, m_foundMutex the cache.
 */
#include "foundation/prompts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "foundation/number_text.h"
#include "foundation/text_functions.h"
#include "foundation/xml_utils.h"
#include "platform/shell/folders.h"

// The document may call its handler on its loading thread; the link lets the store
// cut it off before the store changes or goes away.
struct CPrompts::SinkLink {
  std::mutex mutex;
  CPrompts* owner;
};

CPrompts::CPrompts() = default;

CPrompts::~CPrompts() { Unload(); }

CPrompts& CPrompts::Instance() {
  static CPrompts store;
  return store;
}

// Replaces whatever handler is set, the one Load attaches included; a handler set before Load goes
// with the old document.
int CPrompts::SetReadyStateHandler(std::function<void()> handler) {
  if (!m_document) return 1;
  m_document->setOnReadyStateChange(std::move(handler));
  return 0;
}

void CPrompts::Unload() {
  if (m_sink) {
    SetReadyStateHandler(nullptr);
    // Taking the lock waits for a handler call in progress; later calls find no owner and do
    // nothing.
    std::lock_guard lock(m_sink->mutex);
    m_sink->owner = nullptr;
  }
  m_sink.reset();
  m_document.reset();
  std::lock_guard lock(m_foundMutex);
  m_found.clear();
}

// The sink link's mutex is held during a call from the handler, so an override must not call Load
// or Unload, which would lock it again on the same thread. States before COMPLETED are ignored.
void CPrompts::OnReadyStateChange() {
  if (!m_document || m_document->readyState() != xml::DOMDocument::COMPLETED) return;
  std::lock_guard lock(m_eventMutex);
  m_parseError = m_document->parseError().errorCode != 0;
  m_loaded = true;
  m_event.notify_all();
}

int CPrompts::Load(const std::wstring& path) {
  Unload();
  m_document.emplace();
  m_document->setResolveExternals(false);
  m_document->setAsync(true);
  m_document->setValidateOnParse(false);
  m_document->setPreserveWhiteSpace(true);
  m_document->setProperty(L"SelectionLanguage", L"XPath");

  m_sink = std::make_shared<SinkLink>();
  m_sink->owner = this;
  SetReadyStateHandler([link = m_sink] {
    std::lock_guard lock(link->mutex);
    if (link->owner) link->owner->OnReadyStateChange();
  });

  {
    // Reset before the load starts, or a quick completion would be wiped out and the wait would
    // run to the time-out. The lock ends with this block because the handler takes the same mutex.
    std::lock_guard lock(m_eventMutex);
    m_loaded = false;
    m_parseError = false;
  }
  bool began = m_document->load(path);
  bool completed;
  {
    std::unique_lock lock(m_eventMutex);
    // The predicate covers a completion that came before the wait began, whose notification nobody
    // heard.
    completed = m_event.wait_for(lock, std::chrono::milliseconds(m_loadTimeoutMs), [this] { return m_loaded; });
  }
  bool parseError;
  {
    std::lock_guard lock(m_eventMutex);
    parseError = m_parseError;
  }
  if (!completed || !began || parseError) return 1;
  // The path and version change on success alone.
  m_path = path;
  m_version = ReadVersion();
  return 0;
}

std::wstring CPrompts::GetPrompt(const std::string& language, const std::string& entry, const std::string& item,
                                 const std::wstring& defaultText) const {
  if (!m_document || m_document->readyState() != xml::DOMDocument::COMPLETED) return defaultText;
  const std::string& code = language.empty() ? m_languageCode : language;
  std::string key = code;
  // Zero characters part the fields, so "ab" with "c" and "a" with "bc" make different keys.
  key.append(1, '\0').append(entry).append(1, '\0').append(item);
  std::lock_guard lock(m_foundMutex);
  auto found = m_found.find(key);
  // A miss is stored too, as an empty optional, so it is not searched for again. The default is
  // not stored, since callers may give different ones for the same item. FindPrompt runs under the
  // lock and must not take m_foundMutex itself.
  if (found == m_found.end()) found = m_found.emplace(std::move(key), FindPrompt(code, entry, item)).first;
  return found->second && !found->second->empty() ? *found->second : defaultText;
}

std::optional<std::wstring> CPrompts::FindPrompt(const std::string& code, const std::string& entry,
                                                 const std::string& item) const {
  // Names are bound as variables, never pasted into the expression. The language files
  // are written for lookups that quoted each name in apostrophes, where a name holding one
  // matched nothing: an entry or item so named keeps its English default, and a language
  // so named is not found.
  const auto quoted = [](const std::string& name) { return name.find('\'') != std::string::npos; };
  if (quoted(entry) || quoted(item)) return std::nullopt;
  xml::Node languageNode;
  if (!quoted(code)) languageNode = m_document->selectSingleNode(L"//language[@lang=$lang]", {{L"lang", ToWide(code)}});
  // An unknown language falls back to the first one in the file. A missing entry or item gets no
  // such second try in another language.
  if (!languageNode) languageNode = m_document->selectSingleNode(L"//language");
  if (!languageNode) return std::nullopt;
  xml::Node entryNode = languageNode.selectSingleNode(L"./entry[@name=$name]", {{L"name", ToWide(entry)}});
  if (!entryNode) return std::nullopt;
  xml::Node itemNode = entryNode.selectSingleNode(L"./item[@name=$name]", {{L"name", ToWide(item)}});
  if (!itemNode) return std::nullopt;
  return itemNode.text();
}

std::wstring CPrompts::GetDataItem(const std::string& language, const std::string& name) const {
  if (!m_document || m_document->readyState() != xml::DOMDocument::COMPLETED) return {};
  const std::string& code = language.empty() ? m_languageCode : language;
  // Unlike FindPrompt, this tries no other language and caches nothing.
  xml::Node item = m_document->selectSingleNode(L"//dataitem[@lang=$lang and @name=$name]",
                                                {{L"lang", ToWide(code)}, {L"name", ToWide(name)}});
  if (!item) return {};
  for (const xml::Node& child : item.childNodes()) {
    // Other children, such as line breaks around the section, are passed over.
    if (child.nodeType() == xml::NODE_CDATA_SECTION) return child.nodeValue();
  }
  return {};
}

int CPrompts::GetDefaultLanguage() const {
  if (!m_document || m_document->readyState() != xml::DOMDocument::COMPLETED) return 0;
  xml::Node node = m_document->selectSingleNode(L"//prompts/language");
  return StringToInt(ToNarrow(GetAttributeValue(node, L"lang", false, false)));
}

std::wstring CPrompts::GetCurrentLanguage() const {
  // With no code set, the number of the file's first language stands in, as text.
  return m_languageCode.empty() ? NumberToWString(GetDefaultLanguage()) : ToWide(m_languageCode);
}

int CPrompts::ReadVersion() const {
  if (!m_document || m_document->readyState() != xml::DOMDocument::COMPLETED) return 0;
  xml::Node node = m_document->selectSingleNode(L"//prompts");
  return StringToInt(ToNarrow(GetAttributeValue(node, L"version", false, false)));
}

std::wstring CPromptAccessEntry::GetPrompt(const std::string& item, const std::wstring& defaultText) {
  // The empty language selects the store's own. The store is asked at each call, so the texts of a
  // later Load are picked up.
  return CPrompts::Instance().GetPrompt({}, m_entry, item, defaultText);
}

std::wstring LanguageFilePath() {
  // An empty variable counts as unset. Neither the override nor the last path below is tested for
  // existence, so a missing file first shows when it is loaded.
  if (const char* overridden = std::getenv("TG_LANG_FILE"); overridden && *overridden) return ToWide(overridden);
  std::wstring beside = shell::GetProgramFolder() + L"/TGLang.xml";
  std::error_code ignored;
  if (std::filesystem::exists(ToNarrow(beside), ignored)) return beside;
  return shell::GetCommonDataFolder() + L"/TGLang.xml";
}
