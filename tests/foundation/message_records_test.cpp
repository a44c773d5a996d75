/*
 * Checks the records that travel with routed messages: their values on construction, how search
 * hits are copied in, and the exchange between sender and receiver. In that exchange the sender
 * owns the record and passes its address in wParam; the receiver copies what it needs and sets
 * m_bHandled before the send returns.
 */
#include "foundation/message_records.h"
#include "foundation/message_router.h"
#include "platform/win/test_window.h"

#include <gtest/gtest.h>

#include <memory>

using namespace win;

TEST(MessageRecords, ConstructedValues) {
  CZEPNavigationItemInfo navigation;
  EXPECT_EQ(navigation.m_nKind, 0);
  EXPECT_FALSE(navigation.m_bHandled);
  EXPECT_TRUE(navigation.GetFirstText().empty());
  EXPECT_EQ(navigation.m_nIndex, -1);
  EXPECT_EQ(navigation.m_dPosition, 0.0);

  CZEPMaterialItemInfo material;
  EXPECT_EQ(material.m_nCommand, 0);
  EXPECT_EQ(material.m_nWidth, -1) << "the video size is unknown until set";
  EXPECT_EQ(material.m_nHeight, -1);
  EXPECT_FALSE(material.m_bFirstShow || material.m_bFirstKeep || material.m_bSecondShow || material.m_bSecondKeep);

  CZEPSearchItemInfo search;
  EXPECT_EQ(search.m_nState, 0);
  EXPECT_FALSE(search.m_bFailed);
  EXPECT_TRUE(search.GetHits().empty());
  // Unlike the other flags checked here, these two start out set.
  EXPECT_TRUE(search.m_bFlagA && search.m_bFlagB);

  CZEPAudioPlaybackItemInfo audio;
  EXPECT_EQ(audio.m_nCommand, 0);
  // Neither value is zero, so a record filled with zeros is not the same as a constructed one.
  EXPECT_EQ(audio.m_nLevel, 100);
  EXPECT_EQ(audio.m_nLast, 1);
}

TEST(MessageRecords, SearchHitsKeepTheShownOrderAndAreCopied) {
  // The arguments come as text, target, label, kind, but the label is stored ahead of the target,
  // so index 1 is the label and index 2 the target.
  CSearchHitTexts hit = MakeSearchHitTexts(L"found", L"target#1", L"Chapter 2", L"chapter");
  EXPECT_EQ(hit, (CSearchHitTexts{L"found", L"Chapter 2", L"target#1", L"chapter"}))
      << "found text, context label, target, kind";

  CSearchHitList hits{hit};
  CZEPSearchItemInfo search;
  search.AssignHits(hits);
  // Changes both an element and the length of the source list, so that sharing either would show.
  hits.front()[0] = L"changed";
  hits.push_back(hit);
  ASSERT_EQ(search.GetHits().size(), 1u) << "the record keeps its own copy";
  EXPECT_EQ(search.GetHits().front()[0], L"found");
  // The source is the record's own list, which would be lost if the old hits were cleared before
  // copying.
  search.AssignHits(search.GetHits());
  EXPECT_EQ(search.GetHits().size(), 1u) << "assigning the list to itself changes nothing";
}

TEST(MessageRecords, BookmarkPinInfo) {
  CBookmarkPinInfo pin = MakeBookmarkPinInfo(3, L"Title", L"Note");
  EXPECT_EQ(pin.nPinNumber, 3);
  EXPECT_EQ(pin.strTitle, L"Title");
  EXPECT_EQ(pin.strNote, L"Note");
}

TEST(MessageRecords, ReceiverCopiesFromASendersLocalRecord) {
  // The receiver sees the record during the routed send, copies the text, and flags it
  // handled; the sender reads the flag after the call, and the copy outlives the record.
  class Receiver : public CMessageTarget {
   public:
    Receiver() {
      m_hTargetWnd = tgtest::MakeWindow([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // The window also gets messages of its own, for instance while being created, so
        // everything but the routed one is ignored.
        if (message != WM_USER + 1 || !wParam) return 0;
        auto* record = reinterpret_cast<CZEPNavigationItemInfo*>(wParam);
        if (record->m_nKind == CZEPNavigationItemInfo::kGoToPosition && !record->GetFirstText().empty()) {
          kept = record->GetFirstText();
          record->m_bHandled = true;
        }
        return 0;
      });
    }
    ~Receiver() override { DestroyWindow(m_hTargetWnd); }
    // Sending is what keeps the pointer valid: a posted message could arrive after the sender has
    // freed its record.
    MessageSubscriptions GetSubscriptions() override { return {{WM_USER + 1, DELIVERY_SEND}}; }
    std::wstring kept;
  } receiver;
  CMessageRouter router;
  router.AddTarget(&receiver);

  struct Case {
    int kind;
    const wchar_t* first;
    bool handled;
  };
  // Only kind 2 with a text is handled; an empty text or another kind leaves the flag false.
  for (Case c : {Case{2, L"ncc.html##3", true}, Case{2, L"", false}, Case{1, L"x", false}, Case{0, L"x", false}}) {
    auto record = std::make_unique<CZEPNavigationItemInfo>();
    record->m_nKind = c.kind;
    record->SetFirstText(c.first);
    router.RouteMessage(WM_USER + 1, reinterpret_cast<WPARAM>(record.get()), 0);
    EXPECT_EQ(record->m_bHandled, c.handled) << "kind " << c.kind;
  }
  // The record of the first case is long freed, and the later cases did not overwrite the copy.
  EXPECT_EQ(receiver.kept, L"ncc.html##3");
  router.RemoveTarget(&receiver);
}
