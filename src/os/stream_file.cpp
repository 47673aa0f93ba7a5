/*
 * Opens a regular file for streaming reads and pushes bytes out to a descriptor whatever its
 * blocking mode. InputFile holds at most one descriptor: Open checks it before keeping it, and
 * Read and Rewind answer EBADF while there is none. Device and inode, taken from a name or a
 * descriptor, let a caller tell whether two of them lead to the same file.
 */
#include "os/stream_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix_io.hpp"
#include "util/printable.hpp"

namespace gmecm::os {
namespace {

std::string NotAFileText(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

FileIdentity IdentityOfStat(const struct stat& st) {
  return {st.st_dev, st.st_ino, true};
}

}  // namespace

FileIdentity IdentityOf(int fd) {
  struct stat st {};
  // An InputFile that is not open passes -1 here and gets an unknown identity, which equals
  // nothing, not even another unknown one.
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return IdentityOfStat(st);
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOfStat(st);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

FileResult InputFile::Open(const std::filesystem::path& path, Links links) {
  // A file held from an earlier Open goes first, so after a failure nothing is open and Read says
  // so under the new path.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = path;
  // Without waiting: a named pipe with no writer would hold the open for ever.
  const int fd = OpenRetrying(
      path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) return Failure(errno, "Cannot open", path);
  // The open descriptor is asked, not the name, so the file checked is the one read even if the
  // name changes meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first.
    const int e = errno;
    ::close(fd);
    return Failure(e, "Cannot read", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    FileResult r = Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "Cannot read", path);
    r.message = "Cannot read " + util::Printable(path.string()) + ": it is " +
                NotAFileText(st.st_mode) + ", not a file";
    return r;
  }
  // A regular file never makes a read wait; the flag goes all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return {};
}

FileResult InputFile::Read(std::span<char> into, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return Failure(EBADF, "Cannot read", path_);
  for (;;) {
    // An empty `into` also gives 0, just like the end of the file.
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return Failure(errno, "Cannot read", path_);
  }
}

FileResult InputFile::Rewind() {
  if (fd_ < 0) return Failure(EBADF, "Cannot read", path_);
  if (::lseek(fd_, 0, SEEK_SET) != 0) return Failure(errno, "Cannot read", path_);
  return {};
}

int WriteToDescriptor(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // If 4 of 10 bytes go out, the next write starts at byte 4 and asks for 6.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor handed over by the caller: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    // A write that takes nothing and reports no error becomes EIO, or the loop would spin.
    return n < 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace gmecm::os
