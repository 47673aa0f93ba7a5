#include "os/memory_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace gmecm::os {
namespace {

// What is written to the descriptor a memory file stands in for is taken once, in order,
// and nothing reaches where the descriptor led before.
TEST(MemoryFile, KeepsWhatIsWrittenInItsPlaceUntilTaken) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  MemoryFile memory = MemoryFile::InPlaceOf(fds[1]);
  ASSERT_TRUE(memory.valid());
  EXPECT_EQ(memory.Take(), "");
  ASSERT_EQ(write(fds[1], "first ", 6), 6);
  ASSERT_EQ(write(fds[1], "frame", 5), 5);
  EXPECT_EQ(memory.Take(), "first frame");
  ASSERT_EQ(write(fds[1], "next", 4), 4);
  EXPECT_EQ(memory.Take(), "next");
  EXPECT_EQ(memory.Take(), "");
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0) << "the pipe still has its writer, or got a byte";
  EXPECT_FALSE(MemoryFile::InPlaceOf(-1).valid());
  EXPECT_EQ(MemoryFile().Take(), "");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace gmecm::os
