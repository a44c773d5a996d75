/*
 * Puts Qt widgets behind the Win32 messages of the common controls. For each control, CreateWidget
 * builds the widget from the window's style and turns its signals into command, notify or scroll
 * messages to the parent, while ControlDefault goes the other way: it answers a message from the
 * widget or applies it there, and returns false for one it leaves alone. Changes made for the
 * program mostly run inside Quietly, and the signal handlers test Quiet, so the parent hears of
 * the user's actions and not of its own. The helpers that insert or read items send messages to
 * their own window and so take the same path as outside callers.
 */
#include "platform/mfc/controls.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <cwchar>
#include <cwctype>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/mfc/widget_bridge.h"

namespace mfc {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// WM_SETTEXT on a Qt control: the control shows it, the runtime keeps it as the title.
template <class Apply>
LRESULT SetText(HWND hwnd, LPARAM lParam, Apply apply) {
  // A null lParam shows as empty text; the title gets the pointer as it came.
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  apply(QString::fromWCharArray(text ? text : L""));
  return DefWindowProcW(hwnd, WM_SETTEXT, 0, lParam);
}

// Without WS_TABSTOP the Tab key passes the control by, but a click still focuses it.
Qt::FocusPolicy TabPolicy(DWORD style) { return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus; }

}  // namespace

// Returns the characters copied, without the terminator. max counts the terminator: "abcdef" with
// a max of 4 writes "abc" and returns 3. A negative max copies the whole text, so the caller must
// have sized the buffer for it, and a null buffer just asks for the length. Any other buffer needs
// room for at least the terminator.
LRESULT CControl::CopyOut(const std::wstring& text, LPARAM buffer, int max) {
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  if (!out) return static_cast<LRESULT>(text.size());
  std::size_t n = max < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(std::max(max - 1, 0)));
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
  return static_cast<LRESULT>(n);
}

// Lets the parent choose the colours, as the WM_CTLCOLOR messages do: the parent sets the text
// colour on the DC it is sent and returns a brush for the background, and both are carried over
// into the widget's palette. Without a message, a parent or a widget there is nothing to ask.
void CControl::BeforeToolkitPaint() {
  UINT message = ColorMessage();
  HWND parent = ::win::GetParent(m_hWnd);
  if (!message || !parent || !m_widget) return;
  // The palette from before the first answer is kept, and each later answer is built on it.
  // Starting from the widget's present palette would carry old colours into a paint for which the
  // parent returns no brush.
  if (!m_ownPalette) m_ownPalette = std::make_shared<QPalette>(m_widget->palette());
  gdi::HDC dc = gdi::CreateScratchDC(1, 1);
  auto brush = reinterpret_cast<gdi::HBRUSH>(
      SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
  QPalette palette = *m_ownPalette;
  bool fill = false;
  // No brush means the parent has no wish: the palette stays as first saved and the background is
  // not filled, which also undoes an earlier answer.
  if (brush) {
    QColor text = gdi::ToQColor(gdi::GetTextColor(dc));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, text);
    gdi::LOGBRUSH info;
    // A background colour can be taken from a solid brush alone; with another kind the text colour
    // still applies and the background stays the widget's own.
    if (gdi::GetObjectW(brush, sizeof info, &info) && info.lbStyle == gdi::BS_SOLID) {
      QColor back = gdi::ToQColor(info.lbColor);
      for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, back);
      fill = true;
    }
  }
  // The text colour has been read by now, so the DC can go. The brush remains the parent's, as
  // with the system's colour messages, and is not deleted.
  gdi::DeleteDC(dc);
  // Only a change is applied: setting a palette repaints, and this runs in the paint.
  if (palette != m_widget->palette()) m_widget->setPalette(palette);
  if (fill != m_widget->autoFillBackground()) m_widget->setAutoFillBackground(fill);
}

// ---- Buttons -----------------------------------------------------------------------------

QWidget* CButton::CreateWidget(QWidget* parent) {
  // The button type picks the Qt class, and types not named here become push buttons. The order of
  // the connections below matters, because Qt calls slots in the order they were connected.
  DWORD style = GetStyle();
  QString text = Q(GetWindowText());
  QAbstractButton* button = nullptr;
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: button = new QCheckBox(text, parent); break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: button = new QRadioButton(text, parent); break;
    // A group box leaves early and gets none of the click handling. It is no QAbstractButton
    // either, so Button() is null for it and ControlDefault has separate branches for that.
    case BS_GROUPBOX: {
      auto* group = new QGroupBox(text, parent);
      group->setFocusPolicy(Qt::NoFocus);
      return group;
    }
    default: button = new QPushButton(text, parent); break;
  }
  // Only the auto styles check themselves; plain ones wait for BM_SETCHECK. A push-like
  // push button is a two-state button whose owner sets the state.
  const DWORD type = style & BS_TYPEMASK;
  const bool pushLike = (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && (style & BS_PUSHLIKE);
  if (type == BS_CHECKBOX || type == BS_RADIOBUTTON || pushLike) {
    button->setCheckable(true);
    // Qt flips a checkable button before it emits clicked, and this flips it back. An unticked
    // plain check box is ticked by Qt, unticked here, and then the handler connected below sends
    // BN_CLICKED, so the parent still reads BST_UNCHECKED and decides for itself. Connected after
    // that handler, the parent would see the flipped state.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { button->setChecked(!button->isChecked()); });
  }
  // Qt's radio buttons exclude their siblings unless told otherwise. That fits the automatic type;
  // for the plain type it has to be off, since Qt refuses to untick the ticked button of an
  // exclusive group and the flip back above would then have no effect.
  if (auto* radio = qobject_cast<QRadioButton*>(button))
    radio->setAutoExclusive((style & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
  button->setFocusPolicy(TabPolicy(style));
  const bool checksItself = type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON;
  // One handler serves clicks by mouse, by key and through BM_CLICK. The state is settled before
  // BN_CLICKED goes out, so a parent that asks for it while handling the command gets the new one.
  QObject::connect(button, &QAbstractButton::clicked, button, [this, button, checksItself] {
    if (Quiet()) return;
    // An automatic box ticks itself by a message of its own, as the system's does: what
    // watches the window's messages (self-voicing) hears the new state.
    if (checksItself) SendMessage(BM_SETCHECK, button->isChecked() ? BST_CHECKED : BST_UNCHECKED);
    NotifyParentCommand(BN_CLICKED);
  });
  // The pair keeps m_pushed for the BST_PUSHED bit of BM_GETSTATE.
  QObject::connect(button, &QAbstractButton::pressed, button, [this] { m_pushed = true; });
  QObject::connect(button, &QAbstractButton::released, button, [this] { m_pushed = false; });
  return button;
}

// Chooses what BeforeToolkitPaint sends to the parent.
UINT CButton::ColorMessage() const {
  // Check boxes, radio buttons and group boxes ask as static text does.
  switch (GetStyle() & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return WM_CTLCOLORBTN;
    default: return WM_CTLCOLORSTATIC;
  }
}

// Null for a group box and while there is no widget, so callers test it.
QAbstractButton* CButton::Button() const { return qobject_cast<QAbstractButton*>(m_widget); }

// As the dialog manager does for a run of radio buttons: the arrows move to the
// neighbour in the run (round at its ends) and click it, so its owner checks it.
void CButton::MoveInRadioRun(bool forward) {
  // The run is collected first, from the neighbours in window order on both sides, and then
  // searched for the next button that can take the focus. It holds buttons of this one's own type,
  // so a plain radio button next to automatic ones ends it.
  const DWORD runType = GetStyle() & BS_TYPEMASK;
  auto isRadio = [runType](HWND w) {
    wchar_t name[16] = {};
    ::win::GetClassNameW(w, name, 16);
    const DWORD style = static_cast<DWORD>(::win::GetWindowLongPtrW(w, GWL_STYLE));
    std::wstring cls(name);
    // Window class names ignore case, so the name is lowered before it is compared. A name too
    // long for the buffer arrives cut short and still cannot equal "button".
    for (wchar_t& c : cls) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return cls == L"button" && (style & BS_TYPEMASK) == runType;
  };
  // Automatic radio buttons form groups as the dialog manager sees them: a group starts at
  // a button with WS_GROUP.
  auto startsGroup = [runType](HWND w) {
    // Plain radio buttons pay no heed to WS_GROUP; their run ends at the first window of another
    // kind.
    return runType == BS_AUTORADIOBUTTON && (::win::GetWindowLongPtrW(w, GWL_STYLE) & WS_GROUP);
  };
  std::vector<HWND> run{m_hWnd};
  // Going back, the button that starts the group is taken into the run and ends the walk. When
  // this button is itself the start, nothing before it belongs to the run.
  for (HWND w = startsGroup(m_hWnd) ? nullptr : ::win::GetWindow(m_hWnd, GW_HWNDPREV); w && isRadio(w);
       w = startsGroup(w) ? nullptr : ::win::GetWindow(w, GW_HWNDPREV))
    run.insert(run.begin(), w);
  // Earlier buttons were put in front, so this one is last for now. With A, B, C and the focus on
  // B, the run is A, B here and at is 1; the walk forward adds C behind and leaves at correct.
  const size_t at = run.size() - 1;
  // Going forward, a button that starts a group belongs to the next run and is left out.
  for (HWND w = ::win::GetWindow(m_hWnd, GW_HWNDNEXT); w && isRadio(w) && !startsGroup(w);
       w = ::win::GetWindow(w, GW_HWNDNEXT))
    run.push_back(w);
  if (run.size() < 2) return;
  const size_t count = run.size();
  for (size_t step = 1; step < count; ++step) {
    // The index wraps at both ends. In a run of three, forward from 2 gives (2 + 1) % 3 = 0, and
    // backward from 0 gives (0 + 3 - 1) % 3 = 2. As step stays below count, the search does not
    // come back to this button.
    HWND next = run[(at + (forward ? step : count - step)) % count];
    // Disabled and hidden buttons are stepped over. If no other is left, the loop runs out and
    // focus and ticks stay as they are.
    if (!::win::IsWindowEnabled(next) || !::win::IsWindowVisible(next)) continue;
    ::win::SetFocus(next);
    ::win::SendMessageW(next, BM_CLICK, 0, 0);
    return;
  }
}

bool CButton::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QAbstractButton* button = Button();
  switch (message) {
    case BM_GETCHECK:
      *result = button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
      return true;
    case BM_SETCHECK:
      // A button that cannot be checked ignores the message. Any value other than BST_CHECKED
      // unticks, the indeterminate one included.
      if (button && button->isCheckable()) Quietly([&] { button->setChecked(wParam == BST_CHECKED); });
      *result = 0;
      return true;
    // The answer is put together from three sources: the tick of the Qt button, m_pushed from the
    // pressed and released signals, and the runtime's focus window.
    case BM_GETSTATE:
      *result = (button && button->isCheckable() && button->isChecked() ? BST_CHECKED : 0) |
                (m_pushed ? BST_PUSHED : 0) | (::win::GetFocus() == m_hWnd ? BST_FOCUS : 0);
      return true;
    case BM_CLICK:
      // click() runs the clicked handlers set up in CreateWidget, so ticking and BN_CLICKED happen
      // as for a user's click. A group box has no such handlers and sends the command from here. A
      // disabled control does nothing.
      if (button && button->isEnabled())
        button->click();
      else if (!button && IsWindowEnabled())
        NotifyParentCommand(BN_CLICKED);
      *result = 0;
      return true;
    case WM_KEYDOWN:
      // The toolkit moves through a group of automatic radio buttons without ticking when
      // none is ticked yet; the dialog manager always ticks the one it moves to.
      if ((GetStyle() & BS_TYPEMASK) != BS_RADIOBUTTON && (GetStyle() & BS_TYPEMASK) != BS_AUTORADIOBUTTON)
        return false;
      // Down and right go forward in the run, up and left go back; other keys are left alone.
      if (wParam == VK_UP || wParam == VK_LEFT || wParam == VK_DOWN || wParam == VK_RIGHT) {
        MoveInRadioRun(wParam == VK_DOWN || wParam == VK_RIGHT);
        NoteTakenByDefault(WM_KEYDOWN);
        *result = 0;
        return true;
      }
      return false;
    case WM_SETTEXT:
      *result = SetText(m_hWnd, lParam, [&](const QString& t) {
        if (button)
          button->setText(t);
        else if (auto* group = qobject_cast<QGroupBox*>(m_widget))
          group->setTitle(t);
      });
      return true;
    default: return false;
  }
}

// ---- Edits -------------------------------------------------------------------------------

QWidget* CEdit::CreateWidget(QWidget* parent) {
  // The widget starts with the window's title as its text. It is connected to textChanged after
  // that, so the first text raises no notification.
  auto* edit = new QLineEdit(Q(GetWindowText()), parent);
  DWORD style = GetStyle();
  edit->setReadOnly(style & ES_READONLY);
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  edit->setFocusPolicy(TabPolicy(style));
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& text) {
    // The runtime's title follows, so WM_GETTEXT from any thread reads it.
    DefWindowProcW(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.toStdWString().c_str()));
    // The title is already stored at this point, so a parent that reads the text while handling
    // EN_CHANGE gets the new one. A quiet change updates the title too and leaves out just the
    // notification.
    if (!Quiet()) NotifyParentCommand(EN_CHANGE);
  });
  return edit;
}

QLineEdit* CEdit::Edit() const { return qobject_cast<QLineEdit*>(m_widget); }

bool CEdit::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QLineEdit* edit = Edit();
  if (!edit) return false;
  switch (message) {
    case WM_SETTEXT:
      // The title is not set here: a changed text raises textChanged, whose handler stores it. An
      // equal text raises nothing and needs nothing.
      Quietly([&] {
        edit->setText(QString::fromWCharArray(
            reinterpret_cast<const wchar_t*>(lParam) ? reinterpret_cast<const wchar_t*>(lParam) : L""));
      });
      *result = TRUE;
      return true;
    case EM_SETSEL: {
      // WPARAM is unsigned, so a -1 sent by the caller is brought back through the signed type of
      // the same width before it is narrowed.
      auto start = static_cast<int>(static_cast<std::intptr_t>(wParam));
      auto end = static_cast<int>(lParam);
      int length = static_cast<int>(edit->text().size());
      // A negative start removes the selection. Otherwise a negative end, or one past the text,
      // means the end of the text: 0 and -1 on "hello" become setSelection(0, 5). Qt takes a start
      // and a length where the message gives two positions.
      if (start < 0) {
        edit->deselect();
      } else {
        if (end < 0 || end > length) end = length;
        edit->setSelection(start, end - start);
      }
      *result = 0;
      return true;
    }
    case EM_GETSEL: {
      // With nothing selected both ends are the cursor's position. With "ell" selected in "hello"
      // they are 1 and 4, the end lying just behind the last selected character.
      int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      int end = start + static_cast<int>(edit->selectedText().size());
      // Both pointers are optional and receive the full numbers, while the packed result has 16
      // bits for each.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      *result = MAKELPARAM(start, end);
      return true;
    }
    case EM_SETREADONLY:
      edit->setReadOnly(wParam != 0);
      // The window's style follows the widget, so code that reads ES_READONLY from it sees the
      // present state. The first argument is removed from the style, the second added.
      ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
      *result = TRUE;
      return true;
    case EM_LIMITTEXT:
      // Zero asks for the default limit, which is the one a QLineEdit starts with.
      edit->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
      *result = 0;
      return true;
    // A QLineEdit keeps its cursor in view by itself, so an answer is enough.
    case EM_SCROLLCARET: *result = TRUE; return true;
    default: return false;
  }
}

// ---- Static text -------------------------------------------------------------------------

QWidget* CStatic::CreateWidget(QWidget* parent) {
  auto* label = new QLabel(Q(GetWindowText()), parent);
  // Left to itself a QLabel guesses the format and would render text that looks like markup; a
  // static control shows its characters as they are.
  label->setTextFormat(Qt::PlainText);
  return label;
}

bool CStatic::ControlDefault(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
  if (message != WM_SETTEXT) return false;
  *result = SetText(m_hWnd, lParam, [&](const QString& t) {
    if (auto* label = qobject_cast<QLabel*>(m_widget)) label->setText(t);
  });
  return true;
}

namespace {

// Owner-drawn lines: the list's own virtuals measure and paint each line.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(CListBox* list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The DC draws through the view's painter and is gone when paint returns, so DrawItem must
    // finish with it before then. The item's rectangle is given in that painter's coordinates.
    gdi::HDC dc = gdi::CreatePainterDC(painter, option.rect);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    item.CtlID = static_cast<UINT>(list_->GetDlgCtrlID());
    item.itemID = static_cast<UINT>(index.row());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                     ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0) |
                     ((option.state & QStyle::State_Enabled) ? 0 : ODS_DISABLED);
    item.hwndItem = list_->GetSafeHwnd();
    item.hDC = dc;
    item.rcItem = gdi::FromQRect(option.rect);
    // The number LB_SETITEMDATA stored with the line; a line without one reads as 0.
    item.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).value<qlonglong>());
    list_->DrawItem(&item);
    gdi::DeleteDC(dc);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    MEASUREITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    item.CtlID = static_cast<UINT>(list_->GetDlgCtrlID());
    item.itemID = static_cast<UINT>(index.row());
    item.itemWidth = static_cast<UINT>(option.rect.width());
    // The size is filled in beforehand, so a measuring handler that sets neither field yields a
    // line of the offered width and 16 high.
    item.itemHeight = 16;
    item.itemData = static_cast<ULONG_PTR>(index.data(Qt::UserRole).value<qlonglong>());
    list_->MeasureItem(&item);
    return QSize(static_cast<int>(item.itemWidth), static_cast<int>(item.itemHeight));
  }

 private:
  // Not owned. The delegate is a child of the widget that this same list box created.
  CListBox* list_;
};

}  // namespace

// The default when a derived class does not draw for itself: the parent gets WM_DRAWITEM with the
// control's id. The send is synchronous, so the structure on the delegate's stack stays valid
// while the parent uses it.
void CListBox::DrawItem(DRAWITEMSTRUCT* item) {
  if (HWND parent = ::win::GetParent(m_hWnd))
    SendMessageW(parent, WM_DRAWITEM, item->CtlID, reinterpret_cast<LPARAM>(item));
}

// The counterpart for the size: the parent writes its answer into the structure, and sizeHint
// reads it after the call.
void CListBox::MeasureItem(MEASUREITEMSTRUCT* item) {
  if (HWND parent = ::win::GetParent(m_hWnd))
    SendMessageW(parent, WM_MEASUREITEM, item->CtlID, reinterpret_cast<LPARAM>(item));
}

// ---- List boxes --------------------------------------------------------------------------

QWidget* CListBox::CreateWidget(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setFocusPolicy(TabPolicy(GetStyle()));
  // setItemDelegate does not take ownership, so the delegate is made a child of the widget and
  // goes with it.
  if (GetStyle() & LBS_OWNERDRAWVARIABLE) list->setItemDelegate(new OwnerDrawDelegate(this, list));
  // Selection changes are told if the style asks for notifications and the program did not make
  // the change itself.
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int) {
    if (!Quiet() && (GetStyle() & LBS_NOTIFY)) NotifyParentCommand(LBN_SELCHANGE);
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this](QListWidgetItem*) {
    if (GetStyle() & LBS_NOTIFY) NotifyParentCommand(LBN_DBLCLK);
  });
  return list;
}

QListWidget* CListBox::List() const { return qobject_cast<QListWidget*>(m_widget); }

// Asks for the length first and then for the text. The extra character makes room for the
// terminator that CopyOut writes, and it is cut off again afterwards. A bad index answers LB_ERR,
// which is negative, and gives an empty string.
std::wstring CListBox::GetText(int index) const {
  auto length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

bool CListBox::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QListWidget* list = List();
  if (!list) return false;
  // Taken before the message acts. That is why an added string has the index count, and why count
  // - 1 items remain after a deletion.
  int count = list->count();
  auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  auto valid = [&](int i) { return i >= 0 && i < count; };
  switch (message) {
    case LB_ADDSTRING:
      Quietly([&] { list->addItem(Q(TextAt(lParam))); });
      *result = count;
      return true;
    case LB_INSERTSTRING:
      // An index outside the list, -1 included, appends.
      if (index < 0 || index > count) index = count;
      Quietly([&] { list->insertItem(index, Q(TextAt(lParam))); });
      *result = index;
      return true;
    case LB_DELETESTRING:
      if (!valid(index)) {
        *result = LB_ERR;
        return true;
      }
      // takeItem removes the line from the widget and passes its ownership to the caller, so it
      // has to be deleted here. If the current line goes, the move to another one stays
      // unannounced.
      Quietly([&] { delete list->takeItem(index); });
      *result = count - 1;
      return true;
    case LB_RESETCONTENT:
      Quietly([&] { list->clear(); });
      *result = 0;
      return true;
    case LB_GETCOUNT: *result = count; return true;
    case LB_GETCURSEL: *result = list->currentRow() < 0 ? LB_ERR : list->currentRow(); return true;
    case LB_SETCURSEL:
      // A bad index takes the selection away and answers LB_ERR; -1 is the usual way to ask for
      // that.
      Quietly([&] { list->setCurrentRow(valid(index) ? index : -1); });
      *result = valid(index) ? index : LB_ERR;
      return true;
    case LB_GETTEXTLEN:
      *result = valid(index) ? static_cast<LRESULT>(list->item(index)->text().toStdWString().size()) : LB_ERR;
      return true;
    case LB_GETTEXT:
      *result = valid(index) ? CopyOut(list->item(index)->text().toStdWString(), lParam) : LB_ERR;
      return true;
    case LB_FINDSTRING: {
      QString prefix = Q(TextAt(lParam));
      *result = LB_ERR;
      for (int i = 0; i < count; ++i) {
        // The search starts behind the given line, wraps at the end and tries the given line last.
        // With five lines and index 3 the order is 4, 0, 1, 2, 3; index -1 starts at the top.
        int at = (index + 1 + i) % count;
        if (list->item(at)->text().startsWith(prefix, Qt::CaseInsensitive)) {
          *result = at;
          break;
        }
      }
      return true;
    }
    case LB_GETITEMDATA:
      *result = valid(index) ? list->item(index)->data(Qt::UserRole).value<qlonglong>() : LB_ERR;
      return true;
    case LB_SETITEMDATA:
      if (!valid(index)) {
        *result = LB_ERR;
        return true;
      }
      list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lParam));
      *result = 0;
      return true;
    default: return false;
  }
}

// ---- Combo boxes -------------------------------------------------------------------------

namespace {

// A combo box's items: the text and the number the program keeps with each. The box's
// own model keeps a general item with a table of roles for each entry, about 200 bytes
// apiece: a box of a book's pages holds tens of thousands.
class ComboItems : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // The model is a flat list, so a valid parent, being an item, has no rows below it. Views rely
    // on this to tell a list from a tree.
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!Holds(index)) return {};
    const auto row = static_cast<qsizetype>(index.row());
    // One string answers for display, editing and screen readers. A role not served here gets an
    // empty value.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) return m_texts[row];
    if (role == Qt::UserRole) return m_numbers[row];
    return {};
  }
  // Writes the text or the number and then announces the change, without which the box would go on
  // showing the old text. Other roles are refused unannounced.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!Holds(index)) return false;
    const auto row = static_cast<qsizetype>(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
      m_texts[row] = value.toString();
    else if (role == Qt::UserRole)
      m_numbers[row] = value.value<qlonglong>();
    else
      return false;
    emit dataChanged(index, index, {role});
    return true;
  }
  // One item, its text in place when the box hears of it (the box's own insert sets the
  // text afterwards, a second notice to the box for every item).
  bool Insert(int row, const QString& text) { return InsertRows(row, 1, text); }
  // The route for Qt's own inserting functions: the rows arrive empty and are filled through
  // setData.
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
    return !parent.isValid() && InsertRows(row, count, QString());
  }
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
    // The box removes single items and clears itself through this method. A range that does not
    // fit is refused as a whole, and so is a count of 0, as when an empty box is cleared.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    // Qt wants the last row itself, not the one behind it: two rows from row 3 are announced as 3
    // to 4. Both lists change between the begin and end calls, which let attached views and stored
    // indexes adjust.
    beginRemoveRows(parent, row, row + count - 1);
    m_texts.remove(row, count);
    m_numbers.remove(row, count);
    endRemoveRows();
    return true;
  }

 private:
  bool InsertRows(int row, int count, const QString& text) {
    // row may equal the row count, which appends.
    if (row < 0 || row > rowCount() || count <= 0) return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_texts.insert(row, count, text);
    m_numbers.insert(row, count, 0);
    endInsertRows();
    return true;
  }
  // Guards the list accesses in data and setData, which index without a check of their own.
  bool Holds(const QModelIndex& index) const {
    return index.isValid() && !index.parent().isValid() && index.column() == 0 && index.row() < rowCount();
  }

  // The two lists run in parallel: the number at a position belongs to the text at the same
  // position. Inserting and removing must change both in the same way.
  QList<QString> m_texts;
  QList<qlonglong> m_numbers;
};

}  // namespace

QWidget* CComboBox::CreateWidget(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  // The model is a child of the box and lives as long as it does. It has to be in place before the
  // first item is added, because items live in the model.
  combo->setModel(new ComboItems(combo));
  DWORD style = GetStyle();
  // The low two bits of the style hold the kind of combo box. All kinds but the plain drop-down
  // list let the user type.
  combo->setEditable((style & 3) != CBS_DROPDOWNLIST);
  // What the user types stays as typed: an inline completion would turn "1" into "11"
  // in a box of page numbers.
  if (combo->isEditable()) combo->setCompleter(nullptr);
  // By default Enter in an editable box would add the typed text as an item; here the items change
  // through the program's messages.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setFocusPolicy(TabPolicy(style));
  // A choice by the user sends two commands, the change of selection before its confirmation.
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this](int) {
    if (Quiet()) return;
    NotifyParentCommand(CBN_SELCHANGE);
    NotifyParentCommand(CBN_SELENDOK);
  });
  if (combo->isEditable()) {
    // Typing sends the update notice ahead of the change notice, the order in which the system's
    // combo box sends them.
    QObject::connect(combo, &QComboBox::editTextChanged, combo, [this](const QString&) {
      if (Quiet()) return;
      NotifyParentCommand(CBN_EDITUPDATE);
      NotifyParentCommand(CBN_EDITCHANGE);
    });
  }
  return combo;
}

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(m_widget); }

// Works as the list box's GetText does: length, then text into a buffer one character longer, and
// an empty string for a bad index.
std::wstring CComboBox::GetLBText(int index) const {
  auto length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

bool CComboBox::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QComboBox* combo = Combo();
  if (!combo) return false;
  int count = combo->count();
  auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  auto valid = [&](int i) { return i >= 0 && i < count; };
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
      // CB_ADDSTRING carries no index, so wParam is disregarded and the item goes to the end, as
      // it does for an insertion out of range. The index is settled here because it is also the
      // answer.
      if (message == CB_ADDSTRING || index < 0 || index > count) index = count;
      Quietly([&] {
        // A dynamic_cast, since ComboItems does not declare itself to Qt's own type system. With
        // the box's own model the text goes in together with the row; another model would take the
        // box's general way.
        if (auto* items = dynamic_cast<ComboItems*>(combo->model()))
          items->Insert(index, Q(TextAt(lParam)));
        else
          combo->insertItem(index, Q(TextAt(lParam)));
      });
      *result = index;
      return true;
    case CB_DELETESTRING:
      if (!valid(index)) {
        *result = CB_ERR;
        return true;
      }
      Quietly([&] { combo->removeItem(index); });
      *result = count - 1;
      return true;
    case CB_RESETCONTENT:
      Quietly([&] { combo->clear(); });
      *result = 0;
      return true;
    case CB_GETCOUNT: *result = count; return true;
    case CB_GETCURSEL: *result = combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex(); return true;
    case CB_SETCURSEL:
      Quietly([&] { combo->setCurrentIndex(valid(index) ? index : -1); });
      *result = valid(index) ? index : CB_ERR;
      return true;
    case CB_GETLBTEXTLEN:
      *result = valid(index) ? static_cast<LRESULT>(combo->itemText(index).toStdWString().size()) : CB_ERR;
      return true;
    case CB_GETLBTEXT:
      *result = valid(index) ? CopyOut(combo->itemText(index).toStdWString(), lParam) : CB_ERR;
      return true;
    case CB_FINDSTRING:
    case CB_SELECTSTRING: {
      // The same circular search by prefix as in the list box, with case ignored: four items and
      // index 1 are tried as 2, 3, 0, 1.
      QString prefix = Q(TextAt(lParam));
      LRESULT found = CB_ERR;
      for (int i = 0; i < count; ++i) {
        int at = (index + 1 + i) % count;
        if (combo->itemText(at).startsWith(prefix, Qt::CaseInsensitive)) {
          found = at;
          break;
        }
      }
      // The two messages differ in this step alone. Without a match the present choice stays.
      if (message == CB_SELECTSTRING && found != CB_ERR)
        Quietly([&] { combo->setCurrentIndex(static_cast<int>(found)); });
      *result = found;
      return true;
    }
    case CB_GETITEMDATA: *result = valid(index) ? combo->itemData(index).value<qlonglong>() : CB_ERR; return true;
    case CB_SETITEMDATA:
      if (!valid(index)) {
        *result = CB_ERR;
        return true;
      }
      combo->setItemData(index, QVariant::fromValue<qlonglong>(lParam));
      *result = 0;
      return true;
    case CB_SETEDITSEL:
      if (QLineEdit* edit = combo->lineEdit()) {
        // The two positions are packed in lParam as signed 16-bit halves, so an end of -1 survives
        // the packing. With the text "12", a start of 0 and an end of -1 become a selection of
        // length 2.
        int start = GET_X_LPARAM(lParam), end = GET_Y_LPARAM(lParam);
        int length = static_cast<int>(edit->text().size());
        if (start < 0)
          edit->deselect();
        else
          edit->setSelection(start, (end < 0 || end > length ? length : end) - start);
      }
      *result = TRUE;
      return true;
    case CB_GETEDITSEL: {
      QLineEdit* edit = combo->lineEdit();
      // A box without an edit line reports 0 for both ends.
      int start = edit ? (edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition()) : 0;
      int end = edit ? start + static_cast<int>(edit->selectedText().size()) : 0;
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      *result = MAKELPARAM(start, end);
      return true;
    }
    case WM_SETTEXT:
      // The edit line and the window's title both take the text; a box without an edit line
      // changes just the title.
      Quietly([&] { combo->setEditText(Q(TextAt(lParam))); });
      *result = DefWindowProcW(m_hWnd, WM_SETTEXT, 0, lParam);
      return true;
    // Read from the box rather than from the title, which does not follow what the user types or
    // picks. wParam is the buffer's size with the terminator counted.
    case WM_GETTEXT:
      *result = CopyOut(combo->currentText().toStdWString(), lParam, static_cast<int>(wParam));
      return true;
    case WM_GETTEXTLENGTH: *result = static_cast<LRESULT>(combo->currentText().toStdWString().size()); return true;
    default: return false;
  }
}

// ---- Sliders -----------------------------------------------------------------------------

QWidget* CSliderCtrl::CreateWidget(QWidget* parent) {
  DWORD style = GetStyle();
  auto* slider = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  // The range a Win32 trackbar starts with; a QSlider's own ends at 99.
  slider->setRange(0, 100);
  slider->setFocusPolicy(TabPolicy(style));
  if (style & TBS_AUTOTICKS) slider->setTickPosition(QSlider::TicksBelow);
  // The parent hears each move as a scroll message with the control as lParam.
  auto scroll = [this](UINT code, int pos) {
    if (Quiet()) return;
    HWND parent = ::win::GetParent(m_hWnd);
    UINT message = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    if (parent)
      SendMessageW(parent, message, MAKEWPARAM(static_cast<int>(code), pos), reinterpret_cast<LPARAM>(m_hWnd));
  };
  // The position is read from sliderPosition, which Qt has already adjusted when it emits this
  // signal, while value() still holds the old one. Adding maps to the "down" codes because a
  // trackbar's values grow downwards and to the right.
  QObject::connect(slider, &QSlider::actionTriggered, slider, [slider, scroll](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: scroll(TB_LINEDOWN, slider->sliderPosition()); break;
      case QAbstractSlider::SliderSingleStepSub: scroll(TB_LINEUP, slider->sliderPosition()); break;
      case QAbstractSlider::SliderPageStepAdd: scroll(TB_PAGEDOWN, slider->sliderPosition()); break;
      case QAbstractSlider::SliderPageStepSub: scroll(TB_PAGEUP, slider->sliderPosition()); break;
      case QAbstractSlider::SliderToMinimum: scroll(TB_TOP, slider->sliderPosition()); break;
      case QAbstractSlider::SliderToMaximum: scroll(TB_BOTTOM, slider->sliderPosition()); break;
      case QAbstractSlider::SliderMove: scroll(TB_THUMBTRACK, slider->sliderPosition()); break;
      default: break;
    }
  });
  // The action fires before the value moves; the end of each move is told after it.
  QObject::connect(slider, &QSlider::valueChanged, slider, [slider, scroll](int value) {
    // A single step up from 10 thus sends TB_LINEDOWN with 11 and then TB_ENDTRACK with 11. During
    // a drag the end is held back until the release below.
    if (!slider->isSliderDown()) scroll(TB_ENDTRACK, value);
  });
  // The end of a drag: the final position first, then the end of tracking.
  QObject::connect(slider, &QSlider::sliderReleased, slider, [slider, scroll] {
    scroll(TB_THUMBPOSITION, slider->value());
    scroll(TB_ENDTRACK, slider->value());
  });
  return slider;
}

QSlider* CSliderCtrl::Slider() const { return qobject_cast<QSlider*>(m_widget); }

bool CSliderCtrl::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QSlider* slider = Slider();
  if (!slider) return false;
  *result = 0;
  switch (message) {
    case TBM_GETPOS: *result = slider->value(); return true;
    // Setting the value raises valueChanged, which would otherwise reach the parent as the end of
    // a user's move.
    case TBM_SETPOS: Quietly([&] { slider->setValue(static_cast<int>(lParam)); }); return true;
    case TBM_GETRANGEMIN: *result = slider->minimum(); return true;
    case TBM_GETRANGEMAX: *result = slider->maximum(); return true;
    // A new range can push the value inside it and so raise valueChanged, hence Quietly here and
    // for the two limits below. This message packs both limits into 16-bit halves, while the
    // separate ones carry a full number.
    case TBM_SETRANGE: Quietly([&] { slider->setRange(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }); return true;
    case TBM_SETRANGEMIN: Quietly([&] { slider->setMinimum(static_cast<int>(lParam)); }); return true;
    case TBM_SETRANGEMAX: Quietly([&] { slider->setMaximum(static_cast<int>(lParam)); }); return true;
    case TBM_SETTICFREQ: slider->setTickInterval(static_cast<int>(wParam)); return true;
    // Answers the earlier page size, so it is read before the new one is set.
    case TBM_SETPAGESIZE:
      *result = slider->pageStep();
      slider->setPageStep(static_cast<int>(lParam));
      return true;
    default: return false;
  }
}

// ---- Tab controls ------------------------------------------------------------------------

QWidget* CTabCtrl::CreateWidget(QWidget* parent) {
  auto* tabs = new QTabBar(parent);
  tabs->setFocusPolicy(TabPolicy(GetStyle()));
  tabs->setDrawBase(false);
  // Changing is asked first (a non-zero answer keeps the current tab), then told.
  QObject::connect(tabs, &QTabBar::currentChanged, tabs, [this](int) {
    // Programmatic switches made inside Quietly stop here; TCM_SETCURFOCUS switches outside it so
    // that this notice goes out.
    if (Quiet()) return;
    NMHDR header;
    header.code = TCN_SELCHANGE;
    NotifyParent(header);
  });
  return tabs;
}

QTabBar* CTabCtrl::Tabs() const { return qobject_cast<QTabBar*>(m_widget); }

// Returns the index the tab really got. The text is copied because the structure wants a pointer
// to writable characters; the copy outlives the synchronous send.
int CTabCtrl::InsertItem(int index, const std::wstring& text, LPARAM param) {
  TCITEMW item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  std::wstring copy = text;
  item.pszText = copy.data();
  item.lParam = param;
  return static_cast<int>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

bool CTabCtrl::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QTabBar* tabs = Tabs();
  if (!tabs) return false;
  int count = tabs->count();
  auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  bool valid = index >= 0 && index < count;
  *result = 0;
  switch (message) {
    case TCM_GETITEMCOUNT: *result = count; return true;
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (!item) {
        *result = -1;
        return true;
      }
      // An index outside the bar appends, and the corrected value is used for the tab and its
      // parameter alike.
      if (index < 0 || index > count) index = count;
      // The first tab put into a bar becomes the current one, which Qt signals; the parent is not
      // told of it.
      Quietly([&] {
        tabs->insertTab(index,
                        (item->mask & TCIF_TEXT) && item->pszText ? QString::fromWCharArray(item->pszText) : QString());
      });
      // m_params runs parallel to the tabs, so it is changed wherever a tab is inserted or
      // removed. A tab without a parameter still needs its entry, a 0, to keep later ones in step.
      m_params.insert(m_params.begin() + index, (item->mask & TCIF_PARAM) ? item->lParam : 0);
      if (m_minWidth > 0) tabs->setStyleSheet(QString("QTabBar::tab { min-width: %1px; }").arg(m_minWidth));
      *result = index;
      return true;
    }
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (!item || !valid) {
        *result = FALSE;
        return true;
      }
      // Here pszText is the caller's buffer and cchTextMax its size; longer text is cut to fit.
      if ((item->mask & TCIF_TEXT) && item->pszText)
        CopyOut(tabs->tabText(index).toStdWString(), reinterpret_cast<LPARAM>(item->pszText), item->cchTextMax);
      if (item->mask & TCIF_PARAM) item->lParam = m_params[static_cast<std::size_t>(index)];
      *result = TRUE;
      return true;
    }
    case TCM_DELETEITEM:
      if (!valid) {
        *result = FALSE;
        return true;
      }
      // Removing the current tab makes the bar choose another, which is kept from the parent.
      Quietly([&] { tabs->removeTab(index); });
      m_params.erase(m_params.begin() + index);
      *result = TRUE;
      return true;
    case TCM_DELETEALLITEMS:
      Quietly([&] {
        while (tabs->count()) tabs->removeTab(0);
      });
      m_params.clear();
      *result = TRUE;
      return true;
    case TCM_GETCURSEL: *result = tabs->currentIndex(); return true;
    case TCM_SETCURSEL: {
      *result = tabs->currentIndex();
      // The answer is the tab that was current before, and it is given even when a bad index
      // changes nothing.
      if (valid) Quietly([&] { tabs->setCurrentIndex(index); });
      return true;
    }
    case TCM_SETCURFOCUS: {
      // Moving the focus tab asks and tells the parent, as a user's move does.
      if (!valid || index == tabs->currentIndex()) return true;
      NMHDR header;
      header.code = TCN_SELCHANGING;
      // A non-zero answer from the parent vetoes the move, and nothing has changed yet at this
      // point.
      if (NotifyParent(header)) return true;
      // Deliberately outside Quietly: the currentChanged handler sends TCN_SELCHANGE, the second
      // half of the exchange.
      tabs->setCurrentIndex(index);
      return true;
    }
    case TCM_SETMINTABWIDTH:
      *result = m_minWidth;
      // The width is remembered because TCM_INSERTITEMW applies it again after adding a tab. Zero
      // or less clears the style sheet and with it the minimum.
      m_minWidth = static_cast<int>(lParam);
      tabs->setStyleSheet(m_minWidth > 0 ? QString("QTabBar::tab { min-width: %1px; }").arg(m_minWidth) : QString());
      return true;
    default: return false;
  }
}

// ---- Tree views --------------------------------------------------------------------------

QWidget* CTreeCtrl::CreateWidget(QWidget* parent) {
  // Handles are item addresses, and those of an earlier widget mean nothing in the new one.
  m_items.clear();
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setFocusPolicy(TabPolicy(GetStyle()));
  QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this](QTreeWidgetItem* now, QTreeWidgetItem* old) {
    if (Quiet()) return;
    NMTREEVIEWW info;
    info.hdr.code = TVN_SELCHANGEDW;
    info.action = m_changeAction;
    // The masks come before FillItem, which fills in just the fields they name. A missing old or
    // new item, as at the first selection, leaves its half unfilled.
    info.itemOld.mask = info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    if (old) FillItem(old, &info.itemOld);
    if (now) FillItem(now, &info.itemNew);
    NotifyParent(info.hdr);
  });
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [this](QTreeWidgetItem*, int) {
    NMHDR header;
    header.code = NM_DBLCLK;
    NotifyParent(header);
  });
  return tree;
}

QTreeWidget* CTreeCtrl::Tree() const { return qobject_cast<QTreeWidget*>(m_widget); }
// Null stands for the root, for no handle and for an unknown handle alike, so a caller that treats
// these differently must look at the handle too. The address is looked up in m_items before it is
// followed, which lets a handle of a deleted item be refused without touching its memory.
QTreeWidgetItem* CTreeCtrl::ItemOf(HTREEITEM item) const {
  if (!item || item == TVI_ROOT) return nullptr;
  // Handles are the items themselves; one that is not in this tree is refused.
  auto* candidate = reinterpret_cast<QTreeWidgetItem*>(item);
  if (!Tree() || !m_items.count(candidate)) return nullptr;
  return candidate;
}
HTREEITEM CTreeCtrl::HandleOf(QTreeWidgetItem* item) const { return reinterpret_cast<HTREEITEM>(item); }

// Shared by the selection notice and TVM_GETITEMW. The handle is filled in regardless; the rest
// depends on the mask, and text also needs a buffer from the caller.
void CTreeCtrl::FillItem(QTreeWidgetItem* item, TVITEMW* info) const {
  info->hItem = HandleOf(item);
  if (info->mask & TVIF_PARAM) info->lParam = item->data(0, Qt::UserRole).value<qlonglong>();
  if (info->mask & TVIF_STATE)
    info->state = (item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
  if ((info->mask & TVIF_TEXT) && info->pszText)
    CopyOut(item->text(0).toStdWString(), reinterpret_cast<LPARAM>(info->pszText), info->cchTextMax);
}

// Gives the new item's handle, or null when the parent is not an item of this tree.
HTREEITEM CTreeCtrl::InsertItem(const std::wstring& text, HTREEITEM parent, HTREEITEM after, LPARAM data) {
  TVINSERTSTRUCTW insert;
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  std::wstring copy = text;
  insert.item.pszText = copy.data();
  insert.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Text beyond 1023 characters is cut, the last place being the terminator's.
  wchar_t buffer[1024] = {};
  TVITEMW info;
  info.mask = TVIF_TEXT | TVIF_HANDLE;
  info.hItem = item;
  info.pszText = buffer;
  info.cchTextMax = 1024;
  if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return {};
  return buffer;
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW info;
  info.mask = TVIF_PARAM | TVIF_HANDLE;
  info.hItem = item;
  SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
  return info.lParam;
}

struct CTreeCtrl::IconCache {
  // The position is the image's index in the image list, so items with the same image share one
  // icon.
  std::vector<QIcon> icons;  // a null icon where the image was not taken yet
};

// Constructor and destructor stand below IconCache because the unique_ptr needs the complete type
// to create and delete it.
CTreeCtrl::CTreeCtrl() : m_icons(std::make_unique<IconCache>()) {}
CTreeCtrl::~CTreeCtrl() = default;

// Keeps just the pointer and hands the earlier list back, so the caller goes on owning both, and
// the list must live as long as the tree uses it. The cached icons came from the earlier list and
// are dropped; items keep the icon they show until SetItemImage is called for them again.
gdi::CImageList* CTreeCtrl::SetImageList(gdi::CImageList* list, int) {
  gdi::CImageList* previous = m_imageList;
  m_imageList = list;
  m_icons->icons.clear();
  gdi::SIZE size{};
  if (QTreeWidget* tree = Tree(); tree && list && list->GetImageSize(&size)) tree->setIconSize(QSize(size.cx, size.cy));
  return previous;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int) {
  QTreeWidgetItem* shown = ItemOf(item);
  if (!shown) return FALSE;
  // No list, or an index outside it, removes the item's icon and still counts as success. FALSE is
  // kept for an item the tree does not know.
  if (!m_imageList || image < 0 || image >= m_imageList->GetImageCount()) {
    shown->setIcon(0, QIcon());
    return TRUE;
  }
  std::vector<QIcon>& icons = m_icons->icons;
  const auto at = static_cast<std::size_t>(image);
  // The cache grows as far as the index asked for, with null icons in between: image 5 in an empty
  // cache makes six entries, five of them still to be taken.
  if (at >= icons.size()) icons.resize(at + 1);
  if (icons[at].isNull()) {
    // The extracted icon belongs to this code and is destroyed once its picture has been copied
    // into the QIcon. If extraction fails the entry stays null, the item shows no icon and the
    // next call tries again.
    if (gdi::HICON icon = m_imageList->ExtractIcon(image)) {
      icons[at] = QIcon(QPixmap::fromImage(gdi::ImageOf(icon)));
      gdi::DestroyIcon(icon);
    }
  }
  shown->setIcon(0, icons[at]);
  return TRUE;
}

bool CTreeCtrl::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QTreeWidget* tree = Tree();
  if (!tree) return false;
  *result = 0;
  // Meaningful for messages that pass an item in lParam. For those that pass a structure it is
  // that structure's address and is not used as a handle.
  auto handle = reinterpret_cast<HTREEITEM>(lParam);
  switch (message) {
    case TVM_INSERTITEMW: {
      auto* insert = reinterpret_cast<TVINSERTSTRUCTW*>(lParam);
      if (!insert) return true;
      QTreeWidgetItem* parent = ItemOf(insert->hParent);
      // An unknown parent is refused with a null handle; otherwise the item would land at the top
      // level, because ItemOf returns null for the root as well.
      if (insert->hParent && insert->hParent != TVI_ROOT && !parent) return true;
      auto* item = new QTreeWidgetItem;
      if ((insert->item.mask & TVIF_TEXT) && insert->item.pszText)
        item->setText(0, QString::fromWCharArray(insert->item.pszText));
      if (insert->item.mask & TVIF_PARAM)
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(insert->item.lParam));
      Quietly([&] {
        int count = parent ? parent->childCount() : tree->topLevelItemCount();
        // The end is the default, and TVI_LAST falls through to it because ItemOf does not know
        // it. So does a sibling that sits under another parent, for which the index lookup gives
        // -1. Behind a sibling at position 2 the item goes to 3.
        int at = count;
        if (insert->hInsertAfter == TVI_FIRST) {
          at = 0;
        } else if (QTreeWidgetItem* after = ItemOf(insert->hInsertAfter)) {
          int i = parent ? parent->indexOfChild(after) : tree->indexOfTopLevelItem(after);
          if (i >= 0) at = i + 1;
        }
        if (parent)
          parent->insertChild(at, item);
        else
          tree->insertTopLevelItem(at, item);
      });
      // From here on ItemOf accepts the handle. An item missing from the set could not be reached
      // by any later message.
      m_items.insert(item);
      *result = reinterpret_cast<LRESULT>(HandleOf(item));
      return true;
    }
    case TVM_DELETEITEM:
      // The root or a null handle empties the whole tree.
      if (handle == TVI_ROOT || !handle) {
        Quietly([&] { tree->clear(); });
        m_items.clear();
      } else if (QTreeWidgetItem* item = ItemOf(handle)) {
        // The item goes with everything below it.
        std::vector<QTreeWidgetItem*> gone{item};
        // Deleting an item in Qt deletes its children too, so all their handles must leave m_items
        // first, while the children can still be listed. The vector serves as a stack: an item is
        // taken off, and its children are put on.
        while (!gone.empty()) {
          QTreeWidgetItem* next = gone.back();
          gone.pop_back();
          m_items.erase(next);
          for (int k = 0; k < next->childCount(); ++k) gone.push_back(next->child(k));
        }
        Quietly([&] { delete item; });
      }
      *result = TRUE;
      return true;
    // Counts the items of all levels, not just the top one.
    case TVM_GETCOUNT: *result = static_cast<LRESULT>(m_items.size()); return true;
    case TVM_EXPAND:
      if (QTreeWidgetItem* item = ItemOf(handle)) {
        // The low two bits hold the action, and higher ones are extra flags. What is neither
        // expand nor collapse toggles.
        item->setExpanded((wParam & 3) == TVE_EXPAND     ? true
                          : (wParam & 3) == TVE_COLLAPSE ? false
                                                         : !item->isExpanded());
        *result = TRUE;
      }
      return true;
    case TVM_GETNEXTITEM: {
      QTreeWidgetItem* item = ItemOf(handle);
      QTreeWidgetItem* found = nullptr;
      switch (wParam) {
        case TVGN_ROOT: found = tree->topLevelItem(0); break;
        case TVGN_CARET: found = tree->currentItem(); break;
        case TVGN_CHILD:
          // The first child of the root, or of a null handle, is the first item of the top level.
          // A handle the tree does not know finds nothing, which is why the handle is tested again
          // here.
          found = item ? item->child(0) : (handle == nullptr || handle == TVI_ROOT ? tree->topLevelItem(0) : nullptr);
          break;
        case TVGN_PARENT: found = item ? item->parent() : nullptr; break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!item) break;
          QTreeWidgetItem* parent = item->parent();
          int i = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
          // Before the first sibling j becomes -1 and is skipped; behind the last one Qt returns
          // null for the position. Either way the answer is a null handle, which ends a caller's
          // walk.
          int j = wParam == TVGN_NEXT ? i + 1 : i - 1;
          if (j >= 0) found = parent ? parent->child(j) : tree->topLevelItem(j);
          break;
        }
        default: break;
      }
      *result = reinterpret_cast<LRESULT>(found ? HandleOf(found) : nullptr);
      return true;
    }
    case TVM_SELECTITEM:
      if (wParam == TVGN_CARET) {
        QTreeWidgetItem* item = ItemOf(handle);
        // An unknown handle fails with 0, while a null one goes on and takes the current item
        // away.
        if (handle && !item) return true;
        // A selection the program makes is still told to the parent, with its cause unknown.
        m_changeAction = TVC_UNKNOWN;
        // The signal fires inside this call, so the cause has to be set before it. Left out of
        // Quietly for the sake of the notice.
        tree->setCurrentItem(item);
        *result = TRUE;
      }
      return true;
    case TVM_GETITEMW: {
      auto* info = reinterpret_cast<TVITEMW*>(lParam);
      QTreeWidgetItem* item = info ? ItemOf(info->hItem) : nullptr;
      if (!item) return true;
      FillItem(item, info);
      *result = TRUE;
      return true;
    }
    case TVM_SETITEMW: {
      auto* info = reinterpret_cast<TVITEMW*>(lParam);
      QTreeWidgetItem* item = info ? ItemOf(info->hItem) : nullptr;
      if (!item) return true;
      if ((info->mask & TVIF_TEXT) && info->pszText) item->setText(0, QString::fromWCharArray(info->pszText));
      if (info->mask & TVIF_PARAM) item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(info->lParam));
      *result = TRUE;
      return true;
    }
    // These two just note the cause for the next selection notice and return false, so the key or
    // click still has its usual effect.
    case WM_KEYDOWN: m_changeAction = TVC_BYKEYBOARD; return false;
    case WM_LBUTTONDOWN: m_changeAction = TVC_BYMOUSE; return false;
    default: return false;
  }
}

// ---- List views --------------------------------------------------------------------------

QWidget* CListCtrl::CreateWidget(QWidget* parent) {
  auto* table = new QTableWidget(parent);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFocusPolicy(TabPolicy(GetStyle()));
  QObject::connect(table, &QTableWidget::currentCellChanged, table, [this](int row, int, int oldRow, int) {
    // Qt signals moves between cells, and a move along the same row is no change of item.
    if (Quiet() || row == oldRow) return;
    NMLISTVIEW info;
    info.hdr.code = LVN_ITEMCHANGED;
    // The notice names the row that gained the selection; the row that lost it gets none of its
    // own.
    info.iItem = row;
    info.uChanged = LVIF_STATE;
    info.uNewState = LVIS_FOCUSED | LVIS_SELECTED;
    NotifyParent(info.hdr);
  });
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table, [this](int column) {
    NMLISTVIEW info;
    info.hdr.code = LVN_COLUMNCLICK;
    info.iSubItem = column;
    NotifyParent(info.hdr);
  });
  return table;
}

QTableWidget* CListCtrl::Table() const { return qobject_cast<QTableWidget*>(m_widget); }

int CListCtrl::InsertColumn(int index, const std::wstring& heading, int width) {
  // No mask is set, because the handler below reads the text and the width without consulting one.
  LVCOLUMNW column;
  std::wstring copy = heading;
  column.pszText = copy.data();
  column.cx = width;
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

// Returns the row the item got, which differs from index when that lay outside the list.
int CListCtrl::InsertItem(int index, const std::wstring& text) {
  LVITEMW item;
  item.mask = LVIF_TEXT;
  item.iItem = index;
  std::wstring copy = text;
  item.pszText = copy.data();
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// The row travels in wParam and the column in the structure, where LVM_SETITEMTEXTW looks for
// them.
BOOL CListCtrl::SetItemText(int row, int subItem, const std::wstring& text) {
  LVITEMW item;
  item.iSubItem = subItem;
  std::wstring copy = text;
  item.pszText = copy.data();
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

bool CListCtrl::ControlDefault(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QTableWidget* table = Table();
  if (!table) return false;
  *result = 0;
  int rows = table->rowCount();
  switch (message) {
    case LVM_GETITEMCOUNT: *result = rows; return true;
    case LVM_DELETEALLITEMS:
      // Columns and their headings stay; just the rows go.
      Quietly([&] { table->setRowCount(0); });
      *result = TRUE;
      return true;
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<LVCOLUMNW*>(lParam);
      // The index is pulled into range: with three columns, 9 becomes 3 and appends, while a
      // negative one becomes 0 and goes to the front.
      int at = std::clamp(static_cast<int>(wParam), 0, table->columnCount());
      table->insertColumn(at);
      table->setHorizontalHeaderItem(
          at, new QTableWidgetItem(column && column->pszText ? QString::fromWCharArray(column->pszText) : QString()));
      // Without a positive width the column keeps the table's default.
      if (column && column->cx > 0) table->setColumnWidth(at, column->cx);
      *result = at;
      return true;
    }
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item) {
        *result = -1;
        return true;
      }
      // A table without columns has no cell for the text, so a first column is made.
      if (table->columnCount() == 0) table->setColumnCount(1);
      int at = std::clamp(item->iItem, 0, rows);
      Quietly([&] {
        table->insertRow(at);
        // The table takes ownership of the cell. Just the first column is filled; cells without an
        // item read as empty text.
        table->setItem(at, 0, new QTableWidgetItem(item->pszText ? QString::fromWCharArray(item->pszText) : QString()));
      });
      *result = at;
      return true;
    }
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      int row = static_cast<int>(wParam);
      if (!item || row < 0 || row >= rows || item->iSubItem < 0 || item->iSubItem >= table->columnCount()) return true;
      // The new cell replaces the old one, which the table deletes, so this works for a cell that
      // had no text before.
      table->setItem(row, item->iSubItem,
                     new QTableWidgetItem(item->pszText ? QString::fromWCharArray(item->pszText) : QString()));
      *result = TRUE;
      return true;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      int row = static_cast<int>(wParam);
      // A bad row answers 0 and leaves the caller's buffer as it was.
      if (!item || row < 0 || row >= rows) return true;
      QTableWidgetItem* cell = table->item(row, item->iSubItem);
      *result = CopyOut(cell ? cell->text().toStdWString() : std::wstring(), reinterpret_cast<LPARAM>(item->pszText),
                        item->cchTextMax);
      return true;
    }
    case LVM_GETNEXTITEM: {
      int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
      int current = table->currentRow();
      *result = -1;
      // With single selection the current row is the one candidate for focused or selected, and it
      // counts when it lies behind start. With row 4 current, -1 finds 4 and 4 finds nothing, so a
      // loop over the selection ends. Without these flags the next row is given: of three rows, 1
      // finds 2 and 2 finds nothing.
      if ((lParam & (LVNI_FOCUSED | LVNI_SELECTED)) && current > start) *result = current;
      if (!(lParam & (LVNI_FOCUSED | LVNI_SELECTED)) && start + 1 < rows) *result = start + 1;
      return true;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      int row = static_cast<int>(static_cast<std::intptr_t>(wParam));
      // Acts when focus or selection is named in the mask and set in the state. As this is not
      // done quietly, a move to another row reaches the parent as LVN_ITEMCHANGED.
      if (item && (item->stateMask & (LVIS_FOCUSED | LVIS_SELECTED)) &&
          (item->state & (LVIS_FOCUSED | LVIS_SELECTED)) && row >= 0 && row < rows)
        table->setCurrentCell(row, 0);
      *result = TRUE;
      return true;
    }
    default: return false;
  }
}

}  // namespace mfc
