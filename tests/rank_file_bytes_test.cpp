// A file's bytes are had whole, and a file cut short after it was opened
// gives what is left of it rather than a fault past its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file_bytes.h"
#include "base/open_file.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::TempFolder;

// Bytes of every value, a few pages and more of them.
std::string someBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
  return bytes;
}

TEST(FileBytes, HoldTheWholeFileForAsLongAsTheyLive) {
  TempFolder folder;
  for (size_t size : {size_t{1}, size_t{4096}, size_t{3 << 20} + 17}) {
    const std::string bytes = someBytes(size);
    folder.write("f", bytes);
    OpenFile file;
    ASSERT_TRUE(file.open((folder.path() / "f").string(), UINT32_MAX).ok());
    FileBytes held(file);
    ASSERT_EQ(held.view(), bytes) << size;
    // Moved, they stay where they are.
    const char* const where = held.view().data();
    FileBytes moved = std::move(held);
    EXPECT_EQ(moved.view().data(), where);
    EXPECT_EQ(moved.view(), bytes) << size;
  }
  EXPECT_TRUE(FileBytes().view().empty());
}

TEST(FileBytes, AFileCutShortSinceItWasOpenedGivesWhatIsLeft) {
  TempFolder folder;
  const std::string bytes = someBytes(size_t{1} << 20);
  folder.write("f", bytes);
  const std::filesystem::path path = folder.path() / "f";
  OpenFile file;
  ASSERT_TRUE(file.open(path.string(), UINT32_MAX).ok());
  std::filesystem::resize_file(path, 5000);
  const FileBytes held(file);
  EXPECT_EQ(held.view(), bytes.substr(0, 5000));
}

// Each file that cannot be held says why in one line naming it, and leaves
// nothing open.
TEST(OpenFile, SaysWhyAFileCannotBeOpened) {
  TempFolder folder;
  folder.write("empty", "");
  folder.write("big", "12345");
  std::filesystem::create_directories(folder.path() / "folder");
  const std::string at = folder.path().string() + "/";
  const struct {
    std::string name;
    Status::Code code;
    std::string message;
  } cases[] = {
      {"missing", Status::Code::kNotFound, "missing: No such file or directory"},
      {"folder", Status::Code::kCorruption, "folder: not a regular file"},
      {"empty", Status::Code::kCorruption, "empty: empty"},
      {"big", Status::Code::kCorruption, "big: larger than 4 bytes"},
  };
  for (const auto& c : cases) {
    OpenFile file;
    const Status s = file.open(at + c.name, 4);
    EXPECT_EQ(s.code(), c.code) << c.name;
    EXPECT_EQ(s.message(), at + c.message);
    EXPECT_EQ(file.descriptor(), -1) << c.name;
  }
  OpenFile file;
  EXPECT_TRUE(file.open(at + "big", 5).ok());
}

}  // namespace
}  // namespace qb
