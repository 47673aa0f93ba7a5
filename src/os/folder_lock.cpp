#include "os/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include "os/files.hpp"
#include "os/posix_io.hpp"

namespace gmecm::os {
namespace {

FolderLockResult Failed(int error_number, const std::string& doing,
                        const std::filesystem::path& path) {
  return {FolderLockState::kFailed, 0, Failure(error_number, doing, path).message};
}

// The process id the lock file holds; 0 when it holds none (its holder has not written it
// yet, or let go and emptied it).
pid_t HolderOf(int fd) {
  char text[32];
  ssize_t n;
  do {
    n = ::pread(fd, text, sizeof text, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  long pid = 0;
  const auto [end, error] = std::from_chars(text, text + n, pid);
  if (error != std::errc() || pid <= 0 || (end != text + n && *end != '\n')) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

FolderLock::~FolderLock() {
  Release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dir_(std::move(other.dir_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    dir_ = std::move(other.dir_);
  }
  return *this;
}

FolderLockResult FolderLock::Take(const std::filesystem::path& dir) {
  if (Held() && dir_ == dir) return {FolderLockState::kHeld, 0, {}};
  Release();
  const std::filesystem::path path = dir / kFolderLockName;
  // O_NONBLOCK: a FIFO planted under the name must not stop the open.
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  const auto not_a_file = [&path] {
    return FolderLockResult{
        FolderLockState::kFailed, 0,
        path.string() + " is not a regular file, so the folder cannot be locked"};
  };
  if (fd < 0) {
    if (errno == ELOOP) return not_a_file();  // a symbolic link
    return Failed(errno, "Cannot open the folder's lock file", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return Failed(e, "Cannot look at the folder's lock file", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_a_file();
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int e = errno;
    FolderLockResult result =
        e == EWOULDBLOCK ? FolderLockResult{FolderLockState::kHeldElsewhere, HolderOf(fd), {}}
                         : Failed(e, "Cannot lock", path);
    ::close(fd);
    return result;
  }
  fd_ = fd;
  dir_ = dir;
  // The process id is for the others' words only: the lock holds without it (a full disk).
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) [[maybe_unused]]
    const ssize_t n = ::pwrite(fd_, pid.data(), pid.size(), 0);
  return {FolderLockState::kHeld, 0, {}};
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  // Emptied first, so that nobody names this process once it has let go; the lock goes with
  // the descriptor.
  [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
  ::close(fd_);
  fd_ = -1;
  dir_.clear();
}

}  // namespace gmecm::os
