/*
 * Runs CClipboardHandler against an in-memory clipboard. A handler is a child window that joins
 * the clipboard's viewer chain; when content is set, the chain is told, the handler reads the
 * formats into streams and notifies its parent, whose window procedure counts the messages. The
 * tests set content as raw byte blocks and then ask the handler for its streams and format names.
 * Handlers are locals of the tests, so they go before the fixture's parent window and clipboard
 * do.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/text/clipboard_handler.h"
#include "engine/formats/text/clipboard_handler_clipboard.h"
#include "foundation/app_messages.h"
#include "platform/win/win.h"
#include "platform/xml/memory_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Keyed by window and kept for the whole run without a reset, so a test reads the count of its own
// parent or compares it with an earlier value.
std::map<win::HWND, int>& ContentChanges() {
  static std::map<win::HWND, int> changes;
  return changes;
}

// A window that counts the handler's content-change notifications.
win::HWND MakeParent() {
  // The static makes the registration happen once: a window class name cannot be registered a
  // second time while it is in use.
  static const bool registered = [] {
    win::WNDCLASSW windowClass;
    windowClass.lpszClassName = L"TGClipboardTestParent";
    // The lambda captures nothing, as it must to serve as a plain function pointer; that is why
    // the counts sit behind a function and not in the fixture.
    windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
      if (message == ZEP_CLIPBOARDHANDLER_CONTENTCHANGE) ++ContentChanges()[hwnd];
      return win::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    return win::RegisterClassW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return win::CreateWindowExW(0, L"TGClipboardTestParent", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
}

// Clipboard text ends in a zero. It stays in the block, and streams that keep the text as offered
// are compared with it included.
Bytes Narrow(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// One unit more than the text, all zero at first, so the last two bytes are the terminator: "Bold"
// takes 10 bytes.
Bytes Wide(const std::u16string& text) {
  Bytes bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

Bytes StreamBytes(const CClipboardHandler::Stream& stream) {
  // A missing stream and an empty one look alike in the result; tests that must tell them apart
  // check the pointer.
  if (!stream) return {};
  return Bytes(stream->Bytes().begin(), stream->Bytes().end());
}

// The placeholders are as wide as the ten digits that replace them, so filling them in moves
// nothing and offsets taken from the header's size stay right. The header is 55 bytes long, so
// StartHTML becomes 0000000055 and EndHTML is 55 plus the document's size, one past its last byte.
std::string HtmlClip(const std::string& document, int startDelta = 0) {
  const std::string header = "Version:0.9\r\nStartHTML:SSSSSSSSSS\r\nEndHTML:EEEEEEEEEE\r\n";
  const size_t start = header.size();
  const size_t end = start + document.size();
  std::string clip = header + document;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010zu", start + startDelta);
  clip.replace(clip.find("SSSSSSSSSS"), 10, digits);
  std::snprintf(digits, sizeof digits, "%010zu", end);
  clip.replace(clip.find("EEEEEEEEEE"), 10, digits);
  return clip;
}

class ClipboardHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    parent = MakeParent();
    ASSERT_NE(parent, nullptr);
    // The handler reports format names in lower case and is asked for them that way, as in "html
    // format" below.
    html = clipboard.RegisterFormat("HTML Format");
    rtf = clipboard.RegisterFormat("Rich Text Format");
    other = clipboard.RegisterFormat("Some Other Format");
  }
  void TearDown() override { win::DestroyWindow(parent); }
  std::unique_ptr<CClipboardHandler> MakeHandler() {
    auto handler = std::make_unique<CClipboardHandler>(&clipboard);
    // EXPECT and not ASSERT, which can only be used in functions returning void.
    EXPECT_TRUE(handler->Create(parent));
    return handler;
  }

  // Handlers are given a pointer to it, so it has to outlive them.
  MemoryClipboard clipboard;
  win::HWND parent = nullptr;
  win::UINT html = 0, rtf = 0, other = 0;
};

TEST_F(ClipboardHandlerTest, IsAHiddenChildThatReadsTheContentAtOnce) {
  // Set before the handler exists, so the single notification counted below comes from the reading
  // done on creation.
  clipboard.SetContent({{CF_UNICODETEXT, Wide(u"Already there.")}});
  auto handler = MakeHandler();
  EXPECT_EQ(win::GetParent(handler->GetSafeHwnd()), parent);
  EXPECT_EQ(win::GetDlgCtrlID(handler->GetSafeHwnd()), 1234);
  EXPECT_EQ(ContentChanges()[parent], 1);
  EXPECT_TRUE(handler->IsFormatAvailable("unicode text"));
  CClipboardHandler::Stream stream;
  // A null output pointer is answered with 1.
  EXPECT_EQ(handler->GetContentStream(nullptr), 1);
  ASSERT_EQ(handler->GetContentStream(&stream), 0);
  EXPECT_EQ(StreamBytes(stream), Wide(u"Already there."));
}

TEST_F(ClipboardHandlerTest, KeepsTheClipboardsOwnTextAndConvertsOnlyWhatIsMissing) {
  // The offered names are those of the clipboard itself, in its order; a text the handler converts
  // is not added. With narrow text only, the Unicode stream is filled while the list still holds
  // just "ansi text".
  struct Case {
    const char* what;
    MemoryClipboard::Content content;
    Bytes unicode;
    Bytes ansi;
    std::vector<std::string> offered;
  };
  // The bytes C3 A9 and the unit 00E9 stand for each other, so narrow text is taken as UTF-8. OEM
  // text serves as the narrow stream but is not converted to Unicode, and the numbered format
  // without a registered name is left out of the offered names.
  const std::vector<Case> cases = {
      {"editor",
       {{CF_UNICODETEXT, Wide(u"Own wide \u00E9")}, {CF_TEXT, Narrow("own narrow")}},
       Wide(u"Own wide \u00E9"),
       Narrow("own narrow"),
       {"unicode text", "ansi text"}},
      {"narrow first",
       {{CF_TEXT, Narrow("own narrow")}, {CF_UNICODETEXT, Wide(u"Own wide")}},
       Wide(u"Own wide"),
       Narrow("own narrow"),
       {"ansi text", "unicode text"}},
      {"narrow only", {{CF_TEXT, Narrow("caf\xC3\xA9")}}, Wide(u"caf\u00E9"), Narrow("caf\xC3\xA9"), {"ansi text"}},
      {"wide only",
       {{CF_UNICODETEXT, Wide(u"caf\u00E9")}},
       Wide(u"caf\u00E9"),
       Narrow("caf\xC3\xA9"),
       {"unicode text"}},
      {"oem only", {{CF_OEMTEXT, Narrow("dos text")}}, {}, Narrow("dos text"), {"oem text"}},
      {"other formats", {{other, Narrow("x")}, {2, Bytes{1, 2}}}, {}, {}, {"some other format"}},
      {"empty", {}, {}, {}, {}},
  };
  // One handler serves all cases, so each change of content must also clear what the case before
  // left behind.
  auto handler = MakeHandler();
  for (const Case& c : cases) {
    clipboard.SetContent(c.content);
    EXPECT_EQ(StreamBytes(handler->GetAnsiTextStream()), c.ansi) << c.what;
    CClipboardHandler::Stream unicode;
    // Succeeds even when there is no Unicode text; its absence shows as a null stream.
    ASSERT_EQ(handler->GetContentStream(&unicode), 0);
    EXPECT_EQ(StreamBytes(unicode), c.unicode) << c.what;
    EXPECT_EQ(unicode == nullptr, c.unicode.empty()) << c.what;
    std::vector<std::string> offered;
    for (const auto& format : handler->GetOfferedFormats()) offered.push_back(format.first);
    EXPECT_EQ(offered, c.offered) << c.what;
    EXPECT_EQ(CClipboardHandler::IsClipboardTextAvailable(&clipboard), !c.unicode.empty()) << c.what;
  }
  EXPECT_FALSE(handler->IsFormatAvailable("unicode text"));
}

TEST_F(ClipboardHandlerTest, HtmlClipGivesItsWholeDocument) {
  const std::string document = "<html><body><!--StartFragment-->Bold<!--EndFragment--></body></html>";
  auto handler = MakeHandler();
  clipboard.SetContent({{html, Narrow(HtmlClip(document))}, {CF_UNICODETEXT, Wide(u"Bold")}});
  EXPECT_TRUE(handler->IsFormatAvailable("html format"));
  // Exactly the bytes between the two offsets: neither the header nor the block's final zero is
  // part of the stream.
  EXPECT_EQ(StreamBytes(handler->GetHtmlStream()), Bytes(document.begin(), document.end()));

  // After the missing version come a start behind the end, an end beyond the block, a header cut
  // off within a number, and a block of nothing but the final zero. Each gives no stream at all.
  const std::vector<std::string> broken = {
      "StartHTML:0000000010\r\nEndHTML:0000000020\r\n<html></html>",  // no version
      "Version:0.9\r\nStartHTML:0000000100\r\nEndHTML:0000000020\r\n<html></html>",
      "Version:0.9\r\nStartHTML:0000000010\r\nEndHTML:0000099999\r\n<html></html>",
      "Version:0.9\r\nStartHTML:000",
      "",
  };
  for (const std::string& clip : broken) {
    clipboard.SetContent({{html, Narrow(clip)}});
    EXPECT_EQ(handler->GetHtmlStream(), nullptr) << clip;
  }
}

TEST_F(ClipboardHandlerTest, RichTextIsKeptAsOffered) {
  auto handler = MakeHandler();
  const Bytes rich = Narrow("{\\rtf1 hello}");
  clipboard.SetContent({{rtf, rich}});
  EXPECT_EQ(StreamBytes(handler->GetRtfStream()), rich);
  clipboard.SetContent({{CF_TEXT, Narrow("plain")}});
  EXPECT_EQ(handler->GetRtfStream(), nullptr);
}

TEST_F(ClipboardHandlerTest, AClipboardHeldOpenStillNotifies) {
  auto handler = MakeHandler();
  clipboard.SetContent({{CF_TEXT, Narrow("first")}});
  const int before = ContentChanges()[parent];
  // While another window holds the clipboard open the handler cannot read it. It drops "first",
  // notifies once all the same, and does not read again after the close.
  ASSERT_TRUE(clipboard.Open(parent));
  clipboard.SetContent({{CF_TEXT, Narrow("second")}});
  clipboard.Close();
  EXPECT_EQ(ContentChanges()[parent], before + 1);
  EXPECT_EQ(handler->GetAnsiTextStream(), nullptr);
  EXPECT_FALSE(handler->IsFormatAvailable("ansi text"));
  // This asks the clipboard and not the handler, so it sees "second" after the close, but answers
  // false while the clipboard is held open.
  EXPECT_TRUE(CClipboardHandler::IsClipboardTextAvailable(&clipboard));
  ASSERT_TRUE(clipboard.Open(parent));
  EXPECT_FALSE(CClipboardHandler::IsClipboardTextAvailable(&clipboard));
  clipboard.Close();
}

TEST_F(ClipboardHandlerTest, TheViewerChainStaysIntact) {
  auto first = MakeHandler();
  auto second = MakeHandler();
  auto third = MakeHandler();
  // The newest viewer heads the chain, so it runs from third to second to first.
  EXPECT_EQ(third->GetNextViewer(), second->GetSafeHwnd());
  EXPECT_EQ(second->GetNextViewer(), first->GetSafeHwnd());
  EXPECT_EQ(first->GetNextViewer(), nullptr);

  // Every viewer of the chain hears of a change.
  clipboard.SetContent({{CF_TEXT, Narrow("all")}});
  for (auto* handler : {first.get(), second.get(), third.get()}) EXPECT_TRUE(handler->IsFormatAvailable("ansi text"));

  // The middle one leaves: the first of the chain passes that on to the one before it,
  // which takes over the leaver's successor.
  const win::HWND firstWindow = first->GetSafeHwnd();
  second.reset();
  EXPECT_EQ(third->GetNextViewer(), firstWindow);
  clipboard.SetContent({{CF_UNICODETEXT, Wide(u"after")}});
  EXPECT_TRUE(first->IsFormatAvailable("unicode text"));

  // The last one leaves: nobody is left pointing at it.
  first.reset();
  EXPECT_EQ(third->GetNextViewer(), nullptr);
  clipboard.SetContent({{CF_TEXT, Narrow("end")}});
  EXPECT_TRUE(third->IsFormatAvailable("ansi text"));

  // Destroying the parent takes the handler's window, and its place in the chain, along.
  win::DestroyWindow(parent);
  // The handler object outlives its window and then answers with a null handle.
  EXPECT_EQ(third->GetSafeHwnd(), nullptr);
  // TearDown destroys whatever parent is set, so the destroyed one is replaced.
  parent = MakeParent();
  auto fresh = MakeHandler();
  EXPECT_EQ(fresh->GetNextViewer(), nullptr);
}

// The offsets are returned as written, without comparing them with where the document starts: both
// 47 and 60 fall inside this header of 77 bytes, and they are in order and within the block of 85.
// Lines here end in a bare line feed, where the clips above use a carriage return as well.
TEST(ClipboardHeaderTest, ParsesTheOffsetsOfTheHeader) {
  const std::string clip = "Version:1.0\nStartHTML:0000000047\nEndHTML:0000000060\nStartFragment:0000000000\n<b>x</b>";
  Bytes block(clip.begin(), clip.end());
  size_t start = 0, end = 0;
  ASSERT_TRUE(ParseHtmlClipHeader(block, start, end));
  EXPECT_EQ(start, 47u);
  EXPECT_EQ(end, 60u);
}

}  // namespace
