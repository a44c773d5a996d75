/*
 * Runs a modal message box and returns the id that closed it. ShowGraphicalMessageBox puts the
 * dialog's whole life between the two modal-focus calls. OnInitDialog creates the controls,
 * measures the text and works downwards from the title: icon and text, then the button row, then
 * the window size that encloses them. All four buttons exist in each box, and the style bits only
 * choose which are shown and where. A press reaches OnCommand, which ends the dialog with the
 * button's id.
 */
#include "ui/widgets/message_box.h"

#include <algorithm>
#include <memory>

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/window_look.h"
#include "ui/widgets/modal_focus.h"

using namespace mfc;

namespace {

constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;

// The template's dialog units at its 8-point dialog font.
int DluX(int x) { return x * 3 / 2; }
// Integer division cuts the fraction: 14 units give 182 / 8 = 22 pixels.
int DluY(int y) { return y * 13 / 8; }
// Both corners are converted rather than the size, so controls that touch in dialog units still
// touch in pixels.
RECT DluRect(int x, int y, int w, int h) { return RECT{DluX(x), DluY(y), DluX(x + w), DluY(y + h)}; }

// The icon control: a static that shows the icon it is given with STM_SETICON.
class CIconStatic : public CWnd {
 protected:
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // As with a system static, the sender gets the previous icon back. The handle is only kept,
    // not owned: nothing in this class destroys an icon.
    if (message == STM_SETICON) {
      *result = reinterpret_cast<LRESULT>(m_icon);
      m_icon = reinterpret_cast<gdi::HICON>(wParam);
      Invalidate();
      return TRUE;
    }
    if (message == STM_GETICON) {
      *result = reinterpret_cast<LRESULT>(m_icon);
      return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
  // Reports the background as erased without painting, so no plain square is put behind the icon's
  // transparent parts.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    if (!m_icon) return;
    CRect client;
    GetClientRect(&client);
    // The smaller side keeps the icon square; the template rectangle comes out as 31 by 33 pixels,
    // which gives 31.
    int side = std::min(client.Width(), client.Height());
    gdi::DrawIconEx(dc.GetSafeHdc(), 0, 0, m_icon, side, side, 0, nullptr, 0);
  }

 private:
  gdi::HICON m_icon = nullptr;
};

struct ButtonRow {
  int id;
  const char* key;
  const wchar_t* text;
};
constexpr ButtonRow kButtons[] = {
    {IDOK, "btnOK", L"&OK"}, {IDCANCEL, "btnCancel", L"&Cancel"}, {IDYES, "btnYes", L"&Yes"}, {IDNO, "btnNo", L"&No"}};

gdi::HICON IconForStyle(UINT style) {
  // 0x30 contains the bits of both the question mark (0x20) and the hand (0x10), so it must be
  // compared as a whole and before them.
  if ((style & 0x30) == 0x30) return LoadIcon(nullptr, IDI_EXCLAMATION);
  if (style & 0x40) return LoadIcon(nullptr, IDI_ASTERISK);
  if (style & 0x20) return LoadIcon(nullptr, IDI_QUESTION);
  if (style & 0x10) return LoadIcon(nullptr, IDI_HAND);
  return nullptr;
}

}  // namespace

// The controls live in this file, so the header needs only the forward declaration; the destructor
// must stay here too, where unique_ptr sees the full type.
struct CGraphicalMessageBox::Controls {
  CStatic text;
  CIconStatic icon;
  CButton buttons[4];  // OK, Cancel, Yes, No as in kButtons
  CButton& Button(int id) {
    for (int i = 0; i < 4; ++i)
      if (kButtons[i].id == id) return buttons[i];
    // An id outside kButtons falls back to the OK button, as a reference cannot be empty.
    return buttons[0];
  }
};

int ShowGraphicalMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
  HWND focus = BeginModalFocus();
  CWnd* parent = owner ? CWnd::FromHandle(owner) : nullptr;
  INT_PTR result;
  {
    // The inner scope destroys the box before EndModalFocus runs, so the focus goes back once the
    // dialog's window is gone.
    CGraphicalMessageBox box(parent, text, caption, style);
    result = box.DoModal();
  }
  EndModalFocus(nullptr, focus);
  return static_cast<int>(result);
}

CGraphicalMessageBox::CGraphicalMessageBox(CWnd* parent, const std::wstring& text, const std::wstring& caption,
                                           UINT style)
    : CGraphicalDialog(kTemplateId, parent),
      m_text(text),
      m_caption(caption),
      m_style(style),
      m_controls(std::make_unique<Controls>()) {
  // Only a starting size; OnInitDialog sets the final one from the text.
  SetInitialSize(DluX(250), DluY(87));
}

CGraphicalMessageBox::~CGraphicalMessageBox() {
  // The controls' windows go with the dialog's; their objects go first.
  if (m_hWnd) DestroyWindow();
}

void CGraphicalMessageBox::CreateTemplateControls() {
  CFont* font = CFont::FromHandle(gdi::FromObject<gdi::HFONT>(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT)));
  // The text is there from the start: the box is announced as soon as it is active.
  m_controls->text.Create(m_text.c_str(), WS_CHILD | WS_VISIBLE, DluRect(50, 34, 136, 11), this, kTextId);
  m_controls->text.SetFont(font, FALSE);
  m_controls->icon.CreateEx(0, L"static", L"", WS_CHILD | WS_VISIBLE, DluRect(20, 28, 21, 20), this, kIconId);
  const int xs[] = {7, 73, 134, 193};
  // The index ties each button to its row in kButtons, and Controls::Button relies on that same
  // order.
  for (int i = 0; i < 4; ++i) {
    m_controls->buttons[i].Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, DluRect(xs[i], 66, 50, 14),
                                  this, static_cast<UINT>(kButtons[i].id));
    m_controls->buttons[i].SetFont(font, FALSE);
  }
}

gdi::SIZE CGraphicalMessageBox::MeasureText() const {
  gdi::HDC dc = gdi::CreateScratchDC(1, 1);
  CFont* font = m_controls->text.GetFont();
  // Measured in the control's own font, since the control is later sized to exactly this result.
  gdi::HFONT old = font ? gdi::SelectObject(dc, static_cast<gdi::HFONT>(*font)) : nullptr;
  gdi::SIZE total{0, 0};
  std::size_t start = 0;
  while (true) {
    std::size_t end = m_text.find(L'\n', start);
    std::wstring part = m_text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // An empty line is measured as a space so that it adds a full line height: "a\n\nb" counts
    // three lines, and a trailing "\n" adds one more.
    if (part.empty()) part = L" ";
    gdi::SIZE size{0, 0};
    gdi::GetTextExtentPoint32W(dc, part.c_str(), static_cast<int>(part.size()), &size);
    total.cx = std::max(total.cx, size.cx);
    total.cy += size.cy;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (old) gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  return total;
}

BOOL CGraphicalMessageBox::OnInitDialog() {
  CreateTemplateControls();
  SetWindowText(m_caption);
  CGraphicalDialog::OnInitDialog();

  gdi::HICON icon = IconForStyle(m_style);
  m_controls->icon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

  const int h = m_painter.GetTitleHeight();
  gdi::SIZE text = MeasureText();
  int textX;
  if (icon) {
    m_controls->icon.SetWindowPos(nullptr, 10, h + 10 + text.cy / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    textX = 52;
  } else {
    m_controls->icon.ShowWindow(SW_HIDE);
    textX = 20;
  }
  const int textY = h + 26;
  m_controls->text.SetWindowPos(nullptr, textX, textY, text.cx, text.cy, SWP_NOZORDER);
  m_controls->text.SetWindowText(m_text);

  // Text and left margin count for at least 200 pixels, then 20 go on the right. With an icon, a
  // 300-pixel text gives 52 + 300 + 20 = 372; a very short one gives 220.
  int width = std::max(textX + static_cast<int>(text.cx), 200) + 20;
  const int rowY = h + 26 + static_cast<int>(text.cy) + 30;

  CPromptAccessEntry prompts("General");
  for (const ButtonRow& row : kButtons) m_controls->Button(row.id).SetWindowText(prompts.GetPrompt(row.key, row.text));

  CRect yesRect;
  // All four buttons are created 50 units wide, so the width of one serves the whole row.
  m_controls->Button(IDYES).GetClientRect(&yesRect);
  const int bw = yesRect.Width();
  struct Placed {
    int id;
    int x;
  };
  std::vector<Placed> shown;
  // Three is the OK/Cancel bit plus another, so both bits are tested together before the single
  // bit below. At width 375 and button width 75, c is 187 - 37 = 150 and the buttons start at 50,
  // 150 and 250.
  if ((m_style & 3) == 3) {
    width = std::max(width, 375);
    int c = width / 2 - bw / 2;
    shown = {{IDYES, c - bw - 25}, {IDNO, c}, {IDCANCEL, c + bw + 25}};
  } else if (m_style & 1) {
    // The pair starts 50 pixels either side of the place a single centred button would have: width
    // 220 and button width 75 give c = 73, so 23 and 123.
    int c = width / 2 - bw / 2;
    shown = {{IDOK, c - 50}, {IDCANCEL, c + 50}};
  } else if (m_style & 4) {
    int c = width / 2 - bw / 2;
    shown = {{IDYES, c - 50}, {IDNO, c + 50}};
  } else {
    shown = {{IDOK, width / 2 - bw / 2}};
  }
  for (const ButtonRow& row : kButtons) {
    auto placed = std::find_if(shown.begin(), shown.end(), [&](const Placed& p) { return p.id == row.id; });
    CButton& button = m_controls->Button(row.id);
    if (placed == shown.end())
      button.ShowWindow(SW_HIDE);
    else
      button.SetWindowPos(nullptr, placed->x, rowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }

  SetWindowPos(nullptr, 0, 0, width, rowY + 34, SWP_NOMOVE | SWP_NOZORDER);
  Invalidate(TRUE);
  for (CWnd* child = GetTopWindow(); child; child = child->GetWindow(GW_HWNDNEXT)) child->Invalidate(TRUE);
  m_closeButton.ShowWindow(SW_SHOW);
  // The focus starts on the first button of the row (Yes before No and Cancel), not on the
  // first of the template's buttons that happens to be shown.
  if (!shown.empty()) {
    GotoDlgCtrl(&m_controls->Button(shown.front().id));
    // FALSE tells the dialog code that the focus is already set; TRUE would let it choose the
    // first control itself.
    return FALSE;
  }
  return TRUE;
}

BOOL CGraphicalMessageBox::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam);
  // A zero high word is a click or a key command such as Escape; other notifications go to the
  // base class. The text and icon ids, 1053 and 1054, lie outside the range and cannot close the
  // box.
  if (HIWORD(wParam) == 0 && id >= 1 && id <= 7) {
    EndDialog(id);
    return TRUE;
  }
  return CGraphicalDialog::OnCommand(wParam, lParam);
}
