// The bookmark bar driven by the wrapper's messages, its pins clicked and stacked.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "library_gui_support.h"
#include "platform/mfc/controls.h"
#include "ui/library/bookmark_bar.h"

using namespace mfc;

namespace {

// Stands in for the wrapper: it subscribes to the pin click message and keeps the two parameters
// of each one as a pair, in the order of arrival.
class ClickListener : public CMessageTarget {
 public:
  MessageSubscriptions GetSubscriptions() override { return {{ZEP_BRIOWRAPPER_BOOKMARKPINCLICK, DELIVERY_DIRECT}}; }
  int OnRoutedMessage(unsigned int, WPARAM id, LPARAM value) override {
    clicks.emplace_back(static_cast<int>(id), static_cast<int>(value));
    return 0;
  }
  std::vector<std::pair<int, int>> clicks;
};

// A bar inside a visible host window, since a pin counts as visible only when its parents are. The
// listener leaves the router in TearDown, while it still exists.
class BookmarkBar : public testing::Test {
 protected:
  void SetUp() override {
    tgtest::SetUpLibraryGui();
    ASSERT_TRUE(host.CreateEx(0, L"static", L"host", WS_VISIBLE, RECT{0, 0, 200, 400}, nullptr, 0));
    ASSERT_TRUE(bar.Create(nullptr, L"bar", WS_CHILD | WS_VISIBLE, RECT{0, 0, 30, 400}, &host, 77));
    CMessageRouter::GetRouter().AddTarget(&listener);
  }
  void TearDown() override { CMessageRouter::GetRouter().RemoveTarget(&listener); }

  LRESULT Send(UINT message, WPARAM w, LPARAM l) { return bar.SendMessage(message, w, l); }
  // Creates, places and shows or hides a pin by three messages. The rectangle becomes a position
  // and a size: {2, 40, 26, 64} is sent as 2, 40 and 24 by 24. It sends no update, so a test does
  // that itself before looking at the layout.
  void AddPin(int id, bool shown, RECT at) {
    BookmarkPinDescription pin{id, L"Pin " + std::to_wstring(id), L""};
    ASSERT_EQ(Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARCREATEPIN, 0, reinterpret_cast<LPARAM>(&pin)), 1);
    BookmarkPinMove move{id, at.left, at.top, at.right - at.left, at.bottom - at.top};
    Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARMOVEPIN, 0, reinterpret_cast<LPARAM>(&move));
    Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARSHOWPIN, shown ? 1 : 0, id);
  }
  bool Visible(int id) { return bar.GetDlgItem(id) && bar.GetDlgItem(id)->IsWindowVisible(); }

  CWnd host;
  CBookmarkBarWnd bar;
  ClickListener listener;
};

// Pins 1 and 2 share one place, 3 is hidden by request and 4 stands apart. Of the stacked pair the
// first is shown until the second becomes active.
TEST_F(BookmarkBar, StackedPinsShowOneAndAnActiveOneFirst) {
  AddPin(1, true, {2, 40, 26, 64});
  AddPin(2, true, {2, 40, 26, 64});
  AddPin(3, false, {2, 100, 26, 124});
  AddPin(4, true, {2, 200, 26, 224});
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, 0, 0);
  EXPECT_TRUE(Visible(1));
  EXPECT_FALSE(Visible(2));
  EXPECT_FALSE(Visible(3));
  EXPECT_TRUE(Visible(4));

  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, 1, 2);
  EXPECT_EQ(Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, 0, 2), 1);
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, 0, 0);
  EXPECT_FALSE(Visible(1));
  EXPECT_TRUE(Visible(2));

  RECT rect{};
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARGETPINRECT, 4, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.top, 200);
  EXPECT_EQ(rect.bottom, 224);
  // There is no pin 99. The rectangle still holds pin 4's values, so a bottom of 0 proves that it
  // was overwritten.
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARGETPINRECT, 99, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.bottom, 0);

  // A move to where the pin already is asks for no new layout.
  BookmarkPinMove same{4, 2, 200, 24, 24};
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARMOVEPIN, 0, reinterpret_cast<LPARAM>(&same));
  EXPECT_FALSE(bar.IsDirty());
  EXPECT_EQ(Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEPIN, 0, 4), 1);
  // Removing the same pin again also answers 1, and the three pins left show that no other one
  // went with it.
  EXPECT_EQ(Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEPIN, 0, 4), 1);
  EXPECT_EQ(bar.GetPins().size(), 3u);
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEALLPINS, 0, 0);
  EXPECT_TRUE(bar.GetPins().empty());
}

TEST_F(BookmarkBar, ClicksReachTheWrapperAsTold) {
  AddPin(5, true, {2, 40, 26, 64});
  AddPin(6, true, {2, 80, 26, 104});
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, 1, 6);
  Send(ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, 0, 0);
  struct Case {
    int id;
    UINT code;
    std::vector<std::pair<int, int>> reports;
  };
  // Pin 5 is inactive and 6 active. A double click on 5 reports twice, with 1 and then 0, while
  // one on 6 reports once. There is no pin 7, so its command reports nothing.
  const Case cases[] = {
      {5, BN_CLICKED, {{5, 0}}}, {5, BN_DOUBLECLICKED, {{5, 1}, {5, 0}}},
      {6, BN_CLICKED, {{6, 1}}}, {6, BN_DOUBLECLICKED, {{6, 1}}},
      {7, BN_CLICKED, {}},
  };
  for (const Case& c : cases) {
    listener.clicks.clear();
    tgtest::Command(bar, static_cast<UINT>(c.id), c.code);
    EXPECT_EQ(listener.clicks, c.reports) << c.id << " " << c.code;
  }
  // From the keyboard: a focused pin takes Space as a click.
  listener.clicks.clear();
  bar.GetDlgItem(5)->SetFocus();
  // 0x20 is the key code of Space. The report equals that of a mouse click on the inactive pin 5.
  bar.GetDlgItem(5)->SendMessage(WM_KEYDOWN, 0x20, 0);
  EXPECT_EQ(listener.clicks, (std::vector<std::pair<int, int>>{{5, 0}}));
}

}  // namespace
