/*
 * Shows a local HTML page in a resizable dialog, speaks it, and keeps the window's place in the
 * settings. OnInitDialog makes the page area first, then sets the caption, places the window and
 * fills the page. Layout positions the children when the window is placed and again on each size
 * change. The information dialog builds on the same steps with a page, a caption and a stored
 * place of its own, and adds a check box once it has been closed before. OnDestroy clears the
 * browser pointer, which the methods that fill, name or read the page test first.
 */
#include "app/reduced_help.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "app/shell_services.h"
#include "app/version_info.h"
#include "foundation/app_messages.h"
#include "foundation/global_settings.h"
#include "platform/mfc/controls.h"
#include "ui/bookpane/outside_link.h"
#include "ui/widgets/paint_palette.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

constexpr int kSides = 10, kTop = 40, kCloseBottom = 19, kCheckBoxRoom = 25;

// The comparisons are strict, so rectangles that only share an edge do not intersect: 0 to 100 and
// 100 to 200 give 100 < 100, which is false.
bool Intersects(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The page area says what it is when it gets the focus, and each link that Tab reaches
// is spoken with its text.
class PageBrowser : public QTextBrowser {
 public:
  PageBrowser(QWidget* parent, std::function<void()> speakPage)
      : QTextBrowser(parent), m_speakPage(std::move(speakPage)) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QTextBrowser::focusInEvent(event);
    // The self-voicing hears of the focus change only after this event, and of requests
    // that come at once only the last is spoken: the page is spoken after it.
    QTimer::singleShot(0, this, [this] {
      // The focus can have moved on before the timer fires. As the timer's context is this
      // browser, the call is dropped if the browser is destroyed first.
      if (hasFocus()) m_speakPage();
    });
  }
  bool focusNextPrevChild(bool next) override {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    // A true result can also mean that the focus went on to another widget, so a link is spoken
    // only while the browser still has it.
    if (moved && hasFocus()) SpeakSelectedLink();
    return moved;
  }

 private:
  void SpeakSelectedLink() {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return;
    QTextCursor first(cursor);
    // charFormat describes the character before the cursor. For a selection from 5 to 9 the cursor
    // goes to 6, which gives the format of the first selected character.
    first.setPosition(cursor.selectionStart() + 1);
    if (!first.charFormat().isAnchor()) return;
    SelfVoiceSpeak(
        cursor.selectedText().toStdWString() + L" " + CPromptAccessEntry("selfvoice").GetPrompt("link", L"link"), 2);
  }
  std::function<void()> m_speakPage;
};

}  // namespace

// With nothing stored, the window keeps its current corner and takes the default size. A stored
// rectangle counts if it overlaps at least one screen; otherwise, as when its monitor is gone, the
// current one is used.
win::RECT BriskWindowRect(const win::RECT& stored, const win::RECT& current, const win::SIZE& minimum,
                          const std::vector<win::RECT>& screens) {
  if (IsEmpty(stored))
    return RECT{current.left, current.top, current.left + CDlgBriskHelp::kDefaultWidth,
                current.top + CDlgBriskHelp::kDefaultHeight};
  const bool seen = std::any_of(screens.begin(), screens.end(), [&](const RECT& s) { return Intersects(stored, s); });
  RECT r = seen ? stored : current;
  // The corner stays and only the far edges move. With left 100, right 200 and a minimum width of
  // 300, right becomes 401.
  r.right = std::max(r.right, r.left + minimum.cx + 1);
  r.bottom = std::max(r.bottom, r.top + minimum.cy + 1);
  return r;
}

// Replaces the text between the end of the tag with the version id and the next tag: with the text
// 1.2, a span holding x comes back holding 1.2. The page is returned unchanged when the id or
// either bracket is not found.
std::wstring FillVersionElement(const std::wstring& html, const std::wstring& text) {
  std::size_t id = html.find(L"id=\"version\"");
  if (id == std::wstring::npos) id = html.find(L"id='version'");
  if (id == std::wstring::npos) return html;
  const std::size_t open = html.find(L'>', id);
  if (open == std::wstring::npos) return html;
  // A self-closed element has no content to hold the text.
  if (html[open - 1] == L'/') return html;
  const std::size_t close = html.find(L'<', open);
  if (close == std::wstring::npos) return html;
  // The text goes into markup, so its special characters are escaped: A<B is inserted as A&lt;B
  // and shows as A<B.
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'<')
      escaped += L"&lt;";
    else if (c == L'&')
      escaped += L"&amp;";
    else if (c == L'>')
      escaped += L"&gt;";
    else
      escaped += c;
  }
  return html.substr(0, open + 1) + escaped + html.substr(close);
}

CDlgBriskHelp::CDlgBriskHelp(CWnd* parent) : CPromptAccessEntry("Main") {
  m_pParentWnd = parent;
  // The hook leaves this window to speak for itself.
  OnMessageMap(ZEP_SELFVOICE_BLOCK_DLG, [](WPARAM, LPARAM) -> LRESULT { return ZEP_RETVAL_SELFVOICE_DO_BLOCK; });
}

// The window goes while the members still exist, because OnDestroy uses them.
CDlgBriskHelp::~CDlgBriskHelp() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgBriskHelp::OnInitDialog() {
  SelfVoiceStop();
  if (!m_browserHost.CreateEx(0, L"Browser", L"Browser", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, kBrowserId)) {
    // Without its page area the window has nothing to show: it does not open.
    EndDialog(-1);
    return FALSE;
  }
  // The host's widget is the Qt parent and owns the browser, so m_browser is a plain pointer that
  // is not deleted here.
  m_browser = new PageBrowser(m_browserHost.GetWidget(), [this] { SpeakPage(); });
  // The browser must not follow links itself, or a click would replace the page. It still reports
  // the click, and OnLink handles it.
  m_browser->setOpenLinks(false);
  m_browser->setOpenExternalLinks(false);
  QObject::connect(m_browser, &QTextBrowser::anchorClicked, m_browser,
                   [this](const QUrl& link) { OnLink(link.toString().toStdWString()); });

  CGraphicalResizeDialog::OnInitDialog();
  const std::wstring caption = GetPrompt("TGBrisk_HelpWndTitle", L"Tomeglider Brisk Help");
  // The caption has to be in place before Navigate, because NamePageArea copies the window's text.
  SetWindowText(caption);
  m_painter.SetTitle(caption);
  m_closeButton.ShowWindow(SW_SHOW);
  if (CWnd* close = GetDlgItem(IDCANCEL)) close->SetWindowText(GetPrompt("BtnClose", L"Close"));
  Subscribe();
  PlaceWindow();
  UpdateWindowRegion();
  Navigate();
  if (CWnd* close = GetDlgItem(IDCANCEL)) close->SetFocus();
  // FALSE tells the dialog manager that the focus has been set here; TRUE would let it choose the
  // first control instead.
  return FALSE;
}

void CDlgBriskHelp::PlaceWindow() {
  RECT current{};
  GetWindowRect(&current);
  const RECT stored = GetSetting(L"MainUI", m_positionKey).GetRect();
  auto& screens = GetShellServices().rest.screenRects;
  // Without a way to ask for the screens, a stored rectangle is trusted.
  const RECT r = BriskWindowRect(stored, current, win::SIZE{m_minRect.Width(), m_minRect.Height()},
                                 screens ? screens() : std::vector<RECT>{stored});
  SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  CRect client;
  GetClientRect(&client);
  // A move that leaves the size as it was brings no size message, so the children are laid out
  // here in any case.
  Layout(client.Width(), client.Height());
}

void CDlgBriskHelp::Navigate() {
  // No web page is fetched: an address counts as unreachable and the blank page gets the
  // local text.
  ShowHtml(LocalPage());
}

std::wstring CDlgBriskHelp::LocalPage() {
  const std::wstring page = CPrompts::Instance().GetDataItem("", "Help");
  const std::wstring version =
      ProgramVersionText(CPromptAccessEntry("About").GetPrompt("VersionBuild", L"Build")) + L".0";
  return FillVersionElement(page, version);
}

void CDlgBriskHelp::ShowHtml(const std::wstring& html) {
  if (!m_browser) return;
  m_browser->setHtml(QString::fromStdWString(html));
  NamePageArea();
}

void CDlgBriskHelp::NamePageArea() {
  // The page area is named after the window, for the self-voicing and screen readers alike.
  const std::wstring name = GetWindowText();
  m_browserHost.SetWindowText(name);
  if (m_browser) m_browser->setAccessibleName(QString::fromStdWString(name));
}

std::wstring CDlgBriskHelp::PageText() const {
  return m_browser ? m_browser->toPlainText().toStdWString() : std::wstring();
}

void CDlgBriskHelp::OnShowWindow(BOOL show, UINT status) {
  CGraphicalResizeDialog::OnShowWindow(show, status);
  // The focus starts on the Close button, so the page area gets no focus event that would speak
  // the page when the window opens.
  if (show) SpeakPage();
}

void CDlgBriskHelp::SpeakPage() { SelfVoiceSpeak(GetWindowText() + L"\n" + PageText(), 2); }

void CDlgBriskHelp::OnLink(const std::wstring& target) {
  if (!target.empty()) OpenOutsideLink(target, linkOpener);
}

// Takes the client size. At cx 500 the page area is 480 wide, and a Close button 80 wide starts at
// 210. A window too small for the margins gives the page area a size of 0 rather than a negative
// one.
void CDlgBriskHelp::Layout(int cx, int cy) {
  if (m_browserHost.GetSafeHwnd()) {
    const int width = std::max(0, cx - 2 * kSides), height = std::max(0, cy - kTop - m_bottomMargin);
    m_browserHost.SetWindowPos(nullptr, kSides, kTop, width, height, SWP_NOZORDER);
    if (m_browser) m_browser->setGeometry(0, 0, width, height);
  }
  if (CWnd* close = GetDlgItem(IDCANCEL)) {
    CRect r;
    // These are screen coordinates, but only the width and height are used.
    close->GetWindowRect(&r);
    close->SetWindowPos(nullptr, (cx - r.Width()) / 2, cy - kCloseBottom - r.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

void CDlgBriskHelp::OnSize(UINT type, int cx, int cy) {
  CGraphicalResizeDialog::OnSize(type, cx, cy);
  Layout(cx, cy);
  UpdateWindowRegion();
}

void CDlgBriskHelp::OnDestroy() {
  CRect r;
  GetWindowRect(&r);
  // Straight into the store: nobody listens for a window's place.
  CGlobalSettings& store = CGlobalSettings::Instance();
  store.CSettings::SetSetting(L"MainUI", CSetting(m_positionKey, static_cast<const RECT&>(r)));
  if (IsRegistered()) store.Unregister(this);
  // The browser goes with its host window, so the pointer is cleared before the base class handles
  // the destruction.
  m_browser = nullptr;
  CGraphicalResizeDialog::OnDestroy();
}

// A key of its own keeps this window's place apart from the help window's.
CDlgBriskInfo::CDlgBriskInfo(CWnd* parent) : CDlgBriskHelp(parent) { m_positionKey = L"windowPosTGBriskInfo"; }

// The base destructor would come too late for this class: by then m_checkBox is gone and virtual
// calls no longer reach the overrides here.
CDlgBriskInfo::~CDlgBriskInfo() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgBriskInfo::OnInitDialog() {
  CDlgBriskHelp::OnInitDialog();
  SetWindowText(GetPrompt("infoCaption", L"Information"));
  m_painter.SetTitle(GetWindowText());
  // The base class named the page area after its own caption, so it is named again after the new
  // one.
  NamePageArea();
  // StoreChoice sets firstRunDone whenever the dialog closes by OK or Cancel, so the first showing
  // has no check box and later ones do.
  if (GetSetting(L"Brisk", L"firstRunDone").GetBool()) {
    // The larger margin takes effect in the Layout call below, which ends the page area higher up
    // to make room for the check box.
    m_bottomMargin += kCheckBoxRoom;
    CRect client;
    GetClientRect(&client);
    // In a client area of 500 by 400 the box spans 175 to 475 across and 320 to 350 down. OnSize
    // uses the same offsets, so both places must change together.
    const RECT place{client.Width() / 2 - 75, client.Height() - 80, client.Width() / 2 - 75 + 300,
                     client.Height() - 50};
    m_checkBox.Create(GetPrompt("infoDoNotShow", L"Do not show this dialog again.").c_str(),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, place, this, kCheckBoxId);
    if (gdi::CFont* font = GetPaletteFont(L"editbox")) m_checkBox.SetFont(font, TRUE);
    m_checkBox.SetCheck(GetSetting(L"Brisk", L"infoDoNotShowAgain").GetBool() ? BST_CHECKED : BST_UNCHECKED);
    Layout(client.Width(), client.Height());
  }
  UpdateWindowRegion();
  return FALSE;
}

void CDlgBriskInfo::Navigate() {
  // The address is only recorded: the base Navigate shows LocalPage and does not read it.
  m_pageAddress = std::wstring(kInfoPageAddress) + L"?lang=" + CPrompts::Instance().GetCurrentLanguage();
  CDlgBriskHelp::Navigate();
}

std::wstring CDlgBriskInfo::LocalPage() { return CPrompts::Instance().GetDataItem("", "Info"); }

void CDlgBriskInfo::OnSize(UINT type, int cx, int cy) {
  // Size messages also arrive before the check box is made, and in a first showing it never is.
  if (m_checkBox.GetSafeHwnd()) m_checkBox.SetWindowPos(nullptr, cx / 2 - 75, cy - 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CDlgBriskHelp::OnSize(type, cx, cy);
}

// Without a check box the stored choice stays untouched, and only firstRunDone is written.
void CDlgBriskInfo::StoreChoice() {
  if (m_checkBox.GetSafeHwnd())
    SetSetting(L"Brisk", CSetting(L"infoDoNotShowAgain", m_checkBox.GetCheck() == static_cast<int>(BST_CHECKED)));
  SetSetting(L"Brisk", CSetting(L"firstRunDone", true));
}

void CDlgBriskInfo::OnOK() {
  StoreChoice();
  CDlgBriskHelp::OnOK();
}

// Cancelling keeps the choice too, so a ticked box counts however the dialog is dismissed.
void CDlgBriskInfo::OnCancel() {
  StoreChoice();
  CDlgBriskHelp::OnCancel();
}
