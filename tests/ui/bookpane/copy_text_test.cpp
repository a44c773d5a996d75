// Copy text: the selection the view shows, else the phrase being read, goes on the
// clipboard; with nothing to copy the clipboard keeps what it held.

#include <gtest/gtest.h>

#include "platform/win/user.h"
#include "tests/ui/bookpane/engine_bridge_host.h"
#include "ui/bookpane/utf16_bytes.h"

namespace {

using bookpanetest::DaisyBook;
using bookpanetest::EngineHost;
using bookpanetest::PumpUntil;
using bookpanetest::Recorder;

// Joins the clipboard's bytes into UTF-16 units, low byte first, up to the first zero unit. A
// clipboard that cannot be opened gives a marker text, so that failure is not taken for an empty
// clipboard.
std::wstring ClipboardText() {
  if (!win::OpenClipboard(nullptr)) return L"<not opened>";
  const std::vector<unsigned char> data = win::GetClipboardData(win::CF_UNICODETEXT);
  win::CloseClipboard();
  std::wstring text;
  // Testing i + 1 keeps an odd last byte from being read past the end, and empty data skips the
  // loop. Bytes 3A 04 give 0x043A, the letter "к".
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

void PutOnClipboard(const std::wstring& text) {
  // A failed assertion here leaves only this helper; the calling test runs on.
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  win::SetClipboardData(win::CF_UNICODETEXT, Utf16Bytes(text));
  win::CloseClipboard();
}

std::wstring Trimmed(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  // Text of nothing but blanks gives an empty string. For " ab\r\n" first is 1 and last is 2, so
  // two characters are kept.
  return first == std::wstring::npos ? std::wstring()
                                     : text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

bool Open(EngineHost& host, const std::wstring& path) {
  // Listening starts before OpenBook, so a notification sent during the call is counted too.
  Recorder recorder({ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE});
  return host.wrapper.OpenBook(path) == 0 &&
         PumpUntil([&] { return recorder.Count(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) > 0; }) && PumpUntil([&] {
           // Load completion alone is not enough: a copy needs an idle engine and a phrase already
           // highlighted.
           return !host.wrapper.IsOpenInProgress() && !host.thread->IsBusy() &&
                  host.view.GetHighlight().kind != CViewHighlight::kNone;
         });
}

// SendMessage returns once the message has been handled, so the clipboard can be read straight
// after.
void Send(EngineHost& host, unsigned int message) { win::SendMessageW(host.wrapper.GetSafeHwnd(), message, 0, 0); }

TEST(CopyText, TakesTheShownSelectionElseThePhraseAndLeavesTheClipboardAloneWithNothingToCopy) {
  EngineHost host;
  ASSERT_TRUE(host.started);
  PutOnClipboard(L"кept");
  Send(host, ZEP_DO_BRIOWRAPPER_COPY_TEXT);
  EXPECT_EQ(ClipboardText(), L"кept") << "no book: nothing to copy";

  // An audio book: the phrase highlighted.
  DaisyBook daisy("Копия");
  ASSERT_TRUE(Open(host, daisy.ncc));
  ASSERT_TRUE(PumpUntil([&] { return host.CurrentHighlight() == "c1a"; }));
  Send(host, ZEP_DO_BRIOWRAPPER_COPY_TEXT);
  EXPECT_EQ(Trimmed(ClipboardText()), L"Section 1");

  // A text book at rest: the sentence it shows, then everything once all is selected.
  tgtest::TempFolder folder;
  const std::wstring text = folder.Write("Тексты/заметки.txt",
                                         "Первая фраза здесь. Second sentence there.\n\n"
                                         "Third sentence now. Fourth sentence last.\n");
  ASSERT_TRUE(Open(host, text));
  // The condition never holds, so this pumps messages for the full 200 ms and its false result is
  // ignored.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  Send(host, ZEP_DO_BRIOWRAPPER_COPY_TEXT);
  EXPECT_EQ(Trimmed(ClipboardText()), L"Первая фраза здесь.");
  Send(host, ZEP_DO_BRIOWRAPPER_SELECT_ALL);
  Send(host, ZEP_DO_BRIOWRAPPER_COPY_TEXT);
  const std::wstring all = ClipboardText();
  // Finding both the first and the last sentence shows the copy spans the whole text, whatever
  // separates the paragraphs.
  EXPECT_NE(all.find(L"Первая фраза здесь."), std::wstring::npos) << win::Utf8FromWide(all);
  EXPECT_NE(all.find(L"Fourth sentence last."), std::wstring::npos) << win::Utf8FromWide(all);
}

}  // namespace
