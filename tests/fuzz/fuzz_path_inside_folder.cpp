// Whether a path a book names lies inside the book's folder: whatever the path (dots,
// repeated separators, links in and out, names that do not exist), a path judged inside
// must really lie there once every link is followed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/file_functions.h"
#include "foundation/text_functions.h"

namespace {

namespace fs = std::filesystem;

// A shelf made once: a book with a page, a sub-folder and links leading back in and out,
// and a folder outside it.
struct Shelf {
  Shelf() {
    std::string pattern = "/tmp/tg_fuzz_shelf_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    fs::create_directories(root / "book/sub");
    fs::create_directories(root / "outside");
    std::ofstream(root / "book/page.html") << "p";
    std::ofstream(root / "outside/secret.html") << "s";
    fs::create_symlink(root / "outside", root / "book/away");
    fs::create_symlink(root / "outside/secret.html", root / "book/link.html");
    fs::create_symlink("../page.html", root / "book/sub/up.html");
    fs::create_symlink(root / "book", root / "book/sub/loop");
  }
  ~Shelf() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

const Shelf& TheShelf() {
  static const Shelf shelf;
  return shelf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Shelf& shelf = TheShelf();
  std::string relative(reinterpret_cast<const char*>(data), size);
  if (relative.find('\0') != std::string::npos) return 0;
  const fs::path book = shelf.root / "book";
  const std::string path = (book / relative).string();
  if (!PathInsideFolder(ToWide(path), ToWide(book.string()))) return 0;
  // Judged inside: where the system would take the path, if anywhere, is inside.
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return 0;
  const fs::path from = real.lexically_relative(fs::canonical(book));
  if (from.empty() || *from.begin() == "..") std::abort();
  return 0;
}
