// The clipboard's text opened as a book through the conductor on its engine thread, and
// the full-text search of the open book.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/formats/text/clipboard_handler_clipboard.h"
#include "foundation/message_records.h"
#include "platform/win/user.h"
#include "tests/engine/conductor/conductor_test_host.h"

namespace {

using conductortest::ConductorHost;
using conductortest::HighlightedIds;

// The clipboard the conductor's clipboard handler reads; format 0 offers nothing.
void PutOnClipboard(win::UINT format, const std::u16string& text) {
  std::vector<unsigned char> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  MemoryClipboard::Content content;
  if (format != 0) content.emplace_back(format, std::move(bytes));
  ProcessClipboard().SetContent(std::move(content));
}

TEST(ConductorClipboardSearch, TheClipboardsTextOpensAsABookAndIsSearched) {
  ConductorHost host;
  PutOnClipboard(win::CF_UNICODETEXT, u"Первая строка текста. A needle in the second one.\nLast needle line.");
  ASSERT_TRUE(host.WaitFor([&] { return host.Conductor().book.HasClipboardText(); }));
  ASSERT_EQ(host.OpenClipboard(), 0);
  ASSERT_TRUE(host.WaitFor([&] { return !HighlightedIds(host.View()).empty(); }));
  host.Settle();
  EXPECT_NE(host.Conductor().book.GetFormat(), nullptr);
  EXPECT_FALSE(host.Conductor().state.HoldsPreviousBook());
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());

  CZEPSearchItemInfo record;
  record.SetSearchText(L"NEEDLE");
  int result = -1;
  host.OnEngine([&] { result = host.Conductor().navigation.Search(&record, 2); });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(record.m_bFailed);
  EXPECT_EQ(record.m_nState, CZEPSearchItemInfo::kStateCompleted);
  EXPECT_EQ(record.GetHits().size(), host.Conductor().navigation.GetSearchResults().size());
  EXPECT_GE(record.GetHits().size(), 2u);
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());

  // Nothing to search for, or no book: failure, recorded as such.
  CZEPSearchItemInfo empty;
  host.OnEngine([&] { result = host.Conductor().navigation.Search(&empty, 2); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(empty.m_bFailed);
}

// A clipboard without text opens nothing; the book open before stays open and shown,
// also after the owner's restore that follows a failed open.
TEST(ConductorClipboardSearch, AClipboardWithoutTextLeavesTheOpenBook) {
  ConductorHost host;
  PutOnClipboard(win::CF_UNICODETEXT, u"The book that stays open.");
  ASSERT_TRUE(host.WaitFor([&] { return host.Conductor().book.HasClipboardText(); }));
  ASSERT_EQ(host.OpenClipboard(), 0);
  host.Settle();
  const CFormatBase* open = host.Conductor().book.GetFormat();
  ASSERT_NE(open, nullptr);

  PutOnClipboard(0, u"");
  ASSERT_TRUE(host.WaitFor([&] { return !host.Conductor().book.HasClipboardText(); }));
  EXPECT_EQ(host.OpenClipboard(), 1);
  host.Settle();
  EXPECT_EQ(host.Conductor().book.GetFormat(), open);
  EXPECT_FALSE(host.Conductor().engine.IsCommandPending());
  EXPECT_EQ(host.EngineCommand([](CConductorFaces c) { return c.navigation.GoToTop(1); }), 0);
}

}  // namespace
