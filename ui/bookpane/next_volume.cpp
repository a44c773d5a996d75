/*
 * Turns the engine's report that a volume has ended into an offer of the next one. The report
 * arrives as a routed message on a hidden window and becomes a record, which Offer takes through
 * the announcement, the file choice and, for a file of another book, a question. Each of these
 * steps first tries its replaceable function and otherwise runs the real dialog. m_offering spans
 * the whole run, since the modal dialogs let further messages through while they are up.
 */
#include "ui/bookpane/next_volume.h"

#include "engine/conductor/conductor_factory.h"
#include "engine/conductor/conductor_report.h"
#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"
#include "foundation/prompts.h"
#include "platform/html/view/web_page_view.h"
#include "platform/mfc/app.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/bookpane/announcement_dlg.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/brio_wrapper.h"
#include "ui/library/book_info_source.h"
#include "ui/library/browse_open_dlg.h"
#include "ui/library/dialog_support.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/modal_focus.h"
#include "ui/widgets/self_voice.h"

namespace {

constexpr const wchar_t* kOfferClass = L"TgNextVolumeOffer";

std::wstring Prompt(const char* key, const std::wstring& english) {
  return CPrompts::Instance().GetPrompt("", "BrioWindow", key, english);
}

// The announcement's own page view inside the dialog's browser host; it goes with the view.
class CHostedBookView : public CBookView {
 public:
  explicit CHostedBookView(mfc::CWnd* host) : m_page(html::CreateWebPageView()) {
    if (host && m_page) win::qt::BindWidget(host->GetSafeHwnd(), m_page->Widget());
    SetPageView(m_page.get());
  }
  // m_page is destroyed before the base class is, so the base has to let go of the plain pointer
  // first.
  ~CHostedBookView() override { SetPageView(nullptr); }

 private:
  std::unique_ptr<html::WebPageView> m_page;
};

}  // namespace

CNextVolumeOffer::CNextVolumeOffer(CBRIOWrapper& wrapper) : CRoutedHiddenWindow(kOfferClass), m_wrapper(wrapper) {}

CNextVolumeOffer::~CNextVolumeOffer() { Destroy(); }

MessageSubscriptions CNextVolumeOffer::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_SHOWVOLUMEANNOUNCEMENT, DELIVERY_SEND}};
}

win::LRESULT CNextVolumeOffer::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_ON_BRIOWRAPPER_SHOWVOLUMEANNOUNCEMENT) {
    const auto* report = reinterpret_cast<const CConductorReport*>(lParam);
    // The four texts fill the record by position: announcement path, start position, value, kind.
    // Reordering the fields of NextVolumeRecord would silently mix them up here.
    if (report) Offer({report->text1, report->text2, report->text3, report->text4});
    return 0;
  }
  return CRoutedHiddenWindow::OnWindowMessage(message, wParam, lParam);
}

bool CNextVolumeOffer::Offer(const NextVolumeRecord& record) {
  // A second report while the dialogs of the first are up is the same volume's end.
  if (m_offering) return false;
  m_offering = true;
  CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS, 0, 0);
  bool handedOver = false;
  if (RunAnnouncement(record)) {
    SelfVoiceSpeak(Prompt("NEW_SelfVoice_open", L"Open, Dialog"), 2);
    // The folder of the volume being read, as it was written.
    const std::wstring startFolder = GetFolderPath(m_wrapper.GetBookPath());
    // Goes round again after an empty path or a declined new book. Cancelling, a file of the same
    // book or an accepted new book ends it.
    for (;;) {
      CMessageRouter::GetRouter().RouteMessage(ZEP_MATERIALVIEW_SYNCHSTOP, 0, 0);
      const std::optional<std::wstring> chosen = ChooseFile(startFolder);
      if (!chosen) break;
      if (chosen->empty()) continue;
      const std::wstring key = BookKeyOfFile(*chosen);
      // An empty key means the file was not recognised as a book. Without the first test such a
      // file would count as the same book whenever the open book's key was empty too.
      if (!key.empty() && key == m_wrapper.GetOpenBookKey()) {
        // The place in the volume being left has to be stored before the next volume replaces it.
        if (m_wrapper.HasOpenBook()) m_wrapper.SaveReadingPosition();
        // Zero is success. With another result the offer still ends, returning false, and no
        // second file is asked for.
        handedOver = m_wrapper.OpenNextVolume(*chosen, record.value, record.kind) == 0;
        break;
      }
      if (ConfirmNewBook()) {
        // The path is lent to the handlers only until RouteMessage returns, because chosen dies
        // with this pass of the loop.
        CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_OPENBOOK, 0, reinterpret_cast<win::LPARAM>(chosen->c_str()));
        handedOver = true;
        break;
      }
    }
  }
  m_offering = false;
  return handedOver;
}

bool CNextVolumeOffer::RunAnnouncement(const NextVolumeRecord& record) {
  if (runAnnouncement) return runAnnouncement(record);
  AnnouncementEngineHooks hooks;
  hooks.makeView = [](mfc::CWnd* host) -> std::unique_ptr<CConductorView> {
    return std::make_unique<CHostedBookView>(host);
  };
  CDlgVolumeAnnouncement dialog(mfc::AfxGetMainWnd(), CreateConductorEngine(std::move(hooks)));
  dialog.SetStartPosition(record.startPosition);
  dialog.SetAnnouncementPath(record.announcementPath);
  CConductor* conductor = m_wrapper.GetConductor();
  dialog.SetMainReader(conductor ? FacesOf(*conductor).book.GetReader() : nullptr);
  dialog.SetAutoPlay(true);
  const win::HWND focus = BeginModalFocus();
  const bool ok = dialog.DoModal() == mfc::IDOK;
  EndModalFocus(nullptr, focus);
  return ok;
}

std::optional<std::wstring> CNextVolumeOffer::ChooseFile(const std::wstring& startFolder) {
  if (chooseFile) return chooseFile(startFolder);
  CBrowseOpenDlg dialog;
  dialog.SetInitialFolder(startFolder);
  dialog.SetLibraryList(m_library);
  dialog.SetBookInfoSource(m_books);
  const win::HWND focus = BeginModalFocus();
  const bool ok = dialog.DoModal() == mfc::IDOK;
  EndModalFocus(nullptr, focus);
  // Cancelling must stay distinct from an empty path: nullopt ends the loop in Offer, while an
  // empty string opens the dialog again.
  if (!ok) return std::nullopt;
  return dialog.GetPathName();
}

bool CNextVolumeOffer::ConfirmNewBook() {
  if (confirmNewBook) return confirmNewBook();
  return LibraryMessageBox(nullptr, Prompt("msgNewBook", L"This is a new book, do you wish to read this book?"),
                           L"Brennix Tomeglider", MB_OKCANCEL) == mfc::IDOK;
}

std::wstring CNextVolumeOffer::BookKeyOfFile(const std::wstring& path) {
  if (bookKeyOfFile) return bookKeyOfFile(path);
  LibraryBookInfo info;
  return m_books && m_books->Read(path, info) ? info.identifier : std::wstring();
}
