// Why a book that did not open failed, judged from the file itself.
#include "ui/bookpane/open_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/text_functions.h"
#include "tests/temp_folder.h"

namespace {

// The length is given because the bytes contain zeros: built from the bare literal, the string
// would end at the first of them, after 8 bytes instead of 29.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);

TEST(OpenFailure, TellsAFileOfAnotherKindFromADamagedBook) {
  tgtest::TempFolder folder;
  const struct {
    const char* name;
    // A std::string rather than a pointer, so that zero bytes inside a case survive until they are
    // written.
    std::string bytes;
    OpenFailureKind kind;
  } cases[] = {
      {"picture.epub", kPng, OpenFailureKind::kUnknownKind},
      {"ncc.html", kPng, OpenFailureKind::kUnknownKind},
      {"book.opf", kPng, OpenFailureKind::kUnknownKind},
      {"truncated.epub", std::string("PK\x03\x04\x14\0\0\0", 8), OpenFailureKind::kDamaged},
      {"empty.epub", std::string("PK\x05\x06", 4) + std::string(18, '\0'), OpenFailureKind::kDamaged},
      {"broken.epub", "<html>not an archive", OpenFailureKind::kUnknownKind},
      {"page.html", "<html><body><p>unclosed", OpenFailureKind::kDamaged},
      {"wide.html", std::string("\xFF\xFE<\0h\0", 6), OpenFailureKind::kDamaged},
      {"picture.png", kPng, OpenFailureKind::kUnknownKind},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // ClassifyOpenFailure opens the file. Binary mode keeps the \r\n in the PNG bytes as it is.
    std::ofstream(folder.Path() / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(ClassifyOpenFailure(folder.File(c.name)), c.kind) << c.name;
  }
  EXPECT_EQ(ClassifyOpenFailure(folder.File("missing.epub")), OpenFailureKind::kNotFound);
}

}  // namespace
