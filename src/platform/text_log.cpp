#include "platform/text_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace gmecm::platform {
namespace {

int OpenForAppend(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Returns 0 or the errno of the failed write.
int WriteWhole(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// fdatasync; files that cannot be synced at all (EINVAL) have nothing more to do.
int SyncData(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

// The folder's own entry for a file just created.
void SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

FileResult AppendToFile(const std::filesystem::path& path, std::string_view text,
                        std::string_view header) {
  const bool existed = FileExists(path);
  const int fd = OpenForAppend(path);
  if (fd < 0) return Failure(errno, "Cannot open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return Failure(e, "Cannot open", path);
  }
  const off_t before = st.st_size;
  std::string whole;
  if (before == 0) whole.append(header);
  whole.append(text);

  int e = WriteWhole(fd, whole);
  const char* doing = "Cannot write";
  if (e == 0) {
    e = SyncData(fd);
    doing = "Cannot flush to disk";
  }
  // Take back what part of the text went in; a device keeps what it took.
  [[maybe_unused]] const int cut = e != 0 ? ::ftruncate(fd, before) : 0;
  if (::close(fd) != 0 && e == 0 && errno != EINTR) {
    e = errno;
    doing = "Cannot finish writing";
  }
  if (e != 0) {
    // A file this call created and could not fill goes again.
    if (!existed) ::unlink(path.c_str());
    return Failure(e, doing, path);
  }
  if (!existed) SyncFolderOf(path);
  return {};
}

FileResult RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return Failure(errno, "Cannot delete", path);
  SyncFolderOf(path);
  return {};
}

}  // namespace gmecm::platform
