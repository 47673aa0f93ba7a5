/*
 * Keeps one descriptor with a count of the bytes accepted through it, which is also the offset a
 * failed write is cut back to. Create starts both, Write moves the count on, and Close gives the
 * descriptor up. The unsynced flag ties the calls together: Write sets it, a successful Sync
 * clears it, and Close syncs only while it is set.
 */
#include "os/sequential_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/posix_io.hpp"

namespace gmecm::os {
SequentialFile::~SequentialFile() {
  Close();
}

// The source is left with descriptor -1, so its destructor closes nothing and the file has one
// owner.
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

FileResult SequentialFile::Create(const std::filesystem::path& path, CreateMode mode) {
  Close();
  const int flags = mode == CreateMode::kNew ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
                                             : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = OpenRetrying(path.c_str(), flags, 0666);
  if (fd < 0) return Failure(errno, "Cannot create", path);
  fd_ = fd;
  path_ = path;
  length_ = 0;
  unsynced_ = false;
  // The file is already open here: when the folder flush fails, the error is returned but IsOpen()
  // stays true until Close.
  if (const int e = SyncFolderOf(path); e != 0)
    return Failure(e, "Cannot flush the folder of", path);
  return {};
}

FileResult SequentialFile::Write(std::string_view text) {
  if (fd_ < 0) return Failure(EBADF, "Cannot write", path_);
  std::size_t done = 0;
  if (const int e = WriteAll(fd_, text, &done); e != 0) {
    // With length_ at 100 and 15 of 40 bytes taken, the file is cut from 115 back to 100. Cutting
    // does not move the file offset, so without the seek the next write would start at 115 and
    // leave a gap of zero bytes.
    if (done > 0) {
      // Take the piece back so that the file ends with the last whole write.
      // Devices cannot be cut; they keep what they took.
      if (::ftruncate(fd_, length_) == 0) ::lseek(fd_, length_, SEEK_SET);
      unsynced_ = true;
    }
    return Failure(e, "Cannot write", path_);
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

FilePresence SequentialFile::Presence() const {
  struct stat open {
  }, named{};
  if (fd_ < 0 || ::fstat(fd_, &open) != 0) return FilePresence::kUnderItsName;
  // lstat does not follow links, so a symbolic link now under the name counts as kReplaced, even
  // one that leads to this file.
  if (::lstat(path_.c_str(), &named) != 0)
    return errno == ENOENT ? FilePresence::kGone : FilePresence::kUnderItsName;
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) return FilePresence::kReplaced;
  return open.st_nlink == 0 ? FilePresence::kGone : FilePresence::kUnderItsName;
}

FileResult SequentialFile::Close() {
  if (fd_ < 0) return {};
  // The first error wins: a failed close is reported only when the sync went well. The descriptor
  // is given up either way.
  FileResult r = unsynced_ ? Sync() : FileResult{};
  if (::close(fd_) != 0 && r.ok && errno != EINTR)
    r = Failure(errno, "Cannot finish writing", path_);
  fd_ = -1;
  unsynced_ = false;
  return r;
}

}  // namespace gmecm::os
