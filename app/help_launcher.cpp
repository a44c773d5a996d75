#include "app/help_launcher.h"

#include <QTextBrowser>
#include <QUrl>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/shell_services.h"
#include "app/tomeglider_app.h"
#include "app/wizard/context_help.h"
#include "foundation/global_settings.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "platform/mfc/dialog.h"
#include "platform/shell/folders.h"
#include "platform/win/utf8.h"
#include "ui/widgets/self_voice.h"

using namespace mfc;

namespace {

// A resizable window with the help page filling it; Tab moves through the links, Enter
// follows one, Escape closes the window.
class CHelpWindow : public CDialog {
 public:
  CHelpWindow() : CDialog(0, nullptr) { SetInitialSize(640, 560); }

  void Show(const std::wstring& page) {
    if (!GetSafeHwnd()) {
      Create(0, nullptr);
      RestorePosition();
    }
    if (!m_browser) return;
    const auto hash = page.find(L'#');
    const std::wstring file = HelpFolder() + L"/" + page.substr(0, hash);
    QUrl url = QUrl::fromLocalFile(QString::fromStdWString(file));
    if (hash != std::wstring::npos) url.setFragment(QString::fromStdWString(page.substr(hash + 1)));
    m_browser->setSource(url);
    SetWindowText(CPromptAccessEntry("Main").GetPrompt("HelpTitle", L"Tomeglider Help"));
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
    m_browser->setFocus();
    SelfVoiceSpeak(Title(), 2);
  }

  void Hide() { OnCancel(); }

  std::wstring Source() const {
    return m_browser && IsWindowVisible() ? m_browser->source().toString(QUrl::PreferLocalFile).toStdWString()
                                          : std::wstring();
  }
  std::wstring Title() const { return m_browser ? m_browser->documentTitle().toStdWString() : std::wstring(); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_browser = new QTextBrowser(GetWidget());
    m_browser->setOpenLinks(false);
    m_browser->setSearchPaths({QString::fromStdWString(HelpFolder())});
    m_browser->setAccessibleName(QString::fromStdWString(CPromptAccessEntry("Main").GetPrompt("HelpTitle", L"Tomeglider Help")));
    QObject::connect(m_browser, &QTextBrowser::anchorClicked, m_browser, [this](const QUrl& link) {
      // Only our own pages: a link that leaves the help folder is not followed.
      if (link.isRelative() || (link.isLocalFile() && link.toLocalFile().startsWith(QString::fromStdWString(HelpFolder())))) {
        m_browser->setSource(m_browser->source().resolved(link));
        SelfVoiceSpeak(Title(), 2);
      }
    });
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
  void OnCancel() override {
    StorePosition();
    ShowWindow(SW_HIDE);
  }
  void OnOK() override {}

 private:
  void Layout() {
    if (!m_browser) return;
    RECT client{};
    GetClientRect(&client);
    m_browser->setGeometry(0, 0, client.right, client.bottom);
  }
  // The window comes back where the user last left it, when that is still on a screen.
  void RestorePosition() {
    const win::RECT stored = CGlobalSettings::Instance().GetSetting(L"MainUI", L"HelpWindowPos").GetRect();
    if (stored.right - stored.left >= kMinimumSize && stored.bottom - stored.top >= kMinimumSize) {
      auto& screens = GetShellServices().rest.screenRects;
      const win::RECT rect = screens ? ChooseWindowRect(stored, screens()) : stored;
      if (rect.left == stored.left && rect.top == stored.top)
        SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
    }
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
    Window()->Hide();
    Window()->DestroyWindow();
  }
  Window().reset();
}
