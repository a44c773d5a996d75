/*
 * Fills a tree with one branch for each named navigation list other than the headings, and offers
 * checkboxes for the skippable content. A tree item carries its list name and an entry id, which
 * Navigate routes on unchanged; a branch has kBranchId in place of an entry id. The checkboxes are
 * separate from the tree: they write to the "Settings" group and follow changes in it.
 */
#include "ui/sidepanel/prop_page_navpoints.h"

#include "foundation/text_functions.h"
#include "foundation/usage_events.h"
#include "ui/sidepanel/side_panel_images.h"

using namespace mfc;

namespace {

struct Box {
  int id;
  const char* promptKey;
  const wchar_t* defaultText;
  const wchar_t* key;
  int y;
};

// In the order they stand on the page.
const Box kBoxes[] = {
    {1089, "playSkippCheck_1", L"Page number", L"navigateSkippablePagenum", 230},
    {1112, "playSkippCheck_2", L"Note", L"navigateSkippableNote", 241},
    {1113, "playSkippCheck_3", L"Producer note", L"navigateSkippableProdnote", 252},
    {1043, "playSkippCheck_4", L"Sidebar", L"navigateSkippableSidebar", 263},
    {1114, "playSkippCheck_5", L"Annotation", L"navigateSkippableAnnotation", 273},
    {1115, "playSkippCheck_6", L"Line number", L"navigateSkippableLinenum", 285},
};

// Several names share an image: footnote, note and annoref all give 2. A name not in the map gets
// image 0 and is still shown.
int KindImage(const std::wstring& name) {
  static const std::map<std::wstring, int> kinds = {
      {L"sidebar", 1},    {L"footnote", 2},   {L"note", 2},    {L"annoref", 2}, {L"prodnote", 3},
      {L"linenumber", 4}, {L"annotation", 5}, {L"noteref", 6}, {L"pagenum", 7},
  };
  auto it = kinds.find(name);
  return it == kinds.end() ? 0 : it->second;
}

}  // namespace

CPropPage_NavPoints::CPropPage_NavPoints() : CNavTreePage(kTemplateId, "Tab_NavPoints", {L"Settings"}) {}

BOOL CPropPage_NavPoints::OnInitDialog() {
  JoinRouter();
  CNavTreePage::OnInitDialog();
  AddTree(Dlu(0, 7, 235, 201), sidepanel_images::kNavKinds);
  AddLabel(kSkipLabel, Dlu(6, 217, 125, 9));
  for (const Box& box : kBoxes) {
    AddButton(box.id, BS_AUTOCHECKBOX, Dlu(5, box.y, 139, 10));
    std::wstring key = box.key;
    OnCommandMap(
        static_cast<UINT>(box.id), [this, id = box.id, key] { WriteCheckSetting(id, key, L"Settings"); }, BN_CLICKED);
  }
  // Comes after the checkboxes are created, so that stored settings find them.
  Subscribe();
  SetPromptText(kSkipLabel, "playSkipp", L"Play skippable content:");
  for (const Box& box : kBoxes) SetPromptText(box.id, box.promptKey, box.defaultText);
  Tree()->SetWindowText(GetPrompt("NavPoints", L"NavPoints"));
  Tree()->SetAccessibleName(GetPrompt("NavPoints", L"NavPoints"));
  return TRUE;
}

void CPropPage_NavPoints::OnSize(UINT type, int cx, int cy) {
  CNavTreePage::OnSize(type, cx, cy);
  auto place = [this](int id, int x, int y, int width, int height, UINT flags) {
    if (CWnd* control = Control(id))
      control->SetWindowPos(nullptr, x, y, width, height, flags | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  };
  // The fixed distances leave room for the label and six boxes. With cy 400 the tree is 260 high,
  // the label is at 280 and the boxes run from 301 to 381 in steps of 16. A seventh would start at
  // 397, so another box needs a shorter tree.
  place(kTree, 0, 0, cx, cy - 140, win::SWP_NOMOVE);
  place(kSkipLabel, 0, cy - 120, 0, 0, win::SWP_NOSIZE);
  // Without the label the boxes move up by its 16 pixels.
  int y = cy - 120 + (Control(kSkipLabel) ? 16 : 0) + 5;
  for (const Box& box : kBoxes)
    if (Control(box.id)) {
      place(box.id, 0, y, 0, 0, win::SWP_NOSIZE);
      y += 16;
    }
}

void CPropPage_NavPoints::Fill() {
  bool nothingFound = true;
  for (const SidePanelNavList& list : m_book->GetNavLists()) {
    if (list.name == L"headings" || list.name.empty()) continue;
    int image = KindImage(list.name);
    // The list name is both the prompt key and the fallback text, so an untranslated kind shows
    // its raw name. A list without entries still gets its branch and counts as found.
    HTREEITEM branch = AddItem(GetPrompt(ToNarrow(list.name), list.name), nullptr, image, Pair{list.name, kBranchId});
    nothingFound = false;
    for (const auto& entry : list.items) AddItem(entry.label, branch, image, Pair{list.name, entry.id});
    if (branch) Tree()->Expand(branch, TVE_EXPAND);
  }
  if (nothingFound)
    AddItem(GetPrompt("noNavItems", L"This book does not contain any extra nav. items."), nullptr, 0, Pair{});
}

void CPropPage_NavPoints::Navigate() {
  Pair pair = CurrentPair();
  CountUsageEvent(L"NavTo(Navpoint()))");
  RouteNavigate(pair);
}

// The group isn't compared because the page is registered for "Settings" alone.
void CPropPage_NavPoints::OnPageSettingChanged(const std::wstring&, const CSetting& setting) {
  for (const Box& box : kBoxes)
    if (setting.GetName() == box.key) SetChecked(box.id, setting.GetBool());
}
