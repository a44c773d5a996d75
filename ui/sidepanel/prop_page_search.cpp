/*
 * Takes one search at a time from the text box to the list of hits. StartSearch hands the text to
 * the book and opens a progress window tied to this page by a relay; the completion message later
 * brings the hits to ShowResults, and GoToSelectedHit routes the position of the chosen one.
 * m_entries runs parallel to the lines of the list, so the two are filled and cleared together.
 * m_handedOver and m_cancelledAnswers decide whether an incoming answer is still wanted.
 */
#include "ui/sidepanel/prop_page_search.h"

#include <utility>

#include "foundation/app_messages.h"
#include "foundation/message_records.h"
#include "foundation/usage_events.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {
const wchar_t kGroupMark[] = L"__group__";
constexpr win::COLORREF kYellow = 0x00FFFF;
}  // namespace

CPropPage_Search::CPropPage_Search() : CSidePanelPage(kTemplateId, "Tab_Search", {L"Highlight"}) {
  // The listed hits hold positions in the book they were found in, so they go when a book is
  // loaded.
  OnMessageMap(ZEP_ON_BRIOWRAPPER_BOOKLOADED, [this](WPARAM, LPARAM) -> LRESULT {
    RequestBook();
    Clear();
    return 0;
  });
  OnMessageMap(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, [this](WPARAM wParam, LPARAM) -> LRESULT {
    // The answer to a search the user cancelled is not shown, even when the engine finished
    // it before the abort reached it.
    if (m_cancelledAnswers > 0) {
      --m_cancelledAnswers;
      return 0;
    }
    // Cancelled just now: the progress window let go of the search, and its abort notice is
    // still on its way to this page. The answer is this one, so the notice counts none.
    if (m_relay && m_relay->IsReleased()) {
      m_handedOver = false;
      return 0;
    }
    ShowResults(reinterpret_cast<const CZEPSearchItemInfo*>(wParam));
    return 0;
  });
  OnMessageMap(ZEP_DO_PROPPAGE_SEARCH_ABORT, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_book) m_book->AbortSearch();
    // Counts one answer to drop for a search the engine accepted. Cancel search A and start B: the
    // count is 1, A's late answer lowers it to 0 unseen, and B's answer is shown. If the answer
    // came before this notice, m_handedOver is already false and nothing is counted.
    if (m_handedOver) ++m_cancelledAnswers;
    m_handedOver = false;
    return 0;
  });
  OnMessageMap(ZEP_DO_PROPPAGE_SEARCH_NULLSYNC, [this](WPARAM, LPARAM) -> LRESULT {
    m_relay.reset();
    // Nothing else clears m_running, so a new search is refused until this message has come, even
    // when the last one has already failed or shown its hits.
    m_running = false;
    return 0;
  });
}

CPropPage_Search::~CPropPage_Search() {
  // The window's relay posts to this page; neither may outlive it.
  m_progress.reset();
  m_relay.reset();
}

MessageSubscriptions CPropPage_Search::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_BOOKLOADED, DELIVERY_SEND}, {ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, DELIVERY_SEND}};
}

BOOL CPropPage_Search::OnInitDialog() {
  JoinRouter();
  AddLabel(1009, Dlu(0, 0, 157, 8));  // as wide as the box: the prompt is longer in other languages and fonts
  auto box = std::make_unique<CKeyedControl<CEdit>>();
  box->onKey = [this](UINT vk) {
    if (vk != win::VK_RETURN) return false;
    StartSearch();
    return true;
  };
  Add(std::move(box), L"edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, Dlu(0, 10, 157, 14), kSearchBox);
  AddButton(kSearchButton, BS_PUSHBUTTON, Dlu(0, 31, 50, 14));
  OnCommandMap(
      kSearchButton, [this] { StartSearch(); }, BN_CLICKED);
  AddLabel(1011, Dlu(0, 52, 107, 8));
  auto results = std::make_unique<CGroupListBox>();
  results->onKey = [this](UINT vk) {
    if (vk != win::VK_RETURN) return false;
    GoToSelectedHit();
    return true;
  };
  results->SetMarkingColor(kYellow);
  Add(std::move(results), L"listbox", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | CGroupListBox::kStyle,
      Dlu(0, 65, 157, 212), kResults);
  OnCommandMap(
      kResults, [this] { GoToSelectedHit(); }, LBN_DBLCLK);
  OnCommandMap(
      kResults, [this] { Results()->OnSelectionChange(); }, LBN_SELCHANGE);
  CSidePanelPage::OnInitDialog();
  Subscribe();
  SetPromptText(1009, "searchFor", L"Search for:");
  SetPromptText(kSearchButton, "BtnSearch", L"Search");
  SetPromptText(1011, "searchResults", L"Results:");
  NameAfter(kSearchBox, 1009);
  NameAfter(kResults, 1011);
  return TRUE;
}

void CPropPage_Search::OnPageSettingChanged(const std::wstring&, const CSetting& setting) {
  const std::wstring key = setting.GetName();
  if (key != L"highlight" && key != L"highlightOn") return;
  CGroupListBox* list = Results();
  if (!list) return;
  // Both values are read from the store, so a change of either key takes the same path to the
  // colour; with the switch off the list falls back to yellow.
  bool on = GetSetting(L"Highlight", L"highlightOn").GetBool();
  list->SetMarkingColor(on ? GetSetting(L"Highlight", L"highlight").GetColor() : kYellow);
}

void CPropPage_Search::OnSize(UINT type, int cx, int cy) {
  CSidePanelPage::OnSize(type, cx, cy);
  for (int id : {kSearchBox, kResults}) {
    CWnd* control = Control(id);
    if (!control) continue;
    RECT r;
    control->GetWindowRect(&r);
    ScreenToClient(&r);
    // The list reaches down to the page's lower edge while the box keeps its height: with cy 400
    // and the list's top at 130 it becomes 270 high.
    int height = id == kResults ? cy - r.top : r.bottom - r.top;
    control->SetWindowPos(nullptr, 0, 0, std::max<int>(cx - r.left, 1), std::max(height, 1),
                          win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
  }
}

void CPropPage_Search::Clear() {
  if (CGroupListBox* list = Results()) list->ResetContent();
  m_entries.clear();
}

void CPropPage_Search::StartSearch() {
  if (m_running) return;
  // The unsigned difference stays right when the tick count wraps around; m_started tells a first
  // start from one stamped with tick 0.
  win::DWORD now = win::GetTickCount();
  // A second start within half a second is the same request (a double click).
  if (m_started && now - m_lastStart <= 500) return;
  m_started = true;
  m_lastStart = now;
  Clear();
  if (!m_book) return;
  CWnd* box = Control(kSearchBox);
  std::wstring text = box ? box->GetWindowText() : L"";
  m_relay = std::make_shared<CSearchSync>(m_hWnd);
  m_running = true;
  // Assigning the pointer destroys the window of the previous search, which is kept until here or
  // the destructor.
  m_progress = std::make_unique<CSearchProgressWnd>();
  m_progress->Open(this, m_relay);
  m_handedOver = m_book->SearchText(text);
  if (!m_handedOver) {
    // The engine is still busy with something else: nothing was searched, so nothing can
    // be said about the text.
    if (auto relay = std::exchange(m_relay, nullptr)) relay->SearchRefused();
    CountUsageEvent(L"Find(DoSearch(Fail))");
  }
}

// Spaces inside the text stay as they are and breaks at the end leave nothing: "\n ab\r\n\tcd\n"
// becomes "ab cd", but "a \n b" keeps both its spaces and gains a third.
std::wstring CPropPage_Search::CleanHitText(const std::wstring& text) {
  auto isBreak = [](wchar_t c) { return c == L'\f' || c == L'\n' || c == L'\r' || c == L'\t' || c == L'\v'; };
  std::size_t start = 0;
  while (start < text.size() && (text[start] == L' ' || isBreak(text[start]))) ++start;
  std::wstring clean;
  for (std::size_t i = start; i < text.size();) {
    if (!isBreak(text[i])) {
      clean += text[i++];
      continue;
    }
    while (i < text.size() && isBreak(text[i])) ++i;
    if (i < text.size()) clean += L' ';
  }
  return clean;
}

void CPropPage_Search::Fail() {
  CountUsageEvent(L"Find(DoSearch(Fail))");
  Clear();
  // The member is emptied before the call, so a message handled during it finds no relay, while
  // the local copy keeps the object alive until the call returns.
  if (auto relay = std::exchange(m_relay, nullptr)) relay->SearchFailed();
}

void CPropPage_Search::ShowResults(const CZEPSearchItemInfo* info) {
  if (!info) return;
  m_handedOver = false;
  if (info->m_bFailed) return Fail();
  CGroupListBox* list = Results();
  if (!list) return;
  std::vector<std::vector<std::wstring>> entries;
  std::wstring group;
  int hits = 0;
  for (const CSearchHitTexts& hit : info->GetHits()) {
    // A header is added when the section differs from that of the hit before. Sections A, A, B
    // give header 0, hits 1 and 2, header 3 and hit 4, and entries gets a record at the same index
    // for each of these lines.
    if (hit[1] != group) {
      int line = list->AddGroupHeader(hit[1]);
      entries.push_back({std::to_wstring(line), hit[1], kGroupMark});
      group = hit[1];
    }
    entries.emplace_back(hit.begin(), hit.end());
    list->AddItem(CleanHitText(hit[0]), 0);
    ++hits;
  }
  if (hits == 0) return Fail();
  CountUsageEvent(L"Find(DoSearch(Ok))");
  m_entries = std::move(entries);
  if (CWnd* box = Control(kSearchBox)) list->SetInfoText(box->GetWindowText());
  list->SetCurSel(1);
  // The focus comes back to the results when the progress window has gone.
  if (auto relay = std::exchange(m_relay, nullptr)) {
    relay->SetReturnFocus(list->GetSafeHwnd());
    relay->SearchDone();
  } else {
    list->SetFocus();
  }
  SelfVoiceSpeak(
      GetPrompt("numFound_1", L"Found") + L" " + std::to_wstring(hits) + L" " + GetPrompt("numFound_2", L"hits"), 3);
}

void CPropPage_Search::GoToSelectedHit() {
  CGroupListBox* list = Results();
  int line = list ? list->GetCurSel() : -1;
  if (line < 0 || line >= static_cast<int>(m_entries.size())) return;
  const auto& entry = m_entries[static_cast<std::size_t>(line)];
  if (entry.size() < 3 || entry[2] == kGroupMark) return;
  CZEPNavigationItemInfo item;
  item.m_nKind = CZEPNavigationItemInfo::kGoToPosition;
  item.SetFirstText(entry[2]);
  // The item lives on this stack frame, so its address is valid only until Route returns.
  Route(ZEP_MATERIALVIEW_NAVIGATIONCMD, reinterpret_cast<WPARAM>(&item));
}
