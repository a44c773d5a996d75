/*
 * Answers the program's update requests without using the network. The launcher refuses to load,
 * so RunUpdateInstaller ends in a message or, when automatic, in silence. The date of the last
 * check is kept as Base64 text in main/textWndSize: EncodeUpdateCheckDate makes it and
 * IsUpdateCheckDue decodes and judges it. OnUpdateLibraryReport shares one flag with
 * RunUpdateInstaller, which resets it at the start of each run.
 */
#include "app/update_check.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/global_settings.h"
#include "foundation/prompts.h"
#include "ui/widgets/message_box.h"

namespace {

// A character's position is its 6-bit value, so the order must not change; both directions use
// this one table.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr wchar_t kCaption[] = L"Brennix Tomeglider";

// Set by the close report and read by the ready report that follows it.
bool g_closeForUpdate = false;

// A function-local static is built on first use, so the box can be set or asked for at any point
// of the start-up.
UpdateMessageBox& Box() {
  static UpdateMessageBox box;
  return box;
}

int ShowBox(win::HWND owner, const std::wstring& text, win::UINT style) {
  if (Box()) return Box()(owner, text, kCaption, style);
  return ShowGraphicalMessageBox(owner, text, kCaption, style);
}

std::wstring Prompt(const char* key, const wchar_t* text) {
  return CPromptAccessEntry("InternetUpdate").GetPrompt(key, text);
}

// Three bytes become four characters: "202" is 0x323032, which splits into 12, 35, 0 and 50 and
// gives "MjAy". A last group of one byte ends in "==", one of two bytes in "=".
std::wstring Base64(const std::vector<unsigned char>& bytes) {
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned v =
        (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Collects 6 bits per character and emits a byte once 8 are there. For "Mj" the value is 12 * 64 +
// 35 = 803; shifted right by the 4 bits left over it gives 50, the character '2'. Characters
// outside the alphabet are skipped, and '=' ends the text.
std::string FromBase64(const std::wstring& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (wchar_t c : text) {
    if (c == L'=') break;
    // Without the range test, narrowing could turn a wide character into a letter: 0x141 would
    // become 0x41, 'A'.
    const char* at = c < 128 ? std::char_traits<char>::find(kAlphabet, 64, static_cast<char>(c)) : nullptr;
    if (!at) continue;
    value = (value << 6) | static_cast<unsigned>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The caller must make sure that at + length lies within the text. One non-digit makes the whole
// number 0, so "1x" gives 0, not 1.
int Number(const std::string& text, std::size_t at, std::size_t length) {
  int value = 0;
  for (std::size_t i = at; i < at + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int CompareVersions(const VersionNumbers& a, const VersionNumbers& b) {
  const auto left = std::tie(a.major, a.minor, a.release, a.build);
  const auto right = std::tie(b.major, b.minor, b.release, b.build);
  return left < right ? -1 : (right < left ? 1 : 0);
}

std::wstring EncodeUpdateCheckDate(const std::tm& local) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // The date takes 19 bytes and zeros fill the other 21; 40 bytes always encode to 56 characters.
  std::vector<unsigned char> block(40, 0);
  for (std::size_t i = 0; i < 40 && text[i]; ++i) block[i] = static_cast<unsigned char>(text[i]);
  return Base64(block);
}

bool IsUpdateCheckDue(const std::wstring& stored, std::time_t now) {
  if (stored.empty()) return true;
  std::string text = FromBase64(stored);
  // Cuts off the zero padding, leaving the 19 characters of the date. Without this the length test
  // below would refuse each stored value.
  text = text.substr(0, text.find('\0'));
  if (text.size() != 19) return true;
  std::tm when{};
  when.tm_year = Number(text, 0, 4) - 1900;
  when.tm_mon = Number(text, 5, 2) - 1;
  when.tm_mday = Number(text, 8, 2);
  when.tm_hour = Number(text, 11, 2);
  when.tm_min = Number(text, 14, 2);
  when.tm_sec = Number(text, 17, 2);
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  when.tm_isdst = -1;
  // An unreadable month or day came back from Number as 0 and is caught here, before mktime could
  // normalise it into some other date.
  if (when.tm_mon < 0 || when.tm_mday < 1) return true;
  const std::time_t then = std::mktime(&when);
  if (then == static_cast<std::time_t>(-1)) return true;
  // Whole days, the rest cut off: 6 days and 23 hours count as 6 and are not due, 604800 seconds
  // are 7 and are.
  const long long days = static_cast<long long>(std::difftime(now, then)) / 86400;
  return days < 0 || days >= 7;
}

int CUpdateLauncher::Load(const std::wstring&) {
  // No update library is ever loaded: it would be code fetched from the network.
  return 1;
}

int CUpdateLauncher::Start() { return 1; }

void SetUpdateMessageBox(UpdateMessageBox box) { Box() = std::move(box); }

void CheckForUpdatesAtStart() {
  const std::wstring stored = CGlobalSettings::Instance().GetSetting(L"main", L"textWndSize").GetString();
  if (!IsUpdateCheckDue(stored, std::time(nullptr))) return;
  // A due check needs the Internet functions, which this program does not open: it stops
  // here and the stored date stays, exactly as without a network.
}

bool RunUpdateInstaller(win::HWND owner, bool automatic) {
  g_closeForUpdate = false;
  CUpdateLauncher launcher;
  // Load returns 1, so Start is not reached and control falls through to the message.
  if (launcher.Load(L"") == 0 && launcher.Start() == 0) return true;
  if (!automatic)
    ShowBox(owner,
            Prompt("NotAvailable",
                   L"Updates are not available: Tomeglider does not look for updates on the Internet and "
                   L"downloads nothing."),
            MB_ICONINFORMATION);
  return false;
}

// The order of reports matters: a close report with wParam 1 must come before the ready report for
// the window to be closed.
win::LRESULT OnUpdateLibraryReport(win::HWND frame, win::UINT message, win::WPARAM wParam) {
  const win::UINT kReady = win::WM_USER + 200, kNothing = win::WM_USER + 202, kClose = win::WM_USER + 203;
  if (message == kClose) {
    win::SetForegroundWindow(frame);
    if (wParam == 1) g_closeForUpdate = true;
  } else if (message == kReady) {
    win::SetForegroundWindow(frame);
    // SendMessageW returns after the close has been handled, and the window may be gone by then,
    // so nothing afterwards uses the frame.
    if (g_closeForUpdate) win::SendMessageW(frame, win::WM_CLOSE, 0, 0);
  } else if (message == kNothing) {
    CGlobalSettings::Instance().SetSetting(nullptr, L"main", CSetting(L"textWndSize", L""), kChangeBySetting);
    win::SetForegroundWindow(frame);
    ShowBox(frame, Prompt("Msg16", L"No updates was downloaded."), MB_ICONINFORMATION);
  }
  return 0;
}
