// A file read as a stream: only a regular file opens, and with Links::kRefuse not one
// reached through a symbolic link.

#include "os/stream_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace gmecm::os {
namespace {

TEST(InputFile, RefusesALinkWhenToldAndReadsTheFileItself) {
  test::TempDir dir;
  std::ofstream(dir / "log.csv") << "records";
  std::filesystem::create_symlink(dir / "log.csv", dir / "link.csv");
  InputFile file;
  EXPECT_TRUE(file.Open(dir / "link.csv").ok);
  const FileResult refused = file.Open(dir / "link.csv", InputFile::Links::kRefuse);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("link.csv"), std::string::npos) << refused.message;
  ASSERT_TRUE(file.Open(dir / "log.csv", InputFile::Links::kRefuse).ok);
  char text[16];
  std::size_t got = 0;
  ASSERT_TRUE(file.Read(text, got).ok);
  EXPECT_EQ(std::string(text, got), "records");
}

}  // namespace
}  // namespace gmecm::os
