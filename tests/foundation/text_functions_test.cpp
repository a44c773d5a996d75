/*
 * Pins down the text helpers through tables of inputs and expected results: wide and narrow
 * conversion, lower-casing, trimming, numbers, Base64, and reading one attribute out of a tag.
 * Tests that need files write their bytes into a ScratchFolder of their own, so they share no
 * state. The last test counts how often the kernel reports a file opened during one attribute
 * read.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "foundation/file_scratch_support.h"
#include "foundation/text_functions.h"

TEST(TextFunctions, NarrowAndWide) {
  EXPECT_EQ(ToNarrow(L"a\u00e9\u4e2d"), "a\xC3\xA9\xE4\xB8\xAD");
  // The explicit length of 5 keeps the zero and "cd" in the argument; without it std::string
  // itself would end at the zero and the check would show nothing.
  EXPECT_EQ(ToWide(std::string("ab\0cd", 5)), L"ab") << "stops at the first zero";
  EXPECT_EQ(ToWide(static_cast<const char*>(nullptr)), L"");
  // A lone low surrogate has no valid UTF-8 form, so it cannot survive the round trip; what
  // replaces it is left open.
  std::wstring outside(1, static_cast<wchar_t>(0xDC00));
  EXPECT_NE(ToWide(ToNarrow(outside)), outside);
}

// The neighbours matter because setting bit 0x20 without a range check would turn '@' (0x40) into
// '`' (0x60) and '[' (0x5B) into '{' (0x7B).
TEST(TextFunctions, LowerAsciiLowersOnlyAToZ) {
  const struct {
    const wchar_t* text;
    const wchar_t* lower;
  } cases[] = {
      {L"SysTreeView32", L"systreeview32"},
      {L"LevelHD", L"levelhd"},
      {L"@[`{", L"@[`{"},                    // the neighbours of the letters
      {L"\u00c9T\u0130", L"\u00c9t\u0130"},  // nothing outside ASCII
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(LowerAscii(c.text), c.lower) << ToNarrow(c.text);
}

TEST(TextFunctions, CharacterTestsAndTrimming) {
  for (char c : {'.', '?', '!', ':'}) EXPECT_TRUE(IsSentenceEnd(c)) << c;
  for (char c : {';', '\r', ',', 'a'}) EXPECT_FALSE(IsSentenceEnd(c)) << c;
  EXPECT_TRUE(IsSentenceEndOrNewline('\r'));
  EXPECT_TRUE(IsSentenceEndOrNewline('\n'));
  EXPECT_FALSE(IsSentenceEndOrNewline(';'));

  struct Case {
    std::wstring in;
    std::wstring left, right, nospaces;
    // The counts are characters removed. In the first case TrimLeft drops space, tab, CR and LF
    // (4), TrimRight drops space and LF (2), and RemoveSpaces drops three spaces but keeps tabs
    // and line ends. The no-break space U+00A0 stays in all three.
    int leftCount, rightCount, spaces;
  } cases[] = {
      {L" \t\r\nab c \n", L"ab c \n", L" \t\r\nab c", L"\t\r\nabc\n", 4, 2, 3},
      {L"   ", L"", L"", L"", 3, 3, 3},
      {L"", L"", L"", L"", 0, 0, 0},
      {L"\u00a0x", L"\u00a0x", L"\u00a0x", L"\u00a0x", 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::wstring l = c.in, r = c.in, s = c.in;
    EXPECT_EQ(TrimLeft(l), c.leftCount);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(TrimRight(r), c.rightCount);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(RemoveSpaces(s), c.spaces);
    EXPECT_EQ(s, c.nospaces);
  }
  std::string narrow = "ab \r\n";
  EXPECT_EQ(TrimRightA(narrow), 3);
  EXPECT_EQ(narrow, "ab");
  std::wstring bstr;
  EXPECT_EQ(CopyToBstr(L"x", bstr), 0);
  EXPECT_EQ(bstr, L"x");
}

TEST(TextFunctions, NumbersAndBase64) {
  struct L {
    std::string in;
    // Leading zeros do not mean octal, which would make 012345 into 5349. Parsing stops at the
    // first non-digit, and text without digits gives 0, just like a real zero.
    long out;
  } longs[] = {{"  0000012345", 12345}, {"-7x", -7}, {"", 0}, {"x", 0}};
  for (const auto& c : longs) EXPECT_EQ(StringToLong(c.in), c.out) << c.in;
  struct B {
    // In the last case FF FE FD splits into the 6-bit values 63, 63, 59, 61, which are "//79";
    // sign-extended chars would spoil them.
    std::string in, out;
  } base64[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : base64) EXPECT_EQ(Base64EncodeString(c.in), c.out);
  std::string sixty(60, 'x');
  std::string encoded = Base64EncodeString(sixty);
  EXPECT_EQ(encoded.size(), 80u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

TEST(TextFunctions, TagAttribute) {
  struct Case {
    std::wstring tag;
    // The value of attribute is expected only if conditionAttribute holds conditionValue. Names
    // and the condition value match in any case, blanks may surround '=', and the value must stand
    // in closed double quotes.
    std::wstring attribute, conditionAttribute, conditionValue, expected;
  } cases[] = {
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", L"content", L"http-equiv",
       L"content-type", L"text/html; charset=UTF-8"},
      {L"<META CONTENT = \"a\" HTTP-EQUIV=\"content-TYPE\">", L"content", L"http-equiv", L"content-type", L"a"},
      {L"<meta http-equiv=\"refresh\" content=\"5\">", L"content", L"http-equiv", L"content-type", L""},
      {L"<meta content=\"x\">", L"content", L"", L"", L"x"},
      {L"<meta content=\"unclosed>", L"content", L"", L"", L""},
      {L"<meta name=\"contents\" content=\"y\">", L"content", L"", L"", L"y"},
      {L"<link content=\"z\">", L"content", L"", L"", L""},
      {L"<meta content='single'>", L"content", L"", L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetTagAttribute(c.tag, L"meta", c.attribute, c.conditionAttribute, c.conditionValue), c.expected)
        << ToNarrow(c.tag);
}

TEST(TextFunctions, Utf16Detection) {
  ScratchFolder folder;
  struct Case {
    std::string bytes;
    // 2 means low byte first, 1 high byte first, 0 neither. Without a byte order mark the position
    // of the zero bytes decides: "A\0BC\0D" has them at offsets 1 and 4, one odd and one even, so
    // it gives 0.
    int expected;
  } cases[] = {
      {std::string("A\0B\0C\0", 6), 2},
      {std::string("\0A\0B\0C", 6), 1},
      {"\xFE\xFFxx", 1},
      {"\xFF\xFE", 2},
      {"plain ascii", 0},
      {std::string("A\0BC\0D", 6), 0},
      {"", 0},
      {std::string("A\0", 2), 2},
  };
  for (const auto& c : cases) {
    folder.Write("f", c.bytes);
    EXPECT_EQ(DetectUtf16File(folder.wpath("f")), c.expected);
  }
  EXPECT_EQ(DetectUtf16File(folder.wpath("missing")), 0);
}

TEST(TextFunctions, TagAttributeFromFile) {
  ScratchFolder folder;
  // A tag inside a comment must not be found; the open.html case below adds a '>' inside the
  // comment, which must not end it early.
  const std::string head = "<html><head><!-- <meta http-equiv=\"content-type\" content=\"in comment\"> -->";
  struct Case {
    std::string name;
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"plain.html", head + "<meta http-equiv=\"Content-Type\" content=\" text/html; charset=ISO-8859-1 \"></head>",
       L"text/html; charset=ISO-8859-1"},
      {"comment.html", head + "</head><body>", L""},
      {"open.html",
       "<html><!-- <p> <meta http-equiv=\"content-type\" content=\"x\"> --> <meta http-equiv=\"content-type\" "
       "content=\"y\">",
       L"y"},
      {"stopped.html", "<html><body><meta http-equiv=\"content-type\" content=\"late\">", L""},
      {"nogt.html", "<meta http-equiv=\"content-type\" content=\"x\"", L""},
  };
  for (const auto& c : cases) {
    folder.Write(c.name, c.bytes);
    EXPECT_EQ(
        GetTagAttributeFromFile(folder.wpath(c.name), L"meta", L"content", L"http-equiv", L"content-type", L"<body"),
        c.expected)
        << c.name;
  }
  std::string utf16 = "\xFF\xFE";
  for (char ch : std::string("<meta http-equiv=\"content-type\" content=\"utf16\">")) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  folder.Write("wide.html", utf16);
  EXPECT_EQ(
      GetTagAttributeFromFile(folder.wpath("wide.html"), L"meta", L"content", L"http-equiv", L"content-type", L""),
      L"utf16");
  folder.Write("enc.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
  EXPECT_EQ(GetTagAttributeFromFile(folder.wpath("enc.xml"), L"?xml", L"encoding"), L"UTF-8");
  EXPECT_EQ(GetTagAttributeFromFile(folder.wpath("missing"), L"meta", L"content"), L"");
}

// A book's SMIL files are scanned for one attribute each while a book opens: one open per
// file, whatever its encoding.
TEST(TextFunctions, TagAttributeFromFileOpensTheFileOnce) {
  ScratchFolder folder;
  std::string wide;
  for (char ch : std::string("<seq dur=\"12.5s\">")) {
    wide.push_back(ch);
    wide.push_back('\0');
  }
  const struct {
    std::string name, bytes;
  } cases[] = {
      {"narrow.smil", "<smil><body><seq dur=\"12.5s\">"}, {"wide.smil", wide}, {"marked.smil", "\xFF\xFE" + wide}};
  for (const auto& c : cases) {
    // Written before the watch exists, so that this open is not counted.
    folder.Write(c.name, c.bytes);
    // Non-blocking, so that the read loop below ends with -1 once the queue is empty instead of
    // waiting for more events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: two opens in a row would come as one event.
    ASSERT_GE(inotify_add_watch(watch, (folder.path() / c.name).c_str(), IN_OPEN | IN_CLOSE), 0);
    EXPECT_EQ(GetTagAttributeFromFile(folder.wpath(c.name), L"seq", L"dur"), L"12.5s") << c.name;
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
      // Records vary in size: the header is followed by len bytes of name, so each step adds both.
      for (char* at = events; at < events + got;
           at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0;
    }
    close(watch);
    EXPECT_EQ(opens, 1) << c.name;
  }
}
