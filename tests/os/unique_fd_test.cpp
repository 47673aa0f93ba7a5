/*
 * Uses real pipes to show that a descriptor follows its UniqueFd through moves, is closed when its
 * holder is assigned over, closed or destroyed, and stays open after Release. A UniqueFile made
 * from a copy must leave the source descriptor open. Whether a number is open is asked of the
 * system, not of the wrappers.
 */
#include "os/unique_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace gmecm::os {
namespace {

// F_GETFD just reads the descriptor's flags, so the question itself changes nothing.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhereverItWasMovedTo) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int read_end = fds[0];
  {
    UniqueFd first(fds[0]);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), read_end);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(read_end));
    UniqueFd write_end(fds[1]);
    third = std::move(write_end);  // the read end is closed when it is replaced
    EXPECT_FALSE(IsOpen(read_end));
    EXPECT_EQ(third.Close(), 0);
    EXPECT_EQ(third.Close(), 0);  // nothing held any more
  }
  EXPECT_FALSE(IsOpen(fds[1]));
  UniqueFd handed(dup(STDERR_FILENO));
  const int fd = handed.Release();
  EXPECT_FALSE(handed.valid());
  EXPECT_TRUE(IsOpen(fd));
  close(fd);
}

TEST(UniqueFile, AStreamOnACopyLeavesTheDescriptorItCopiedOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    UniqueFile out = UniqueFile::OfCopy(fds[1], "w");
    ASSERT_TRUE(out.valid());
    EXPECT_NE(fileno(out.get()), fds[1]);
    std::fputs("hello", out.get());
  }  // flushed and closed here
  // Zeroed so that the five bytes read end in a null.
  char text[8] = {};
  EXPECT_EQ(read(fds[0], text, sizeof text), 5);
  EXPECT_EQ(std::string(text), "hello");
  EXPECT_TRUE(IsOpen(fds[1]));
  EXPECT_FALSE(UniqueFile::OfCopy(-1, "w").valid());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace gmecm::os
