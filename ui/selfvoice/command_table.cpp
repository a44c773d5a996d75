/*
 * Keeps the program's commands in one table, where a row ties a message name and its two
 * parameters to a menu item, a target window and the keys for it. MakeRows builds the table at the
 * first use and it stays unchanged afterwards. FindMenuCommand goes from a menu id to a row, and
 * DesktopKeyMessage from a virtual key to a message number; both walk the rows in order and stop
 * at the first match. CommandMessage is where a name becomes a number.
 */
#include "ui/selfvoice/command_table.h"

#include <utility>

#include "foundation/reg_app_msg.h"

namespace {

using enum CommandKeyBinding;
using enum CommandWindow;

// Shift is 1 and Ctrl is 2, so CS is their sum, 3; Alt is 4 and is not combined with the others in
// this table. The two changers compare their modifiers with the same numbers in Execute, so these
// values cannot be changed here alone.
constexpr std::int16_t N = 0, S = 1, C = 2, CS = 3, A = 4;
// The fourth value of a key. Where one command has two keys of the same meaning, the second can be
// kHidden: zoom in has the numpad plus, 0x6B, as kShown and the plus of the main keys, 0xBB, as
// kHidden. The keys for previous style and no style leave the value out and take the default of
// CommandKey.
constexpr bool kShown = true, kHidden = false;
// DesktopKeyMessage accepts a key with this value whatever flags come with it. It is given to the
// media keys 0xB0 to 0xB3: next, previous, stop and play/pause.
constexpr CommandDesktopKey kMediaKey = CommandDesktopKey::kAlways;
// DesktopKeyMessage accepts a key with this value only when both navigation flags are set. It
// marks ordinary keys, such as F5 or Ctrl+Home, which have other uses on a desktop and must not be
// taken without those flags.
constexpr CommandDesktopKey kNavigationKey = CommandDesktopKey::kWithNavigationFlags;
// WPARAM is unsigned, so a negative step is stored wrapped around: -1 becomes the largest value,
// with every bit set. The receiver gets the step back by converting to a signed type. Previous tab
// and speed down use -1, volume down uses -10.
constexpr win::WPARAM kMinus1 = static_cast<win::WPARAM>(-1), kMinus10 = static_cast<win::WPARAM>(-10);

// A key that opens the side panel's page.
CommandKey PageKey(int page) {
  // The two lists run in parallel, one entry for each page, and are indexed without a check, so
  // page has to be from 0 to 8. A further page would need a name in both lists and another kind of
  // key, as the digits end at 9.
  static const char* const keys[] = {"tab0", "tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7", "tab8"};
  static const wchar_t* const texts[] = {L"tab0", L"tab1", L"tab2", L"tab3", L"tab4",
                                         L"tab5", L"tab6", L"tab7", L"tab8"};
  // The virtual-key code of a digit key equals its character, so the sum is the code itself: page
  // 0 gives 0x31, which is Ctrl+1, and page 8 gives 0x39, which is Ctrl+9. Ctrl+0 is not free for
  // a page, since zoom reset has it.
  return {C, '1' + page, kPost, kShown, keys[page], texts[page]};
}

// The defaults keep the rows short: a command goes to the router and has no keys unless its row
// says otherwise, as with the four pause settings. A command without a menu item passes empty
// braces for it.
CommandRow Row(const char* message, win::WPARAM wParam, win::LPARAM lParam, CommandMenuItem menu,
               CommandWindow window = kRouter, std::vector<CommandKey> keys = {}) {
  // The values go in by position, so their order has to follow the fields of CommandRow. The key
  // list was taken by value and is moved on, which saves a second copy.
  return {message, wParam, lParam, menu, window, std::move(keys)};
}

// One message can serve several rows, told apart by the parameters. For zep.gui.zoom, wParam 1
// zooms in, 0 zooms out, and 0 with lParam 100 resets. For zep.do.openproppage with wParam 0,
// lParam is the page, while 1 and -1 go to the next and previous tab. A row with a null name, such
// as Exit or Help, sends no message of its own.
std::vector<CommandRow> MakeRows() {
  // A key reads from left to right: modifiers, virtual-key code, binding, shown or hidden, name,
  // text and desktop use; values left off at the end take their defaults. In the play row, F5
  // (0x74), Space (0x20) and the media key (0xB3) all lead to the same message. The kStyleChanger
  // and kViewChanger keys repeat the modifiers that the changers test in Execute, so a change to
  // one of them has to be made in both places.
  return {
      // level navigation
      Row("zep.do.levelnav.move.next", 0, 0, {32858, "mnuNavlevelNext", L"Navigate &Next"}, kRouter,
          {{C, 0x27, kLevelNavigation, kShown}, {N, 0x66, kLevelNavigation, kShown}}),
      Row("zep.do.levelnav.move.prev", 0, 0, {32859, "mnuNavlevelPrev", L"Navigate &Previous"}, kRouter,
          {{C, 0x25, kLevelNavigation, kShown}, {N, 0x64, kLevelNavigation, kShown}}),
      Row("zep.do.levelnav.list.next", 0, 0, {32856, "mnuNavlevelSetNext", L"&Set Next"}, kRouter,
          {{C, 0x28, kLevelNavigation, kShown}, {N, 0x62, kLevelNavigation, kShown}}),
      Row("zep.do.levelnav.list.prev", 0, 0, {32857, "mnuNavlevelSetPrev", L"S&et Previous"}, kRouter,
          {{C, 0x26, kLevelNavigation, kShown}, {N, 0x68, kLevelNavigation, kShown}}),
      // File
      Row("zep.gui.openbook", 0, 0, {32771, "mnuFileOpen", L"&File open"}, kRouter,
          {{C, 0x4F, kPost, kShown, "openBook", L"Open book"}}),
      Row("zep.gui.bookshelf", 0, 0, {32772, "mnuFileBookshelf", L"&Bookshelf"}, kRouter,
          {{CS, 0x4F, kPost, kShown, "bookShelf", L"Open bookshelf"}}),
      Row("zep.gui.openclipboard", 0, 0, {32879, "mnuFileOpenClipboard", L"Open from &clipboard"}, kRouter,
          {{C, 0x56, kStandard, kShown, "openClipboard", L"Open text from clipboard"}}),
      Row("zep.gui.whereami", 0, 0, {32808, "mnuFileWAI", L"Where &am I?"}, kRouter,
          {{C, 0x49, kPost, kShown, "whereami", L"Show where am i dialog"}, {N, 0x65, kLevelNavigation, kShown}}),
      Row("zep.gui.bookinfo", 0, 0, {32807, "mnuFileBookInfo", L"Book &information..."}, kRouter,
          {{CS, 0x49, kPost, kShown, "bookinfo", L"Show book information"}, {N, 0x60, kLevelNavigation, kShown}}),
      Row(nullptr, 0, 0, {57665, "mnuFileExit", L"&Exit"}, kRouter, {{A, 0x73, kElsewhere, kShown}}),
      // Edit: bookmarks, copy and selection
      Row("zep.gui.addbookmark", 0, 0, {32814, "mnuBookmarkNew", L"&Add new bookmark..."}, kRouter,
          {{C, 0x42, kPost, kShown, "addBM", L"Add bookmark"}}),
      Row("zep.gui.addbookmark", 1, 0, {32845, "mnuBookmarkQuick", L"&Quick bookmark"}, kRouter,
          {{CS, 0x42, kPost, kShown, "quickBM", L"Quick bookmark"}}),
      Row("zep.do.openproppage", 2, 2, {32844, "mnuBookmarkView", L"&View bookmarks"}, kSidePanel,
          {{CS, 0x77, kPost, kShown, "viewBM", L"View bookmarks"}}),
      Row("zep.do.briowrapper.copy.text", 0, 0, {32872, "mnuEditCopyText", L"&Copy text"}, kRouter,
          {{C, 0x43, kStandard, kShown, "copyText", L"Copy the selected text"}}),
      Row("zep.do.briowrapper.select.all", 0, 0, {32873, "mnuEditSelectAll", L"&Select all"}, kRouter,
          {{C, 0x41, kStandard, kShown, "selectAll", L"Select all text in the document"}}),
      Row("zep.do.briowrapper.select.nextword", 0, 0, {32874, "mnuEditSelectNextWord", L"Select &next word"}, kRouter,
          {{CS, 0x27, kStandard, kShown, "selectNextWord", L"Select next word"}}),
      Row("zep.do.briowrapper.select.prevword", 0, 0, {32875, "mnuEditSelectPreviousWord", L"Select &previous word"},
          kRouter, {{CS, 0x25, kStandard, kShown, "selectPrevWord", L"Select previous word"}}),
      Row("zep.do.briowrapper.select.expandright", 0, 0,
          {32876, "mnuEditExpandSelectionForward", L"Expand selection &forward"}, kRouter,
          {{S, 0x27, kStandard, kShown, "selectExpandRight", L"Expand selection one word forward"}}),
      Row("zep.do.briowrapper.select.expandleft", 0, 0,
          {32877, "mnuEditExpandSelectionBackward", L"&Expand selection backward"}, kRouter,
          {{S, 0x25, kStandard, kShown, "selectExpandLeft", L"Expand selection one word backward"}}),
      // View: the side panel's pages, the views, zoom and style
      Row("zep.do.openproppage", 0, 0, {32774, "mnuViewHeadings", L"&Headings"}, kSidePanel, {PageKey(0)}),
      Row("zep.do.openproppage", 0, 1, {32775, "mnuViewNavPoints", L"&NavPoints"}, kSidePanel, {PageKey(1)}),
      Row("zep.do.openproppage", 0, 2, {32776, "mnuViewBookmarks", L"&Bookmarks"}, kSidePanel, {PageKey(2)}),
      Row("zep.do.openproppage", 0, 3, {32777, "mnuViewSearch", L"&Search"}, kSidePanel, {PageKey(3)}),
      Row("zep.do.openproppage", 0, 4, {32778, "mnuViewHighlight", L"High&light"}, kSidePanel, {PageKey(4)}),
      Row("zep.do.openproppage", 0, 5, {32779, "mnuViewStyle", L"St&yle"}, kSidePanel, {PageKey(5)}),
      Row("zep.do.openproppage", 0, 6, {32780, "mnuViewVoice", L"&Voice"}, kSidePanel, {PageKey(6)}),
      Row("zep.do.openproppage", 0, 7, {32781, "mnuViewSelf", L"Sel&f-Voice"}, kSidePanel, {PageKey(7)}),
      Row("zep.do.openproppage", 0, 8, {32782, "mnuViewPref", L"Settin&gs"}, kSidePanel, {PageKey(8)}),
      Row("zep.do.openproppage", 1, 0, {}, kSidePanel, {{C, 0x09, kPost, kHidden, "nextTab", L"Next tab"}}),
      Row("zep.do.openproppage", kMinus1, 0, {}, kSidePanel, {{CS, 0x09, kPost, kHidden, "prevTab", L"Prev tab"}}),
      Row("zep.do.mainui.next.view", 0, 0, {32836, "mnuViewNextView", L"Ne&xt view"}, kRouter,
          {{C, 0x75, kViewChanger, kShown}}),
      Row("zep.do.mainui.prev.view", 0, 0, {32806, "mnuViewPrevView", L"Pr&evious view"}, kRouter,
          {{CS, 0x75, kViewChanger, kShown}}),
      Row("zep.gui.zoom", 1, 0, {32784, "mnuViewZoomIn", L"Zoom &in"}, kRouter,
          {{C, 0x6B, kPost, kShown, "zoomin", L"Zoom in"}, {C, 0xBB, kPost, kHidden, "zoomin", L"Zoom in"}}),
      Row("zep.gui.zoom", 0, 0, {32786, "mnuViewZoomOut", L"Zoom &out"}, kRouter,
          {{C, 0x6D, kPost, kShown, "zoomout", L"Zoom out"}, {C, 0xBD, kPost, kHidden, "zoomout", L"Zoom out"}}),
      Row("zep.gui.zoom", 0, 100, {32785, "mnuViewZoomReset", L"Zoom &reset"}, kRouter,
          {{C, 0x30, kPost, kShown, "zoomRestor", L"Restore zoom level"},
           {C, 0x60, kPost, kHidden, "zoomRestor", L"Restore zoom level"}}),
      Row("zep.do.css.next", 0, 0, {32823, "mnuViewSwitch", L"S&witch style"}, kRouter,
          {{N, 0x78, kStyleChanger, kShown}}),
      Row("zep.do.css.prev", 0, 0, {}, kRouter, {{S, 0x78, kStyleChanger}}),
      Row("zep.do.css.reset", 0, 0, {}, kRouter, {{CS, 0x78, kStyleChanger}}),
      // Navigation: reading and playback
      Row("zep.gui.playpause", 0, 0, {32791, "mnuNavPlayStop", L"Play / &Stop"}, kRouter,
          {{N, 0x74, kPost, kShown, "navPlay", L"Play / Stop", kNavigationKey},
           {N, 0x20, kStandard, kShown, "navPlay", L"Play / Pause"},
           {N, 0xB3, kPost, kHidden, "navPlay", L"Play / Stop", kMediaKey}}),
      Row("zep.do.briowrapper.navigate.next", 0, 0, {32792, "mnuNavNextPhrase", L"&Next phrase"}, kRouter,
          {{N, 0x75, kPost, kShown, "navNext", L"Navigate forward", kNavigationKey},
           {N, 0x27, kStandard, kShown, "navNext", L"Navigate forward"},
           {N, 0xB0, kPost, kHidden, "navNext", L"Navigate forward", kMediaKey}}),
      Row("zep.do.briowrapper.navigate.prev", 0, 0, {32790, "mnuNavPrevPhrase", L"&Prev phrase"}, kRouter,
          {{N, 0x73, kPost, kShown, "navPrev", L"Navigate backward", kNavigationKey},
           {N, 0x25, kStandard, kShown, "navPrev", L"Navigate backward"},
           {N, 0xB1, kPost, kHidden, "navPrev", L"Navigate backward", kMediaKey}}),
      Row("zep.do.briowrapper.navigate.next.chap", 0, 0, {32794, "mnuNavNextHeading", L"Next &heading"}, kRouter,
          {{N, 0x77, kPost, kShown, "navNextChap", L"Navigate one chapter forward", kNavigationKey},
           {N, 0x28, kStandard, kShown, "navNextChap", L"Navigate to next heading"}}),
      Row("zep.do.briowrapper.navigate.prev.chap", 0, 0, {32793, "mnuNavPrevHeading", L"Pr&evious heading"}, kRouter,
          {{N, 0x76, kPost, kShown, "navPrevChap", L"Navigate one chapter backward", kNavigationKey},
           {N, 0x26, kStandard, kShown, "navPrevChap", L"Navigate to previous heading"}}),
      Row("zep.do.briowrapper.stop", 0, 0, {}, kRouter, {{N, 0xB2, kPost, kHidden, "navStop", L"Stop"}}),
      // The desktop's Stop key pauses, so that Play goes on from the same place.
      Row("zep.on.briowrapper.pause", 0, 0, {}, kRouter,
          {{N, 0xB2, kDesktopOnly, kHidden, nullptr, nullptr, kMediaKey}}),
      Row("zep.do.briownd.set.focus.on.pagebox", 0, 0, {32797, "mnuNavGotoPage", L"&Go to page"}, kBookPane,
          {{C, 0x47, kPost, kShown, "page", L"Set focus in the page selector"}}),
      Row("zep.do.briowrapper.navigate.next.page", 0, 0, {32796, "mnuNavNextPage", L"Ne&xt page"}, kRouter,
          {{C, 0x22, kPost, kShown, "navNextPage", L"Navigate one page forward", kNavigationKey}}),
      Row("zep.do.briowrapper.navigate.prev.page", 0, 0, {32795, "mnuNavPrevPage", L"Pre&vious page"}, kRouter,
          {{C, 0x21, kPost, kShown, "navPrevPage", L"Navigate one page backward", kNavigationKey}}),
      Row("zep.do.briowrapper.navigate.10sec", 0, 0, {32805, "mnuNavTimeForward", L"10 seconds &forward"}, kRouter,
          {{C, 0x77, kPost, kShown, "nav10secForw", L"10 seconds forward"}}),
      Row("zep.do.briowrapper.navigate.10sec", 1, 0, {32804, "mnuNavTimeBack", L"10 seconds &backward"}, kRouter,
          {{C, 0x76, kPost, kShown, "nav10secBack", L"10 seconds backward"}}),
      Row("zep.on.briowrapper.navigatehistory", 0, 0, {32810, "mnuNavHistoryForward", L"&History forward"}, kRouter,
          {{A, 0x27, kPost, kShown, "navHistoryForward", L"Go forward in history"}}),
      Row("zep.on.briowrapper.navigatehistory", 1, 0, {32811, "mnuNavHistoryBack", L"H&istory backward"}, kRouter,
          {{A, 0x25, kPost, kShown, "navHistoryBack", L"Go back in history"}}),
      Row("zep.do.briowrapper.navigate.top", 0, 0, {32812, "mnuNavGotoBeg", L"G&o to Beginning"}, kRouter,
          {{C, 0x24, kPost, kShown, "navTop", L"Navigate to the top of the book", kNavigationKey}}),
      Row("zep.do.briowrapper.navigate.last", 0, 0, {32813, "mnuNavGotoEnd", L"Go to en&d"}, kRouter,
          {{C, 0x23, kPost, kShown, "navBottom", L"Navigate to the end of the book", kNavigationKey}}),
      Row("zep.do.briowrapper.navigate.svg", 0, 0, {32838, "mnuNavGotoNav", L"Go to navigable ite&m"}, kRouter,
          {{C, 0x4B, kPost, kShown, "svgNav", L"Navigate to SVG image"}}),
      // Tools: search, volume, speed, self-voicing
      Row("zep.do.openproppage", 2, 3, {32824, "mnuToolsSearch", L"&Search"}, kSidePanel,
          {{CS, 0x46, kPost, kShown, "search", L"Open search tab"}}),
      Row("zep.do.toolbar.set.focus.on.find", 0, 0, {32825, "mnuToolsFind", L"&Find"}, kToolbar,
          {{C, 0x46, kPost, kShown, "find", L"Find"}, {C, 0x72, kPost, kShown, "find", L"Find"}}),
      Row("zep.do.toolbar.find.next", 0, 0, {32826, "mnuToolsFindNext", L"Find &next"}, kToolbar,
          {{N, 0x72, kPost, kShown, "findNext", L"Find next"}}),
      Row("zep.do.toolbar.find.prev", 0, 0, {32827, "mnuToolsFindPrev", L"Find &previous"}, kToolbar,
          {{S, 0x72, kPost, kShown, "findPrev", L"Find previous"}}),
      Row("zep.gui.stepmastervolume", 10, 0, {32837, "mnuToolsVolUp", L"Volume &up"}, kRouter,
          {{A, 0x6B, kPost, kShown, "volumeUp", L"Volume up"}, {A, 0xBB, kPost, kHidden, "volumeUp", L"Volume up"}}),
      Row("zep.gui.stepmastervolume", kMinus10, 0, {32818, "mnuToolsVolDown", L"Volume &down"}, kRouter,
          {{A, 0x6D, kPost, kShown, "volumeDown", L"Volume down"},
           {A, 0xBD, kPost, kHidden, "volumeDown", L"Volume down"}}),
      Row("zep.gui.mute", 0, 0, {32819, "mnuToolsVolMute", L"&Mute volume"}, kRouter,
          {{A, 0x30, kPost, kShown, "volumeMute", L"Mute volume"},
           {A, 0x60, kPost, kHidden, "volumeMute", L"Mute volume"}}),
      Row("zep.gui.stepmasterspeed", 1, 0, {32820, "mnuToolsSpeedUp", L"Sp&eed up"}, kRouter,
          {{CS, 0x6B, kPost, kShown, "speedUp", L"Speed up"}, {CS, 0xBB, kPost, kHidden, "speedUp", L"Speed up"}}),
      Row("zep.gui.stepmasterspeed", kMinus1, 0, {32821, "mnuToolsSpeedDown", L"Speed do&wn"}, kRouter,
          {{CS, 0x6D, kPost, kShown, "speedDown", L"Speed down"},
           {CS, 0xBD, kPost, kHidden, "speedDown", L"Speed down"}}),
      Row("zep.gui.masterspeednormal", 0, 0, {32822, "mnuToolsSpeedNormal", L"x&Normal speed"}, kRouter,
          {{CS, 0x30, kPost, kShown, "speedNormal", L"Normal speed"},
           {C, 0x2D, kPost, kHidden, "speedNormal", L"Normal speed"}}),
      Row("zep.do.selfvoice.toggle", 0, 0, {32828, "mnuToolsSelfVoiceOnOff", L"Self-voice &on/off"}, kRouter,
          {{C, 0x70, kElsewhere, kShown}}),
      Row(nullptr, 0, 0, {32830, "mnuToolsSelfVoiceKeyMode", L"&Key describer mode"}, kRouter,
          {{CS, 0x70, kElsewhere, kShown}}),
      // Tools, pause setting
      Row("zep.do.gui.disablepause", 0, 0, {32865, "mnuToolsDisablePause", L"&Disable pause"}),
      Row("zep.do.gui.decrease1second", 0, 0, {32866, "mnuToolsDecrease1Second", L"D&ecrease 1 second"}),
      Row("zep.do.gui.increase1second", 0, 0, {32867, "mnuToolsIncrease1Second", L"&Increase 1 second"}),
      Row("zep.do.gui.automaticstop", 0, 0, {32868, "mnuToolsAutomaticStop", L"&Automatic stop"}),
      // Help
      Row(nullptr, 0, 0, {32787, "mnuHelpHelp", L"&Help"}, kRouter, {{N, 0x70, kElsewhere, kShown}}),
      Row(nullptr, 0, 0, {32843, "mnuHelpCustomerFeedback", L"&Customer feedback"}),
      Row(nullptr, 0, 0, {32840, "mnuHelpSetupWizard", L"&Setup wizard"}),
      Row(nullptr, 0, 0, {32841, "mnuHelpUpdateNow", L"&Check for update"}),
      Row(nullptr, 0, 0, {32789, "mnuHelpWeb", L"&Brennix web site"}),
      Row("zep.show.app.about", 0, 0, {57664, "mnuHelpAbout", L"&About"}, kRouter,
          {{N, 0x7B, kPost, kShown, "about", L"Show about dialog"}}),
  };
}

}  // namespace

// Hands out the one shared table by const reference, so a pointer to a row stays good for as long
// as the table lives and callers need not copy it.
const std::vector<CommandRow>& CommandTable() {
  // A static inside the function is built at the first call and not at program start, so other
  // static objects can use the table while they are being set up. The language makes sure that two
  // threads calling at once build it only once.
  static const std::vector<CommandRow> rows = MakeRows();
  return rows;
}

// The name is looked up at each call, so the table holds no message numbers. A row without a name
// gives 0, which callers have to take as "nothing to send"; for such a row only the menu id tells
// which command was chosen.
unsigned int CommandMessage(const CommandRow& row) { return row.message ? RegisterAppMessage(row.message) : 0u; }

// Returns the whole row and not just its message, because the parameters and the target window are
// needed as well: headings and bookmarks share one message and differ only in lParam. If an id
// stood in two rows, the later row would never be found.
const CommandRow* FindMenuCommand(win::UINT menuId) {
  // 0 is no menu command. Rows without a menu item, such as next tab, carry an empty one, and an
  // id of 0 must not find the first of them.
  if (menuId == 0) return nullptr;
  // The loop variable is a reference, so the address returned is that of the row in the table and
  // not of a copy that ends with the loop.
  for (const CommandRow& row : CommandTable())
    if (row.menu.id == menuId) return &row;
  // An id that no row has gives null, so the caller has to test the result before using it.
  return nullptr;
}

// Only the message number comes back, without the row's parameters. That works because each row
// with a kMediaKey or kNavigationKey key has both parameters at 0; a new one has to keep to this.
// The modifiers of the key are not compared either: Page Down is listed with Ctrl, but here its
// code and the flags decide.
unsigned int DesktopKeyMessage(win::WPARAM flags, win::LPARAM vk) {
  // Both bits are needed: flags of 10, which is 2 and 8 together, pass, while 2 or 8 alone do not.
  // Other bits make no difference, so 11 passes too.
  const bool navigation = (flags & 2) && (flags & 8);
  // With flags 0, the code 0xB0 still finds next phrase, since that key is kMediaKey. The code
  // 0x22, Page Down, finds next page with flags 10, but runs through the whole table without a
  // match when flags are 2. The first key that fits ends both loops, so row order would decide
  // between two that fit.
  for (const CommandRow& row : CommandTable())
    for (const CommandKey& key : row.keys)
      if (key.vk == vk && (key.desktop == CommandDesktopKey::kAlways ||
                           (navigation && key.desktop == CommandDesktopKey::kWithNavigationFlags)))
        return CommandMessage(row);
  // No key fitted. The rows with desktop keys all have a message name, so 0 does not come from one
  // of them and the caller can read it as "not our key".
  return 0;
}
