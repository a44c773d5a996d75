/*
 * Translates Qt key events into Win32 virtual keys. VirtualKeyOf gives the side-neutral key,
 * trying the keypad table before the main ones when the keypad modifier is set. SidedKeyOf then
 * refines Shift, Control and Alt to their left or right variant by the X key symbol. IsExtendedKey
 * works from the Qt key instead, because keys that share one virtual key differ in it. The
 * functions keep no state, so they can be called in any order and from any thread.
 */
#include <QKeyEvent>

#include "platform/win/qt/qt_internal.h"

namespace win::qt {

namespace {

// X key symbols of the right-hand modifiers.
constexpr unsigned kShiftR = 0xffe2;
constexpr unsigned kControlR = 0xffe4;
constexpr unsigned kAltR = 0xffea;
// The right Alt key sends this symbol instead of kAltR on layouts where it selects a third level,
// so both count as the right-hand Alt below.
constexpr unsigned kAltGr = 0xfe03;

// Zero means that the keypad has no key of its own here, and VirtualKeyOf then goes on to its main
// tables.
int KeypadKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    // The decimal key types a point or a comma depending on the layout; both are the same key.
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Enter: return VK_RETURN;
    // Keypad keys without Num Lock arrive as the navigation keys they stand for.
    default: return 0;
  }
}

}  // namespace

int VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers, unsigned nativeKey) {
  // This has to come first, since the tables below also match digits and operators: Key_5 gives
  // VK_NUMPAD5 (0x65) with the modifier and '5' (0x35) without it. Key_Left with the modifier gets
  // 0 here and ends as VK_LEFT.
  if (modifiers & Qt::KeypadModifier)
    if (int vk = KeypadKey(key)) return vk;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  // Both ranges are contiguous: Key_F24 gives 0x70 + 23 = 0x87, which is VK_F24.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, though it is the same physical key.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return VK_LWIN;
    case Qt::Key_Super_R: return VK_RWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_VolumeMute: return VK_VOLUME_MUTE;
    case Qt::Key_VolumeDown: return VK_VOLUME_DOWN;
    case Qt::Key_VolumeUp: return VK_VOLUME_UP;
    case Qt::Key_MediaNext: return VK_MEDIA_NEXT_TRACK;
    case Qt::Key_MediaPrevious: return VK_MEDIA_PREV_TRACK;
    case Qt::Key_MediaStop: return VK_MEDIA_STOP;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPause: return VK_MEDIA_PLAY_PAUSE;
    // The keys of the US layout's punctuation, shifted or not.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: break;
  }
  // Shifted digits of the US layout.
  switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    // A keypad asterisk has already returned VK_MULTIPLY, so this one comes from Shift+8.
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

// A symbol that is not a known right-hand one, 0 included, counts as left.
int SidedKeyOf(int vk, unsigned nativeKey) {
  switch (vk) {
    case VK_SHIFT: return nativeKey == kShiftR ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return nativeKey == kControlR ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return nativeKey == kAltR || nativeKey == kAltGr ? VK_RMENU : VK_LMENU;
    default: return vk;
  }
}

// Tells apart keys with equal virtual keys: Key_Return and Key_Enter both map to VK_RETURN, but
// only Key_Enter with the keypad modifier is extended.
bool IsExtendedKey(int key, Qt::KeyboardModifiers modifiers, unsigned nativeKey) {
  bool keypad = (modifiers & Qt::KeypadModifier) != 0;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    // The separate navigation block is extended; the same keys on the keypad are not.
    case Qt::Key_Delete: return !keypad;
    case Qt::Key_Enter:
    case Qt::Key_Slash: return keypad;
    case Qt::Key_Control: return nativeKey == kControlR;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return nativeKey == kAltR || nativeKey == kAltGr;
    default: return false;
  }
}

}  // namespace win::qt
