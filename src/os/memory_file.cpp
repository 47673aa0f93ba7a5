/*
 * Swaps a descriptor for a memory file and hands back what was written to it, using the file
 * offset both descriptors share.
 */
#include "os/memory_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace gmecm::os {

MemoryFile MemoryFile::InPlaceOf(int fd) {
  MemoryFile file;
  UniqueFd memory(memfd_create("gmecm-terminal", MFD_CLOEXEC));
  if (memory.valid() && dup3(memory.get(), fd, O_CLOEXEC) >= 0) file.fd_ = std::move(memory);
  return file;
}

std::string MemoryFile::Take() {
  if (!fd_.valid()) return {};
  // The shared offset stands where the last write ended, so it is the length; pread below leaves
  // it unmoved.
  const off_t size = lseek(fd_.get(), 0, SEEK_CUR);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pread(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  // Truncating alone would leave the offset behind, and the next write would follow a gap of zero
  // bytes.
  if (ftruncate(fd_.get(), 0) != 0 || lseek(fd_.get(), 0, SEEK_SET) != 0) fd_.Close();
  return bytes;
}

}  // namespace gmecm::os
