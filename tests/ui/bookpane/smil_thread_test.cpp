#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formats/daisy/format_daisy.h"
#include "foundation/app_messages.h"
#include "tests/engine/formats/daisy_test_book.h"
#include "ui/bookpane/smil_thread.h"

namespace {

using daisytest::Ncc;
using daisytest::Smil;
using daisytest::TempFolder;
using IdList = std::list<std::wstring>;

std::string Text(const std::string& src) { return "<par><text src=\"" + src + "\"/></par>"; }

TEST(SmilThreadTest, KeepsTheFragmentOfEveryTextSource) {
  TempFolder folder;
  folder.Write("a.smil", Smil(Text("c.html#One") + Text("#two") + Text("c.html") + Text("c.html#") +
                              Text("c.html#x#y") + Text("c.html#One")));
  folder.Write("empty.smil", Smil("<par><audio src=\"a.mp3\"/></par>"));
  folder.Write("broken.smil", "<smil><body>");
  folder.Write("sub/a.smil", Smil(Text("d.html#later")));

  const SmilIdMap map =
      CSMILThread::BuildSmilIdMap({folder.File("a.smil"), folder.File("empty.smil"), folder.File("broken.smil"),
                                   folder.File("missing.smil"), folder.File("sub/a.smil")});
  // A file that cannot be read gets no entry; one without text gets an empty list; two
  // files of one name in different folders keep their own ids.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(folder.File("a.smil")), (IdList{L"One", L"two", L"x#y", L"One"}));
  EXPECT_EQ(map.at(folder.File("sub/a.smil")), (IdList{L"later"}));
  EXPECT_EQ(map.at(folder.File("empty.smil")), IdList{});
}

// A wrapper window of the test thread that notes the done messages.
struct Wrapper {
  Wrapper() {
    win::WNDCLASSW windowClass{};
    windowClass.lpszClassName = L"SmilThreadTestWrapper";
    windowClass.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
      return win::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    win::RegisterClassW(&windowClass);
    hwnd = win::CreateWindowExW(0, L"SmilThreadTestWrapper", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  }
  ~Wrapper() { win::DestroyWindow(hwnd); }

  // Waits for the next done message and answers its request number.
  win::WPARAM WaitForDone() const {
    win::MSG msg{};
    while (win::GetMessageW(&msg, hwnd, 0, 0) > 0)
      if (msg.message == ZEP_ON_BRIOWRAPPER_GETSMILIDDONE) return msg.wParam;
    return 0;
  }

  win::HWND hwnd = nullptr;
};

TEST(SmilThreadTest, HandsTheIdsOfTheOpenBookToIt) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1><a href=\"A.smil#p\">A</a></h1><h1><a href=\"b.smil#p\">B</a></h1>"
                               "<h1><a href=\"знаки/b.smil#p\">C</a></h1>"));
  folder.Write("A.smil", Smil(Text("t.html#A1")));
  folder.Write("b.smil", Smil(Text("t.html#b1")));
  folder.Write("знаки/b.smil", Smil(Text("../t.html#c1")));
  CXMLReaderBase reader;
  CFormatDAISY book;
  book.SetReader(&reader);
  ASSERT_EQ(book.OpenFile(folder.File("ncc.html")), 0);

  Wrapper wrapper;
  CSMILThread thread;
  thread.SetWrapperWindow(wrapper.hwnd);
  ASSERT_TRUE(thread.Start());

  const win::WPARAM request = thread.StartForBook(book);
  ASSERT_NE(request, 0u);
  EXPECT_EQ(wrapper.WaitForDone(), request);
  EXPECT_EQ(thread.GetSmilIdMap().size(), 3u);
  EXPECT_EQ(thread.HandOver(&book, request), 0);
  // The ids of a book of many thousand phrases are held once, by the book.
  EXPECT_TRUE(thread.GetSmilIdMap().empty());
  // The book compares in lower case; the reference's SMIL file is found through the map,
  // also where another folder has a file of the same name.
  EXPECT_EQ(book.FindSmilForReference(L"a1"), book.SmilIdKey(L"A.smil"));
  EXPECT_EQ(book.FindSmilForReference(L"b1"), book.SmilIdKey(L"b.smil"));
  EXPECT_EQ(book.FindSmilForReference(L"c1"), book.SmilIdKey(L"знаки/b.smil"));

  // A second book reuses the thread; the done message of the first one no longer counts.
  TempFolder other;
  other.Write("ncc.html", Ncc("", "<h1><a href=\"c.smil#p\">C</a></h1>"));
  other.Write("c.smil", Smil(Text("t.html#c1")));
  CFormatDAISY second;
  second.SetReader(&reader);
  ASSERT_EQ(second.OpenFile(other.File("ncc.html")), 0);
  const win::WPARAM next = thread.StartForBook(second);
  EXPECT_FALSE(thread.IsCurrentRequest(request));
  EXPECT_NE(thread.HandOver(&second, request), 0);
  EXPECT_EQ(wrapper.WaitForDone(), next);
  EXPECT_EQ(thread.HandOver(&second, next), 0);
  EXPECT_EQ(second.FindSmilForReference(L"c1"), second.SmilIdKey(L"c.smil"));
  EXPECT_EQ(second.FindSmilForReference(L"a1"), L"");

  // A book that read every SMIL file itself meanwhile (for its playing time) takes
  // nothing, and the thread does not keep what it read either.
  const win::WPARAM again = thread.StartForBook(second);
  EXPECT_EQ(wrapper.WaitForDone(), again);
  second.GetTotalTime();
  ASSERT_TRUE(second.SmilIdsRead());
  EXPECT_NE(thread.HandOver(&second, again), 0);
  EXPECT_TRUE(thread.GetSmilIdMap().empty());
  EXPECT_EQ(second.FindSmilForReference(L"c1"), second.SmilIdKey(L"c.smil"));
  EXPECT_TRUE(thread.Stop());
}

}  // namespace
