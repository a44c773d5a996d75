#include "app/help_launcher.h"

#include <QTextBrowser>
#include <QUrl>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/wizard/context_help.h"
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
    if (!GetSafeHwnd()) Create(0, nullptr);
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
  }
  void OnCancel() override { ShowWindow(SW_HIDE); }
  void OnOK() override {}

 private:
  void Layout() {
    if (!m_browser) return;
    RECT client{};
    GetClientRect(&client);
    m_browser->setGeometry(0, 0, client.right, client.bottom);
  }
  QTextBrowser* m_browser = nullptr;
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
void CloseHelpWindow() {
  if (Window() && Window()->GetSafeHwnd()) Window()->DestroyWindow();
  Window().reset();
}
