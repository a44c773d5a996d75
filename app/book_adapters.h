#pragma once
// The program's parts meet through small interfaces; these adapters put the real objects
// behind them: the book pane's engine wrapper for the hotkeys and the side panel's pages,
// the self-voice hook for the self-voice page, and the side panel's tab window for the
// pane-to-pane Tab movement. GUI thread only.

#include <functional>

#include "ui/selfvoice/book_access.h"
#include "ui/selfvoice/focus_hook.h"
#include "ui/sidepanel/side_panel_book.h"

class CBRIOWrapper;
class CBRIOWrapperSA;
class CGraphicalTabWnd;
class CSelfVoiceHook;

using WrapperSource = std::function<CBRIOWrapper*()>;

// The open book's headings for the hotkeys. The wrapper is looked up at each call: the
// book pane may make it after the adapter exists; without one every answer is empty.
class CWrapperHeadingAccess : public CSelfVoiceBookAccess {
 public:
  explicit CWrapperHeadingAccess(WrapperSource wrapper) : m_wrapper(std::move(wrapper)) {}
  std::vector<CSelfVoiceNavEntry> FindNavList(const std::wstring& name) override;
  std::wstring GetCurrentHeading() override;

 private:
  WrapperSource m_wrapper;
};

// The open book as the side panel's pages see it, looked up the same way.
class CWrapperSidePanelBook : public ISidePanelBook {
 public:
  explicit CWrapperSidePanelBook(WrapperSource wrapper) : m_wrapper(std::move(wrapper)) {}
  SidePanelNavList FindNavList(const std::wstring& name) override;
  std::vector<SidePanelNavList> GetNavLists() override;
  std::wstring GetBookTitle() override;
  int GetFormatKind() override;
  std::wstring GetBookPath() override;
  std::wstring GetStartPagePath() override;
  std::wstring GetDefaultFindText() override;
  bool SearchText(const std::wstring& text) override;
  void AbortSearch() override;
  void SpeakTestText(const std::wstring& text) override;
  bool IsMuted() override;
  std::vector<std::wstring> GetVoiceNames() override;
  // The bookmarks the library keeps for the wrapper's book.
  ISidePanelBookmarks* GetBookmarkList() override;

 private:
  WrapperSource m_wrapper;
};

// The side panel's resolver: the wrapper pointer of zep.briownd.sendwrapper becomes that
// wrapper's adapter (one per wrapper, kept for the program's life); null for none.
ISidePanelBook* SidePanelBookForWrapper(win::LPARAM wrapper);

// The self-voice page's voice: the self-voice hook and its synthesiser, found at each call.
class CHookSynthAdapter : public ISelfVoiceSynth {
 public:
  explicit CHookSynthAdapter(std::function<CSelfVoiceHook*()> hook) : m_hook(std::move(hook)) {}
  void SetOn(bool on) override;
  void AnnounceOn() override;
  void AnnounceOff() override;
  std::vector<std::wstring> GetVoiceNames() override;
  void SelectVoice(int index) override;
  void SetRate(int rate) override;
  void SetPitch(int pitch) override;
  void SetVolume(int volume) override;
  void Stop() override;
  void Speak(const std::wstring& text) override;

 private:
  std::function<CSelfVoiceHook*()> m_hook;
};

// The side panel's tab strip and close button for the focus hook.
class CTabWndSidePanelTabs : public CSidePanelTabs {
 public:
  explicit CTabWndSidePanelTabs(std::function<CGraphicalTabWnd*()> tabs) : m_tabs(std::move(tabs)) {}
  win::HWND TabStrip() override;
  win::HWND CloseButton() override;
  bool IsOpen() override;

 private:
  std::function<CGraphicalTabWnd*()> m_tabs;
};

// The start page installed with the program; empty when there is no data folder.
std::wstring StartPagePath();

// The wrapper's view of the self-voicing voice: stopped before the book plays, and given
// the book's volume, rate and muting. Nothing for a null wrapper.
void ConnectWrapperToSelfVoice(CBRIOWrapperSA* wrapper);
// The problems the wrapper meets while a book is read reach the user as notices
// (user_notices.h). Nothing for a null wrapper.
void ConnectWrapperToNotices(CBRIOWrapperSA* wrapper);
CBRIOWrapper* WrapperOf(CBRIOWrapperSA* wrapper);
