// The standard controls over Qt's controls: each reports the class name the program tests,
// answers its class's messages, and turns the Qt control's signals into the notification
// its parent expects (WM_COMMAND, WM_NOTIFY or WM_HSCROLL), sent through the runtime so
// that the call hooks hear it. A class that paints a control itself (owner-drawn skins)
// overrides ToolkitPaints to false and paints in OnPaint.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/mfc/wnd.h"

// The Qt classes are only declared because this header names them just as pointers, so files that
// include it do not pull in the Qt widget headers. Even QPalette can stay incomplete, since a
// shared_ptr takes its deleter when it is given its object.
class QAbstractButton;
class QLineEdit;
class QListWidget;
class QComboBox;
class QSlider;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTableWidget;
class QPalette;

namespace gdi {
class CImageList;
}

namespace mfc {

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
// The BST_ values above zero are separate bits that BM_GETSTATE can combine: a checked button that
// also has the focus gives 1 + 8 = 9. Test them with a mask, not by equality.
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 4, BST_FOCUS = 8;
constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;
// The low four bits hold one type number, not flags, so mask with BS_TYPEMASK and compare for
// equality. A style of 0x1009 masks to 9, an auto radio button, with BS_PUSHLIKE as a real flag
// beside it. Testing the bits of BS_AUTOCHECKBOX (3) alone would also match BS_OWNERDRAW (0xB).
constexpr DWORD BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_RADIOBUTTON = 4,
                BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_PUSHLIKE = 0x1000;

// Edits.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
// Notification codes travel in the high word of WM_COMMAND's wParam with the control's id in the
// low word: EN_CHANGE from control 5 arrives as 0x03000005.
constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300;
constexpr DWORD ES_MULTILINE = 0x0004, ES_PASSWORD = 0x0020, ES_AUTOHSCROLL = 0x0080, ES_READONLY = 0x0800;

// List boxes.
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
               LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_FINDSTRING = 0x018F, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr DWORD LBS_NOTIFY = 0x0001, LBS_OWNERDRAWVARIABLE = 0x0020, LBS_HASSTRINGS = 0x0040;
// The same -1 answers a bad index, a failed search and the absence of a selection, so callers
// check for it before using a result as an index.
constexpr LRESULT LB_ERR = -1;

// Owner-drawn items: the list asks for each item's height and has each item painted.
constexpr UINT WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
// These are bits of itemState and can appear together: a selected item with the focus has 0x0011.
constexpr UINT ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010;
// One paint request for one item. itemAction tells why painting is asked for and itemState how the
// item should look afterwards, so a painter chooses its colours from itemState.
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  gdi::HDC hDC = nullptr;
  RECT rcItem;
  ULONG_PTR itemData = 0;
};
// The request travels by pointer and the answer comes back in it: whoever handles it writes
// itemHeight. It carries no device context or window handle, so the height has to be worked out
// from itemID and itemData.
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  ULONG_PTR itemData = 0;
};

// Combo boxes.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144,
               CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
               CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D,
               CB_SETCURSEL = 0x014E, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151;
constexpr UINT CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_SELENDOK = 9;
// These are values of a two-bit number, not flags: CBS_DROPDOWNLIST (3) contains the bits of both
// others. Mask the style with 3 and compare, because testing the CBS_DROPDOWN bit alone also
// matches a drop-down list.
constexpr DWORD CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3;
constexpr LRESULT CB_ERR = -1;

// Sliders (WM_HSCROLL/WM_VSCROLL to the parent with these codes).
constexpr UINT TBM_GETPOS = 0x0400, TBM_GETRANGEMIN = 0x0401, TBM_GETRANGEMAX = 0x0402, TBM_SETPOS = 0x0405,
               TBM_SETRANGE = 0x0406, TBM_SETRANGEMIN = 0x0407, TBM_SETRANGEMAX = 0x0408, TBM_SETTICFREQ = 0x0414,
               TBM_SETPAGESIZE = 0x0415;
// The code sits in the low word of the scroll message's wParam. For TB_THUMBPOSITION and
// TB_THUMBTRACK the high word carries the position; for the other codes a handler asks the slider
// with TBM_GETPOS. TB_ENDTRACK and SB_ENDSCROLL are the same value, so one case label covers both.
constexpr UINT TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5,
               TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8, SB_ENDSCROLL = 8;
constexpr DWORD TBS_AUTOTICKS = 0x0001, TBS_VERT = 0x0002;

// Tab controls.
constexpr UINT TCM_GETITEMCOUNT = 0x1304, TCM_DELETEITEM = 0x1308, TCM_DELETEALLITEMS = 0x1309, TCM_GETCURSEL = 0x130B,
               TCM_SETCURSEL = 0x130C, TCM_SETCURFOCUS = 0x1330, TCM_SETMINTABWIDTH = 0x1331, TCM_GETITEMW = 0x133C,
               TCM_INSERTITEMW = 0x133E;
// The common controls number their notifications downwards from zero, while the code in a
// notification header is unsigned. The cast makes comparisons match: -551 becomes 0xFFFFFDD9.
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552);
constexpr UINT TCIF_TEXT = 0x0001, TCIF_PARAM = 0x0008;
// The mask tells which fields count, both when setting and when asking. When text is asked for,
// pszText is the caller's buffer and cchTextMax its size in characters; when text is set, pszText
// points to a terminated string.
struct TCITEMW {
  UINT mask = 0;
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  wchar_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};

// Tree views.
struct TreeItemTag;
using HTREEITEM = TreeItemTag*;
// The three TVI_ values are markers, not addresses, and must never be dereferenced. Going through
// intptr_t extends the sign, so TVI_ROOT is 0xFFFFFFFFFFFF0000 in a 64-bit program. They are
// inline const rather than constexpr because a constant expression cannot contain a
// reinterpret_cast.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
constexpr UINT TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102, TVM_GETCOUNT = 0x1105, TVM_GETNEXTITEM = 0x110A,
               TVM_SELECTITEM = 0x110B, TVM_INSERTITEMW = 0x1132, TVM_GETITEMW = 0x113E, TVM_SETITEMW = 0x113F;
constexpr UINT TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4, TVGN_CARET = 9;
constexpr UINT TVE_COLLAPSE = 1, TVE_EXPAND = 2;
constexpr UINT TVIF_TEXT = 0x0001, TVIF_PARAM = 0x0004, TVIF_STATE = 0x0008, TVIF_HANDLE = 0x0010;
constexpr UINT TVIS_SELECTED = 0x0002, TVIS_EXPANDED = 0x0020;
constexpr UINT TVN_SELCHANGEDW = static_cast<UINT>(-451);
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
// Only the fields named in mask take part. For the state there is a second filter: stateMask picks
// the bits meant, so state 0 with stateMask TVIS_EXPANDED speaks of a collapsed item and leaves
// its selection out of it.
struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  wchar_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};
// hInsertAfter takes either a sibling's handle or one of the markers TVI_FIRST and TVI_LAST, so it
// must be compared with those before it is treated as an item.
struct TVINSERTSTRUCTW {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = nullptr;
  TVITEMW item;
};
// The header must stay the first member: a WM_NOTIFY handler receives a pointer to NMHDR, reads
// the code there and only then casts to this larger type. The same holds for NMLISTVIEW.
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

// List views.
constexpr UINT LVM_GETITEMCOUNT = 0x1004, LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C,
               LVM_SETITEMSTATE = 0x102B, LVM_INSERTITEMW = 0x104D, LVM_INSERTCOLUMNW = 0x1061,
               LVM_GETITEMTEXTW = 0x1073, LVM_SETITEMTEXTW = 0x1074;
constexpr UINT LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;
constexpr UINT LVIF_TEXT = 0x0001, LVIF_PARAM = 0x0004, LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002;
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101), LVN_COLUMNCLICK = static_cast<UINT>(-108);
// Rows are addressed by index and columns by iSubItem, where 0 is the row's own text. As with tree
// items, mask selects the fields and stateMask the state bits that count.
struct LVITEMW {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  wchar_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};
struct LVCOLUMNW {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  wchar_t* pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
};
// A handler finds what changed by comparing the two states: a row has just been selected when
// uNewState contains LVIS_SELECTED and uOldState does not. An iItem of -1 means the notification
// concerns no single row, as with a column click.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};

// The base of the Qt-backed controls.
class CControl : public CWnd {
 public:
  bool ToolkitPaints() const override { return true; }
  // Takes the text colour and background its parent answers to WM_CTLCOLOR... .
  void BeforeToolkitPaint() override;

 protected:
  // Runs a Qt change made for a message without sending the notification the user's own
  // change sends (the platform's controls do not notify changes the program makes).
  template <class F>
  void Quietly(F&& change) {
    // A count is used instead of a flag so that nested calls stay quiet until the outermost one
    // ends: 0, 1, 2, 1, 0. With a flag, the inner call would switch notifications back on too
    // early. The change runs within this call, so signals Qt delivers later are not covered.
    ++m_quiet;
    change();
    --m_quiet;
  }
  // True while a Quietly call on this control is running, at any depth. The count belongs to one
  // control, so a change that reaches another control does not silence that one.
  bool Quiet() const { return m_quiet > 0; }
  // Reads the text pointer a message carries. A null pointer gives an empty string, and the text
  // is copied, so the result outlives the sender's buffer.
  static std::wstring TextAt(LPARAM lParam) {
    const auto* p = reinterpret_cast<const wchar_t*>(lParam);
    return p ? std::wstring(p) : std::wstring();
  }
  // The limit is optional because some messages, such as LB_GETTEXT, carry a buffer but no size.
  // Their senders ask for the length first and leave room for the terminator.
  static LRESULT CopyOut(const std::wstring& text, LPARAM buffer, int max = -1);
  // The WM_CTLCOLOR... message the control asks its parent with; 0 for none.
  virtual UINT ColorMessage() const { return 0; }

 private:
  int m_quiet = 0;
  // The control's palette before any colours of its parent were applied.
  std::shared_ptr<QPalette> m_ownPalette;
};

// Like the other controls here, its short public methods keep no state of their own: they send the
// same messages that other code may send directly, so ControlDefault is the one place that has to
// answer both.
class CButton : public CControl {
 public:
  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"button", text, style, rect, parent, id);
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }

 protected:
  UINT ColorMessage() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QAbstractButton* Button() const;
  void MoveInRadioRun(bool forward);
  bool m_pushed = false;
};

class CEdit : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"edit", L"", style, rect, parent, id);
  }
  // By the convention of EM_SETSEL, 0 and -1 select the whole text, and a start of -1 removes the
  // selection. The cast keeps -1 as all ones in WPARAM.
  void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)); }

 protected:
  // A read-only edit asks for its colours as a static control does. The style is read on each
  // call, so the choice follows the ES_READONLY bit as it stands at that moment.
  UINT ColorMessage() const override { return (GetStyle() & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT; }
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QLineEdit* Edit() const;
};

class CStatic : public CControl {
 public:
  // The default id is for labels nobody looks up. Labels that share it cannot be told apart by id,
  // so give one its own id if its text is to be changed that way.
  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CreateEx(0, L"static", text, style, rect, parent, id);
  }

 protected:
  UINT ColorMessage() const override { return WM_CTLCOLORSTATIC; }
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CListBox : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"listbox", L"", style, rect, parent, id);
  }
  // The message carries only a pointer into the string, which is enough because SendMessage
  // returns after the message has been handled. The result is the new item's index or a negative
  // error.
  int AddString(const std::wstring& text) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  // By the convention of LB_INSERTSTRING, an index of -1 appends the item.
  int InsertString(int index, const std::wstring& text) {
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
  }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // An index of -1 clears the selection. The platform's message then answers LB_ERR although
  // nothing failed, so that result is an error only for other indexes.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  std::wstring GetText(int index) const;
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // A stored value of -1 looks the same as LB_ERR, so data that may be -1 needs the index checked
  // beforehand.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  // The value is a plain number to this class, wide enough for a pointer. Whatever it points to
  // stays the caller's to free, before or after ResetContent.
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // An owner-drawn list (LBS_OWNERDRAWVARIABLE) paints each item here and asks each item's
  // height here; the defaults ask the parent (WM_DRAWITEM, WM_MEASUREITEM).
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);

 protected:
  UINT ColorMessage() const override { return WM_CTLCOLORLISTBOX; }
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QListWidget* List() const;
};

// Unlike the edit, the static and the list box, this class does not override ColorMessage, so it
// inherits 0 and has no colour message to ask its parent with. The slider, tab, tree and list view
// classes below do the same.
class CComboBox : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"combobox", L"", style, rect, parent, id);
  }
  int AddString(const std::wstring& text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  std::wstring GetLBText(int index) const;
  void ResetContent() { SendMessage(CB_RESETCONTENT); }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QComboBox* Combo() const;
};

class CSliderCtrl : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"msctls_trackbar32", L"", style, rect, parent, id);
  }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  // Both ends are packed into one LPARAM, 16 bits each: 0 and 100 become 0x00640000. A larger end
  // loses its upper bits, 70000 turning into 4464, so such ranges go through TBM_SETRANGEMIN and
  // TBM_SETRANGEMAX, which carry one whole value each.
  void SetRange(int low, int high, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGE, static_cast<WPARAM>(redraw), MAKELPARAM(low, high));
  }
  void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QSlider* Slider() const;
};

class CTabCtrl : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"systabcontrol32", L"", style, rect, parent, id);
  }
  int InsertItem(int index, const std::wstring& text, LPARAM param = 0);
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
  // On the platform this differs from SetCurSel: moving the focus to a tab also selects it and
  // notifies the parent, whereas TCM_SETCURSEL changes the selection without TCN_SELCHANGE.
  void SetCurFocus(int index) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(index)); }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QTabBar* Tabs() const;
  // The values given with the tabs, held beside the Qt tab bar. Their order has to follow the
  // tabs, so inserting or deleting a tab must make the same change here, or later tabs answer with
  // a neighbour's value.
  std::vector<LPARAM> m_params;
  int m_minWidth = 0;
};

class CTreeCtrl : public CControl {
 public:
  CTreeCtrl();
  // Defined outside the header because IconCache is incomplete here and the unique_ptr needs the
  // full type to delete it. Defaulting it in the class would not compile in files that include
  // this header.
  ~CTreeCtrl() override;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"systreeview32", L"", style, rect, parent, id);
  }
  HTREEITEM InsertItem(const std::wstring& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST,
                       LPARAM data = 0);
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // Serves every walk over the tree: start with TVGN_ROOT, go down with TVGN_CHILD and across with
  // TVGN_NEXT until null comes back. TVGN_ROOT and TVGN_CARET concern the whole tree, so item may
  // be null for them.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // TVGN_CARET makes the message move the selection itself. A null item leaves the tree with no
  // selection.
  BOOL SelectItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
  }
  BOOL Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  std::wstring GetItemText(HTREEITEM item) const;
  LPARAM GetItemData(HTREEITEM item) const;
  // The images the items show beside their text. The list stays the caller's and lives as
  // long as the tree shows its images; the previous list is returned. Each image is taken
  // from the list once and shared by every item that shows it (a tree of thousands of
  // headings shows a handful of images), so the list's images must not change while it is
  // set: setting the list again takes them anew.
  gdi::CImageList* SetImageList(gdi::CImageList* list, int which = 0);
  // The item shows the list's image of that index (-1 or out of range: none).
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QTreeWidget* Tree() const;
  QTreeWidgetItem* ItemOf(HTREEITEM item) const;
  HTREEITEM HandleOf(QTreeWidgetItem* item) const;
  void FillItem(QTreeWidgetItem* item, TVITEMW* info) const;
  // Holds one of the TVC_ values, which tell a selection made by mouse or keyboard from other
  // changes. TVC_UNKNOWN is the value for a change that came from neither.
  UINT m_changeAction = TVC_UNKNOWN;
  gdi::CImageList* m_imageList = nullptr;
  struct IconCache;
  std::unique_ptr<IconCache> m_icons;  // the list's images taken so far, by index
  // The items of the tree shown now: a handle is checked against it, not by walking the
  // tree, which made filling a tree of thousands of headings take seconds.
  std::unordered_set<const void*> m_items;
};

class CListCtrl : public CControl {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"syslistview32", L"", style, rect, parent, id);
  }
  int InsertColumn(int index, const std::wstring& heading, int width = 100);
  int InsertItem(int index, const std::wstring& text);
  // A subItem of 0 is the text given to InsertItem; 1 and up are the further columns. The row must
  // exist already, because setting text does not add one.
  BOOL SetItemText(int item, int subItem, const std::wstring& text);
  // The search begins after start, so -1 includes the first row and each result can be passed back
  // in. With rows 2 and 5 selected, LVNI_SELECTED gives 2 from -1, then 5 from 2, then -1 from 5,
  // which ends the loop.
  int GetNextItem(int start, UINT flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  bool ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  QTableWidget* Table() const;
};

}  // namespace mfc
