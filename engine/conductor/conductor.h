#pragma once
// The engine object of one book view, as far as the book readers need it: it holds the
// open book with its synchronisation manager and document reader, the synchronisation
// and media locks, the queue of reports for its owner window, and the tables of audio
// clips and spoken items the readers register while they build hosts.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/conductor/conductor_page_preload.h"
#include "engine/conductor/conductor_records.h"
#include "engine/conductor/conductor_report.h"
#include "engine/conductor/conductor_semaphore.h"
#include "engine/conductor/conductor_view.h"
#include "engine/conductor/face_book.h"
#include "engine/conductor/face_engine.h"
#include "engine/conductor/face_media.h"
#include "engine/conductor/face_navigation.h"
#include "engine/conductor/face_settings.h"
#include "engine/conductor/face_state.h"
#include "engine/conductor/face_view.h"
#include "engine/conductor/xml_book_transform.h"
#include "engine/formats/format_base.h"
#include "engine/formats/text/clipboard_handler.h"
#include "engine/formats/text/format_text.h"
#include "engine/media/tts_records.h"
#include "engine/media/video_player.h"
#include "engine/view/tts_handler.h"
#include "platform/win/win.h"

class CAudioPlayer;
class CZEPSearchItemInfo;
struct CHtmlViewerEvent;
struct CHtmlViewerLink;
class CCommandInfoItem;
class CMediaClip;
class CSynchInfoItem;
class CSynchManager;
class CTTS;
class CXMLReaderBase;
class TextBookBrowser;

// The previous book while another opens: taken back when the new one fails, freed when
// it succeeds.
struct CConductorSession {
  std::unique_ptr<CFormatBase> format;
  std::unique_ptr<CSynchManager> synchManager;
  std::unique_ptr<CXMLReaderBase> reader;
  CBookPathParts path;
  std::unique_ptr<TextBookBrowser> textBrowser;
  CConductorLocation location;
  int currentView = -1;
  std::wstring epubFolder;
  std::wstring epubOpfPath;
  std::wstring epubPagePath;
  std::wstring nimasDtbookPath;
  // The speech item and the view the sentence reader walked.
  CConductorSpeechRecord speech;
  int speechListId = -1;
  int currentTextView = -1;
  bool held = false;
};

class CFormatNISO;
namespace html {
class Document;
class Element;
}  // namespace html

// The conductor of one book view. Its owner and the tests make it through
// conductor_factory.h and use it by the faces below, one per role.
class CEpubPageWriter;

class CConductor : public CFormatOwner,
                   public CConductorEngineFace,
                   public CConductorBookFace,
                   public CConductorNavigationFace,
                   public CConductorMediaFace,
                   public CConductorSettingsFace,
                   public CConductorViewFace,
                   public CConductorStateFace {
 public:
  // A timeline of a host: (element-type number, timeline key).
  using ChannelKey = CConductorChannelKey;

  CConductor();
  ~CConductor() override;
  CConductor(const CConductor&) = delete;
  CConductor& operator=(const CConductor&) = delete;

  // CFormatOwner.
  int ReportFromFormat(int formatKind, const std::wstring& text1, const std::wstring& text2, const std::wstring& text3,
                       const std::wstring& text4) override;
  int PeekMessages(int wParam, int lParam) override;
  int OnAudioClipRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double* clipBegin,
                            double* clipEnd, const std::wstring& fullPath, CSynchItem* item) override;
  int OnVideoClipsRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double* clipBegin,
                             double* clipEnd, const std::wstring& fullPath, CSynchItem* item) override;
  int OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, CSynchItem* item,
                          unsigned char hasAudio) override;
  int ReportError(const std::wstring& message, int code) override;
  int OnHostReleased(int hostId) override;

  // Opening (GUI thread, then the engine thread's command 0).
  static CBookPathParts SplitBookPath(const std::wstring& path);
  // The format-table row that opens the path; null for no book this program reads.
  static BookFormatRowPtr DecideBookFormat(const CBookPathParts& parts, const std::wstring& fullPath);

  // The formats ask it too: structures passed over only while playing.
  bool IsPlaying() override { return std::as_const(*this).IsPlaying(); }

  // CConductorEngineFace (face_engine.h).
  bool Create(win::HWND owner) override;
  win::HWND GetSafeHwnd() const override { return m_hwnd; }
  int SetOwnerWindow(win::HWND owner) override;
  win::HWND GetOwnerWindow() const override { return m_ownerWindow; }
  win::DWORD GetThreadId() const override { return m_threadId; }
  bool WaitForSynch(win::DWORD ms = kSynchWaitMs) override { return m_synchLock.Wait(ms); }
  void ReleaseSynch() override { m_synchLock.Release(); }
  CConductorSemaphore& GetSynchLock() override { return m_synchLock; }
  CConductorSemaphore& GetMediaLock() override { return m_mediaLock; }
  bool PopReport(CConductorReport* report) override;
  size_t GetReportCount() const override;
  int CheckFrames() override;
  void KeepElapsedTime() override;
  void ResetPendingState() override;
  bool IsCommandPending() const override { return m_commandPending; }
  void SetCommandPending(bool pending) override { m_commandPending = pending; }
  int NotifyItemReached(CSynchInfoItem* item, int activation) override;
  int DispatchSynchQueue() override;
  int ContinueDispatch() override;
  int DispatchSynchItem(CSynchInfoItem* item, int activation) override;
  int FinishSynchItem(CSynchInfoItem* item, int activation) override;
  int ProcessDeferredWork() override;
  bool GetSpeechDoneFlag() const override { return m_speechDone; }
  void SetSpeechDoneFlag(bool done) override { m_speechDone = done; }
  int OnDocumentComplete() override;
  int OnViewScroll() override;
  int OnViewContextMenu() override;
  bool IsDispatchWaiting() const override { return m_dispatchWaiting; }
  bool IsDrainHoldingLock() const override { return m_drainHoldsLock.load(); }
  int GetSynchTimeoutCount() const override { return m_synchLock.GetTimeoutCount(); }

  // CConductorBookFace (face_book.h).
  CSynchManager* GetSynchManager() const override { return m_synchManager.get(); }
  CXMLReaderBase* GetReader() const override { return m_reader.get(); }
  CFormatBase* GetFormat() const override { return m_format.get(); }
  int OpenFormat(std::unique_ptr<CFormatBase> format, const std::wstring& path, const std::wstring& position) override;
  int OpenBookSync(const std::wstring& path, int viewIndex) override;
  int OpenBook(const std::wstring& position, int start) override;
  int OpenHtml(const std::wstring& position, int start) override;
  int OpenEpub(const std::wstring& position, int start) override;
  void ShowWrittenEpubPage() override;
  int OpenDtbook(const std::wstring& position, int start) override;
  int OpenDtbookDocument(const std::wstring& position, int start, const std::wstring& unused) override;
  int OpenClipboardSync(int viewIndex) override;
  int OpenClipboardText(int start) override;
  bool HasClipboardText() const override;
  std::wstring GetFullBookPath() const override;
  const std::wstring& GetBookPath() const override { return m_bookPath; }
  void AdoptTemporaryFile(const std::wstring& path) override { m_ownTemporaryFiles.push_back(path); }
  bool IsOwnTemporaryFile(const std::wstring& path) const override;
  int CopyReaderKind(const CXMLReaderBase* reader) override;
  CXMLReaderBase* GetBorrowedReader() const override { return m_borrowedReader.get(); }
  void SetXhtmlXslUrl(const std::wstring& url) override { m_transform.SetXhtmlXslUrl(url); }
  void SetDtbookXslUrl(const std::wstring& url) override { m_transform.SetDtbookXslUrl(url); }
  void SetCssConversionUrl(const std::wstring& url) override { m_transform.SetCssConversionUrl(url); }
  void SetDefaultCssUrl(const std::wstring& url) override { m_transform.SetDefaultCssUrl(url); }
  void SetDistInfoDefaultSource(const std::wstring& text) override { m_distInfoDefaultSource = text; }

  // CConductorNavigationFace (face_navigation.h).
  int NextItem() override;
  int PrevItem() override;
  int NextSection() override;
  int PrevSection() override;
  int GoToTop(int flag) override;
  int GoToLast(int flag) override;
  int NextHeading() override;
  int PrevHeading() override;
  int NextPage() override;
  int PrevPage() override;
  int GoToPosition(const std::wstring& position) override;
  int GoToNavItem(const std::string& id) override;
  int GoToTime(double seconds) override;
  int EscapeStructure(int flag) override;
  int GoToNavItemEx(const std::wstring& file, const std::string& id) override;
  int SetStructureSkipping(const std::wstring& name, bool skip) override;
  int Search(const std::wstring& text, int scope) override;
  int Search(CZEPSearchItemInfo* record, int scope) override;
  std::list<CSearchHit> GetSearchResults() const override;
  int AbortSearch() override;
  void RequestSearch() override;
  int NextItemInView() override;
  int PrevItemInView() override;
  int NextHeadingInView() override;
  int PrevHeadingInView() override;
  int GoToTopInView() override;
  int GoToLastInView() override;
  int GoToPositionInView(const std::wstring& position) override;
  int GoToNavItemInView(const std::string& id) override;
  int GoToTimeInView(double percent) override;
  int NextPageInView() override;
  int PrevPageInView() override;
  int OnLinkClicked(const wchar_t* name, const CHtmlViewerLink* link) override;
  int OnClickInDocument(const char* id) override;
  int OnFindInView(const char* id, const html::TxtRange* range) override;
  int GoToContentId(const std::wstring& id) override;
  int GoToTimeInBook(double seconds) override;
  int GoToPage(const std::wstring& label) override;
  int GoToByKind(const std::wstring& value, const std::wstring& kind) override;
  int FollowLinkInView(const std::wstring& name, const std::wstring& address) override;
  int OnClickInView(const std::string& id) override;
  bool IsLinkNavigationPending() const override { return m_linkNavigationPending; }
  int OnLinkNavigation(const std::wstring& elementId) override;

  // CConductorMediaFace (face_media.h).
  CTTS* GetTTS() const override { return m_speech.get(); }
  CTTSHandler& GetTTSHandler() override { return m_ttsHandler; }
  void SetSpeech(std::unique_ptr<CTTS> speech) override;
  int InitSpeech(std::unique_ptr<CTTS> speech, int engines) override;
  int RegisterAudioClip(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double begin,
                        double end, const std::wstring& fullPath, CSynchItem* item) override;
  int AddTtsEntry(int timelineKey, int channelKey, int hostId, const std::string& text, CSynchItem* item,
                  bool hasAudio) override;
  CVideoPlayer* GetVideoPlayer() const override { return m_videoPlayer.get(); }
  int SetVideoHostWindow(win::HWND window) override;
  bool IsVideoPlaying() const override { return m_videoPlaying; }
  bool HasAudioOrVideo() const override { return m_audioClipCount != 0 || m_videoClipCount != 0; }
  int GetVideoClipCount() const override { return m_videoClipCount; }
  int ApplyVideoSettings() override;
  int PlayPendingVideo() override;
  int PlayCurrentVideoClip() override;
  int OnVideoClipDone(win::WPARAM value, const CVideoClip* clip) override;
  CAudioPlayer* GetAudioPlayer(int hostId, ChannelKey key) const override;
  std::vector<const CAudioPlayer*> GetAudioPlayers() override;
  int GetAudioClipCount() const override { return m_audioClipCount; }
  int GetHostAudioClipCount(int hostId) const override;
  const std::vector<CConductorSpeechEntry>* GetSpeechEntries(int hostId, ChannelKey key) const override;
  int GetSpeechCount(bool withAudio) const override { return withAudio ? m_speechWithAudio : m_speechWithoutAudio; }
  bool IsPlaying() const override { return m_playing || m_continuePlaying; }
  int RunTtsCommand(const CConductorTtsCommand* command) override;
  int Play() override;
  int Stop() override;
  int StartPendingAudio() override;
  int CollectReachedAudio() override;
  int EnsureTtsVoices() override;
  int ApplyTtsSettings() override;
  int ApplyVoiceAndSpeak() override;
  int StopSpeech() override;
  int OnAudioPlayerDone(win::WPARAM value, const CMediaClip* clip) override;
  int OnTtsDone(const CTTSWordInfo* word) override;
  bool IsStopped() const override { return m_stopped; }
  bool IsPlayingFlag() const override { return m_playing; }
  bool IsContinuePlaying() const override { return m_continuePlaying; }
  bool IsSpeaking() const override { return m_speaking; }
  size_t GetDeferredAudioDoneCount() const override;
  const CSynchItem* GetCurrentAudioItem() const override { return m_currentAudioItem; }

  // CConductorSettingsFace (face_settings.h).
  void SetPlaybackMode(int mode) override;
  int GetPlaybackMode() const override { return m_playbackMode; }
  void SetPauseAfterSentence(int mode) override;
  int GetPauseAfterSentence() const override { return m_pauseAfterSentence; }
  int SetVoice(int index) override;
  int GetVoiceIndex() const override { return m_voice; }
  int SetTtsSpeed(int speed) override;
  int SetTtsPitch(int pitch) override;
  int SetTtsVolume(int volume) override;
  int GetTtsSpeed() const override { return m_ttsSpeed; }
  int GetTtsPitch() const override { return m_ttsPitch; }
  int GetTtsVolume() const override { return m_ttsVolume; }
  int GetHeardTtsVolume() const override { return static_cast<int>(m_ttsVolume * m_masterVolume / 100.0); }
  int SetMasterVolume(int volume) override;
  int GetMasterVolume() const override { return m_masterVolume; }
  int SetAudioVolume(int volume) override;
  int GetAudioVolume() const override { return m_audioVolume; }
  int SetAudioSpeed(int speed) override;
  int GetAudioSpeed() const override { return m_audioSpeed; }
  int GetVoiceDefaultPitch(int voice) override { return GetVoiceLimit(1, voice); }
  int GetVoiceMaxPitch(int voice) override { return GetVoiceLimit(2, voice); }
  int GetVoiceMinPitch(int voice) override { return GetVoiceLimit(3, voice); }
  int GetVoiceDefaultSpeed(int voice) override { return GetVoiceLimit(4, voice); }
  int GetVoiceMaxSpeed(int voice) override { return GetVoiceLimit(5, voice); }
  int GetVoiceMinSpeed(int voice) override { return GetVoiceLimit(6, voice); }

  // CConductorViewFace (face_view.h).
  int AddView(CConductorView* view, win::DWORD threadId) override;
  CConductorView* FindView(int index) const override;
  int GetCurrentViewIndex() const override { return m_currentView; }
  int OnSentenceReachedInView() override;
  int ShowCurrentSentence() override;
  int NextSentenceInView() override;
  int HighlightCurrentSentence() override;
  int SelectCurrentRange(std::wstring* elementId) override;
  bool GetVisibleElementId(std::wstring* elementId) override;
  int GetSmilFileOfPage(std::wstring* elementId) override;
  int LoadHtmlString(const std::wstring& markup) override;
  int ClickSvgControl() override;
  int GetImageText(const std::string& elementId, int viewIndex, std::wstring* text) override;
  bool FindText(const std::wstring& text, bool backward) override;
  int SetCurrentSentenceRange(const html::TxtRange* range) override;
  int HighlightTextRange(const html::TxtRange* range) override;
  void SetMouseDragged(bool dragged) override { m_mouseDragged = dragged; }
  bool IsMouseDragged() const override { return m_mouseDragged; }
  int UpdateHighlight(const std::string& elementId, bool on) override;
  int RefreshHighlight() override;
  int OnDoubleClickInView(const CHtmlViewerEvent* event, int viewIndex) override;
  int OnMouseDownInView(const CHtmlViewerEvent* event, int viewIndex) override;
  int OnMouseMoveInView(const CHtmlViewerEvent* event, int viewIndex) override;
  int OnMouseUpInView() override;
  int OnTimerTick() override;
  int SelectAll() override;
  std::wstring GetTextToCopy() const override;
  std::wstring GetCurrentSentenceText() const override;
  int SelectWord(bool forward) override;
  int SelectCharacter(bool forward) override;
  int SelectLine(bool down) override;
  int ApplyViewStyles() override;
  int SetScrollTarget(const std::string& positionPart) override;
  int OnViewResized() override;
  int GetLevelHeadingText(const std::string& elementId, std::wstring* text) override;
  html::Element* FindLevelHeadingElement(const std::string& elementId, int viewIndex) override;
  int PlaceSentenceAtElement(html::Element* element, int viewIndex) override;
  int PlaceSentenceAtElementId(const std::string& elementId, int viewIndex) override;
  bool IsReaderPlaced() const override { return m_highlightRefreshPending; }
  int MarkCurrentSentence() override;
  int OnSentenceSent(const char* text, const html::TxtRange* range) override;
  int OnReaderLeftSentence() override;
  int OnReaderWordPosition(const char* before, const char* rest) override;
  int OnReaderNavItem(const char* id, const char* kind) override;
  int ShowDaisyTextItem(CSynchInfoItem* item, int announceOnly, int phase) override;
  int ShowPlainTextItem(CSynchInfoItem* item, int announceOnly, int phase) override;
  int ShowNisoTextItem(CSynchInfoItem* item, int announceOnly, int phase) override;
  int ShowDistInfoTextItem(CSynchInfoItem* item, int announceOnly, int phase) override;
  int ShowDaisyTtsItem(CSynchInfoItem* item, int announceOnly, int phase) override;
  int LoadPage(int viewIndex) override;
  int ShowBlankPage(int viewIndex) override;
  void SetDocumentWaitLimit(win::DWORD ms) override { m_documentWaitMs = ms; }

  // CConductorStateFace (face_state.h).
  int CloseMediaPlayers() override;
  int RestorePreviousBook() override;
  bool HoldsPreviousBook() const override { return m_session.held; }
  double GetElapsedTime() override;
  std::vector<std::pair<std::pair<int, ChannelKey>, double>> GetPlayedPositions() const override;
  std::wstring GetPosition() override;
  const CConductorLocation& GetLocation() const override { return m_location; }
  const CConductorSpeechRecord& GetCurrentSpeech() const override { return m_currentSpeech; }

 private:
  // The text of the phrase or sentence highlighted in the view.
  std::wstring ShownPhraseText() const;
  // The range of the phrase or sentence highlighted in the view; none when nothing is.
  std::optional<html::TxtRange> ShownPhraseRange() const;
  struct PlayerEntry {
    std::unique_ptr<CAudioPlayer> player;
    bool started = false;
  };
  struct PendingStart {
    CAudioPlayer* player = nullptr;
    std::string clipId;
    double offset = 0.0;
  };
  struct ViewEntry {
    CConductorView* view = nullptr;
    win::DWORD threadId = 0;
  };
  struct DeferredDone {
    win::WPARAM value = 0;
    std::unique_ptr<CMediaClip> clip;
  };
  // A video channel: host id, then the timeline's key.
  using VideoChannel = std::pair<int, ChannelKey>;
  // The players and speech records of one book: they point into its manager's hosts
  // and live as long as it does.
  struct MediaTables {
    std::map<int, std::map<ChannelKey, PlayerEntry>> players;
    std::vector<std::pair<int, int>> hostsWithAudio;
    int audioClipCount = 0;
    std::map<int, std::map<ChannelKey, std::vector<CConductorSpeechEntry>>> speechItems;
    int speechWithAudio = 0;
    int speechWithoutAudio = 0;
    std::vector<CVideoClip> videoClips;
    std::set<VideoChannel> videoChannels;
    std::vector<std::pair<int, int>> hostsWithVideo;
    int videoClipCount = 0;
  };
  // A previous book whose open concluded, freed after the new book's first drain.
  struct RetiredBook {
    CConductorSession session;
    MediaTables media;
  };
  // On the conductor's thread, whose windows the book's players are.
  void FreeRetiredBook();
  // Under the media lock: the tables of the open book, leaving empty ones.
  MediaTables TakeMediaTables();
  void PutMediaTables(MediaTables tables);

  static win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

  // Drops the open book with its manager, players and speech tables.
  void StartNewBook();
  void ResetForNewBook();
  // Tells the listener once per book of a file it names outside its folder.
  void TellOutsideBook(const std::wstring& path);
  void QueueReport(CConductorReport report);
  void PostCommand(win::WPARAM command, win::LPARAM lParam);
  win::LRESULT SendCommand(win::WPARAM command, win::LPARAM lParam);
  // Runs a move of the format under the synchronisation lock.
  int LockedMove(const std::function<int()>& move, bool clearPlayingOnFailure = false);
  // Hands a move of a book the view reads to the view's thread.
  int MoveInView(ConductorCommand command, win::LPARAM lParam);
  bool IsViewBook() const;
  bool IsOnViewThread(int viewIndex) const;
  int ConnectFormat(std::unique_ptr<CFormatBase> format, std::unique_ptr<CXMLReaderBase> reader);
  int OpenViewBook(const std::wstring& document, const std::wstring& packagePath, const std::wstring& position,
                   int start);
  // What the conductor lends the reader of the book it opens.
  CFormatSurroundings FormatSurroundings(const std::wstring& packagePath);
  // Makes, connects and opens the reader of a book read on this thread.
  int OpenReadBook(const BookFormatRowPtr& row, const std::wstring& fullPath, const std::wstring& position, int start);
  // Stops the book open before another opens; the failed stop's result.
  int StopForOpen();
  // Puts the open book aside and starts an empty one with the same settings.
  void PutBookAside();
  int PrepareFillerView(int viewIndex, bool bookShown = true);
  // An EPUB's page is written on a thread of its own while an empty page is shown and the
  // window goes on; the page is shown once written (ShowWrittenEpubPage), or the open
  // fails then. A publication that is no EPUB archive at all fails at once.
  int StartEpubPage(const std::wstring& path, int viewIndex);
  // Keeps the writing begun at the program's start when it is of this book.
  void TakeEarlyPage(const std::wstring& path);
  // The page being written belongs to a book no longer opened.
  void AbandonEpubPage();
  int PreparePageView(const std::wstring& path, int viewIndex);
  int PrepareDtbookView(const std::wstring& path, int viewIndex);
  // A move of a synchronised book's structure (DAISY 2.02 or 3) under the lock; 1 for
  // a format without it.
  int LockedStructureMove(const std::function<int()>& move);
  // Shows a content document of a DAISY 3 book as the XHTML page our stylesheets make
  // of it; 0 when the load started.
  int LoadContentDocument(CFormatXMLDocument& document, CConductorView* view, const std::wstring& path);
  static std::wstring TextPageMarkup(const CFormatBase& book);
  // Starts a page switch of the drain, which waits for its document (bounded); 0 when
  // started, else the failure is reported.
  int StartPageSwitch(CConductorView* view, const std::function<int()>& load);
  void OnPageWaitExpired();
  // The shown book's page is in (or not needed): frames are refused, the report waiting
  // is told and the engine thread reads the book.
  void BookShown();
  // After a move the user asked for: the queue is dispatched from the new place, or
  // nothing stays pending when it failed. The move's result.
  int FinishUserMove(int result);
  // A synchronised book's move to an element id of the page shown.
  int GoToIdInBook(const std::wstring& id);
  // Moves the format to an element of the page shown, without the lock.
  int GoToIdOnPage(const std::wstring& id);
  // The text of a text item's element: the shown page's, or for DAISY 3 the content
  // document's.
  std::wstring ItemElementText(const std::string& elementId);
  // The page a text item lives on: its file and the name it is known by.
  struct CBookPage {
    std::wstring path;
    std::wstring name;
  };
  // Shows a synchronised book's text item; `loadPage` starts showing another page
  // (0 when started).
  int ShowBookTextItem(CSynchInfoItem* item, int announceOnly, int phase, const CBookPage& page,
                       const std::function<int(CConductorView*, const std::wstring&)>& loadPage);
  int BindSentenceReader(int viewIndex);
  // The view whose document the sentence reader walks becomes the view of the index.
  CConductorView* SwitchTextView(int viewIndex);
  // The view whose document holds the event's element; the text view when none.
  int ViewIndexOfEvent(const CHtmlViewerEvent* event) const;
  // The sentence at the reader's place: moves on past blank and "." sentences; 0 when
  // one was produced.
  int ProduceSentence(const char* dtbookCommand);
  void SetSelectionTimer(bool on);
  // Grows the selection by a character or a word at its moving end; 0 when it changed.
  int ExtendSelection(html::TextUnit unit, bool forward);
  // The element's highlight, by its id, or by its text when it has none.
  static int HighlightElementInView(CConductorView* view, html::Element* element, bool on);
  // Shows the reader's word range with the speech-only highlight (removes it without one).
  int ShowWordRange(CConductorView* view, bool anchor = false, bool scroll = false);
  // Keeps the page the view shows until the drain that follows has ended: a large page
  // takes long to free, and the next page is to be shown first.
  void RetireShownPage(CConductorView* view);
  // Tells the views which folder the open book's pages may read from.
  void ServeBookFolder();
  int DrainQueue(int* bits);
  int EndOfDrain(int bits, bool sendDeferred);
  int DispatchCommandItem(CCommandInfoItem* command, bool finishing);
  int DispatchSpeechPlay(int listId, int typeId, int hostId);
  int DispatchPause(CSynchInfoItem* item, bool finishing);
  int ShowTextItem(CSynchInfoItem* item, int announceOnly, int phase);
  CConductorSpeechEntry* FindSpeechRecord(int listId, int typeId, int hostId, CSynchItem* item);
  int SpeakText(const std::wstring& text);
  void AdvancePastItem(CSynchItem* item);
  static std::wstring PrepareSpeechText(std::wstring text);
  // The voice's cached limits; the caller holds the media lock. 0 when filled.
  int FillVoiceLimits(int voice, bool selected);
  int GetVoiceLimit(int type, int voice);
  // The scaled gain and speed given to every audio player (the conductor's thread).
  void ApplyAudioSettings();
  // Whether a sentence holds anything to read.
  static bool IsSpeakableSentence(const std::wstring& text);
  double ElapsedInBook();
  double ElapsedInHost(double base, bool withVideo);
  std::atomic<double> m_keptElapsed{0.0};

  win::HWND m_hwnd = nullptr;
  win::HWND m_ownerWindow = nullptr;
  static constexpr std::chrono::milliseconds kPeekInterval{20};
  std::optional<std::chrono::steady_clock::time_point> m_lastPeek;
  win::DWORD m_threadId = 0;
  std::unique_ptr<CSynchManager> m_synchManager;
  std::unique_ptr<CXMLReaderBase> m_reader;
  std::unique_ptr<CFormatBase> m_format;
  std::unique_ptr<CTTS> m_speech;
  CConductorSemaphore m_synchLock;
  CConductorSemaphore m_mediaLock;
  CTTSHandler m_ttsHandler;
  CConductorSession m_session;
  std::unique_ptr<CClipboardHandler> m_clipboard;
  // The filler page for the clipboard's text is loading; its completion posts 46.
  std::atomic<bool> m_clipboardOpenPending{false};

  mutable std::mutex m_reportMutex;
  std::deque<CConductorReport> m_reports;

  std::map<int, std::map<ChannelKey, PlayerEntry>> m_players;
  std::vector<std::pair<int, int>> m_hostsWithAudio;
  int m_audioClipCount = 0;
  std::map<int, std::map<ChannelKey, std::vector<CConductorSpeechEntry>>> m_speechItems;
  int m_speechWithAudio = 0;
  int m_speechWithoutAudio = 0;
  std::vector<PendingStart> m_pendingStarts;
  std::vector<CAudioPlayer*> m_playersToPause;
  mutable std::mutex m_deferredMutex;
  // The last position read from or reported by the open book, and which book it was.
  mutable std::mutex m_positionMutex;
  std::wstring m_knownPosition;
  const CFormatBase* m_knownPositionFormat = nullptr;
  void KeepPosition(const std::wstring& position);
  std::deque<DeferredDone> m_deferredAudioDone;
  bool m_deferredSpeechEnd = false;
  // The speech item whose end was kept while a command ran.
  const CSynchItem* m_deferredSpeechItem = nullptr;
  // Compared, never followed: it may belong to a book gone since.
  const CSynchItem* m_currentAudioItem = nullptr;
  // The item of the clip a player plays after `clip` in its list, if any.
  const CSynchItem* AudioItemAfter(const CMediaClip& clip) const;
  std::unique_ptr<CVideoPlayer> m_videoPlayer;
  win::HWND m_videoHostWindow = nullptr;
  std::set<VideoChannel> m_videoChannels;
  std::vector<std::pair<int, int>> m_hostsWithVideo;
  int m_videoClipCount = 0;
  bool m_videoPlaying = false;
  std::string m_pendingVideoId;
  double m_pendingVideoTime = 0.0;
  int m_videoHost = -1;
  std::deque<DeferredDone> m_deferredVideoDone;
  bool IsVideoChannel(int hostId, ChannelKey key) const { return m_videoChannels.count({hostId, key}) != 0; }
  int GetHostVideoClipCount(int hostId) const;
  void CreateVideoPlayer();
  void NoteVideoItem(CSynchInfoItem* item);
  int StartVideoItem(CSynchInfoItem* item);
  void TakeVideoTables(MediaTables& tables);
  void PutVideoTables(MediaTables& tables);
  // A clip of the book ended: the model moves past its item and the next drain is asked for.
  int AdvanceAfterClip(const CMediaClip* clip);
  // Whether a kept clip-done or speech end still concerns what plays: a pause or a move
  // while it waited made it stale.
  bool IsDeferredDoneCurrent(const CMediaClip& clip) const;
  bool IsDeferredSpeechEndCurrent(const CSynchItem* item) const;
  // The previous book's players while another opens. Their windows belong to the
  // conductor's thread, so they are freed there (when the open concluded), never on
  // the view's thread that puts the previous book aside.
  MediaTables m_heldMedia;
  std::unique_ptr<RetiredBook> m_retiredBook;

  std::vector<ViewEntry> m_views;
  int m_currentView = -1;
  int m_currentTextView = -1;
  CBookPathParts m_bookParts;
  std::wstring m_bookPath;
  std::vector<std::wstring> m_ownTemporaryFiles;
  std::unique_ptr<TextBookBrowser> m_textBrowser;
  std::wstring m_epubFolder;
  std::wstring m_epubOpfPath;
  std::wstring m_epubPagePath;
  // The writing of the opened EPUB's page, and the view it goes to; writings abandoned
  // are let finish (each stops at its next chapter) and go with the next open.
  std::unique_ptr<CEpubPageWriter> m_epubWriter;
  int m_epubWriterView = 0;
  std::vector<std::unique_ptr<CEpubPageWriter>> m_abandonedEpubWriters;
  // The writing of the publication opened at the program's start, begun before this
  // conductor was made; taken by its first open, and used when that open is of it.
  std::unique_ptr<CEpubPageWriter> m_earlyEpubWriter;
  // The DTBook file a NIMAS package names; empty for other books.
  std::wstring m_nimasDtbookPath;
  // The row of the book being opened, for the view's thread to make its reader by.
  BookFormatRowPtr m_openingFormat;
  std::wstring m_distInfoDefaultSource;
  // The pages shown before the current one (view's thread), freed after the next drain.
  std::vector<std::shared_ptr<html::Document>> m_retiredPages;
  // A page switch let the sentence reader go; it is attached again after the drain.
  bool m_readerAttachPending = false;
  CXmlBookTransform m_transform;
  // The files outside the open book already told of.
  std::set<std::wstring> m_toldOutside;
  // The first page of the DAISY book opening, read while its NCC is.
  CPagePreload m_pagePreload;
  CConductorLocation m_location;
  CConductorSpeechRecord m_currentSpeech;
  CTTSWordInfo m_lastWord;
  std::wstring m_sentenceText;
  std::wstring m_sentencePrefix;
  int m_spokenOffset = 0;
  int m_speechListId = -1;

  std::atomic<bool> m_commandPending{true};
  // A find runs in the view; the text it found is shown, so highlights keep the view's
  // find going on from it until the user moves elsewhere.
  bool m_findRunning = false;
  bool m_findShown = false;
  // Set on the view's thread, read by the document-complete on the engine thread.
  std::atomic<bool> m_bookShownPending{false};
  bool m_dispatchWaiting = false;
  // From the drain's taking of the synchronisation lock to its release: the drain may
  // wait on commands of the engine thread all along, so that thread must not wait for it.
  std::atomic<bool> m_drainHoldsLock{false};
  bool m_pageLoadPending = false;
  // A page switch of the dispatch waits for its document.
  std::atomic<bool> m_pageLoadWaits{false};
  // Set by every document-complete, for the waits on it.
  win::HANDLE m_documentComplete = nullptr;
  win::DWORD m_documentWaitMs = kDocumentWaitMs;
  bool m_continuePlaying = false;
  bool m_frontItemStarted = false;
  bool m_stopRequested = false;
  bool m_stopAfterSentence = false;
  bool m_skipEmptySpeech = false;
  bool m_playing = false;
  bool m_stopped = false;
  bool m_speaking = false;
  bool m_speechItemActive = false;
  bool m_speechDone = false;
  bool m_framesFound = false;
  bool m_sentencePlacedByUser = false;
  // A followed link: the click that comes with it does not move the reader again.
  bool m_linkNavigationPending = false;
  // The click ends a drag selection: no link or click move.
  bool m_mouseDragged = false;
  bool m_highlightFollowsPlayback = true;
  // The reader holds a sentence of the document shown (set on the view's thread,
  // cleared by the document-complete on the engine thread).
  std::atomic<bool> m_highlightRefreshPending{false};
  // A drag selection: the pointer's last place and which way the view scrolls at the edge.
  long m_lastMouseX = 0;
  long m_lastMouseY = 0;
  bool m_autoScrollDown = false;
  // The end a keyboard selection grows at: its end (forwards) or its start.
  bool m_selectionGrowsForward = true;
  int m_reachedItems = 0;
  int m_playbackMode = 0;
  int m_pauseAfterSentence = 0;
  int m_voice = 0;
  int m_ttsSpeed = 170;
  int m_ttsPitch = 113;
  int m_ttsVolume = 100;
  int m_masterVolume = 100;
  int m_audioSpeed = 100;
  int m_audioVolume = 100;
  std::vector<CVoiceLimits> m_voiceLimits;
  mutable std::mutex m_playedMutex;
  std::vector<std::pair<std::pair<int, ChannelKey>, double>> m_playedPositions;
  std::unique_ptr<CXMLReaderBase> m_borrowedReader;
  // The reader's report of a moved selection is being followed.
  bool m_followingSelection = false;
};
