#pragma once
// The engine object of one book view, as far as the book readers need it: it holds the
// open book with its synchronisation manager and document reader, the synchronisation
// and media locks, the queue of reports for its owner window, and the tables of audio
// clips and spoken items the readers register while they build hosts.

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/conductor/conductor_page_preload.h"
#include "engine/conductor/conductor_report.h"
#include "engine/conductor/conductor_semaphore.h"
#include "engine/conductor/conductor_view.h"
#include "engine/conductor/xml_book_transform.h"
#include "engine/formats/text/clipboard_handler.h"
#include "engine/media/tts_records.h"
#include "engine/media/video_player.h"
#include "engine/view/tts_handler.h"
#include "engine/formats/format_base.h"
#include "engine/formats/text/format_text.h"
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

// The answer of a command that could not have the synchronisation lock in time.
constexpr int CONDUCTOR_E_SYNCH_TIMEOUT = 121;
constexpr win::DWORD kSynchWaitMs = 2000;
// The longest a page switch waits for its document to complete.
constexpr win::DWORD kDocumentWaitMs = 10000;
// Private message of the conductor window: start the bounded wait for a page switch.
constexpr win::UINT kArmPageWaitMessage = win::WM_APP + 0x3A1;
constexpr win::UINT_PTR kPageWaitTimer = 0x7209;
// Private message of the conductor window: wParam 1 starts the selection timer, 0 stops it.
constexpr win::UINT kSelectionTimerMessage = win::WM_APP + 0x3A2;
// Private message of the conductor window: the audio settings reach the book's players,
// which belong to the conductor's thread.
constexpr win::UINT kApplyAudioSettingsMessage = win::WM_APP + 0x3A3;
// While a drag selection holds the pointer near the top or bottom edge, the view scrolls
// on every tick of this timer.
constexpr win::UINT_PTR kSelectionTimer = 999;
constexpr win::UINT kSelectionTimerMs = 100;

// Bits of the item dispatch and of a drain.
enum DispatchBits
{
    DISPATCH_POP = 1,
    DISPATCH_WAIT = 2,
    DISPATCH_END_OF_HOST = 4,
    DISPATCH_DRAINED = 8,
};

// Inter-thread commands the conductor sends or posts to its owner window.
enum ConductorCommand
{
    CC_BOOK_SHOWN = 0,
    CC_DEFERRED_WORK = 1,
    CC_LOAD_PAGE = 2,
    CC_NEXT_SECTION = 3,
    CC_PLAY = 4,
    CC_CONTINUE_DISPATCH = 5,
    CC_DISPATCH = 6,
    CC_PAUSE_AUDIO = 7,
    CC_START_AUDIO = 8,
    CC_STOP_VIDEO = 9,
    CC_PLAY_PENDING_VIDEO = 10,
    CC_PLAY_VIDEO = 11,
    // No conductor operation: the owner answers 1.
    CC_RESERVED_12 = 12,
    CC_PAUSE_NOTICE = 13,
    CC_ENSURE_VOICES = 14,
    CC_APPLY_TTS_SETTINGS = 15,
    CC_SPEAK = 16,
    CC_STOP_SPEECH = 17,
    CC_MARK_SENTENCE = 18,
    CC_REMOVE_HIGHLIGHT = 19,
    CC_SENTENCE_REACHED_IN_VIEW = 20,
    CC_SHOW_SENTENCE = 21,
    CC_NEXT_ITEM_IN_VIEW = 22,
    CC_PREV_ITEM_IN_VIEW = 23,
    CC_NEXT_SENTENCE_IN_VIEW = 24,
    CC_NEXT_HEADING_IN_VIEW = 25,
    CC_PREV_HEADING_IN_VIEW = 26,
    CC_TIME_IN_VIEW = 27,
    CC_TOP_IN_VIEW = 28,
    CC_LAST_IN_VIEW = 29,
    CC_POSITION_IN_VIEW = 30,
    CC_NAV_ITEM_IN_VIEW = 31,
    CC_CLICK_IN_VIEW = 32,
    CC_DOUBLE_CLICK_IN_VIEW = 33,
    CC_MOUSE_DOWN_IN_VIEW = 34,
    CC_MOUSE_UP_IN_VIEW = 35,
    CC_MOUSE_MOVE_IN_VIEW = 36,
    CC_SELECTION_TIMER_TICK = 37,
    CC_SET_SENTENCE_RANGE = 38,
    CC_FOLLOW_LINK_IN_VIEW = 39,
    CC_ITEM_REACHED = 40,
    CC_SELECT_CURRENT_RANGE = 41,
    CC_SELECTION_WHILE_PLAYING = 42,
    // Pictures were shown before a jump; nothing for the owner to do but answer 1.
    CC_SHOWN_IMAGES_NOTICE = 43,
    CC_UPDATE_HIGHLIGHT = 44,
    CC_REFRESH_HIGHLIGHT = 45,
    CC_OPEN_CLIPBOARD = 46,
    CC_OPEN_HTML = 47,
    CC_OPEN_DTBOOK = 48,
    CC_OPEN_EPUB = 49,
    CC_SHOW_TEXT_RANGE = 50,
    CC_CHECK_FRAMES = 51,
    // No conductor operation: the owner answers 1.
    CC_RESERVED_52 = 52,
    CC_NEXT_PAGE_IN_VIEW = 53,
    CC_PREV_PAGE_IN_VIEW = 54,
};

// Kinds of book, by the book file's name.
enum ConductorBookKind
{
    CBK_NONE,
    CBK_DAISY,
    CBK_HTML,
    CBK_SMIL,
    CBK_NIMAS,
    CBK_NISO,
    CBK_TEXT,
    CBK_DISTINFO,
    CBK_DTBOOK,
    CBK_EPUB,
};

// A book path split as the openers use it: lower-case base name and extension (with
// its dot) to tell the kind of book, the folder with its trailing separator and the file
// name as written (file names are case-sensitive here: the book is opened by those).
struct CBookPathParts
{
    std::wstring folder;
    std::wstring baseName;
    std::wstring extension;
    std::wstring fileName;
};

// A voice selection or voice query marshalled to the conductor's thread.
struct CConductorTtsCommand
{
    int type = 0;
    int argument = 0;
    int* result = nullptr;
};

// What one voice allows: its speed and pitch right after it was selected and their
// ranges, each read from the speech engine once, when first needed. Indexed as the voice
// queries are numbered, from the default pitch (1) to the minimum speed (6).
struct CVoiceLimits
{
    int values[6] = {};
    bool known[6] = {};
};

// The record of commands 33 to 36: a mouse event of a view and the view's index.
struct CConductorMouseRecord
{
    const CHtmlViewerEvent* event = nullptr;
    int viewIndex = -1;
};

// The record of command 40: an item the sentence reader reached.
struct CConductorReachedItem
{
    CSynchInfoItem* item = nullptr;
    int activation = 0;
};

// A text the synthesiser is to speak for a synchronisation item.
struct CConductorSpeechEntry
{
    std::string reference;
    std::wstring text;
    CSynchItem* item = nullptr;
    bool hasAudio = false;
};

// The speech item being spoken.
struct CConductorSpeechRecord
{
    std::string reference;
    std::wstring text;
    std::wstring spokenPrefix;
    CSynchItem* item = nullptr;
    int listId = -1;
    int typeId = -1;
    int hostId = -1;
};

// Where the reading is: current media, page and last highlighted element.
struct CConductorLocation
{
    std::string audioId;
    int audioHost = -1;
    std::string videoId;
    std::wstring videoSrc;
    std::wstring pageFileName = L"about:blank";
    std::wstring pageLocation = L"about:blank";
    std::string lastHighlightedId;
    std::wstring lastHighlightedText;
    int lastHighlightedHost = -1;
    std::wstring currentText;
    std::string currentTextId;
    std::string sentencePositions = "0:0";
};

// The previous book while another opens: taken back when the new one fails, freed when
// it succeeds.
struct CConductorSession
{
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
}

class CConductor : public CFormatOwner
{
public:
    // A timeline of a host: (element-type number, timeline key).
    using ChannelKey = std::pair<int, int>;

    CConductor();
    ~CConductor() override;
    CConductor(const CConductor&) = delete;
    CConductor& operator=(const CConductor&) = delete;

    // The hidden "CConductor Window" on the calling thread, which becomes the conductor's
    // thread; the owner window receives commands and reports.
    bool Create(win::HWND owner);
    win::HWND GetSafeHwnd() const { return m_hwnd; }
    int SetOwnerWindow(win::HWND owner);
    win::HWND GetOwnerWindow() const { return m_ownerWindow; }
    win::DWORD GetThreadId() const { return m_threadId; }

    CSynchManager* GetSynchManager() const { return m_synchManager.get(); }
    CXMLReaderBase* GetReader() const { return m_reader.get(); }
    CFormatBase* GetFormat() const { return m_format.get(); }
    CTTS* GetTTS() const { return m_speech.get(); }
    CTTSHandler& GetTTSHandler() { return m_ttsHandler; }
    // Takes the book: drops the book open before (a fresh manager with the same settings,
    // empty player and speech tables), gives it the manager, this conductor and the reader, and opens it
    // at the position (from its start when empty) under the synchronisation lock. The
    // open's result; CONDUCTOR_E_SYNCH_TIMEOUT when the lock was not to be had.
    int OpenFormat(std::unique_ptr<CFormatBase> format, const std::wstring& path, const std::wstring& position);
    void SetSpeech(std::unique_ptr<CTTS> speech);
    // Lists the voices for this window and selects voice 0; 0 when a voice is ready.
    int InitSpeech(std::unique_ptr<CTTS> speech, int engines);

    // The synchronisation lock guards the format and the manager.
    bool WaitForSynch(win::DWORD ms = kSynchWaitMs) { return m_synchLock.Wait(ms); }
    void ReleaseSynch() { m_synchLock.Release(); }
    CConductorSemaphore& GetSynchLock() { return m_synchLock; }
    // The media lock guards the players and speech records; taken after the synchronisation lock.
    CConductorSemaphore& GetMediaLock() { return m_mediaLock; }

    // Views: each registered with the thread that owns it.
    int AddView(CConductorView* view, win::DWORD threadId);
    CConductorView* FindView(int index) const;
    int GetCurrentViewIndex() const { return m_currentView; }

    // CFormatOwner.
    int ReportFromFormat(int formatKind, const std::wstring& text1, const std::wstring& text2,
                         const std::wstring& text3, const std::wstring& text4) override;
    int PeekMessages(int wParam, int lParam) override;
    int OnAudioClipRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                              double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                              CSynchItem* item) override;
    int OnVideoClipsRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                               double* clipBegin, double* clipEnd, const std::wstring& fullPath,
                               CSynchItem* item) override;
    int OnTtsItemRegistered(int hostId, int channelKey, int timelineKey, const std::wstring& itemId,
                            CSynchItem* item, unsigned char hasAudio) override;
    int ReportError(const std::wstring& message, int code) override;
    int OnHostReleased(int hostId) override;

    int RegisterAudioClip(int hostId, int channelKey, int timelineKey, const std::wstring& itemId, double begin,
                          double end, const std::wstring& fullPath, CSynchItem* item);
    int AddTtsEntry(int timelineKey, int channelKey, int hostId, const std::string& text, CSynchItem* item,
                    bool hasAudio);

    // Video: one player for the book's clips, shown in the host window the book window
    // gives (the view area); none where video cannot be shown.
    CVideoPlayer* GetVideoPlayer() const { return m_videoPlayer.get(); }
    int SetVideoHostWindow(win::HWND window);
    bool IsVideoPlaying() const { return m_videoPlaying; }
    bool HasAudioOrVideo() const { return m_audioClipCount != 0 || m_videoClipCount != 0; }
    int GetVideoClipCount() const { return m_videoClipCount; }
    int ApplyVideoSettings();
    int PlayPendingVideo();
    int PlayCurrentVideoClip();
    int OnVideoClipDone(win::WPARAM value, const CVideoClip* clip);

    // The report queue, first in first out.
    bool PopReport(CConductorReport* report);
    size_t GetReportCount() const;

    CAudioPlayer* GetAudioPlayer(int hostId, ChannelKey key) const;
    // Every audio player of the open book.
    std::vector<const CAudioPlayer*> GetAudioPlayers();
    int GetAudioClipCount() const { return m_audioClipCount; }
    int GetHostAudioClipCount(int hostId) const;
    const std::vector<CConductorSpeechEntry>* GetSpeechEntries(int hostId, ChannelKey key) const;
    int GetSpeechCount(bool withAudio) const { return withAudio ? m_speechWithAudio : m_speechWithoutAudio; }

    // Opening (GUI thread, then the engine thread's command 0).
    static CBookPathParts SplitBookPath(const std::wstring& path);
    static ConductorBookKind DecideBookKind(const CBookPathParts& parts, const std::wstring& fullPath);
    int OpenBookSync(const std::wstring& path, int viewIndex);
    int OpenBook(const std::wstring& position, int start);
    int OpenHtml(const std::wstring& position, int start);
    int OpenEpub(const std::wstring& position, int start);
    int OpenDtbook(const std::wstring& position, int start);
    int OpenDtbookDocument(const std::wstring& position, int start, const std::wstring& unused);
    int CheckFrames();
    // The clipboard's text as a book: the view's side first (GUI thread; 1 when the
    // clipboard holds no text, and the open book stays), then command 46 reads it on the
    // engine thread. Success and failure end as for OpenBook.
    int OpenClipboardSync(int viewIndex);
    int OpenClipboardText(int start);
    bool HasClipboardText() const;
    // After a successful open: frees the previous book.
    int CloseMediaPlayers();
    // After a failed open: frees the new book and shows the previous one again.
    int RestorePreviousBook();
    // Whether a book waits aside while another opens.
    bool HoldsPreviousBook() const { return m_session.held; }
    std::wstring GetFullBookPath() const;
    const std::wstring& GetBookPath() const { return m_bookPath; }
    // A temporary file of ours (a converted page); only such files are ever deleted.
    void AdoptTemporaryFile(const std::wstring& path) { m_ownTemporaryFiles.push_back(path); }
    bool IsOwnTemporaryFile(const std::wstring& path) const;

    // Navigation (engine thread).
    int NextItem();
    int PrevItem();
    int NextSection();
    int PrevSection();
    int GoToTop(int flag);
    int GoToLast(int flag);
    int NextHeading();
    int PrevHeading();
    int NextPage();
    int PrevPage();
    int GoToPosition(const std::wstring& position);
    int GoToNavItem(const std::string& id);
    int GoToTime(double seconds);
    int EscapeStructure(int flag);
    // A fragment of a SMIL or content file, DAISY 2.02 and 3 only.
    int GoToNavItemEx(const std::wstring& file, const std::string& id);
    // Skips or reads the structure of that name (a page number, a note, a sidebar...) of
    // the open book from now on; 1 without a book.
    int SetStructureSkipping(const std::wstring& name, bool skip);
    // Seconds from the start of the book to the reading place; DAISY 2.02, DAISY 3 and
    // distribution-information books only (0 for others). Any thread, without waiting:
    // while the book or its players are busy, the figure kept when they were last free.
    double GetElapsedTime();
    // The engine thread keeps that figure between its messages.
    void KeepElapsedTime();
    // Where each channel's clip stopped (host, channel), kept until the next move.
    std::vector<std::pair<std::pair<int, ChannelKey>, double>> GetPlayedPositions() const;
    // The reading position. While the engine holds the book (a drain waiting for a player,
    // a move under way) the last position the book reported answers at once.
    std::wstring GetPosition();
    // Full-text search of the open book (engine thread, without the synchronisation lock:
    // it is long and keeps the program answering through PeekMessages). The format's
    // answer; 1 without a book or text.
    int Search(const std::wstring& text, int scope);
    // The same for the wrapper's search record, which receives the hits, the outcome and
    // the completed state.
    int Search(CZEPSearchItemInfo* record, int scope);
    // A copy of the hits of the last search; none without a book.
    std::list<CSearchHit> GetSearchResults() const;
    // Any thread: stops a running search; 1 without a book. RequestSearch comes before
    // a search is handed to the engine thread, so that a stop before it starts holds.
    int AbortSearch();
    void RequestSearch();
    void ResetPendingState();
    bool IsCommandPending() const { return m_commandPending; }
    void SetCommandPending(bool pending) { m_commandPending = pending; }
    bool IsPlaying() const { return m_playing || m_continuePlaying; }
    // The formats ask it too: structures passed over only while playing.
    bool IsPlaying() override { return std::as_const(*this).IsPlaying(); }

    // The same moves of books the view reads (GUI thread).
    int NextItemInView();
    int PrevItemInView();
    int NextHeadingInView();
    int PrevHeadingInView();
    int GoToTopInView();
    int GoToLastInView();
    int GoToPositionInView(const std::wstring& position);
    int GoToNavItemInView(const std::string& id);
    int GoToTimeInView(double percent);
    int NextPageInView();
    int PrevPageInView();
    int NotifyItemReached(CSynchInfoItem* item, int activation);
    int OnSentenceReachedInView();
    int ShowCurrentSentence();
    // Command 24: the reader reads on from where the user put the selection.
    int NextSentenceInView();
    // After command 24: the selection shown again and its place reported.
    int HighlightCurrentSentence();
    // Command 41: the id of the element that holds the start of the reader's selection.
    int SelectCurrentRange(std::wstring* elementId);
    // Whether the highlight is in sight; when it is not, the id of the element at the top
    // of what is shown (empty without one).
    bool GetVisibleElementId(std::wstring* elementId);
    // DAISY 2.02 and 3: the id of the element that holds the highlight; 1 for other books.
    int GetSmilFileOfPage(std::wstring* elementId);
    // Shows markup as the page of the current view; 1 for an empty text or without a view.
    int LoadHtmlString(const std::wstring& markup);
    // Activates the picture highlighted in the current view.
    int ClickSvgControl();
    // What a picture phrase says: the titles (else the alternative texts) of the pictures
    // of the element, and the values of its input fields; "image." for pictures without either.
    int GetImageText(const std::string& elementId, int viewIndex, std::wstring* text);
    // The announcement's conductor reads its file with a reader of the same kind as the
    // book's; null forgets it.
    int CopyReaderKind(const CXMLReaderBase* reader);
    CXMLReaderBase* GetBorrowedReader() const { return m_borrowedReader.get(); }

    // Links, clicks and finds in the view, and moves to a place (engine thread unless
    // said otherwise). A move that fails (1, or 121 on a lock time-out) leaves nothing
    // pending.
    int OnLinkClicked(const wchar_t* name, const CHtmlViewerLink* link);
    int OnClickInDocument(const char* id);
    int OnFindInView(const char* id, const html::TxtRange* range);
    // Finds the text in the shown page, onwards from the last find or the highlight (GUI
    // thread); the view reports a hit, which the reading follows. True when found.
    bool FindText(const std::wstring& text, bool backward);
    int GoToContentId(const std::wstring& id);
    int GoToTimeInBook(double seconds);
    int GoToPage(const std::wstring& label);
    int GoToByKind(const std::wstring& value, const std::wstring& kind);
    // The view's thread: commands 39, 32, 38 and 50.
    int FollowLinkInView(const std::wstring& name, const std::wstring& address);
    int OnClickInView(const std::string& id);
    int SetCurrentSentenceRange(const html::TxtRange* range);
    int HighlightTextRange(const html::TxtRange* range);
    bool IsLinkNavigationPending() const { return m_linkNavigationPending; }
    void SetMouseDragged(bool dragged) { m_mouseDragged = dragged; }
    bool IsMouseDragged() const { return m_mouseDragged; }
    // Before playback starts: the reader is placed at the element (books with pages of
    // their own: at the first word visible at the top of the view). 1 when nothing moved.
    int OnLinkNavigation(const std::wstring& elementId);

    // Highlight, selection and mouse (the view's thread). Commands 44 and 45 refresh the
    // highlight of the element (the location's current-text id) after a page change or a
    // style change.
    int UpdateHighlight(const std::string& elementId, bool on);
    // Commands 44 and 45: UpdateHighlight of the location's current element, on.
    int RefreshHighlight();
    int OnDoubleClickInView(const CHtmlViewerEvent* event, int viewIndex);
    int OnMouseDownInView(const CHtmlViewerEvent* event, int viewIndex);
    int OnMouseMoveInView(const CHtmlViewerEvent* event, int viewIndex);
    int OnMouseUpInView();
    int OnTimerTick();
    int SelectAll();
    // What a copy takes: at rest the selection the view shows (the sentence, unless the
    // reader selected otherwise); while reading, or without a selection, the sentence being
    // read; the place's text, or the phrase highlighted, when there is no sentence.
    std::wstring GetTextToCopy() const;
    // The text selected in the sentence reader, else the sentence it holds, else the
    // phrase or sentence highlighted in the view.
    std::wstring GetCurrentSentenceText() const;
    int SelectWord(bool forward);
    int SelectCharacter(bool forward);
    int SelectLine(bool down);
    // Every view applies its page style again; the highlight is drawn again after it.
    int ApplyViewStyles();
    // The line a stored position lies on (a bookmark's position part), as the view
    // measures it; 0 when nothing was measured.
    int SetScrollTarget(const std::string& positionPart);
    int OnViewResized();
    // DAISY 3: the heading text of a level element of the content document; 1 when the id
    // names a level element with a heading.
    int GetLevelHeadingText(const std::string& elementId, std::wstring* text);
    // The element of the shown page that carries the heading of the level element.
    html::Element* FindLevelHeadingElement(const std::string& elementId, int viewIndex);
    int PlaceSentenceAtElement(html::Element* element, int viewIndex);
    int PlaceSentenceAtElementId(const std::string& elementId, int viewIndex);
    bool IsReaderPlaced() const { return m_highlightRefreshPending; }

    // Settings. The speech setters answer 0 when the speech engine took the value (it is
    // kept either way and applied before the next speech); the audio setters reach every
    // player of the open book, on the conductor's thread.
    void SetPlaybackMode(int mode);
    int GetPlaybackMode() const { return m_playbackMode; }
    void SetPauseAfterSentence(int mode);
    int GetPauseAfterSentence() const { return m_pauseAfterSentence; }
    int SetVoice(int index);
    int GetVoiceIndex() const { return m_voice; }
    int SetTtsSpeed(int speed);
    int SetTtsPitch(int pitch);
    int SetTtsVolume(int volume);
    int GetTtsSpeed() const { return m_ttsSpeed; }
    int GetTtsPitch() const { return m_ttsPitch; }
    int GetTtsVolume() const { return m_ttsVolume; }
    // The speech volume as it is heard: the voice's share of the master volume.
    int GetHeardTtsVolume() const { return static_cast<int>(m_ttsVolume * m_masterVolume / 100.0); }
    int SetMasterVolume(int volume);
    int GetMasterVolume() const { return m_masterVolume; }
    int SetAudioVolume(int volume);
    int GetAudioVolume() const { return m_audioVolume; }
    int SetAudioSpeed(int speed);
    int GetAudioSpeed() const { return m_audioSpeed; }
    // A voice's default, highest and lowest pitch and speed; -1 when it cannot be had.
    // Asked from another thread, the question runs on the conductor's.
    int GetVoiceDefaultPitch(int voice) { return GetVoiceLimit(1, voice); }
    int GetVoiceMaxPitch(int voice) { return GetVoiceLimit(2, voice); }
    int GetVoiceMinPitch(int voice) { return GetVoiceLimit(3, voice); }
    int GetVoiceDefaultSpeed(int voice) { return GetVoiceLimit(4, voice); }
    int GetVoiceMaxSpeed(int voice) { return GetVoiceLimit(5, voice); }
    int GetVoiceMinSpeed(int voice) { return GetVoiceLimit(6, voice); }
    // Our own stylesheets and style definitions, by address ("res://..." or a file).
    void SetXhtmlXslUrl(const std::wstring& url) { m_transform.SetXhtmlXslUrl(url); }
    void SetDtbookXslUrl(const std::wstring& url) { m_transform.SetDtbookXslUrl(url); }
    void SetCssConversionUrl(const std::wstring& url) { m_transform.SetCssConversionUrl(url); }
    void SetDefaultCssUrl(const std::wstring& url) { m_transform.SetDefaultCssUrl(url); }
    void SetDistInfoDefaultSource(const std::wstring& text) { m_distInfoDefaultSource = text; }
    // A marshalled voice call arriving on the conductor's thread.
    int RunTtsCommand(const CConductorTtsCommand* command);

    // Playback.
    int Play();
    int Stop();
    int DispatchSynchQueue();
    int ContinueDispatch();
    int DispatchSynchItem(CSynchInfoItem* item, int activation);
    int FinishSynchItem(CSynchInfoItem* item, int activation);
    int ProcessDeferredWork();
    bool GetSpeechDoneFlag() const { return m_speechDone; }
    void SetSpeechDoneFlag(bool done) { m_speechDone = done; }

    // Engine-thread media commands.
    int StartPendingAudio();
    int CollectReachedAudio();
    int EnsureTtsVoices();
    int ApplyTtsSettings();
    int ApplyVoiceAndSpeak();
    int StopSpeech();
    // GUI-thread sentence marking.
    int MarkCurrentSentence();

    // Message handlers of the conductor window.
    int OnAudioPlayerDone(win::WPARAM value, const CMediaClip* clip);
    int OnTtsDone(const CTTSWordInfo* word);
    int OnSentenceSent(const char* text, const html::TxtRange* range);
    int OnDocumentComplete();
    int OnViewScroll();
    int OnViewContextMenu();
    // The user put the selection outside the sentence being read.
    int OnReaderLeftSentence();
    // The user put the selection inside it: before it and from it on.
    int OnReaderWordPosition(const char* before, const char* rest);
    // The reader reached a navigation item (an SVG picture among them).
    int OnReaderNavItem(const char* id, const char* kind);

    // Page switches of text and speech items (GUI thread).
    int ShowDaisyTextItem(CSynchInfoItem* item, int announceOnly, int phase);
    int ShowPlainTextItem(CSynchInfoItem* item, int announceOnly, int phase);
    int ShowNisoTextItem(CSynchInfoItem* item, int announceOnly, int phase);
    int ShowDistInfoTextItem(CSynchInfoItem* item, int announceOnly, int phase);
    int ShowDaisyTtsItem(CSynchInfoItem* item, int announceOnly, int phase);
    // Shows the page location in the view: FORMAT_E_PENDING when a load started (its
    // document-complete follows), 0 when there is nothing to show, 1 when the load failed
    // (reported) or no book is open.
    int LoadPage(int viewIndex);
    // Shows the empty page and waits (bounded, serving messages) until it is complete;
    // 0 when shown, else 1 (a load that did not complete is reported).
    int ShowBlankPage(int viewIndex);
    // How long a document-complete is waited for (kDocumentWaitMs unless changed).
    void SetDocumentWaitLimit(win::DWORD ms) { m_documentWaitMs = ms; }

    const CConductorLocation& GetLocation() const { return m_location; }
    const CConductorSpeechRecord& GetCurrentSpeech() const { return m_currentSpeech; }
    bool IsStopped() const { return m_stopped; }
    bool IsPlayingFlag() const { return m_playing; }
    bool IsContinuePlaying() const { return m_continuePlaying; }
    bool IsDispatchWaiting() const { return m_dispatchWaiting; }
    bool IsSpeaking() const { return m_speaking; }
    size_t GetDeferredAudioDoneCount() const;
    // The item of the clip last started; a clip-done of another item is stale.
    const CSynchItem* GetCurrentAudioItem() const { return m_currentAudioItem; }
    // Bounded waits for the synchronisation lock that ran out.
    int GetSynchTimeoutCount() const { return m_synchLock.GetTimeoutCount(); }

private:
    // The text of the phrase or sentence highlighted in the view.
    std::wstring ShownPhraseText() const;
    // The range of the phrase or sentence highlighted in the view; none when nothing is.
    std::optional<html::TxtRange> ShownPhraseRange() const;
    struct PlayerEntry
    {
        std::unique_ptr<CAudioPlayer> player;
        bool started = false;
    };
    struct PendingStart
    {
        CAudioPlayer* player = nullptr;
        std::string clipId;
        double offset = 0.0;
    };
    struct ViewEntry
    {
        CConductorView* view = nullptr;
        win::DWORD threadId = 0;
    };
    struct DeferredDone
    {
        win::WPARAM value = 0;
        std::unique_ptr<CMediaClip> clip;
    };
    // A video channel: host id, then the timeline's key.
    using VideoChannel = std::pair<int, ChannelKey>;
    // The players and speech records of one book: they point into its manager's hosts
    // and live as long as it does.
    struct MediaTables
    {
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
    struct RetiredBook
    {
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
    int OpenViewBook(std::unique_ptr<CFormatBase> format, const std::wstring& document,
                     const std::wstring& position, int start);
    // Stops the book open before another opens; the failed stop's result.
    int StopForOpen();
    // Puts the open book aside and starts an empty one with the same settings.
    void PutBookAside();
    int PrepareFillerView(int viewIndex, bool bookShown = true);
    int PreparePageView(const std::wstring& path, int viewIndex);
    int PrepareDtbookView(const std::wstring& path, int viewIndex);
    int OpenNisoBook(const std::wstring& fullPath, const std::wstring& position, int start);
    int OpenDistInfoBook(const std::wstring& fullPath, const std::wstring& position, int start);
    // A move of a synchronised book's structure (DAISY 2.02 or 3) under the lock; 1 for
    // a format without it.
    int LockedStructureMove(const std::function<int()>& move);
    // Shows a content document of a DAISY 3 book as the XHTML page our stylesheets make
    // of it; 0 when the load started.
    int LoadContentDocument(CFormatNISO& book, CConductorView* view, const std::wstring& path);
    static std::wstring TextPageMarkup(CFormatText& book);
    // Starts a page switch of the drain, which waits for its document (bounded); 0 when
    // started, else the failure is reported.
    int StartPageSwitch(CConductorView* view, const std::function<int()>& load);
    void OnPageWaitExpired();
    // After a move the user asked for: the queue is dispatched from the new place, or
    // nothing stays pending when it failed. The move's result.
    int FinishUserMove(int result);
    // A synchronised book's move to an element id of the page shown.
    int GoToIdInBook(const std::wstring& id);
    // The text of a text item's element: the shown page's, or for DAISY 3 the content
    // document's.
    std::wstring ItemElementText(const std::string& elementId);
    // The page a text item lives on: its file and the name it is known by.
    struct CBookPage
    {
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
    // The DTBook file a NIMAS package names; empty for other books.
    std::wstring m_nimasDtbookPath;
    std::wstring m_distInfoDefaultSource;
    // The pages shown before the current one (view's thread), freed after the next drain.
    std::vector<std::shared_ptr<html::Document>> m_retiredPages;
    // A page switch let the sentence reader go; it is attached again after the drain.
    bool m_readerAttachPending = false;
    CXmlBookTransform m_transform;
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
