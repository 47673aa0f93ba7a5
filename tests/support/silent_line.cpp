/*
 * Keeps the master open unread; grantpt and unlockpt must succeed before the slave can be opened.
 */
#include "support/silent_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace gmecm::test {

SilentLine::SilentLine() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) std::abort();
  path_ = ptsname(fd_);
}

SilentLine::~SilentLine() {
  close(fd_);
}

}  // namespace gmecm::test
