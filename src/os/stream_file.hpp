#pragma once
// Files read and written as streams, a piece at a time, so that memory stays flat however
// large they are: a data log read for `gmecm export`, and the descriptor an export goes to
// when it goes to standard output.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "os/files.hpp"

namespace gmecm::os {

// Which file a descriptor or name stands for: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

// The identity of what `fd` is open on; unknown when fstat fails.
FileIdentity IdentityOf(int fd);
// The identity of the file at `path` (a symbolic link is followed); unknown when there is
// none.
FileIdentity IdentityOf(const std::filesystem::path& path);

// A regular file opened for reading from its start.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Whether the name may be a symbolic link to the file.
  enum class Links { kFollow, kRefuse };
  // Opens the file. Only a regular file is opened: the open never waits (a named pipe with
  // no writer), and a folder, pipe, device or socket is refused with words saying which;
  // with Links::kRefuse a symbolic link under the name is refused too (ELOOP).
  FileResult Open(const std::filesystem::path& path, Links links = Links::kFollow);
  // Reads up to `into.size()` bytes; `got` is 0 at the end of the file.
  FileResult Read(std::span<char> into, std::size_t& got);
  // Back to the first byte.
  FileResult Rewind();

  FileIdentity Identity() const { return IdentityOf(fd_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Writes all of `bytes` to `fd` (standard output), carrying on after interrupted calls and
// partial writes; the errno of a failure, or 0.
int WriteToDescriptor(int fd, std::string_view bytes);

}  // namespace gmecm::os
