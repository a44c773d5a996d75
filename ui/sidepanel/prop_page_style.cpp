/*
 * Lets the user switch and change the two document colours and pick a style sheet, and keeps the
 * controls in step with the stored Style group. Two tables describe the check boxes and colour
 * rows, and the same tables serve to build the controls and to find the one a changed key belongs
 * to. The style-sheet list shows names while the setting holds a full path; m_styleSheets
 * translates between them in both directions.
 */
#include "ui/sidepanel/prop_page_style.h"

#include <cwctype>

#include "foundation/file_functions.h"
#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

using namespace mfc;

namespace {

const wchar_t kGroup[] = L"Style";

struct Box {
  int id;
  const char* promptKey;
  const wchar_t* defaultText;
  const wchar_t* key;
  int y;
};

const Box kBoxes[] = {
    {1025, "background", L"Background", L"docBgColorOn", 0},
    {1009, "text", L"Text", L"docFgColorOn", 34},
};

struct SwatchRow {
  CColorSettingPage::Swatch swatch;
  int buttonId;
  int y;
};

// The second id and the last key of a row repeat those of its check box in kBoxes, 1025 and 1009,
// so the two tables have to change together.
const SwatchRow kSwatches[] = {
    {{1008, 1025, L"docBgColor", L"docBgColorOn"}, 1003, 12},
    {{1010, 1009, L"docFgColor", L"docFgColorOn"}, 1004, 46},
};

std::wstring Lowered(const std::wstring& text) {
  std::wstring lower;
  for (wchar_t c : text) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

}  // namespace

CPropPage_Style::CPropPage_Style() : CColorSettingPage(kTemplateId, "Tab_Style", {kGroup}) {}

BOOL CPropPage_Style::OnInitDialog() {
  CColorSettingPage::OnInitDialog();
  for (const Box& box : kBoxes) {
    AddButton(box.id, BS_AUTOCHECKBOX, Dlu(0, box.y, 141, 10));
    std::wstring key = box.key;
    OnCommandMap(
        static_cast<UINT>(box.id), [this, id = box.id, key] { WriteCheckSetting(id, key, kGroup); }, BN_CLICKED);
  }
  for (const SwatchRow& row : kSwatches)
    AddSwatch(row.swatch, row.buttonId, Dlu(0, row.y, 39, 14), Dlu(45, row.y, 50, 14), kGroup);
  AddLabel(1026, Dlu(0, 72, 118, 8));  // as wide as its list: the prompt is longer in other fonts
  AddDropList(kStyleSheetList, Dlu(0, 83, 118, 14));
  // CBN_SELENDOK reports a choice made by the user and is not sent for CB_SETCURSEL, so a
  // selection made by SelectStyleSheet is not written back as a new setting.
  OnCommandMap(
      kStyleSheetList, [this] { OnStyleSheetChosen(); }, CBN_SELENDOK);

  // The list is filled before Subscribe, because SelectStyleSheet can pick only from entries that
  // are already there.
  FillStyleSheetList();
  for (const Box& box : kBoxes) SetPromptText(box.id, box.promptKey, box.defaultText);
  for (const SwatchRow& row : kSwatches) SetPromptText(row.buttonId, "btn_change", L"Change");
  SetPromptText(1026, "styleSheet", L"Style sheet:");
  NameAfter(kStyleSheetList, 1026);
  Subscribe();
  return TRUE;
}

// Adds to the list without emptying it, so it expects an empty one. With no style-sheet folder
// set, the list stays without entries, and even the one for no style sheet is left out.
void CPropPage_Style::FillStyleSheetList() {
  CWnd* list = Control(kStyleSheetList);
  std::wstring folder = GetSetting(kGroup, L"StylesheetsPath").GetString();
  if (!list || folder.empty()) return;
  folder = AppendBackslash(folder);
  std::vector<std::wstring> names;
  ListFilesWithExtension(folder, L"css", names);
  auto append = [&](const std::wstring& text, const std::wstring& path) {
    m_styleSheets[text] = path;
    list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  };
  append(GetPrompt("noCSS", L"None"), L"");
  // A language file may give a style sheet a translated name under its lower-cased name.
  for (const auto& name : names) append(GetPrompt(ToNarrow(Lowered(name)), name), folder + name);
}

void CPropPage_Style::SelectStyleSheet(int id, const std::wstring& path) {
  CWnd* list = Control(id);
  if (!list) return;
  auto select = [&](const std::wstring& wanted) {
    for (const auto& [text, file] : m_styleSheets) {
      if (file != wanted) continue;
      // The list's own search matches prefixes; a style sheet named after the start of
      // another's name must still find its own entry.
      auto* combo = static_cast<CComboBox*>(list);
      for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetLBText(i) == text) {
          combo->SetCurSel(i);
          break;
        }
      return;
    }
  };
  select(path);
  if (!path.empty() && AppendBackslash(path) == AppendBackslash(GetSetting(kGroup, L"StylesheetsPath").GetString()))
    select(L"");
}

void CPropPage_Style::OnStyleSheetChosen() {
  CWnd* list = Control(kStyleSheetList);
  if (!list) return;
  LRESULT index = list->SendMessage(CB_GETCURSEL);
  if (index == CB_ERR) return;
  std::wstring text = static_cast<CComboBox*>(list)->GetLBText(static_cast<int>(index));
  auto it = m_styleSheets.find(text);
  // A text without a map entry is stored as the empty path, the same value as for no style sheet.
  SetSetting(kGroup, CSetting(L"styleSheet", it == m_styleSheets.end() ? std::wstring() : it->second));
}

void CPropPage_Style::OnPageSettingChanged(const std::wstring&, const CSetting& setting) {
  const std::wstring key = setting.GetName();
  for (const Box& box : kBoxes)
    if (key == box.key) return SetChecked(box.id, setting.GetBool());
  for (const SwatchRow& row : kSwatches)
    if (key == row.swatch.key) return SetSwatchColor(row.swatch.swatchId, setting.GetColor());
  if (key == L"styleSheet") SelectStyleSheet(kStyleSheetList, setting.GetString());
}

void CPropPage_Style::OnSize(UINT type, int cx, int cy) {
  CColorSettingPage::OnSize(type, cx, cy);
  CWnd* list = Control(kStyleSheetList);
  if (!list) return;
  RECT r;
  list->GetWindowRect(&r);
  ScreenToClient(&r);
  // A page that ends left of the list would give a width of zero or less, so the old width is kept
  // then.
  if (cx > r.left)
    list->SetWindowPos(nullptr, 0, 0, cx - r.left, r.bottom - r.top,
                       win::SWP_NOZORDER | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
}
