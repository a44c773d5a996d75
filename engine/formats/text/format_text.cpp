/*
 * Turns plain text into a one-page book whose sentences can be shown, spoken and navigated. The
 * open calls need an owner and a synch manager; they load a file or stream, decode it, reset the
 * book's state, and then build the page. That build cuts the text into sentences and, for each,
 * adds a span to the markup, entries to the position tables and items to a synch host. The
 * sentence id ties these together, and its number divided by the chunk size gives the host id.
 * Playback starts last, and only when asked for.
 */
#include "engine/formats/text/format_text.h"

#include <algorithm>

#include "engine/formats/text/book_text.h"
#include "engine/formats/text/sentences.h"
#include "engine/synch/synch_host.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_manager.h"
#include "platform/html/document.h"
#include "platform/xml/memory_stream.h"

namespace {

constexpr int kTextChannel = 1;
constexpr int kSpeechChannel = 2;
constexpr int kHeadingChannel = 3;
constexpr int kTimeline = 0;

const std::wstring kMonospaceStyle = L"font-family: 'Courier New', courier, monospace; font-size: 1 em;";
const std::wstring kContentOpen = L"<span id=\"textcontent\" style=\"" + kMonospaceStyle + L"\">";
// Ends inside the id attribute; AddSentence appends the id and then closes the quote and the tag.
const std::wstring kSentenceOpen = L"<span class=\"sentence\" style=\"" + kMonospaceStyle + L"\" id=\"";
const std::wstring kHeadingsList = L"Headings";
const std::wstring kHeadingId = L"heading_00001";

std::wstring ZeroPadded(int value, size_t width) {
  std::wstring digits = std::to_wstring(value);
  // Numbers already wider than the width are kept whole, so ids stay unique beyond 999999.
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

}  // namespace

CFormatText::CFormatText() = default;

CFormatText::~CFormatText() = default;

std::wstring CFormatText::SentenceId(int index) { return L"sent_" + ZeroPadded(index, 6); }

// Reads the digits after the last underscore and stops at the first other character, so
// "sent_000513" gives 513. An id without an underscore, or without digits after it, gives 0.
int CFormatText::SentenceIndexFromId(const std::wstring& id) {
  const size_t underscore = id.rfind(L'_');
  if (underscore == std::wstring::npos) return 0;
  long long value = 0;
  for (size_t i = underscore + 1; i < id.size() && id[i] >= L'0' && id[i] <= L'9'; ++i) {
    value = value * 10 + (id[i] - L'0');
    // Ids of our own never come near this; a stored position that does names no sentence.
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(value);
}

// Sentence 513 lies in host 513 / 512 = 1. This holds only while AddSentence numbers hosts from 0
// in steps of one.
int CFormatText::HostIdFromId(const std::wstring& id) { return id.empty() ? -1 : SentenceIndexFromId(id) / kChunkSize; }

int CFormatText::OpenFile(std::wstring path) { return CanMove() ? LoadTextFile(path, L"", false) : 1; }

int CFormatText::Open(std::wstring path) { return CanMove() ? LoadTextFile(path, L"", true) : 1; }

int CFormatText::OpenAt(std::wstring path, std::wstring position) {
  // A text book always starts at its first sentence; the caller restores positions.
  return CanMove() ? LoadTextFile(path, position, true) : 1;
}

int CFormatText::OpenStream(xml::MemoryStream* stream) { return CanMove() ? LoadTextStream(stream, false) : 1; }

int CFormatText::OpenStreamAndPlay(xml::MemoryStream* stream) { return CanMove() ? LoadTextStream(stream, true) : 1; }

int CFormatText::GetHtmlBody(std::wstring& html) const {
  html.clear();
  if (!GetOwner() || !GetSynchManager() || m_path.empty()) return 1;
  html = m_html;
  return 0;
}

int CFormatText::LoadTextFile(const std::wstring& path, const std::wstring&, bool start) {
  // Dropped before any check, so a copy of an earlier stream does not outlive this call even when
  // the load fails.
  m_streamCopy.reset();
  if (!m_browser || path.empty()) return 1;
  std::vector<unsigned char> bytes;
  if (!ReadTextFileBytes(path, bytes)) return 1;
  const std::wstring text = DecodeTextBytes(bytes.data(), bytes.size());
  // Up to here the path, tables and hosts of the earlier book are untouched; unreadable or empty
  // text returns 1 and leaves them in place.
  if (text.empty()) return 1;
  ResetForNewText(path, text, bytes);
  return StartLoadedText(ConvertTextToHtml(text), start);
}

int CFormatText::LoadTextStream(xml::MemoryStream* stream, bool start) {
  m_streamCopy.reset();
  if (!m_browser || !stream) return 1;
  std::vector<unsigned char> bytes(stream->Size());
  const size_t read = bytes.empty() ? 0 : stream->Read(bytes.data(), bytes.size());
  // Keeps only the bytes really read, so that no zero filling reaches the decoder or the key.
  bytes.resize(read);
  auto copy = std::make_unique<xml::MemoryStream>();
  // The copy is kept only if every byte was written; otherwise m_streamCopy stays null and loading
  // still goes on.
  if (copy->Write(bytes.data(), bytes.size()) == bytes.size()) m_streamCopy = std::move(copy);
  const std::wstring text = DecodeUtf16Stream(bytes.data(), bytes.size());
  if (text.empty()) return 1;
  ResetForNewText(kStreamPath, text, bytes);
  return StartLoadedText(ConvertTextToHtml(text), start);
}

void CFormatText::ResetForNewText(const std::wstring& path, const std::wstring& text,
                                  const std::vector<unsigned char>& bytes) {
  m_path = path;
  m_title = TextBookTitle(text);
  // The key is made from the title, so the title has to be set first.
  m_key = TextBookKey(m_title, bytes.data(), bytes.size());
  m_currentId.clear();
  GetNavLists().clear();
  // Must be zero before ConvertTextToHtml, which does not reset it: ids, chunk borders and the
  // heading of sentence 0 all follow from this count.
  m_sentenceCount = 0;
}

int CFormatText::StartLoadedText(int converted, bool start) {
  // A failed conversion passes its code through; a good one without start returns 0 and leaves the
  // position alone.
  if (converted != 0 || !start) return converted;
  return GetSynchManager()->GoToFirstOfHost(0, false);
}

void CFormatText::RemoveOwnHosts() {
  // Hosts of an earlier text would answer for the same host ids as the new one's.
  if (CSynchManager* manager = GetSynchManager())
    for (int hostId : m_hostIds) manager->RemoveHost(hostId);
  m_hostIds.clear();
  // Numbering starts again at 0 to stay in step with HostIdFromId.
  m_nextHostId = 0;
}

int CFormatText::ConvertTextToHtml(const std::wstring& text) {
  if (!GetSynchManager()) return 1;
  RemoveOwnHosts();
  m_sentenceTable.clear();
  m_percentTable.clear();
  m_html.clear();
  if (!m_wrap) m_html += L"<pre>";
  m_html += kContentOpen;
  // Room for the text plus two fifths for markup: 1000 characters reserve 1400 beyond the opening
  // tags. It is only a first guess, as the string grows when needed.
  m_html.reserve(std::max<size_t>(1, text.size() + text.size() * 20 / 50 + m_html.size()));

  // Lives across the callbacks; AddSentence replaces it through the reference at each chunk
  // border, and the sentences between reuse it.
  CSynchHost* host = nullptr;
  CutTextSentences(text, [&](const TextSentence& sentence) {
    AddSentence(text, sentence.start, sentence.length, host);
    return true;
  });

  m_html += L"</span>";
  if (!m_wrap) m_html += L"</pre>";
  m_html.shrink_to_fit();
  // Percents come from sentence starts, so the end of the text needs an entry of its own, naming
  // the last sentence.
  if (!m_sentenceTable.empty()) m_percentTable.push_back({100, m_sentenceTable.back().id});
  return 0;
}

int CFormatText::AddSentence(const std::wstring& text, size_t start, size_t length, CSynchHost*& host) {
  // Sentences 0, 512 and 1024 each open a new host, with ids 0, 1 and 2.
  if (m_sentenceCount % kChunkSize == 0) {
    host = GetSynchManager()->AddHost(m_nextHostId++);
    if (host) m_hostIds.push_back(host->GetId());
  }
  if (!host) {
    // Counted even without a host, so later sentences keep their ids and the next chunk starts at
    // its proper border.
    ++m_sentenceCount;
    return 1;
  }
  std::wstring id;
  CSynchItem* item = nullptr;
  MakeSentenceItems(m_path, host, m_sentenceCount, id, item);

  m_sentenceTable.push_back({static_cast<int>(start), id});
  // Widened before multiplying so that large offsets do not overflow: start 250 in a text of 1000
  // gives 25.
  const auto percent = static_cast<short>(static_cast<long long>(start) * 100 / static_cast<long long>(text.size()));
  // Only the first sentence to reach a percent is entered, which keeps the table strictly rising;
  // three sentences at 25 percent leave one entry.
  if (m_percentTable.empty() || m_percentTable.back().percent < percent) m_percentTable.push_back({percent, id});

  const std::wstring sentence = text.substr(start, length);
  if (m_sentenceCount == 0 && item) {
    // Has to come before SetHeadingLabel, which writes into the list entry made here.
    AddHeadingItem(host, item);
    SetHeadingLabel(sentence);
  }
  ++m_sentenceCount;

  m_html += kSentenceOpen;
  m_html += id;
  m_html += L"\">";
  m_html += TextSentenceMarkup(sentence);
  m_html += L"</span>";
  return 0;
}

// Builds one synch item with a text and a speech item that share its id and source. It returns 0
// only if both were made, yet the id is set in every case and item may be valid after a 1.
int CFormatText::MakeSentenceItems(const std::wstring& path, CSynchHost* host, int sentenceIndex, std::wstring& id,
                                   CSynchItem*& item) {
  id = SentenceId(sentenceIndex);
  item = nullptr;
  if (!host) return 1;
  item = host->NewSynchItem(kTimeline);
  if (!item) return 1;
  // The number counts within the host: sentence 513 is number 1 of host 1.
  item->SetNumber(sentenceIndex % kChunkSize);
  item->SetStartTime(0.0);
  item->SetStructureStart(true);
  const std::wstring src = path + L"#" + id;

  CSynchInfoItem* text = host->NewInfoItem(kTextChannel, SIT_TEXT);
  CSynchInfoItem* speech = host->NewInfoItem(kSpeechChannel, SIT_TTS);
  for (CSynchInfoItem* info : {text, speech}) {
    if (!info) continue;
    info->SetId(id);
    info->SetSrc(src);
    info->SetSynchItem(item);
    item->GetInfoItems().push_back(info);
  }
  // The cast gives null for a missing speech item as well, so no separate check is needed.
  if (auto* tts = dynamic_cast<CTTSInfoItem*>(speech)) tts->SetIndex(1);
  if (GetOwner()) GetOwner()->OnTtsItemRegistered(HostIdFromId(id), kSpeechChannel, kTimeline, id, item, 0);
  return text && speech ? 0 : 1;
}

void CFormatText::AddHeadingItem(CSynchHost* host, CSynchItem* item) {
  // Hangs the heading on the first sentence's synch item, so both are reached together. The
  // navigation entry below is added even when no heading item could be made.
  if (auto* heading = dynamic_cast<CCustomSynchInfoItem*>(host->NewInfoItem(kHeadingChannel, SIT_CUSTOM))) {
    heading->SetId(kHeadingId);
    heading->SetSrc(m_path + L"#" + kHeadingId);
    heading->SetName(L"headings");
    heading->SetSynchItem(item);
    item->GetInfoItems().push_back(heading);
  }
  auto& lists = GetNavLists();
  // An existing list of this name is reused, so the panel does not get two.
  auto list = std::find_if(lists.begin(), lists.end(), [](const CNavList& l) { return l.name == kHeadingsList; });
  if (list == lists.end()) {
    list = lists.emplace(lists.end());
    list->name = kHeadingsList;
    // The side panel tells the lists apart by this kind, as for the other books.
    list->kind = L"headings";
  }
  CNavListItem entry;
  entry.target = m_path + L"#" + kHeadingId;
  entry.id = kHeadingId;
  list->entries.push_back(entry);
}

// Labels the first entry of the headings list; returns 1 when the list is missing or empty.
int CFormatText::SetHeadingLabel(const std::wstring& sentence) {
  auto& lists = GetNavLists();
  auto list = std::find_if(lists.begin(), lists.end(), [](const CNavList& l) { return l.name == kHeadingsList; });
  if (list == lists.end() || list->entries.empty()) return 1;
  const std::wstring label = FirstSentenceLabel(sentence);
  list->entries.front().label = label;
  return 0;
}

// Changes the shown page in place by moving the content span out of or into a pre element, which
// avoids loading the text again.
int CFormatText::ApplyWrapping(bool wrap) {
  if (wrap == m_wrap) return 0;
  html::Document* document = m_browser && !m_html.empty() ? m_browser->GetShownDocument() : nullptr;
  html::Element* body = document ? document->body() : nullptr;
  if (body) {
    if (wrap) {
      const html::ElementCollection pres = document->getElementsByTagName(L"pre");
      if (html::Element* pre = pres.item(0)) {
        // ConvertTextToHtml puts the content span directly after the pre tag, so the first child
        // holds the whole text. It must move to the body before the pre is removed, or the text
        // would go with it.
        if (html::Node* content = pre->firstChild()) body->appendChild(content);
        pre->removeNode();
      }
    } else if (html::Element* content = document->getElementById(L"textcontent")) {
      // Detached first, then placed inside a new pre that is already part of the body.
      content->removeNode();
      html::Element* pre = document->createElement(L"pre");
      body->appendChild(pre);
      pre->appendChild(content);
    }
  }
  // Set even when no document is shown, so the next conversion writes its markup for the chosen
  // mode.
  m_wrap = wrap;
  return 0;
}

void CFormatText::Prepare(const CFormatSurroundings& surroundings) {
  // The browser comes first because ApplyWrapping asks it for the shown document. Without one,
  // later loads return 1.
  SetHtmlDocument(surroundings.textBrowser ? surroundings.textBrowser() : nullptr);
  ApplyWrapping(true);
}

int CFormatText::OpenForReading(const std::wstring& path, const std::wstring& position, bool start) {
  return start ? OpenAt(path, position) : OpenFile(path);
}

int CFormatText::GoToIdInPage(const std::wstring& id, const std::wstring& pageFile) {
  const std::wstring& path = GetPath();
  // Accepts the whole path or a tail that begins after a slash: for "/books/a.txt" the name
  // "a.txt" matches, while for "/books/ba.txt" it does not, as the character before it is "b".
  // Other names are passed on unchanged.
  const bool ownPage =
      pageFile == path || (path.size() > pageFile.size() && !pageFile.empty() && path.ends_with(pageFile) &&
                           path[path.size() - pageFile.size() - 1] == L'/');
  return GoToReference(id, ownPage ? path : pageFile);
}
