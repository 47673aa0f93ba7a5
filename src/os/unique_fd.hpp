#pragma once
// Owners of an open descriptor and of an open stdio stream: what they hold is closed when
// they go, unless it was closed or handed on before. They move; they do not copy.

#include <cstdio>
#include <utility>

namespace gmecm::os {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; 0, or the errno of a failed close (errno keeps it too). Nothing held: 0.
  int Close();
  // Hands the descriptor on: the caller closes it.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE* file) : file_(file) {}
  ~UniqueFile() { Close(); }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  UniqueFile(UniqueFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept;

  // A stream of its own (`mode` as for fdopen) on a copy of descriptor `fd`; none when
  // either cannot be made.
  static UniqueFile OfCopy(int fd, const char* mode);

  std::FILE* get() const { return file_; }
  bool valid() const { return file_ != nullptr; }
  // Flushes and closes now; nothing held: nothing happens.
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace gmecm::os
