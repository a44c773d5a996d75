/*
 * Tests the helpers that create, delete, list and judge paths, using a real disk. Each test builds
 * its own tree in a ScratchFolder and compares the results with expected values or with what
 * std::filesystem finds there. Symbolic links matter in several trees: deletion must leave a
 * link's target alone, while the existence and inside-folder checks go by where the link leads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/file_functions.h"
#include "foundation/file_scratch_support.h"

namespace fs = std::filesystem;

TEST(FileFunctions, CreateFolderTreeMakesEveryLevelBeforeASeparator) {
  ScratchFolder folder;
  EXPECT_EQ(CreateFolderTree(folder.wpath("a/b/")), 1);
  EXPECT_TRUE(fs::is_directory(folder.path() / "a" / "b"));
  EXPECT_EQ(CreateFolderTree(folder.wpath("a/b/")), 1) << "existing levels count as made";
  // Only the part before the last separator is made, so file.xml is taken as a file name and not
  // created.
  EXPECT_EQ(CreateFolderTree(folder.wpath("c/d/file.xml")), 1);
  EXPECT_TRUE(fs::is_directory(folder.path() / "c" / "d"));
  EXPECT_FALSE(fs::exists(folder.path() / "c" / "d" / "file.xml"));
  // With no separator there is no level to make, which gives 0. The 0 at the end has another
  // cause: a regular file stands where a folder is needed.
  EXPECT_EQ(CreateFolderTree(L"a.xml"), 0);
  folder.Write("file", "x");
  EXPECT_EQ(CreateFolderTree(folder.wpath("file/sub/")), 0);
}

TEST(FileFunctions, DeleteFolderTree) {
  ScratchFolder folder;
  // Run again before the second deletion, which needs the full tree. The link error is ignored
  // because the link from the first run may still exist.
  auto fill = [&] {
    folder.Write("t/a.txt", "a");
    folder.Write("t/b.txt", "b");
    folder.Write("t/sub/c.txt", "c");
    folder.Write("outside/keep.txt", "k");
    std::error_code ignored;
    fs::create_directory_symlink(folder.path() / "outside", folder.path() / "t" / "link", ignored);
  };
  fill();
  // With true, files directly in the folder go but a subfolder keeps its contents; with false,
  // everything below the folder goes.
  EXPECT_EQ(DeleteFolderTree(folder.wpath("t"), true), 1);
  EXPECT_FALSE(fs::exists(folder.path() / "t" / "a.txt"));
  EXPECT_TRUE(fs::exists(folder.path() / "t" / "sub" / "c.txt"));

  fill();
  EXPECT_EQ(DeleteFolderTree(folder.wpath("t/"), false), 1);
  EXPECT_TRUE(fs::is_directory(folder.path() / "t")) << "the folder itself stays";
  EXPECT_TRUE(fs::is_empty(folder.path() / "t"));
  EXPECT_TRUE(fs::exists(folder.path() / "outside" / "keep.txt")) << "links are not followed";
  // A folder that does not exist counts as deleted.
  EXPECT_EQ(DeleteFolderTree(folder.wpath("missing"), false), 1);
}

TEST(FileFunctions, Listings) {
  ScratchFolder folder;
  folder.Write("b/ncc.html", "");
  folder.Write("b/index.HTML", "");
  folder.Write("b/a.htm", "");
  folder.Write("b/Sub/x.smil", "");
  folder.Write("b/sub2/deeper/y.mp3", "");
  std::vector<std::wstring> names;
  ListFilesWithExtension(folder.wpath("b"), L"html", names);
  // The extension is compared without regard to case but must match whole, so a.htm is left out.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"index.HTML", L"ncc.html"}));
  // The list still holds two names here, so finding it empty afterwards shows that old entries are
  // dropped. ListSubfolders below adds to its list instead.
  ListFilesWithExtension(folder.wpath("missing"), L"html", names);
  EXPECT_TRUE(names.empty());

  std::vector<std::wstring> folders{L"kept"};
  ListSubfolders(folder.wpath("b/"), folders);
  EXPECT_EQ(folders, (std::vector<std::wstring>{L"kept", L"Sub", L"sub2"}));

  std::vector<std::wstring> files;
  ListFilesRecursive(folder.wpath("b"), files, false);
  std::wstring base = folder.wpath("b/");
  EXPECT_EQ(files, (std::vector<std::wstring>{base + L"a.htm", base + L"index.HTML", base + L"ncc.html",
                                              base + L"Sub/x.smil", base + L"sub2/deeper/y.mp3"}));
  // Cleared so that the 3 counts this call alone.
  files.clear();
  ListFilesRecursive(folder.wpath("b"), files, true);
  EXPECT_EQ(files.size(), 3u);
}

TEST(FileFunctions, PathInsideFolderJudgesWhereLinksLead) {
  ScratchFolder folder;
  folder.Write("book/page.html", "p");
  folder.Write("book/sub/deeper.html", "d");
  folder.Write("outside/secret.html", "s");
  fs::create_directories(folder.path() / "book/empty");
  // These links are made without an error code, so a failure throws and fails the test, instead of
  // a false result coming from a link that is not there.
  fs::create_symlink(folder.path() / "outside/secret.html", folder.path() / "book/link.html");
  fs::create_symlink(folder.path() / "outside", folder.path() / "book/away");
  // A relative target is resolved from the link's own folder, so this leads to
  // book/sub/deeper.html and stays inside.
  fs::create_symlink("sub/deeper.html", folder.path() / "book/near.html");
  fs::create_symlink(folder.path() / "book", folder.path() / "shelf");
  // Paths are judged by where they end. For book/away/../outside/secret.html, away leads to
  // outside, the ".." goes up to the scratch folder, and the path ends at outside/secret.html,
  // which is not inside. The name bookcase merely begins like book, and a folder does not lie
  // inside itself.
  const struct {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"book/page.html", "book", true},
      {"book/sub/deeper.html", "book/", true},
      {"book/missing.html", "book", true},
      {"book/near.html", "book", true},
      {"book/sub/../page.html", "book", true},
      // A book opened through a link to its folder is the same book.
      {"shelf/page.html", "book", true},
      {"book/page.html", "shelf", true},
      {"book/link.html", "book", false},
      {"book/away/secret.html", "book", false},
      {"book/away/missing.html", "book", false},
      {"book/../outside/secret.html", "book", false},
      {"book/empty/../link.html", "book", false},
      {"book/missing/../link.html", "book", false},
      // The system resolves the link before the "..": this lands beside the outside file.
      {"book/away/../book/page.html", "book", true},
      {"book/away/../outside/secret.html", "book", false},
      {"book", "book", false},
      {"bookcase/page.html", "book", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathInsideFolder(folder.wpath(c.path), folder.wpath(c.folder)), c.inside) << c.path << " in " << c.folder;
  // A relative path, or an empty string on either side, gives false.
  EXPECT_FALSE(PathInsideFolder(L"book/page.html", folder.wpath("book")));
  EXPECT_FALSE(PathInsideFolder(folder.wpath("book/page.html"), L""));
  EXPECT_FALSE(PathInsideFolder(L"", folder.wpath("book")));
}

// A book's thumbnail or settings file may be any kind of entry; only a regular file can be
// opened as a book page. Both questions follow links and survive a name that is not ASCII.
TEST(FileFunctions, PathAndFileExistence) {
  ScratchFolder folder;
  folder.Write("page.html", "<p/>");
  folder.Write("Bücher/Seite 1.html", "<p/>");
  std::error_code ignored;
  fs::create_symlink(folder.path() / "page.html", folder.path() / "to-page", ignored);
  fs::create_symlink(folder.path() / "Bücher", folder.path() / "to-folder", ignored);
  // The target is never created, so a check that looked at the link itself would wrongly answer
  // true.
  fs::create_symlink(folder.path() / "gone.html", folder.path() / "dangling", ignored);
  struct Case {
    std::wstring path;
    bool pathExists;
    bool fileExists;
  };
  const Case cases[] = {
      {folder.wpath("page.html"), true, true},            // a file
      {folder.wpath("Bücher/Seite 1.html"), true, true},  // a file with a name beyond ASCII
      {folder.wpath("Bücher"), true, false},              // a folder
      {folder.wpath("to-page"), true, true},              // a link to a file
      {folder.wpath("to-folder"), true, false},           // a link to a folder
      {folder.wpath("dangling"), false, false},           // a link to nothing
      {folder.wpath("missing.html"), false, false},
      {L"", false, false},
  };
  for (const Case& c : cases) {
    // The trace takes a narrow string, and the path may hold letters beyond ASCII.
    SCOPED_TRACE(xml::Utf8FromWide(c.path));
    EXPECT_EQ(PathExists(c.path), c.pathExists);
    EXPECT_EQ(FileExists(c.path), c.fileExists);
  }
}
