/*
 * Shows the HTML help in a single window that is made on first use and reused after that. A topic
 * number becomes a page name through topics.txt; the page is then loaded from the help folder or,
 * for the key list, built from the keyboard hook's table, and its title and first paragraph are
 * spoken. From there the browser's text cursor is the reading place: the key filter moves it and
 * speaks the paragraph it lands on. Closing the window only hides it and stores its place, while
 * CloseHelpWindow destroys it, so that the next request builds a new one.
 */
#include "app/help_launcher.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/menu_commands.h"
#include "app/shell_services.h"
#include "app/tomeglider_app.h"
#include "app/wizard/context_help.h"
#include "foundation/global_settings.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "platform/mfc/dialog.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"
#include "ui/selfvoice/keyboard_hook.h"
#include "ui/selfvoice/self_voicing.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

// The page that lists every key of the hotkey table with what it does; it is made from the
// table itself, so that it names the keys the program really has.
constexpr wchar_t kKeyListPage[] = L"keys.html";

QString Escaped(const std::wstring& text) { return QString::fromStdWString(text).toHtmlEscaped(); }

// Goes through the table by modifiers, then key, then event, and gives a combination one line even
// when it has several events. Without a keyboard hook the page is just its heading.
QString KeyListHtml() {
  CPromptAccessEntry prompts("Main");
  const QString title = Escaped(prompts.GetPrompt("HelpKeysTitle", L"Keys"));
  QString html = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1>";
  const CKeyboardHook* keyboard = GetSelfVoicingHooks().keyboard;
  if (keyboard) {
    html += "<ul>";
    std::set<std::pair<int, int>> listed;
    for (const auto& [modifiers, keys] : keyboard->GetTable())
      for (const auto& [virtualKey, events] : keys)
        for (const auto& [keyUp, action] : events) {
          if (!action || listed.count({modifiers, virtualKey})) continue;
          const std::wstring what = action->GetDescription(modifiers, virtualKey);
          const std::wstring key = KeyComboText(prompts, modifiers, virtualKey);
          // Skipped before the pair is recorded, so when the first event of a key has no
          // description, a later event of the same key can still supply the line.
          if (what.empty() || key.empty() || key.back() == L'+') continue;
          listed.insert({modifiers, virtualKey});
          html += "<li>" + Escaped(key) + ": " + Escaped(what) + "</li>";
        }
    html += "</ul>";
  }
  return html + "</body></html>";
}

// A resizable window with the help page filling it. Up and Down read the page paragraph by
// paragraph, Ctrl+Home goes back to its top; Tab moves through the links, Enter follows
// one, Escape closes the window.
class CHelpWindow : public CDialog {
 public:
  CHelpWindow() : CDialog(0, nullptr) { SetInitialSize(640, 560); }

  void Show(const std::wstring& page) {
    if (!GetSafeHwnd()) {
      Create(0, nullptr);
      RestorePosition();
    }
    if (!m_browser) return;
    Load(page);
    SetWindowText(CPromptAccessEntry("Main").GetPrompt("HelpTitle", L"Tomeglider Help"));
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
    m_browser->setFocus();
    SpeakPage();
  }

  void Hide() { OnCancel(); }

  std::wstring Source() const {
    if (!m_browser || !IsWindowVisible()) return {};
    if (m_keyList) return HelpFolder() + L"/" + kKeyListPage;
    return m_browser->source().toString(QUrl::PreferLocalFile).toStdWString();
  }
  std::wstring Title() const { return m_browser ? m_browser->documentTitle().toStdWString() : std::wstring(); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_browser = new QTextBrowser(GetWidget());
    m_browser->setOpenLinks(false);
    m_browser->setSearchPaths({QString::fromStdWString(HelpFolder())});
    m_browser->setAccessibleName(
        QString::fromStdWString(CPromptAccessEntry("Main").GetPrompt("HelpTitle", L"Tomeglider Help")));
    QObject::connect(m_browser, &QTextBrowser::anchorClicked, m_browser, [this](const QUrl& link) {
      if (link.fileName() == QString::fromWCharArray(kKeyListPage)) {
        Load(kKeyListPage);
        SpeakPage();
        return;
      }
      // Only our own pages: a link that leaves the help folder is not followed.
      if (link.isRelative() ||
          (link.isLocalFile() && link.toLocalFile().startsWith(QString::fromStdWString(HelpFolder())))) {
        // A relative link needs a page to start from. The key list has no file, so index.html
        // takes that part and a link to privacy.html becomes privacy.html in the help folder. The
        // flag is cleared only after this choice, which depends on it.
        const QUrl base = m_keyList ? QUrl::fromLocalFile(QString::fromStdWString(HelpFolder() + L"/index.html"))
                                    : m_browser->source();
        m_keyList = false;
        m_browser->setSource(base.resolved(link));
        SpeakPage();
      }
    });
    m_reader = std::make_unique<Reader>(*this);
    m_browser->installEventFilter(m_reader.get());
    Layout();
    return TRUE;
  }
  void OnSize(UINT type, int cx, int cy) override {
    CDialog::OnSize(type, cx, cy);
    Layout();
    StorePosition();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == win::WM_MOVE) StorePosition();
    return CDialog::WindowProc(message, wParam, lParam);
  }
  // Hides instead of destroying, so Show can use the window again. The place is stored first
  // because StorePosition ignores a hidden window.
  void OnCancel() override {
    StorePosition();
    ShowWindow(SW_HIDE);
  }
  // Enter belongs to the links here; the inherited OnOK would close the dialog.
  void OnOK() override {}

 private:
  // Reads the page by keys: the browser itself only scrolls on arrows and says nothing.
  class Reader : public QObject {
   public:
    explicit Reader(CHelpWindow& window) : m_window(window) {}
    // Sees keys before the browser does. True ends the event here, so the browser does not scroll
    // as well; Tab gets false, since the browser itself has to move to the link.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool ctrl = key->modifiers() & Qt::ControlModifier;
      if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
        m_window.ReadParagraph(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
      }
      if (ctrl && key->key() == Qt::Key_Home) {
        m_window.ReadFromTop();
        return true;
      }
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // The browser moves to the link first; the link is told once it is there.
        QTimer::singleShot(0, &m_window.m_readerContext, [this] { m_window.SpeakLink(); });
      }
      return false;
    }

   private:
    CHelpWindow& m_window;
  };

  void Load(const std::wstring& page) {
    if (page == kKeyListPage) {
      m_keyList = true;
      m_browser->setHtml(KeyListHtml());
    } else {
      m_keyList = false;
      const auto hash = page.find(L'#');
      // Splits off the anchor, because fromLocalFile would take # as part of the file name:
      // a.html#b gives the file a.html and the fragment b. Without # the position is npos and
      // substr returns the whole name.
      const std::wstring file = HelpFolder() + L"/" + page.substr(0, hash);
      QUrl url = QUrl::fromLocalFile(QString::fromStdWString(file));
      if (hash != std::wstring::npos) url.setFragment(QString::fromStdWString(page.substr(hash + 1)));
      m_browser->setSource(url);
    }
  }

  // The page's title and its first paragraph; Down reads on from there.
  void SpeakPage() {
    QTextCursor cursor(m_browser->document());
    m_browser->setTextCursor(cursor);
    QTextBlock block = m_browser->document()->begin();
    while (block.isValid() && block.text().trimmed().isEmpty()) block = block.next();
    // Skips a first paragraph that repeats the title, as the heading of the key list does, so that
    // it is not spoken twice.
    if (block.isValid() && block.text().trimmed().toStdWString() == Title()) block = block.next();
    while (block.isValid() && block.text().trimmed().isEmpty()) block = block.next();
    std::wstring text = Title();
    if (block.isValid()) {
      m_browser->setTextCursor(QTextCursor(block));
      text += L". " + block.text().trimmed().toStdWString();
    }
    SelfVoiceSpeak(text, 2);
  }

  void ReadFromTop() {
    m_browser->setTextCursor(QTextCursor(m_browser->document()));
    m_browser->verticalScrollBar()->setValue(0);
    ReadParagraph(0);
  }

  // The next (1), previous (-1) or current (0) paragraph with text; at either end of the
  // page the last one is said again.
  void ReadParagraph(int step) {
    QTextBlock block = m_browser->textCursor().block();
    QTextBlock next = block;
    do {
      // Step 0 tests the cursor's own paragraph first, then turns into 1 so that empty paragraphs
      // are passed going down. With -1 in the first paragraph, previous() is invalid, block keeps
      // its value and that paragraph is spoken again.
      next = step > 0 ? next.next() : step < 0 ? next.previous() : next;
      if (step == 0) step = 1;
    } while (next.isValid() && next.text().trimmed().isEmpty());
    if (next.isValid()) block = next;
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    m_browser->setTextCursor(cursor);
    m_browser->ensureCursorVisible();
    SelfVoiceSpeak(block.text().trimmed().toStdWString(), 2);
  }

  void SpeakLink() {
    const QString text = m_browser->textCursor().selectedText().trimmed();
    if (text.isEmpty()) return;
    SelfVoiceSpeak(text.toStdWString() + L" " + CPromptAccessEntry("Main").GetPrompt("HelpLink", L"link"), 2);
  }

  void Layout() {
    if (!m_browser) return;
    RECT client{};
    GetClientRect(&client);
    m_browser->setGeometry(0, 0, client.right, client.bottom);
  }
  // The window comes back where the user last left it, when that is still on a screen.
  void RestorePosition() {
    const win::RECT stored = CGlobalSettings::Instance().GetSetting(L"MainUI", L"HelpWindowPos").GetRect();
    // Drops a stored place that is too small to use: one 90 wide and 400 high fails the test, and
    // the window keeps its initial size.
    if (stored.right - stored.left >= kMinimumSize && stored.bottom - stored.top >= kMinimumSize) {
      auto& screens = GetShellServices().rest.screenRects;
      const win::RECT rect = screens ? ChooseWindowRect(stored, screens()) : stored;
      if (rect.left == stored.left && rect.top == stored.top)
        SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
    }
    // Set only now, so that size and move messages during creation cannot overwrite the stored
    // place before it has been read.
    m_placed = true;
  }
  void StorePosition() {
    if (!m_placed || !GetSafeHwnd() || !IsWindowVisible()) return;
    RECT rect{};
    GetWindowRect(&rect);
    if (rect.right - rect.left < kMinimumSize || rect.bottom - rect.top < kMinimumSize) return;
    CGlobalSettings::Instance().SetSetting(L"MainUI", CSetting(L"HelpWindowPos", rect));
  }
  static constexpr int kMinimumSize = 100;
  QTextBrowser* m_browser = nullptr;
  bool m_placed = false;
  bool m_keyList = false;
  // Context of the delayed SpeakLink calls: Qt drops a pending call when this object is destroyed
  // with the window.
  QObject m_readerContext;
  std::unique_ptr<Reader> m_reader;
};

std::unique_ptr<CHelpWindow>& Window() {
  static std::unique_ptr<CHelpWindow> window;
  return window;
}

}  // namespace

std::wstring HelpFolder() { return shell::GetCommonDataFolder() + L"/help"; }

std::wstring HelpPageForTopic(int topic) {
  std::ifstream file(win::PathFromWide(HelpFolder() + L"/topics.txt"));
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    int id = 0;
    std::string page;
    // The first line with the topic's number wins, and a line that does not start with a number is
    // passed over. The page name ends at white space, so it cannot contain any.
    if (fields >> id >> page && id == topic) return win::WideFromUtf8(page);
  }
  return L"index.html";
}

void ShowHelpPage(const std::wstring& page) {
  if (!Window()) Window() = std::make_unique<CHelpWindow>();
  Window()->Show(page);
}

void ShowHelpTopic(int topic) {
  CountUsageEvent(L"Help(Show(" + std::to_wstring(topic) + L"))");
  ShowHelpPage(HelpPageForTopic(topic));
}

void ShowContextHelp() {
  for (win::HWND window = win::GetFocus(); window; window = win::GetParent(window)) {
    // An id of 0 means the window has none, so the search goes on with its parent: a button
    // without an id gets the topic of the dialog around it.
    if (const win::DWORD id = GetWindowContextHelpId(window)) {
      ShowHelpTopic(static_cast<int>(id));
      return;
    }
  }
  ShowHelpTopic(0);
}

std::wstring HelpWindowSource() { return Window() ? Window()->Source() : std::wstring(); }
std::wstring HelpWindowTitle() { return Window() ? Window()->Title() : std::wstring(); }
win::HWND HelpWindowHandle() { return Window() ? Window()->GetSafeHwnd() : nullptr; }
void CloseHelpWindow() {
  if (Window() && Window()->GetSafeHwnd()) {
    // Hide needs the live handle to store the place, so it comes before DestroyWindow; the object
    // is released last.
    Window()->Hide();
    Window()->DestroyWindow();
  }
  Window().reset();
}
