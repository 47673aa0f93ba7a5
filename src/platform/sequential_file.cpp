/*
 * Writes a file from front to back through one owned descriptor and keeps track of what still has
 * to reach the disk. Create opens and empties the file, Write adds whole pieces, Sync flushes
 * them, and Close flushes whatever is left before closing. The descriptor is -1 while no file is
 * open, and the length marks the end of the last whole write.
 */
#include "platform/sequential_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace gmecm::platform {
namespace {

// fdatasync, carrying on after interrupted calls. Files that cannot be synced at all (a
// device, some special file systems) answer EINVAL; there is nothing more to do for them.
int SyncData(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

// Flushing a file need not flush its directory entry, so the folder is synced separately. A bare
// name such as "a.csv" has no parent path and uses the current folder.
int SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int e = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    e = errno == EINVAL ? 0 : errno;
    break;
  }
  ::close(fd);
  return e;
}

}  // namespace

// A destructor cannot report a failed flush; call Close first to learn its result.
SequentialFile::~SequentialFile() {
  Close();
}

// The source is left with descriptor -1, so its destructor does not close the file that has moved.
SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      length_(std::exchange(other.length_, 0)),
      unsynced_(std::exchange(other.unsynced_, false)) {}

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    length_ = std::exchange(other.length_, 0);
    unsynced_ = std::exchange(other.unsynced_, false);
  }
  return *this;
}

FileResult SequentialFile::Create(const std::filesystem::path& path) {
  Close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failure(errno, "Cannot create", path);
  fd_ = fd;
  path_ = path;
  length_ = 0;
  unsynced_ = false;
  // The file is already open here and stays open when only this step fails.
  if (const int e = SyncFolderOf(path); e != 0)
    return Failure(e, "Cannot flush the folder of", path);
  return {};
}

FileResult SequentialFile::Write(std::string_view text) {
  if (fd_ < 0) return Failure(EBADF, "Cannot write", path_);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in.
      const int e = n < 0 ? errno : EIO;
      // The position must go back along with the cut, or the next write would leave a gap. With a
      // length of 100 and 30 of 50 bytes taken, the file is cut to 100 and writing resumes there.
      if (done > 0) {
        // Take the piece back so that the file ends with the last whole write.
        // Devices cannot be cut; they keep what they took.
        if (::ftruncate(fd_, length_) == 0) ::lseek(fd_, length_, SEEK_SET);
        unsynced_ = true;
      }
      return Failure(e, "Cannot write", path_);
    }
    done += static_cast<std::size_t>(n);
  }
  length_ += static_cast<std::int64_t>(done);
  if (done > 0) unsynced_ = true;
  return {};
}

FileResult SequentialFile::Sync() {
  if (fd_ < 0) return {};
  if (const int e = SyncData(fd_); e != 0) return Failure(e, "Cannot flush to disk", path_);
  unsynced_ = false;
  return {};
}

FileResult SequentialFile::Close() {
  if (fd_ < 0) return {};
  FileResult r = unsynced_ ? Sync() : FileResult{};
  // Linux has released the descriptor even when close reports EINTR, so it is not closed again. An
  // earlier flush error takes precedence over one from close.
  if (::close(fd_) != 0 && r.ok && errno != EINTR)
    r = Failure(errno, "Cannot finish writing", path_);
  fd_ = -1;
  unsynced_ = false;
  return r;
}

}  // namespace gmecm::platform
