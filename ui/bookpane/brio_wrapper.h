#pragma once
// The GUI-thread end of the bridge between the user interface and the engine thread of one
// book pane: a hidden window that the conductor reports to. Its inter-thread commands are
// run here (everything that touches the views) or handed back to the engine thread; the
// engine's results become the playback dispatch and the notifications the rest of the
// program hears through the message router. It also holds the per-book state of the pane
// and the operations the book window, the side panel and the hotkeys call.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/conductor/conductor_factory.h"
#include "engine/formats/format_table.h"
#include "engine/formats/nav_list.h"
#include "foundation/message_records.h"
#include "foundation/message_target.h"
#include "platform/win/win.h"
#include "ui/bookpane/engine_argument.h"
#include "ui/bookpane/history.h"

class CBRIOThread;
class CFormatBase;
class CReadingPositionStore;
class CSMILThread;
struct CConductorReport;

// What the where-am-I, book information and bookmark handlers read of the open book.
struct BookSummary {
  std::wstring formatName;
  std::wstring identifier;
  std::wstring title;
  std::wstring author;
  std::wstring setInfo;
  std::wstring location;
  std::wstring length;
  double totalTime = 0.0;
  std::wstring thumbnailPath;
  int pageCount = 0;
};

// The keys that open the book view's context menu: the Menu key, or Shift+F10 (modifiers
// 1 Shift, 2 Ctrl, 4 Alt).
bool IsContextMenuKey(int virtualKey, int modifiers);
// The modifiers held now, in that coding.
int KeyModifiersDown();

class CBRIOWrapper : public CMessageTarget {
 public:
  CBRIOWrapper();
  virtual ~CBRIOWrapper();
  CBRIOWrapper(const CBRIOWrapper&) = delete;
  CBRIOWrapper& operator=(const CBRIOWrapper&) = delete;

  // The hidden "BRIO Message Window" on the calling thread (the GUI thread). The start
  // event is signalled at the end of the window's creation; without one the window is
  // made but neither registered with the router nor given its events.
  void SetStartEvent(win::HANDLE event) { m_startEvent = event; }
  bool Create();
  void Destroy();
  win::HWND GetSafeHwnd() const { return m_hwnd; }
  // The speech-command event the engine thread signals after each voice command.
  win::HANDLE GetSpeechCommandEvent() const { return m_speechEvent; }

  // Set by the engine thread when it has made the conductor.
  void SetEngine(CConductor* conductor, CBRIOThread* thread);
  // Called on this window's thread before the engine thread is told to end.
  void DetachEngine() { m_conductor = nullptr; }
  CConductor* GetConductor() const { return m_conductor; }
  CBRIOThread* GetEngineThread() const { return m_thread; }

  MessageSubscriptions GetSubscriptions() override;

  // Opening. Refuses a file that does not exist (zep.on.briowrapper.bookload.fail 1); a
  // second open while the engine is still inside the first waits for it to end (the
  // latest path wins). 0 when the open started or was queued.
  virtual int OpenBook(const std::wstring& path, int flag = 0);
  virtual int OpenNextVolume(const std::wstring& path, const std::wstring& value, const std::wstring& kind);
  bool IsOpenInProgress() const { return m_openInProgress.load(); }
  int OpenClipboardText();

  // Playback.
  virtual int Play();
  int Stop();
  int PlayPause();
  int StopAndWait();
  int PlayAndWait();
  bool IsBusy() const { return m_busy.load(); }

  // Queries.
  std::wstring GetCaptionText() const { return m_bookTitle; }
  std::wstring GetBookTitle() const { return m_bookTitle; }
  std::wstring GetCurrentHeading(bool id) const;
  int GetCurrentHeadingLevel() const;
  const CNavList& FindNavList(const std::wstring& name) const;
  const CNavList* GetNavListAt(int index) const;
  std::wstring GetNavListNameAt(int index) const;
  int GetNavListCount() const;
  std::wstring GetDefaultFindText() const;
  // Finds the text in the shown page; playback stops first. True when found.
  bool Find(const std::wstring& text, bool backward);
  std::wstring GetDefaultBookmarkTitle() const;
  std::wstring GetOpenBookKey() const;
  std::wstring GetCurrentPosition() const;
  bool GetBookSummary(BookSummary* summary) const;
  // On the engine thread, once a book has opened: the format's tables are written on that
  // thread, so what the summary tells of the book is read there and a copy kept for the
  // GUI thread, which never waits for the playing times of every SMIL file.
  void StoreBookFacts(CFormatBase* format);
  int GetFormatKind() const { return m_formatKind; }
  bool HasOpenBook() const { return m_formatKind != BFK_NONE; }
  const CHistory& GetHistory() const { return m_history; }

  // Actions.
  void SpeakTestText(const std::wstring& text);
  // Starts a full-text search on the engine thread (playback stopped first); true when
  // it was handed over. zep.on.briowrapper.searchcompleted carries the result.
  bool SearchText(const std::wstring& text);
  void AbortSearch();
  virtual bool SetZoom(int percent);
  int GetZoomPercent() const { return m_zoom; }
  // 2 when refused (wrapper busy, a command pending or the engine busy); else non-zero
  // when posted.
  int PostEngineCommand(const std::wstring* text, int code);
  void SyncVoice();
  void SetSkippableStructure(const std::wstring& label, bool navigable);
  void PushSkippableStructures();
  int CopyText();
  // The book pane's size changed: the highlight is drawn again where the text now lies.
  void OnBookPaneResized();
  // Saves the open book's position through the library's store.
  void SaveReadingPosition();
  // History navigation: back or forward.
  int NavigateHistory(bool back);

  // The open book's path: it changes only once another book has opened, so a failed
  // or queued open never names a book that is not the one shown.
  const std::wstring& GetBookPath() const { return m_bookPath; }
  // Counts the books opened; what was kept for one open book is stale once it changes.
  unsigned int GetOpenedBookCount() const { return m_openedBookCount; }
  // Paths and stores, set by the book window.
  void SetPreviousBookPath(const std::wstring& path) { m_previousBookPath = path; }
  const std::wstring& GetPreviousBookPath() const { return m_previousBookPath; }
  void SetPositionStore(CReadingPositionStore* store) { m_positionStore = store; }
  void SetInitialNavId(const std::wstring& id) { m_initialNavId = id; }
  // The application's main window, told when a link in the view could not be followed
  // while the book played (the reader stopped for it).
  void SetMainWindowLookup(std::function<win::HWND()> lookup) { m_mainWindow = std::move(lookup); }
  // Opens links to outside the program (http, https, mailto); tests replace it.
  void SetOutsideLinkOpener(std::function<bool(const std::wstring&)> opener) { m_linkOpener = std::move(opener); }

  // Settings pushed into the wrapper.
  bool IsMuted() const { return m_muted; }
  void SetMuted(bool muted) { m_muted = muted; }
  void SetStartPlaybackAutomatically(bool on) { m_autoStart = on; }
  void SetLinkSounds(bool on) { m_linkSounds = on; }
  // The sounds that mark a picture and a link as reading reaches them; none when empty.
  void SetCueSounds(std::wstring image, std::wstring hyperlink) {
    m_imageSound = std::move(image);
    m_hyperlinkSound = std::move(hyperlink);
  }
  void SetBookmarkSounds(bool on) { m_bookmarkSounds = on; }
  void SetVoiceIndex(int index) { m_voiceIndex = index; }
  int GetVoiceIndex() const { return m_voiceIndex; }

  // The most play requests that are re-posted after a failed start.
  static constexpr int kMaxPlayRetries = 5;
  static constexpr win::UINT_PTR kPauseTimer = 102;
  // Looks again for a free engine while a move is held, should no result message come.
  static constexpr win::UINT_PTR kHeldMoveTimer = 103;
  // Tells what went wrong while the book opened once its own announcements are spoken: the
  // self-voicing speaks only the last of a burst.
  static constexpr win::UINT_PTR kHeldErrorsTimer = 104;
  static constexpr win::UINT kHeldErrorsDelayMs = 1500;
  static constexpr win::UINT kHeldMoveMs = 100;

 protected:
  virtual win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  // Routes a notification to the rest of the program.
  static win::LRESULT Notify(unsigned int message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
  virtual void OnBookLoaded() {}
  // The conductor by role; only while GetConductor() is set.
  CConductorFaces Faces() const;

  std::wstring m_bookPath;

 private:
  // Every message the window handles, with whether the router delivers it: the
  // subscriptions are made from the same table, so none is subscribed without a handler.
  struct MessageEntry {
    const unsigned int* message;
    bool subscribed;
    win::LRESULT (*handler)(CBRIOWrapper&, win::WPARAM, win::LPARAM);
  };
  static const std::vector<MessageEntry>& MessageTable();
  win::LRESULT OnTenSecondJump(bool back);
  win::LRESULT OnNavigateSvg();

  static win::LRESULT CALLBACK_Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  int OnCreate();
  void OnDestroy();
  win::LRESULT OnInterThreadCommand(int code, win::LPARAM lParam);
  void PrepareBookStart();
  void OnCommandResult(int code, int result);
  void OnInterCommandResult(int code, int result);
  void OnBookOpened();
  void FinishOpen();
  void PostBookListsDue();
  // busy: the engine's lock was not to be had, which is no fault of the book.
  void NotifyOpenFailure(int result, const std::wstring& path, bool busy = false);
  void OnReport(const CConductorReport& report);
  void OnBookLimit(const CConductorReport& report);
  void OnPositionReport(const CConductorReport& report);
  // A sound file of the book that cannot be played: the user is told once per file.
  void OnErrorReport(const CConductorReport& report);
  void OnOutsideLink(const std::wstring& target);
  bool TellReadingError(const CConductorReport& report);
  void TellHeldErrors();
  // A picture or link cue, when link sounds are on and the reader is not muted.
  void PlayCueSound(bool picture);
  void OnAudioPlaybackCommand(int kind);
  win::LRESULT OnNavigationCommand(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnSynchStopPlay();
  win::LRESULT OnPeekMessage();
  void OnTimer(win::UINT_PTR id);
  void OnSmilIdsDone(win::WPARAM request);
  void StartSmilThread();
  // Cancels a running pause after a sentence; true when one ran (pause is notified).
  bool CancelPauseTimer();
  bool EngineReady() const;
  // Where reading starts: the id of the element at the top of what the view shows when the
  // reader's place has been scrolled out of sight; empty to read on from the reader's place.
  std::wstring StartInView();
  // Starts playing: command 2 from the given element, or, without one, from the reader's
  // place (after command 4 when the speech of an item ended).
  bool PostPlay(const std::wstring& startId);
  bool IsViewBook() const { return m_formatKind >= BFK_HTML && m_formatKind <= BFK_EPUB; }
  void PostPlayRequest();
  void ReleaseWaiter(win::HANDLE event, bool& waiter, int& waiterResult, int result, bool resetSettled);
  // Sends the move that waited for the engine, once the engine is free.
  void SendHeldMove();

  // Posts a move, or keeps it while the engine is not free: 1 taken or kept, 2 refused
  // for now (ask again), 0 refused.
  int PostMove(int code, const EngineArgument& argument);

  struct HeldMove {
    int code = 0;
    EngineArgument argument;
  };
  // A move asked for while the engine still finishes the last command, the drain after
  // a pause, or the rest of an open once the book shows its first place; only the latest
  // is kept.
  std::optional<HeldMove> m_heldMove;
  // A play asked for while the engine finished a command, started once it is free.
  bool m_heldPlay = false;

  win::HWND m_hwnd = nullptr;
  CConductor* m_conductor = nullptr;
  CBRIOThread* m_thread = nullptr;
  CReadingPositionStore* m_positionStore = nullptr;
  std::unique_ptr<CSMILThread> m_smilThread;
  std::function<bool(const std::wstring&)> m_linkOpener;
  // The book whose folder was told gone: every file after fails, and is told of no more.
  std::wstring m_folderGoneTold;
  // What went wrong while the book opened, told once it has been announced.
  std::vector<std::wstring> m_heldErrors;
  std::function<win::HWND()> m_mainWindow;

  win::HANDLE m_startEvent = nullptr;
  win::HANDLE m_speechEvent = nullptr;
  win::HANDLE m_pageLoadedEvent = nullptr;
  win::HANDLE m_settledEvent = nullptr;
  win::HANDLE m_stoppedEvent = nullptr;
  win::HANDLE m_startedEvent = nullptr;

  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_openInProgress{false};
  std::wstring m_queuedOpenPath;
  bool m_queuedOpen = false;
  // Opens of the queued book that found the engine's lock taken, one after another.
  int m_openRetries = 0;
  bool m_bookJustLoaded = false;
  bool m_limitPending = false;
  int m_limitDirection = 0;
  bool m_firstPositionSeen = false;
  bool m_framesPage = false;
  bool m_pauseRequested = false;
  bool m_stopWaiter = false;
  int m_stopWaiterResult = 1;
  bool m_playWaiter = false;
  int m_playWaiterResult = 1;
  bool m_explicitStart = false;
  bool m_muted = false;
  bool m_linkSounds = true;
  bool m_bookmarkSounds = true;
  bool m_autoStart = false;
  bool m_stopPlaySequence = false;
  bool m_ownSentenceNavigation = false;
  bool m_pauseTimerRunning = false;
  int m_playRetries = 0;
  // The book's lists wait for the reading the open started (its start waits with the
  // queue served, so a fill posted before it would run inside that wait).
  bool m_listsDueAfterStart = false;

  int m_lastEngineCommand = 0;
  int m_formatKind = BFK_NONE;
  int m_lastInterResultKind = -1;
  int m_lastReportKind = -1;
  // The unplayable sound files of the open book the user has been told of.
  std::set<std::wstring> m_toldSoundFiles;
  int m_pauseDelaySeconds = 0;
  int m_voiceIndex = 0;
  int m_zoom = 100;
  win::DWORD m_lastPumpTick = 0;

  std::wstring m_previousBookPath;
  std::wstring m_openedBookPath;
  // The book being opened; empty for the clipboard's text.
  std::wstring m_openingPath;
  unsigned int m_openedBookCount = 0;
  std::wstring m_bookTitle;
  std::wstring m_bookIdentifier;
  mutable std::mutex m_bookFactsLock;
  std::optional<BookSummary> m_bookFacts;
  std::wstring m_lastAbsolutePosition;
  std::wstring m_initialNavId;
  std::wstring m_imageSound;
  std::wstring m_hyperlinkSound;
  std::unique_ptr<class CAudioPlayer> m_cuePlayer;

  CHistory m_history;
  // The running search's record: the engine thread fills it, the GUI thread reads it once
  // the engine has answered.
  CZEPSearchItemInfo m_searchRecord;
  struct SkippableEntry {
    std::wstring label;
    bool navigable = true;
    std::wstring elementName;
  };
  std::vector<SkippableEntry> m_skippable;
  CNavList m_emptyNavList;

 public:
  // Plays a cue sound file; the wrapper's own player when left empty.
  std::function<void(const std::wstring& path)> playCueSound;
  // Told every reading position the engine reports (the bookmarks follow reading).
  std::function<void(const std::wstring& position)> positionReached;
  // Tells the user of every problem met in reading (a sound file that cannot be played, a
  // file the book names outside its folder, the book's folder gone), once the program's
  // window is free to; nothing is told when left empty.
  std::function<void(const std::wstring& text)> tellProblem;
};
