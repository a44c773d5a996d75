/*
 * Builds a tree from the book's "headings" list and keeps a drop list in step with the stored
 * navigation level. Fill nests each heading under the latest one a depth above it, and stores the
 * list name and heading id with the item so that Navigate can route them. The level travels both
 * ways: a choice by the user is written as a setting, and a changed setting selects the matching
 * entry.
 */
#include "ui/sidepanel/prop_page_headings.h"

#include <algorithm>
#include <map>

#include "foundation/app_messages.h"
#include "foundation/usage_events.h"
#include "ui/sidepanel/side_panel_images.h"

using namespace mfc;

namespace {

struct Level {
  int value;
  const char* promptKey;
  const wchar_t* defaultText;
};

// The values run from -1 to 6 while list positions run from 0 to 7, so the value is kept as item
// data and not taken from the position. OnLevelChosen checks against the last position, 7, and
// must follow if entries are added.
const Level kLevels[] = {
    {-1, "span", L"span"},    {0, "page", L"page"},     {1, "level1", L"Level1"}, {2, "level2", L"Level2"},
    {3, "level3", L"Level3"}, {4, "level4", L"Level4"}, {5, "level5", L"Level5"}, {6, "level6", L"Level6"},
};

}  // namespace

CPropPage_Headings::CPropPage_Headings() : CNavTreePage(kTemplateId, "Tab_Headings", {L"Headings"}) {}

BOOL CPropPage_Headings::OnInitDialog() {
  JoinRouter();
  CNavTreePage::OnInitDialog();
  AddTree(Dlu(0, 0, 235, 187), sidepanel_images::kHeadings);
  AddLabel(kLevelLabel, Dlu(7, 285, 79, 11));
  CComboBox* list = AddDropList(kLevelList, Dlu(112, 283, 49, 14));
  for (const Level& level : kLevels) {
    int index = list->AddString(GetPrompt(level.promptKey, level.defaultText));
    list->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), level.value);
  }
  OnCommandMap(
      kLevelList, [this] { OnLevelChosen(); }, CBN_SELCHANGE);
  SetPromptText(kLevelLabel, "levelText", L"Set navigation level to:");
  NameAfter(kLevelList, kLevelLabel);
  // The window text names the tree to the self-voicing while it has no heading to speak.
  Tree()->SetWindowText(GetPrompt("Headings", L"Headings"));
  Tree()->SetAccessibleName(GetPrompt("Headings", L"Headings"));
  Subscribe();
  return TRUE;
}

void CPropPage_Headings::OnSize(UINT type, int cx, int cy) {
  CNavTreePage::OnSize(type, cx, cy);
  // The level label gets a row of its own above its list, so no language's text is cut by
  // the list beside it.
  constexpr int kRow = 22, kListWidth = 90;
  // With cy 400 the tree is 350 high, the label starts at 354 and the list at 376.
  if (CWnd* tree = Control(kTree))
    tree->SetWindowPos(nullptr, 0, 0, cx, cy - 2 * kRow - 6, win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
  if (CWnd* label = Control(kLevelLabel))
    label->SetWindowPos(nullptr, 4, cy - 2 * kRow - 2, std::max(0, cx - 8), kRow - 4,
                        win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  if (CWnd* list = Control(kLevelList)) {
    CRect r;
    list->GetWindowRect(&r);
    list->SetWindowPos(nullptr, 4, cy - kRow - 2, kListWidth, r.Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
}

// Needs m_book to be set. A book without headings gets one row with its title and an empty pair.
void CPropPage_Headings::Fill() {
  if (m_book->GetBookPath() != m_book->GetStartPagePath())
    CountUsageEvent(L"Book(Format(" + std::to_wstring(m_book->GetFormatKind()) + L"))");
  SidePanelNavList headings = m_book->FindNavList(L"headings");
  if (headings.items.empty()) {
    AddItem(m_book->GetBookTitle(), nullptr, 0, Pair{});
    return;
  }
  int previous = -1;
  // Entries deeper than the current heading may be left over from an earlier branch, but they
  // aren't looked up: depth is at most previous + 1, so depth - 1 lies on the current path. Levels
  // 0, 2, 1 give depths 0, 1, 1, which makes the last two siblings.
  std::map<int, HTREEITEM> parents;  // depth -> the last item at that depth
  for (const auto& heading : headings.items) {
    int level = heading.level;
    // A heading never sits more than one level below the one before it.
    int depth = level > previous + 1 ? previous + 1 : level;
    auto parent = parents.find(depth - 1);
    HTREEITEM under = depth > 0 && parent != parents.end() ? parent->second : nullptr;
    // The image follows the heading's own level and not the limited depth. A heading with a rel
    // value uses the image six places on, so level 2 gives 8 instead of 2.
    int image = level + (heading.rel.empty() ? 0 : 6);
    HTREEITEM item = AddItem(heading.label, under, image, Pair{L"headings", heading.id});
    // A tree view can't expand an item without children, so this comes after the child is added.
    if (under) Tree()->Expand(under, TVE_EXPAND);
    parents[depth] = item;
    previous = depth;
  }
}

void CPropPage_Headings::Navigate() {
  bool hasItem = false;
  Pair pair = CurrentPair(&hasItem);
  CountUsageEvent(L"NavTo(Heading()))");
  if (hasItem)
    RouteNavigate(Pair{L"headings", pair.second});
  else
    Route(ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP);
}

void CPropPage_Headings::OnPageSettingChanged(const std::wstring&, const CSetting& setting) {
  if (setting.GetName() != L"level") return;
  auto* list = static_cast<CComboBox*>(Control(kLevelList));
  if (!list) return;
  int current = list->GetCurSel();
  // Selecting from code sends no CBN_SELCHANGE, so showing a setting doesn't write it again. A
  // value with no entry leaves the selection alone.
  for (int i = 0; i < list->GetCount(); ++i)
    if (i != current && static_cast<int>(list->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))) == setting.GetInt())
      list->SetCurSel(i);
}

void CPropPage_Headings::OnLevelChosen() {
  auto* list = static_cast<CComboBox*>(Control(kLevelList));
  int index = list ? list->GetCurSel() : -1;
  if (index < 0 || index > 7) return;
  int value = static_cast<int>(list->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
  // The second test stores the choice when no level has been saved yet, even if GetInt on the
  // missing value happens to equal it.
  if (value != GetSetting(L"Headings", L"level").GetInt() || GetSetting(L"Headings", L"level").GetValue().empty())
    SetSetting(L"Headings", CSetting(L"level", value));
}
