/*
 * Builds its controls from three tables and ties each one to a setting in a single group. A click
 * or a choice writes the setting, and a changed setting is shown by looking its key up in the same
 * tables. Subscribe comes last in the setup because it replays the stored settings into controls
 * that must already exist and, for the scroll list, be filled.
 */
#include "ui/sidepanel/prop_page_highlight.h"

using namespace mfc;

namespace {

const wchar_t kGroup[] = L"Highlight";

struct Box {
  int id;
  const char* promptKey;
  const wchar_t* defaultText;
  const wchar_t* key;
  RECT place;
};

// The key serves both directions: the click handler writes it and OnPageSettingChanged searches
// for it. A new row here therefore needs no further code, as long as its id and key are unique on
// the page.
const Box kBoxes[] = {
    {1020, "highlight", L"Highlight", L"highlightOn", CSidePanelPage::Dlu(0, 0, 141, 10)},
    {1021, "text", L"Text", L"highlightTextOn", CSidePanelPage::Dlu(0, 29, 141, 10)},
    {1024, "bold", L"Bold", L"bold", CSidePanelPage::Dlu(0, 60, 141, 10)},
    {1017, "italic", L"Italic", L"italic", CSidePanelPage::Dlu(0, 73, 141, 10)},
    {1016, "underline", L"Underline", L"underline", CSidePanelPage::Dlu(0, 86, 141, 10)},
    {1018, "letterSpacing", L"Letter spacing", L"letterSpacing", CSidePanelPage::Dlu(0, 100, 141, 10)},
    {1019, "uppercase", L"Upper case", L"upperCase", CSidePanelPage::Dlu(0, 114, 141, 10)},
    {1011, "background_tts", L"Background", L"ttsOnlyBackgroundOn", CSidePanelPage::Dlu(0, 176, 141, 10)},
    {1013, "text_tts", L"Text", L"ttsOnlyTextOn", CSidePanelPage::Dlu(0, 205, 141, 10)},
};

struct SwatchRow {
  CColorSettingPage::Swatch swatch;
  int buttonId;
  int y;
};

// The second number is the id of the checkbox in kBoxes that has the same "On" key, so the two
// tables must be changed together. Each row stands 12 units below its checkbox, for example 41
// under the one at 29.
const SwatchRow kSwatches[] = {
    {{1022, 1020, L"highlight", L"highlightOn"}, 1003, 12},
    {{1023, 1021, L"highlightText", L"highlightTextOn"}, 1004, 41},
    {{1012, 1011, L"ttsOnlyBackground", L"ttsOnlyBackgroundOn"}, 1005, 188},
    {{1014, 1013, L"ttsOnlyText", L"ttsOnlyTextOn"}, 1006, 217},
};

struct ScrollEntry {
  int value;
  const char* promptKey;
  const wchar_t* defaultText;
};

// The value is what gets stored in the setting. The text is translated and serves for display, so
// entries can be reordered without changing what a saved setting means.
const ScrollEntry kScrollEntries[] = {
    {1, "scrollTop", L"top"},       {2, "scrollTop15", L"top 15%"}, {3, "scrollCenter", L"center"},
    {4, "scroll15", L"scroll 15%"}, {5, "scroll0", L"scroll 0%"},
};

}  // namespace

CPropPage_Highlight::CPropPage_Highlight() : CColorSettingPage(kTemplateId, "Tab_Highlight", {kGroup}) {}

BOOL CPropPage_Highlight::OnInitDialog() {
  CColorSettingPage::OnInitDialog();
  // Controls come first here: the replay below finds them.
  for (const Box& box : kBoxes) {
    AddButton(box.id, BS_AUTOCHECKBOX, box.place);
    std::wstring key = box.key;
    OnCommandMap(
        static_cast<UINT>(box.id), [this, id = box.id, key] { WriteCheckSetting(id, key, kGroup); }, BN_CLICKED);
  }
  for (const SwatchRow& row : kSwatches)
    AddSwatch(row.swatch, row.buttonId, Dlu(0, row.y, 39, 14), Dlu(45, row.y, 50, 14), kGroup);
  AddLabel(1109, Dlu(0, 129, 116, 9));
  AddDropList(kScrollList, Dlu(0, 139, 116, 12));
  AddLabel(1106, Dlu(0, 157, 118, 16));
  OnCommandMap(
      kScrollList, [this] { OnScrollChosen(); }, CBN_SELCHANGE);

  for (const Box& box : kBoxes) SetPromptText(box.id, box.promptKey, box.defaultText);
  for (const SwatchRow& row : kSwatches) SetPromptText(row.buttonId, "btn_change", L"Change");
  SetPromptText(1109, "scroll_text", L"Scroll:");
  SetPromptText(1106, "dualHighlight", L"Dual highlight:");
  NameAfter(kScrollList, 1109);
  if (CWnd* list = Control(kScrollList))
    for (const ScrollEntry& entry : kScrollEntries) {
      std::wstring text = GetPrompt(entry.promptKey, entry.defaultText);
      // CB_ADDSTRING returns the position the entry really got, and the value is attached to that
      // position instead of relying on the table order.
      int index = static_cast<int>(list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
      list->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), entry.value);
    }
  Subscribe();
  return TRUE;
}

void CPropPage_Highlight::OnPageSettingChanged(const std::wstring&, const CSetting& setting) {
  const std::wstring key = setting.GetName();
  // Each return ends the search at the first match, which is enough because no key occurs twice in
  // these tables. A key found nowhere changes nothing.
  for (const Box& box : kBoxes)
    if (key == box.key) return SetChecked(box.id, setting.GetBool());
  for (const SwatchRow& row : kSwatches)
    if (key == row.swatch.key) return SetSwatchColor(row.swatch.swatchId, setting.GetColor());
  if (key == L"scroll")
    if (CWnd* list = Control(kScrollList)) {
      int count = static_cast<int>(list->SendMessage(CB_GETCOUNT));
      for (int i = 0; i < count; ++i)
        if (static_cast<int>(list->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))) == setting.GetInt())
          list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
    }
}

void CPropPage_Highlight::OnScrollChosen() {
  CWnd* list = Control(kScrollList);
  if (!list) return;
  LRESULT index = list->SendMessage(CB_GETCURSEL);
  // CB_ERR means that no entry is selected, so there is no value to read.
  if (index == CB_ERR) return;
  int value = static_cast<int>(list->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
  // The table's values run from 1 to 5 and pass this limit.
  if (value > 9) return;
  SetSetting(kGroup, CSetting(L"scroll", value));
}
