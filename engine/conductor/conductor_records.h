#pragma once
// The constants, command codes and records the conductor and its owner exchange: what the
// faces of the conductor speak in, without the conductor itself.

#include <string>
#include <utility>

#include "platform/win/win.h"

struct CHtmlViewerEvent;
class CSynchInfoItem;
class CSynchItem;

// A timeline of a host: (element-type number, timeline key).
using CConductorChannelKey = std::pair<int, int>;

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
// Private message of the conductor window: the book being opened is read without waiting
// for the empty page shown meanwhile.
constexpr win::UINT kBookShownMessage = win::WM_APP + 0x3A4;
// While a drag selection holds the pointer near the top or bottom edge, the view scrolls
// on every tick of this timer.
constexpr win::UINT_PTR kSelectionTimer = 999;
constexpr win::UINT kSelectionTimerMs = 100;

// Bits of the item dispatch and of a drain.
enum DispatchBits {
  DISPATCH_POP = 1,
  DISPATCH_WAIT = 2,
  DISPATCH_END_OF_HOST = 4,
  DISPATCH_DRAINED = 8,
};

// Inter-thread commands the conductor sends or posts to its owner window.
enum ConductorCommand {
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
  // The page of the EPUB being opened is written: the view shows it (or the open fails).
  CC_SHOW_EPUB_PAGE = 55,
};

// A voice selection or voice query marshalled to the conductor's thread.
struct CConductorTtsCommand {
  int type = 0;
  int argument = 0;
  int* result = nullptr;
};

// What one voice allows: its speed and pitch right after it was selected and their
// ranges, each read from the speech engine once, when first needed. Indexed as the voice
// queries are numbered, from the default pitch (1) to the minimum speed (6).
struct CVoiceLimits {
  int values[6] = {};
  bool known[6] = {};
};

// The record of commands 33 to 36: a mouse event of a view and the view's index.
struct CConductorMouseRecord {
  const CHtmlViewerEvent* event = nullptr;
  int viewIndex = -1;
};

// The record of command 40: an item the sentence reader reached.
struct CConductorReachedItem {
  CSynchInfoItem* item = nullptr;
  int activation = 0;
};

// A text the synthesiser is to speak for a synchronisation item.
struct CConductorSpeechEntry {
  std::string reference;
  std::wstring text;
  CSynchItem* item = nullptr;
  bool hasAudio = false;
};

// The speech item being spoken.
struct CConductorSpeechRecord {
  std::string reference;
  std::wstring text;
  std::wstring spokenPrefix;
  CSynchItem* item = nullptr;
  int listId = -1;
  int typeId = -1;
  int hostId = -1;
};

// Where the reading is: current media, page and last highlighted element.
struct CConductorLocation {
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
