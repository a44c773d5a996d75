/*
 * Runs tables of wide-string inputs through the path and URL helpers and compares the results with
 * literal texts. Check handles the functions that take one argument; those with a base path or a
 * separator argument are called directly or through a local table. The tests share no state and
 * touch no disk, so their order does not matter. Many rows are edge cases such as a missing or
 * trailing separator, empty text or a malformed escape.
 */
#include <gtest/gtest.h>

#include "foundation/path_functions.h"
#include "foundation/text_functions.h"

namespace {

struct Case {
  std::wstring in;
  std::wstring out;
};

// F is deduced from the bare function name, so a helper that gains an overload needs a cast at its
// call here.
template <typename F>
void Check(F function, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(function(c.in), c.out) << ToNarrow(c.in);
}

}  // namespace

TEST(PathFunctions, SplittingPaths) {
  // With no separator the folder is the root, not empty text. A trailing separator is simply cut,
  // so /a/b/ gives /a/b and not /a.
  Check(GetFolderPath, {{L"/books/a.smil", L"/books"},
                        {L"/a.txt", L"/"},
                        {L"a.txt", L"/"},
                        {L"/", L"/"},
                        {L"/a/b/", L"/a/b"},
                        {L"x/y", L"x"}});
  // A separator at index 0 counts like none at all: b/a gives a, while /a gives empty text.
  Check(GetFileName,
        {{L"/books/a.smil", L"a.smil"}, {L"a.smil", L""}, {L"/books/", L""}, {L"/a", L""}, {L"b/a", L"a"}});
  Check(GetFileNameWithoutExtension, {{L"/books/a.smil", L"a"},
                                      {L"/books/README", L""},
                                      {L"/books/.hidden", L""},
                                      {L"/books/a.b.c", L"a.b"},
                                      {L"name.", L""},
                                      {L"a.smil", L"a"}});
  // The last dot is looked for in the whole path, so /a.b/c gives b/c. A dot at index 0 yields no
  // extension.
  Check(GetFileExtension,
        {{L"ncc.html", L"html"}, {L"name.", L""}, {L".profile", L""}, {L"/a.b/c", L"b/c"}, {L"none", L""}});
  Check(GetUrlScheme, {{L"file:///a", L"file"}, {L":x", L""}, {L"plain", L""}, {L"res://x:y", L"res"}});
  Check(AppendBackslash, {{L"/books", L"/books/"}, {L"/books/", L"/books/"}, {L"", L""}});
  Check(RemoveTrailingBackslash, {{L"/books/", L"/books"}, {L"/books", L"/books"}, {L"", L""}});
  Check(SlashesToBackslashes, {{L"a/b", L"a/b"}});
}

TEST(PathFunctions, WindowsStyleSeparatorsStillKeepTheirDrive) {
  // The second argument is a set of characters. The cut falls at the last one found, and a text
  // without any gives the first character of the set.
  EXPECT_EQ(GetPathBeforeLastSeparator(L"C:\\books\\a.smil", L"\\"), L"C:\\books");
  EXPECT_EQ(GetPathBeforeLastSeparator(L"C:\\books", L"\\"), L"C:\\");
  EXPECT_EQ(GetPathBeforeLastSeparator(L"C:\\", L"\\"), L"C:\\");
  EXPECT_EQ(GetPathBeforeLastSeparator(L"a", L"\\/"), L"\\");
  EXPECT_EQ(GetPathBeforeLastSeparator(L"a/b\\c", L"\\/"), L"a/b");
  EXPECT_EQ(GetPathBeforeLastSeparator(L"a", L""), L"");
}

TEST(PathFunctions, ResolvingRelativeReferences) {
  struct R {
    std::wstring base, relative, expected;
  } cases[] = {
      {L"/book", L"../audio/a.mp3", L"/audio/a.mp3"},
      {L"/book", L"a.smil", L"/book/a.smil"},
      {L"/", L"a.smil", L"/a.smil"},
      {L"/book/", L"a.smil", L"/book/a.smil"},
      {L"/book", L"/a.smil", L"/book/a.smil"},
      {L"/book/", L"/a.smil", L"/book/a.smil"},
      {L"/book", L"../../x.mp3", L"/x.mp3"},
      {L"/book/sub", L"./a.smil", L"/book/sub/a.smil"},
      {L"/book", L"..", L"/"},
  };
  // Steps above the root are dropped, so /book with ../../x.mp3 gives /x.mp3. A leading slash does
  // not make the reference absolute.
  for (const auto& c : cases) EXPECT_EQ(ResolveRelativePath(c.base, c.relative), c.expected) << ToNarrow(c.relative);
  EXPECT_EQ(ResolveRelativePathEx(L"C:\\book", L"..\\..\\x.mp3", L'\\'), L"C:\\x.mp3");
  EXPECT_EQ(ResolveRelativePathEx(L"C:\\book\\", L"a.smil", L'\\'), L"C:\\book\\a.smil");
}

TEST(PathFunctions, UrlsToPaths) {
  Check(FileUrlToPath, {{L"file:///home/books/a.html?x=1", L"/home/books/a.html"},
                        {L"file:///home/books/a.html#p1", L"/home/books/a.html"},
                        {L"file://///srv/a", L"/srv/a"},
                        {L"  /plain/path  ", L"/plain/path"},
                        {L"file:///", L"/"},
                        {L"", L""}});
  // Decoding stops at the first literal # or ?, so q%3f?x%20 keeps its last escape. Escaped bytes
  // are joined as UTF-8: %C3%A9 becomes one letter.
  Check(UnescapeUrl, {{L"a%20b.mp3", L"a b.mp3"},
                      {L"a%20b.html#x%20y", L"a b.html#x%20y"},
                      {L"q%3f?x%20",
                       L"q?"
                       L"?x%20"},
                      {L"%C3%A9t%C3%A9", L"\u00e9t\u00e9"},
                      {L"100%", L"100%"},
                      {L"%zz", L"%zz"},
                      {L"", L""}});
  EXPECT_EQ(UnescapeUrl(std::wstring(5000, L'a')), L"") << "too long for a path";
}
