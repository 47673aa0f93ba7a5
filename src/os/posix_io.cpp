/*
 * Wraps open, write and sync calls so that a signal's interruption (EINTR) is retried and other
 * failures come back as an errno.
 */
#include "os/posix_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace gmecm::os {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int WriteAll(int fd, std::string_view bytes, std::size_t* written) {
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 sets no errno, and looping on it might never end.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return error;
}

int SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncData(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    // Only data syncing forgives EINVAL here; SyncFile returns it, and SyncFolderOf forgives it
    // itself.
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

int SyncFolderOf(const std::filesystem::path& path) {
  // A bare name such as "a.csv" has no parent path, so its folder is the current one.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  const int e = SyncFile(fd);
  ::close(fd);
  return e == EINVAL ? 0 : e;
}

}  // namespace gmecm::os
