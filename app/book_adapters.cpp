/*
 * Turns calls from the hotkeys, the side panel and the self-voice page into calls on the book
 * wrapper, the self-voice hook or the tab window. The adapters ask a stored function for their
 * target when they are called, and a missing target mostly means an empty, zero or false answer,
 * or no action. Lists are converted on the way into the types their callers use. The Connect
 * functions work in the other direction: they fill callbacks of the wrapper that lead to the user
 * notices and the self-voice hook.
 */
#include "app/book_adapters.h"

#include <algorithm>
#include <map>
#include <memory>

#include "app/library_wiring.h"
#include "app/user_notices.h"
#include "engine/conductor/conductor_factory.h"
#include "engine/media/tts_facade.h"
#include "platform/shell/folders.h"
#include "ui/bookpane/brio_wrapper_sa.h"
#include "ui/selfvoice/self_voice_hook.h"
#include "ui/widgets/tab_wnd.h"

namespace {

// Keeps the order of the voices, so a position in the names is also the position in the list they
// came from; choosing a voice by index depends on that.
std::vector<std::wstring> VoiceNames(const std::vector<CTTSVoiceInfo>& voices) {
  std::vector<std::wstring> names;
  names.reserve(voices.size());
  for (const CTTSVoiceInfo& voice : voices) names.push_back(voice.m_name);
  return names;
}

SidePanelNavList SidePanelList(const CNavList& list) {
  SidePanelNavList result;
  result.name = list.name;
  for (const CNavListItem& item : list.entries) result.items.push_back({item.label, item.id, item.level, item.rel});
  return result;
}

}  // namespace

// A data folder of "/data" and one of "/data/" both give "/data/StartScreen/start.html". The empty
// case must return first, because back() is undefined on an empty string.
std::wstring StartPagePath() {
  std::wstring start = shell::GetCommonDataFolder();
  if (start.empty()) return start;
  if (start.back() != L'/') start += L'/';
  return start + L"StartScreen/start.html";
}

// Only the id and level of each entry are passed on. Calling an empty std::function throws, so
// m_wrapper is tested before it is called; the other methods that use m_wrapper do the same.
std::vector<CSelfVoiceNavEntry> CWrapperHeadingAccess::FindNavList(const std::wstring& name) {
  std::vector<CSelfVoiceNavEntry> entries;
  if (CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr)
    for (const CNavListItem& item : wrapper->FindNavList(name).entries) entries.push_back({item.id, item.level});
  return entries;
}

std::wstring CWrapperHeadingAccess::GetCurrentHeading() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? wrapper->GetCurrentHeading(true) : std::wstring();
}

SidePanelNavList CWrapperSidePanelBook::FindNavList(const std::wstring& name) {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? SidePanelList(wrapper->FindNavList(name)) : SidePanelNavList{};
}

std::vector<SidePanelNavList> CWrapperSidePanelBook::GetNavLists() {
  std::vector<SidePanelNavList> lists;
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  if (!wrapper) return lists;
  // Indexes for which the wrapper gives null are skipped, so a position in the result need not
  // equal the wrapper's own index.
  for (int i = 0; i < wrapper->GetNavListCount(); ++i)
    if (const CNavList* list = wrapper->GetNavListAt(i)) lists.push_back(SidePanelList(*list));
  return lists;
}

std::wstring CWrapperSidePanelBook::GetBookTitle() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? wrapper->GetBookTitle() : std::wstring();
}

// Callers get 0 when no wrapper exists, so they must be ready for it beside the wrapper's own
// values.
int CWrapperSidePanelBook::GetFormatKind() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? wrapper->GetFormatKind() : 0;
}

std::wstring CWrapperSidePanelBook::GetBookPath() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? wrapper->GetBookPath() : std::wstring();
}

std::wstring CWrapperSidePanelBook::GetStartPagePath() { return StartPagePath(); }

std::wstring CWrapperSidePanelBook::GetDefaultFindText() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper ? wrapper->GetDefaultFindText() : std::wstring();
}

bool CWrapperSidePanelBook::SearchText(const std::wstring& text) {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper && wrapper->SearchText(text);
}

void CWrapperSidePanelBook::AbortSearch() {
  if (CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr) wrapper->AbortSearch();
}

void CWrapperSidePanelBook::SpeakTestText(const std::wstring& text) {
  if (CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr) wrapper->SpeakTestText(text);
}

bool CWrapperSidePanelBook::IsMuted() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  return wrapper && wrapper->IsMuted();
}

// The voices are three steps away, from wrapper to conductor to speech object, and each step may
// be null. A break at any of them gives an empty list.
std::vector<std::wstring> CWrapperSidePanelBook::GetVoiceNames() {
  CBRIOWrapper* wrapper = m_wrapper ? m_wrapper() : nullptr;
  CConductor* conductor = wrapper ? wrapper->GetConductor() : nullptr;
  CTTS* speech = conductor ? FacesOf(*conductor).media.GetTTS() : nullptr;
  return speech ? VoiceNames(speech->GetVoiceInfoList()) : std::vector<std::wstring>();
}

// A null wrapper is passed on rather than answered here, so SidePanelBookmarksOfWrapper decides
// what the caller gets then.
ISidePanelBookmarks* CWrapperSidePanelBook::GetBookmarkList() {
  return SidePanelBookmarksOfWrapper(m_wrapper ? m_wrapper() : nullptr);
}

ISidePanelBook* SidePanelBookForWrapper(win::LPARAM wrapper) {
  if (wrapper == 0) return nullptr;
  static std::map<win::LPARAM, std::unique_ptr<CWrapperSidePanelBook>> books;
  // Indexing adds an empty entry for a wrapper not met before, which is filled below; a later
  // request finds the same adapter. Entries are not removed, so the returned pointer stays good.
  // The adapter holds the bare wrapper pointer, however, and must not be used once that wrapper is
  // gone.
  auto& book = books[wrapper];
  if (!book) {
    auto* target = reinterpret_cast<CBRIOWrapper*>(wrapper);
    book = std::make_unique<CWrapperSidePanelBook>([target] { return target; });
  }
  return book.get();
}

// Unlike m_wrapper above, m_hook is called without a test in this class, so the adapter must be
// built with a callable function. That function may return null, and the call then does nothing.
void CHookSynthAdapter::SetOn(bool on) {
  if (CSelfVoiceHook* hook = m_hook()) hook->SetOn(on);
}

void CHookSynthAdapter::AnnounceOn() {
  if (CSelfVoiceHook* hook = m_hook()) hook->AnnounceOn();
}

void CHookSynthAdapter::AnnounceOff() {
  if (CSelfVoiceHook* hook = m_hook()) hook->AnnounceOff();
}

std::vector<std::wstring> CHookSynthAdapter::GetVoiceNames() {
  CSelfVoiceHook* hook = m_hook();
  return hook ? VoiceNames(hook->GetVoices()) : std::vector<std::wstring>();
}

void CHookSynthAdapter::SelectVoice(int index) {
  CSelfVoiceHook* hook = m_hook();
  // A negative index means no choice and is ignored; the cast would turn -1 into 4294967295.
  if (hook && index >= 0) hook->SelectVoice(static_cast<unsigned int>(index));
}

void CHookSynthAdapter::SetRate(int rate) {
  if (CSelfVoiceHook* hook = m_hook()) hook->SetRate(rate);
}

void CHookSynthAdapter::SetPitch(int pitch) {
  if (CSelfVoiceHook* hook = m_hook()) hook->SetPitch(static_cast<std::int16_t>(pitch));
}

void CHookSynthAdapter::SetVolume(int volume) {
  // The clamp must come before the cast to an unsigned type: -5 becomes 0 and 150 becomes 100,
  // while a bare cast would make 65531 of -5.
  if (CSelfVoiceHook* hook = m_hook()) hook->SetVolume(static_cast<std::uint16_t>(std::clamp(volume, 0, 100)));
}

void CHookSynthAdapter::Stop() {
  if (CSelfVoiceHook* hook = m_hook()) hook->StopSpeaking();
}

void CHookSynthAdapter::Speak(const std::wstring& text) {
  // Through the queue, so that the page's test sentence is spoken as every other one is.
  if (CSelfVoiceHook* hook = m_hook()) hook->EnqueueText(text, 3);
}

win::HWND CTabWndSidePanelTabs::TabStrip() {
  CGraphicalTabWnd* tabs = m_tabs();
  return tabs ? tabs->GetTabCtrl().GetSafeHwnd() : nullptr;
}

win::HWND CTabWndSidePanelTabs::CloseButton() {
  CGraphicalTabWnd* tabs = m_tabs();
  return tabs ? tabs->GetCloseButton().GetSafeHwnd() : nullptr;
}

// A tab window that does not exist counts as closed.
bool CTabWndSidePanelTabs::IsOpen() {
  CGraphicalTabWnd* tabs = m_tabs();
  return tabs && tabs->GetTabCtrl().GetPanelState() == CGraphicalTabCtrl::kPanelOpen;
}

// The conversion to the base class needs the full class definition, which this file includes; code
// that sees only the forward declarations can call this instead. Null stays null.
CBRIOWrapper* WrapperOf(CBRIOWrapperSA* wrapper) { return wrapper; }

void ConnectWrapperToNotices(CBRIOWrapperSA* wrapper) {
  if (wrapper) wrapper->tellProblem = [](const std::wstring& text) { PostUserNotice(text); };
}

void ConnectWrapperToSelfVoice(CBRIOWrapperSA* wrapper) {
  if (!wrapper) return;
  // The callbacks look the hook up when they run instead of capturing it, so the wrapper can be
  // connected before the hook exists, and a hook that is absent later is simply passed over.
  wrapper->selfVoiceStop = [] {
    if (CSelfVoiceHook* hook = GetSelfVoiceHook()) hook->StopSpeaking();
  };
  wrapper->selfVoiceHook = [](int volume, int rate, bool muted) {
    CSelfVoiceHook* hook = GetSelfVoiceHook();
    if (!hook) return;
    hook->SetVolume(static_cast<std::uint16_t>(std::clamp(volume, 0, 100)));
    hook->SetRate(rate);
    hook->SetMuted(muted);
  };
}
