// Searching the text of a DAISY 3 book.

#include "engine/formats/daisy/shared.h"
#include "engine/formats/daisy/text.h"
#include "engine/formats/daisy3/format_niso.h"
#include "engine/formats/dtbook/html.h"
#include "engine/synch/synch_info_item_types.h"
#include "engine/synch/synch_item_lists.h"
#include "engine/synch/synch_manager.h"
#include "engine/synch/xml_reader_base.h"
#include "foundation/number_text.h"
#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/txt_range.h"

int CFormatNISO::Search(std::wstring text, int scope) {
  m_search.Begin();
  GetSearchResults().clear();
  // Hits are found through the text items of loaded SMIL files, so a full search loads
  // them all first.
  if (scope != 1)
    for (auto& entry : m_smilFiles) {
      if (!m_search.IsRunning()) break;
      if (entry.hostId == -1 && entry.volumeMark.empty()) LoadSmil(entry);
      PeekOwnerMessages();
    }
  const std::list<CContentFile> records = m_contentFiles;
  for (const auto& record : records) {
    if (!m_search.IsRunning() || !GetReader()) break;
    if (auto document = LoadXmlTextAsHtml(*GetReader(), record.path)) SearchDocument(text, document, record);
  }
  const int result = m_search.IsRunning() ? 0 : 1;
  m_search.End();
  return result;
}

int CFormatNISO::AbortSearch() { return m_search.Abort(); }

int CFormatNISO::SearchDocument(const std::wstring& text, const std::shared_ptr<html::Document>& document,
                                const CContentFile& record) {
  // An aborted search stops inside the document too.
  const std::wstring prefix = IntToWString(record.index) + L"#";
  return FindTextByIdHolder(
      document, text, [this] { return PeekOwnerMessages(), m_search.IsRunning(); },
      [&](const std::wstring& id, const std::wstring& holderText) { AddSearchHit(prefix + id, holderText); });
}

const CNavList* CFormatNISO::HeadingList() {
  // The navigation map's list takes the map's own label as its name when it has one;
  // its kind is always "Headings", so the markers are recognised by that list.
  for (const auto& list : GetNavLists())
    if (list.kind == L"Headings") return &list;
  return nullptr;
}

int CFormatNISO::AddSearchHit(const std::wstring& key, const std::wstring& elementText) {
  const CNavList* headings = HeadingList();
  if (!GetSynchManager() || !headings) return 1;
  CSynchInfoItem* textItem = GetSynchManager()->FindItemBySrc(DaisyLower(key), "CTextInfoItem");
  if (!textItem || !textItem->GetSynchItem()) return 1;
  CSynchItem* synchItem = textItem->GetSynchItem();
  const auto infoItems = synchItem->GetInfoItems();
  for (CSynchInfoItem* info : infoItems) {
    auto* marker = dynamic_cast<CCustomSynchInfoItem*>(info);
    if (!marker || marker->NameRef() != headings->name) continue;
    CSearchHit hit;
    hit.foundText = elementText;
    hit.contextLabel = FindNavItemById(marker->GetId()).label;
    const int hostId = synchItem->GetOwner() ? synchItem->GetOwner()->GetHostId() : -1;
    hit.target = GetSmilFileOfHost(hostId) + L"#" + textItem->GetId();
    GetSearchResults().push_back(std::move(hit));
    return 0;
  }
  return 1;
}
