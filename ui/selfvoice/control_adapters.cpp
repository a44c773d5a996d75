/*
 * Builds the spoken text of a standard Windows control by asking the window itself through its
 * style bits, window text and control messages. DescribeControl gives the whole description and
 * DescribeChange the part to say after a change, often by way of a virtual Name that subclasses
 * can replace. The edit adapter also remembers the last window and text it saw, so that typing can
 * be told as a difference. RegisterSelfVoiceControlClasses ties the adapters to window class names
 * and needs the self-voice hook to exist first.
 */
#include "ui/selfvoice/control_adapters.h"

#include "platform/mfc/controls.h"
#include "ui/widgets/child_view.h"
#include "ui/widgets/typed_change.h"

namespace {

// A missing label adds no blank, so the description does not begin with one.
std::wstring WithBlank(const std::wstring& text) { return text.empty() ? text : text + L" "; }

// The caret item is the selected one. Its text is cut at 255 characters, as the buffer also holds
// the terminator; the buffer starts zeroed, so a failed TVM_GETITEMW gives an empty text.
std::wstring SelectedTreeItemText(win::HWND window, mfc::HTREEITEM* itemOut = nullptr) {
  auto item = reinterpret_cast<mfc::HTREEITEM>(win::SendMessageW(window, mfc::TVM_GETNEXTITEM, mfc::TVGN_CARET, 0));
  if (itemOut) *itemOut = item;
  if (!item) return {};
  wchar_t buffer[256] = {};
  mfc::TVITEMW info;
  info.mask = mfc::TVIF_TEXT | mfc::TVIF_HANDLE;
  info.hItem = item;
  info.pszText = buffer;
  info.cchTextMax = 256;
  win::SendMessageW(window, mfc::TVM_GETITEMW, 0, reinterpret_cast<win::LPARAM>(&info));
  return buffer;
}

// List boxes and combo boxes answer the same questions under different message numbers, so the
// caller passes the numbers. A negative answer (LB_ERR and CB_ERR are -1) gives an empty text.
std::wstring ListText(win::HWND window, win::UINT getSel, win::UINT getLen, win::UINT getText) {
  const auto sel = win::SendMessageW(window, getSel, 0, 0);
  if (sel < 0) return {};
  const auto length = win::SendMessageW(window, getLen, static_cast<win::WPARAM>(sel), 0);
  if (length < 0) return {};
  // The reported length leaves out the terminator the control writes and may exceed the real
  // length: for 5 characters 6 are allocated, and the resize below cuts the text at the first
  // null.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  win::SendMessageW(window, getText, static_cast<win::WPARAM>(sel), reinterpret_cast<win::LPARAM>(text.data()));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// The name must be given in lower case, since it is compared with the lowered class name. A null
// window matches nothing, so callers may pass a missing parent or child.
bool IsClass(win::HWND window, const wchar_t* name) { return window && LowerClassName(window) == name; }

}  // namespace

win::DWORD WindowStyle(win::HWND window) {
  return static_cast<win::DWORD>(win::GetWindowLongPtrW(window, win::GWL_STYLE));
}

// ---- Edit -----------------------------------------------------------------------------

std::wstring CSVC_Edit::Label(win::HWND window) {
  // The edit inside a combo box may have no label of its own; the label then belongs to the combo
  // box or to the ComboBoxEx around it. The search climbs at most two parents and stops at the
  // first label found.
  std::wstring label = GetLabelText(window);
  const win::HWND parent = win::GetParent(window);
  if (label.empty() && IsClass(parent, L"combobox")) {
    label = GetLabelText(parent);
    const win::HWND grandparent = win::GetParent(parent);
    if (label.empty() && IsClass(grandparent, L"comboboxex32")) label = GetLabelText(grandparent);
  }
  return label;
}

std::wstring CSVC_Edit::Describe(win::HWND window) {
  const bool readOnly = (WindowStyle(window) & mfc::ES_READONLY) != 0;
  return Label(window) + GetWindowTextString(window) + L" " +
         (readOnly ? GetPrompt("editbox_readOnly", L"Read only edit area") : GetPrompt("editbox", L"Edit area"));
}

void CSVC_Edit::Remember(win::HWND window, const std::wstring& text) {
  if (window != m_window) m_text.clear();
  m_window = window;
  m_text = text;
}

std::wstring CSVC_Edit::DescribeControl(win::HWND window) {
  // The text spoken now becomes the base that the next DescribeChange compares with.
  Remember(window, GetWindowTextString(window));
  return Describe(window);
}

std::wstring CSVC_Edit::DescribeChange(win::HWND window) {
  const std::wstring now = GetWindowTextString(window);
  // A text remembered from another window is no base for this one, so the comparison then starts
  // from an empty text.
  const std::wstring before = window == m_window ? m_text : std::wstring();
  const std::wstring result =
      DescribeTypedChange(before, now, GetPrompt("space", L"space"), GetPrompt("delete", L"Delete"));
  Remember(window, now);
  return result;
}

// ---- Slider, tree, list, tab, combo -----------------------------------------------------

std::wstring CSVC_Slider::DescribeChange(win::HWND window) {
  return std::to_wstring(win::SendMessageW(window, mfc::TBM_GETPOS, 0, 0));
}

std::wstring CSVC_Slider::DescribeControl(win::HWND window) {
  return GetLabelText(window) + L" " + DescribeChange(window) + L" " + GetPrompt("slider", L"Horizontal slider");
}

std::wstring CSVC_TreeCtrl::Name(win::HWND window) { return SelectedTreeItemText(window); }

std::wstring CSVC_TreeCtrl::DescribeControl(win::HWND window) {
  // Name is virtual: a subclass that adds to it changes both this description and the one after a
  // change.
  std::wstring name = Name(window);
  // A tree with nothing selected says what it is, not an empty name.
  if (name.empty()) name = GetWindowTextString(window);
  return name + L" " + GetPrompt("treectrl", L"tree control");
}

std::wstring CSVC_Listbox::Name(win::HWND window) {
  return ListText(window, mfc::LB_GETCURSEL, mfc::LB_GETTEXTLEN, mfc::LB_GETTEXT);
}

std::wstring CSVC_Listbox::DescribeControl(win::HWND window) {
  std::wstring label = GetLabelText(window);
  // A list with no label before it is known by its own text.
  if (label.empty()) label = GetWindowTextString(window);
  return label + L" " + Name(window) + L" " + GetPrompt("listbox", L"List Box");
}

std::wstring CSVC_TabCtrl::Name(win::HWND window) {
  const auto sel = win::SendMessageW(window, mfc::TCM_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  wchar_t buffer[256] = {};
  mfc::TCITEMW item;
  item.mask = mfc::TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 256;
  win::SendMessageW(window, mfc::TCM_GETITEMW, static_cast<win::WPARAM>(sel), reinterpret_cast<win::LPARAM>(&item));
  return buffer;
}

std::wstring CSVC_TabCtrl::DescribeControl(win::HWND window) {
  return Name(window) + L" " + GetPrompt("tabctrl", L"Vertical tab control");
}

std::wstring CSVC_DropDown::Name(win::HWND window) {
  return ListText(window, mfc::CB_GETCURSEL, mfc::CB_GETLBTEXTLEN, mfc::CB_GETLBTEXT);
}

std::wstring CSVC_DropDown::DescribeControl(win::HWND window) {
  // The value is the window text, whereas Name asks the list for the selected entry.
  return WithBlank(GetLabelText(window)) + GetWindowTextString(window) + L" " +
         GetPrompt("dropdown", L"Drop down list");
}

// ---- Buttons --------------------------------------------------------------------------

std::wstring CSVC_Button::PushButtonText(win::HWND window) {
  std::wstring text = GetWindowTextString(window) + L" " + GetPrompt("button", L"Button");
  // A two-state push button (mute) says which state it is in.
  if (WindowStyle(window) & mfc::BS_PUSHLIKE) {
    const bool pressed = win::SendMessageW(window, mfc::BM_GETCHECK, 0, 0) == mfc::BST_CHECKED;
    text +=
        L", " + (pressed ? GetPrompt("button_pressed", L"Pressed") : GetPrompt("button_notPressed", L"Not pressed"));
  }
  return text;
}

std::wstring CSVC_Button::CheckBoxText(win::HWND window) {
  const bool checked = win::SendMessageW(window, mfc::BM_GETCHECK, 0, 0) == 1;
  return GetWindowTextString(window) + L" " +
         (checked ? GetPrompt("check_selected", L"Selected") : GetPrompt("check_unselected", L"Unselected")) + L" " +
         GetPrompt("checkbox", L"Check box");
}

std::wstring CSVC_Button::RadioButtonText(win::HWND window) {
  // The focus does not select a radio button here (Tab reaches one of a group with none
  // ticked yet), so its own check state is told.
  const bool selected = win::SendMessageW(window, mfc::BM_GETCHECK, 0, 0) == mfc::BST_CHECKED;
  return WithBlank(GetLabelText(window)) + GetWindowTextString(window) + L" " +
         (selected ? GetPrompt("radio_selected", L"Selected") : GetPrompt("radio_unselected", L"Unselected")) + L" " +
         GetPrompt("radiobutton", L"Radio button");
}

std::wstring CSVC_Button::DescribeControl(win::HWND window) {
  // Skips the style tests below, by which a push-like auto check box would be described as a check
  // box.
  if (m_plainButton) return PushButtonText(window);
  const win::DWORD type = WindowStyle(window) & mfc::BS_TYPEMASK;
  // Owner-drawn buttons share the check box's bits but are push buttons; the plain check
  // box and radio button carry a state their owner sets.
  if (type == mfc::BS_OWNERDRAW) return PushButtonText(window);
  // A group box shares the check box's bits too; it is only its caption.
  if (type == mfc::BS_GROUPBOX) return GetWindowTextString(window);
  // These tests look at shared bits. BS_AUTOCHECKBOX is 3 and passes here; BS_AUTORADIOBUTTON is
  // 9, and 9 & 3 is 1, so it goes on to the next test. BS_OWNERDRAW (11) and BS_GROUPBOX (7) would
  // pass here too, so they must have returned above.
  if ((type & 3) == 3 || type == mfc::BS_CHECKBOX) return CheckBoxText(window);
  if ((type & 9) == 9 || type == mfc::BS_RADIOBUTTON) return RadioButtonText(window);
  return PushButtonText(window);
}

// ---- Dialog ---------------------------------------------------------------------------

std::wstring CSVC_Dialog::DescribeControl(win::HWND window) {
  return GetWindowTextString(window) + L" " + GetPrompt("dialog", L"Window") + L", " + DescribeChange(window);
}

std::wstring CSVC_Dialog::DescribeChange(win::HWND window) { return TrailingTexts(window) + LeadingTexts(window); }

// Gathers the static texts after the dialog's last control of another class. The walk goes back
// over the statics to that control, then forward again: with a button, text A and text B it stops
// at the button and returns "A, B, ". With nothing but statics it returns nothing and leaves them
// to LeadingTexts.
std::wstring CSVC_Dialog::TrailingTexts(win::HWND window) {
  const win::HWND first = win::GetWindow(window, win::GW_CHILD);
  if (!first) return {};
  win::HWND w = win::GetWindow(first, win::GW_HWNDLAST);
  if (w && !(WindowStyle(w) & win::WS_VISIBLE)) w = NextVisibleSibling(w, win::GW_HWNDPREV);
  while (w && IsClass(w, L"static")) w = NextVisibleSibling(w, win::GW_HWNDPREV);
  if (!w) return {};
  std::wstring result;
  for (win::HWND t = NextVisibleSibling(w, win::GW_HWNDNEXT); t; t = NextVisibleSibling(t, win::GW_HWNDNEXT))
    result += GetWindowTextString(t) + L", ";
  return result;
}

// Speaks only when the dialog's first child is a static text.
std::wstring CSVC_Dialog::LeadingTexts(win::HWND window) {
  const win::HWND first = win::GetWindow(window, win::GW_CHILD);
  return IsClass(first, L"static") ? CollectTexts(first) : std::wstring();
}

// Takes the run of static texts from the given window on, but stops at one that stands right
// before a field, a list or an auto radio button, because it is that control's label. For text A,
// text B and an edit box the result is ", A". A text before a push button, or the last child, is
// still taken.
std::wstring CSVC_Dialog::CollectTexts(win::HWND window) {
  std::wstring result;
  for (win::HWND w = window; w && IsClass(w, L"static");) {
    const win::HWND next = NextVisibleSibling(w, win::GW_HWNDNEXT);
    if (next) {
      const std::wstring cls = LowerClassName(next);
      const bool labelsRadio = cls == L"button" && (WindowStyle(next) & 9) == 9;
      if (labelsRadio || (cls != L"static" && cls != L"button")) break;
    }
    result += L", " + GetWindowTextString(w);
    w = next;
  }
  return result;
}

// ---- List view ------------------------------------------------------------------------

std::wstring CSVC_ListView::FocusedItemText(win::HWND window) {
  if (!mfc::CWnd::FromHandle(window)) return {};
  // Starting at -1 makes the search include the first item. The focused item is asked for, not the
  // selected one, since a list view can have several selected or none.
  const auto item = win::SendMessageW(window, mfc::LVM_GETNEXTITEM, static_cast<win::WPARAM>(-1), mfc::LVNI_FOCUSED);
  if (item < 0) return {};
  wchar_t buffer[256] = {};
  mfc::LVITEMW info;
  info.iSubItem = 0;
  info.pszText = buffer;
  info.cchTextMax = 256;
  win::SendMessageW(window, mfc::LVM_GETITEMTEXTW, static_cast<win::WPARAM>(item),
                    reinterpret_cast<win::LPARAM>(&info));
  return buffer;
}

std::wstring CSVC_ListView::DescribeControl(win::HWND window) {
  return FocusedItemText(window) + L" " + GetPrompt("listView", L"ListView");
}

// ---- Registration ---------------------------------------------------------------------

void RegisterSelfVoiceControlClasses() {
  CSelfVoiceHook* hook = GetSelfVoiceHook();
  if (!hook) return;
  // One adapter serves the windows of its class, so what it remembers must be tied to a window, as
  // the edit adapter's text is.
  hook->RegisterClassAdapter(L"button", new CSVC_Button);
  hook->RegisterClassAdapter(L"edit", new CSVC_Edit);
  hook->RegisterClassAdapter(L"msctls_trackbar32", new CSVC_Slider);
  hook->RegisterClassAdapter(L"listbox", new CSVC_Listbox);
  hook->RegisterClassAdapter(L"systabcontrol32", new CSVC_TabCtrl);
  hook->RegisterClassAdapter(L"systreeview32", new CSVC_TreeCtrl);
  hook->RegisterClassAdapter(L"combobox", new CSVC_DropDown);
  hook->RegisterClassAdapter(L"dialog", new CSVC_Dialog);
  hook->RegisterClassAdapter(L"syslistview32", new CSVC_ListView);
  hook->RegisterClassAdapter(L"toolbarwindow32", new CSVC_Toolbar);
  hook->RegisterClassAdapter(L"sysheader32", new CSVC_SysHeader32);
  hook->RegisterClassAdapter(L"directuihwnd", new CSVC_DirectUIHWND);
}
