#include "os/text_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/posix_io.hpp"
#include "os/safe_file.hpp"

namespace gmecm::os {
FileResult AppendToFile(const std::filesystem::path& path, FileKind kind, std::string_view text,
                        std::string_view header) {
  const AppendTarget target = OpenForAppend(path, kind);
  if (!target.result.ok) return target.result;
  const int fd = target.fd;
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

  int e = WriteAll(fd, whole);
  const char* doing = "Cannot write";
  if (e == 0) {
    e = SyncData(fd);
    doing = "Cannot flush to disk";
  }
  // Take back what part of the text went in.
  [[maybe_unused]] const int cut = e != 0 ? ::ftruncate(fd, before) : 0;
  if (::close(fd) != 0 && e == 0 && errno != EINTR) {
    e = errno;
    doing = "Cannot finish writing";
  }
  if (e != 0) {
    // A file this call created and could not fill goes again.
    if (target.created) ::unlink(path.c_str());
    return Failure(e, doing, path);
  }
  // The line is on the disk already; a folder that cannot be synced changes nothing the
  // caller could act on, and reporting it would have the line saved twice on a retry.
  if (target.created) static_cast<void>(SyncFolderOf(path));
  return {};
}

FileResult RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return Failure(errno, "Cannot delete", path);
  static_cast<void>(SyncFolderOf(path));  // the file is gone either way
  return {};
}

}  // namespace gmecm::os
