#include "ui/bookpane/brio_wnd.h"

#include <mutex>

#include "engine/conductor/conductor.h"
#include "engine/view/html_viewer_event.h"
#include "foundation/app_messages.h"
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"
#include "foundation/prompts.h"
#include "foundation/usage_events.h"
#include "platform/html/view/web_page_view.h"
#include "platform/win/qt/gui_loop.h"
#include "ui/bookpane/book_view.h"
#include "ui/bookpane/bookshelf_notice.h"
#include "ui/bookpane/bounded_wait.h"
#include "ui/bookpane/brio_thread.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/bookpane/outside_link.h"
#include "ui/widgets/self_voice.h"

namespace {

std::wstring Prompt(const char* key, const std::wstring& english)
{
    return CPrompts::Instance().GetPrompt("", "BrioWindow", key, english);
}

// An event that closes itself.
struct Event
{
    Event() : handle(win::CreateEventW(win::TRUE, win::FALSE, nullptr)) {}
    ~Event() { win::CloseHandle(handle); }
    win::HANDLE handle;
};

// The plain child windows of the pane: the place of the play-control bar and the host of
// the page view's widget.
void RegisterChildClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        for (const wchar_t* name : {L"TgPlayBarArea", L"TgBrowserHost"}) {
            win::WNDCLASSW windowClass{};
            windowClass.lpszClassName = name;
            windowClass.lpfnWndProc = &win::DefWindowProcW;
            win::RegisterClassW(&windowClass);
        }
    });
}

}  // namespace

CBRIOWnd::CBRIOWnd() = default;

CBRIOWnd::~CBRIOWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

win::BOOL CBRIOWnd::Create(mfc::CWnd* parent, win::UINT id)
{
    win::RECT rect{0, 0, 485, 400};
    if (parent)
        parent->GetClientRect(&rect);
    return CreateEx(0, L"TgBRIOWnd", L"", (parent ? win::WS_CHILD : 0) | win::WS_VISIBLE, rect, parent, id);
}

MessageSubscriptions CBRIOWnd::GetSubscriptions()
{
    m_hTargetWnd = m_hWnd;
    const unsigned int messages[] = {
        ZEP_GUI_PLAYPAUSE, ZEP_GUI_OPENBOOK, ZEP_GUI_BOOKSHELF, ZEP_GUI_WHEREAMI, ZEP_GUI_BOOKINFO,
        ZEP_GUI_OPENCLIPBOARD, ZEP_GUI_ZOOM, ZEP_BRIOWND_GETWRAPPER, ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT,
        ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP,
        ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP,
        ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE,
        ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, ZEP_ON_BRIOWRAPPER_BOOKLOADED, ZEP_HTMLVIEWER_LINK, ZEP_HTMLVIEWER_CLK,
        ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU, ZEP_DO_BRIOWND_CLOSE_WEBBROWSER,
    };
    MessageSubscriptions subscriptions;
    for (unsigned int message : messages)
        subscriptions.emplace_back(message, message == ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU ? DELIVERY_POST : DELIVERY_SEND);
    return subscriptions;
}

int CBRIOWnd::OnCreate(win::CREATESTRUCTW* cs)
{
    if (mfc::CWnd::OnCreate(cs) == -1)
        return -1;
    CMessageRouter::GetRouter().AddTarget(this);
    RegisterChildClasses();
    m_playBar = win::CreateWindowExW(0, L"TgPlayBarArea", L"", win::WS_CHILD | win::WS_VISIBLE, 0, 0, cs->cx,
                                     kPlayBarHeight, m_hWnd, kPlayBarId, nullptr);
    m_pageView = html::CreateWebPageView(GetWidget());
    m_browserHost = win::CreateWindowExW(0, L"TgBrowserHost", L"", win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP,
                                         0, kPlayBarHeight, cs->cx, cs->cy - kPlayBarHeight, m_hWnd, kBrowserId,
                                         nullptr);
    if (!m_pageView || !m_browserHost)
        return -1;
    win::qt::BindWidget(m_browserHost, m_pageView->Widget());
    m_bookView = std::make_unique<CBookView>();
    m_bookView->SetPageView(m_pageView.get());
    SetOutsideLinkAnnouncer([](const std::wstring& text) { SelfVoiceSpeak(text, 2); });
    if (StartEngine())
        CMessageRouter::GetRouter().RouteMessage(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, 0, 0);
    Layout(cs->cx, cs->cy);
    return 0;
}

bool CBRIOWnd::StartEngine()
{
    auto wrapper = std::make_unique<CBRIOWrapperSA>();
    Event wrapperStart;
    wrapper->SetStartEvent(wrapperStart.handle);
    if (!wrapper->Create()) {
        m_startError = L"The engine's window could not be made.";
        return false;
    }
    auto thread = std::make_unique<CBRIOThread>();
    Event engineStart;
    thread->SetStartEvent(engineStart.handle);
    thread->SetWrapper(wrapper.get());
    thread->SetSpeechCommandEvent(wrapper->GetSpeechCommandEvent());
    thread->SetEngineSelection(2);
    if (!thread->Start()) {
        m_startError = L"The engine thread could not be started.";
        wrapper->Destroy();
        return false;
    }
    // A thread that fails to start ends instead of signalling: the wait sees its end, and
    // an engine that never answers is given up after a while.
    const WaitOutcome outcome = WaitWithMessagePumpFor(engineStart.handle, kStartTimeoutMs, thread->GetThreadHandle());
    if (outcome != WaitOutcome::Signalled || !wrapper->GetConductor()) {
        m_startError = outcome == WaitOutcome::TimedOut ? L"The engine did not start in time."
                                                        : L"The engine could not be started.";
        thread->Shutdown(kStartTimeoutMs);
        wrapper->Destroy();
        Tell(Prompt("msgEngineFailed", L"The reader could not start its engine."));
        return false;
    }
    CMessageRouter::GetRouter().AddTarget(thread.get());
    CConductor* conductor = wrapper->GetConductor();
    conductor->AddView(m_bookView.get(), win::GetCurrentThreadId());
    m_bookView->SetLinkWindow(wrapper->GetSafeHwnd());
    wrapper->selfVoiceStop = [] { SelfVoiceStop(); };
    m_wrapper = std::move(wrapper);
    m_thread = std::move(thread);
    m_wrapper->Subscribe();
    return true;
}

void CBRIOWnd::StopEngine()
{
    if (m_thread) {
        m_thread->Shutdown(kStartTimeoutMs);
        m_thread.reset();
    }
    if (m_wrapper) {
        m_wrapper->Destroy();
        m_wrapper.reset();
    }
}

void CBRIOWnd::OnDestroy()
{
    CMessageRouter::GetRouter().RemoveTarget(this);
    StopEngine();
    if (m_bookView)
        m_bookView->SetPageView(nullptr);
    m_bookView.reset();
    m_pageView.reset();
    mfc::CWnd::OnDestroy();
}

void CBRIOWnd::OnSize(win::UINT type, int cx, int cy)
{
    mfc::CWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CBRIOWnd::Layout(int cx, int cy)
{
    if (m_playBar)
        win::MoveWindow(m_playBar, 0, 0, cx, kPlayBarHeight, win::TRUE);
    if (m_browserHost)
        win::MoveWindow(m_browserHost, 0, kPlayBarHeight, cx, std::max(0, cy - kPlayBarHeight), win::TRUE);
}

void CBRIOWnd::Tell(const std::wstring& text)
{
    if (showMessage)
        showMessage(text);
    else
        SelfVoiceSpeak(text, 2);
}

int CBRIOWnd::OpenBook(const std::wstring& given)
{
    if (m_opening || !m_wrapper)
        return 0;
    m_opening = true;
    m_wrapper->Stop();
    std::wstring path = given;
    if (path.empty() && chooseBookToOpen)
        path = chooseBookToOpen();
    if (path.empty()) {
        m_opening = false;
        return 0;
    }
    if (m_wrapper->HasOpenBook())
        m_wrapper->SaveReadingPosition();
    // Paths keep their case: the file system tells "A" from "a".
    m_lastBookPath = path;
    m_wrapper->SetBookPath(path);
    m_wrapper->OpenBook(path, 0);
    m_opening = false;
    return 1;
}

win::LRESULT CBRIOWnd::Navigate(int code, const std::wstring* text)
{
    if (!m_wrapper)
        return 2;
    return m_wrapper->PostEngineCommand(text, code);
}

bool CBRIOWnd::ShowsStartPage() const
{
    return !m_startPage.empty() && m_bookView && m_bookView->GetUrl() == m_startPage;
}

void CBRIOWnd::OnLink(const wchar_t* name, const void* record)
{
    const std::wstring link = name ? name : L"";
    const auto* target = static_cast<const CHtmlViewerLink*>(record);
    // Program links come only from our own start page; in a book they are plain text.
    if (link.rfind(L"TG_CMD:", 0) == 0 || (target && target->className.find(L"TG_CMD:") != std::wstring::npos)) {
        if (ShowsStartPage()) {
            if (link == L"TG_CMD:Open")
                CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_OPENBOOK, 0, 0);
            else if (link == L"TG_CMD:OpenBookShelf")
                CMessageRouter::GetRouter().RouteMessage(ZEP_GUI_BOOKSHELF, 0, 0);
            else if (link == L"TG_CMD:OpenHelp" && showHelp)
                showHelp();
            else if (target && !target->href.empty() && target->className.find(L"TG_CMD:OpenFile") != std::wstring::npos)
                OpenBook(FileUrlToPath(UnescapeUrl(target->href)));
        }
    } else if (target && !target->href.empty()) {
        const std::wstring scheme = GetUrlScheme(target->href);
        if (!scheme.empty() && scheme != L"file")
            OpenOutsideLink(target->href, nullptr);
    }
    CountUsageEvent(L"NavTo(Click(link)))");
}

win::LRESULT CBRIOWnd::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    static const std::pair<const unsigned int*, int> moves[] = {
        {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, EC_NEXT_ITEM},       {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, EC_PREV_ITEM},
        {&ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, EC_GO_TO_LAST},      {&ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP, EC_GO_TO_TOP},
        {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, EC_NEXT_HEADING}, {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, EC_PREV_HEADING},
        {&ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, EC_NEXT_PAGE},  {&ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, EC_PREV_PAGE},
    };
    for (const auto& [number, code] : moves)
        if (message == *number)
            return Navigate(code, nullptr);
    if (message == ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST) {
        const auto* id = reinterpret_cast<const wchar_t*>(lParam);
        if (!id)
            return 2;
        const std::wstring text = id;
        return Navigate(EC_NAV_ITEM, &text);
    }
    if (message == ZEP_GUI_PLAYPAUSE) {
        if (m_wrapper)
            m_wrapper->PlayPause();
        return 0;
    }
    if (message == ZEP_GUI_OPENBOOK) {
        const auto* path = reinterpret_cast<const wchar_t*>(lParam);
        if (wParam == 1 && path && m_wrapper)
            m_wrapper->SetPreviousBookPath(path);
        OpenBook(path ? path : L"");
        return 0;
    }
    if (message == ZEP_GUI_BOOKSHELF) {
        if (const auto* path = reinterpret_cast<const wchar_t*>(wParam))
            return OpenBook(path) ? 0 : 1;
        if (lParam == 0x8004 || lParam == -1 || !chooseBookFromBookshelf)
            return 0;
        const std::wstring chosen = chooseBookFromBookshelf();
        return !chosen.empty() && OpenBook(chosen) ? 0 : 1;
    }
    if (message == ZEP_GUI_WHEREAMI || message == ZEP_GUI_BOOKINFO) {
        BookSummary summary;
        if (m_wrapper && m_wrapper->GetBookSummary(&summary)) {
            const auto& show = message == ZEP_GUI_WHEREAMI ? showWhereAmI : showBookInfo;
            if (show)
                show(summary);
        }
        return 0;
    }
    if (message == ZEP_GUI_OPENCLIPBOARD) {
        if (m_wrapper) {
            m_wrapper->Stop();
            m_wrapper->SaveReadingPosition();
            m_wrapper->OpenClipboardText();
        }
        return 0;
    }
    if (message == ZEP_GUI_ZOOM) {
        if (!m_wrapper)
            return 0;
        if (lParam != 0) {
            m_wrapper->SetZoom(static_cast<int>(lParam));
        } else {
            const int zoom = m_wrapper->GetZoomPercent();
            if (wParam != 0 && zoom != 1000)
                m_wrapper->SetZoom(zoom + 10);
            else if (wParam == 0 && zoom != 10)
                m_wrapper->SetZoom(zoom - 10);
        }
        return 0;
    }
    if (message == ZEP_BRIOWND_GETWRAPPER) {
        if (const auto window = reinterpret_cast<win::HWND>(lParam))
            win::SendMessageW(window, ZEP_BRIOWND_SENDWRAPPER, 0, reinterpret_cast<win::LPARAM>(m_wrapper.get()));
        return 0;
    }
    if (message == ZEP_ON_BRIOWRAPPER_BOOKLOADED) {
        if (m_wrapper) {
            CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_REMOVEPOPUPS, 0, 0);
            const std::wstring caption = m_wrapper->GetCaptionText();
            CMessageRouter::GetRouter().RouteMessage(ZEP_BRIOWRAPPER_SETCAPTION, 0, reinterpret_cast<win::LPARAM>(caption.c_str()));
            NotifyBookshelfWindow(m_wrapper->GetBookPath(), CMessageRouter::GetRouter().GetRouterWindow());
        }
        Invalidate();
        return 0;
    }
    if (message == ZEP_HTMLVIEWER_LINK) {
        OnLink(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const void*>(lParam));
        return 0;
    }
    if (message == ZEP_HTMLVIEWER_CLK) {
        CountUsageEvent(L"NavTo(Click()))");
        return 0;
    }
    if (message == ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU) {
        if (showContextMenu)
            showContextMenu();
        return 0;
    }
    if (message == ZEP_DO_BRIOWND_CLOSE_WEBBROWSER) {
        if (m_wrapper && m_wrapper->HasOpenBook())
            m_wrapper->SaveReadingPosition();
        StopEngine();
        return 0;
    }
    return mfc::CWnd::WindowProc(message, wParam, lParam);
}
