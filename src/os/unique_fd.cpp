/*
 * Moves and closing for the two owners: the member is emptied before the close call, so no second
 * close can follow through the same object.
 */
#include "os/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace gmecm::os {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // fd_ is given up even when close fails, since a retry could hit a number already reused.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

UniqueFile& UniqueFile::operator=(UniqueFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

UniqueFile UniqueFile::OfCopy(int fd, const char* mode) {
  // Until Release the copy closes itself, so a failed fdopen leaks nothing; `fd` stays the
  // caller's.
  UniqueFd copy(::dup(fd));
  if (!copy.valid()) return {};
  std::FILE* file = ::fdopen(copy.get(), mode);
  if (file == nullptr) return {};
  copy.Release();  // the stream has it now
  return UniqueFile(file);
}

void UniqueFile::Close() {
  if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
}

}  // namespace gmecm::os
