/*
 * Reads, creates, measures and deletes files through POSIX calls and reports what went wrong as a
 * FileResult. Failure builds that result for the operations here: KindOf picks the kind a caller
 * can act on and ErrorText the words a user reads. Because errno is overwritten by later calls, it
 * has to be handed to Failure right after the call that set it. The functions share no state, so
 * they need no order of calls.
 */
#include "os/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/posix_io.hpp"
#include "os/unique_fd.hpp"
#include "util/printable.hpp"

namespace gmecm::os {
namespace {

namespace fs = std::filesystem;

// ENOTDIR and ELOOP fall to kOther, so NotFound() is true for ENOENT alone.
FileErrorKind KindOf(int error_number) {
  switch (error_number) {
    case 0:
      return FileErrorKind::kNone;
    case ENOENT:
      return FileErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return FileErrorKind::kInUse;
    default:
      return FileErrorKind::kOther;
  }
}

// What a thing that is not a regular file is, for the words that refuse it.
std::string NotAFileText(mode_t mode) {
  // Folders are not recognised here: both callers test S_ISDIR first, or a folder would be
  // "something other than a file".
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

}  // namespace

std::string ErrorText(int error_number) {
  switch (error_number) {
    case 0:
      return "no error";
    case ENOENT:
      return "file not found";
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "the disk is read-only";
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return "the file is in use";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EISDIR:
      return "it is a folder, not a file";
    case EIO:
      return "the disk could not be read or written";
    case EFBIG:
      return "the file would grow too large";
    case ENAMETOOLONG:
      return "the name is too long";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case ELOOP:
      // What O_NOFOLLOW answers: the program does not write through a link.
      return "it is a symbolic link, and the program does not write through one";
    case EEXIST:
      return "the file already exists";
    default:
      // The returned std::string copies the text, as strerror may reuse its buffer on a later
      // call.
      return std::strerror(error_number);
  }
}

FileResult Failure(int error_number, const std::string& doing, const fs::path& path) {
  FileResult r;
  r.ok = false;
  r.kind = KindOf(error_number);
  // KindOf(0) gives kNone, which means it worked; a failed result must not carry that kind, so it
  // becomes kOther.
  if (r.kind == FileErrorKind::kNone) r.kind = FileErrorKind::kOther;
  r.error_number = error_number;
  r.message = doing + " " + util::Printable(path.string()) + ": " + ErrorText(error_number);
  return r;
}

FileBytes ReadFileBytes(const fs::path& path, std::size_t max_bytes) {
  FileBytes out;
  // Non-blocking, so that a named pipe does not hold the open until someone writes to it.
  UniqueFd fd(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    out.result = Failure(errno, "Cannot open", path);
    return out;
  }
  struct stat st {};
  // Asked of the open descriptor rather than the path, so the type and size belong to the very
  // file that is read below.
  if (::fstat(fd.get(), &st) != 0) {
    out.result = Failure(errno, "Cannot read", path);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.result = Failure(EISDIR, "Cannot read", path);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.result = Failure(EINVAL, "Cannot read", path);
    // Replaces the general words for EINVAL with what stands there; kind and error_number stay as
    // Failure set them.
    out.result.message = "Cannot read " + util::Printable(path.string()) + ": it is " +
                         NotAFileText(st.st_mode) + ", not a file";
    return out;
  }
  auto too_large = [&] {
    out.result = Failure(EFBIG, "Cannot read", path);
    out.result.message = "Cannot read " + util::Printable(path.string()) + ": it is larger than " +
                         std::to_string(max_bytes) + " bytes, too large for what it is";
    out.bytes.clear();
    return out;
  };
  // Refuses a file already known to be too long before any of it is read.
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();
  // Only a saving of reallocations: some files, such as those under /proc, report size 0 yet have
  // content, so the loop below reads until read() returns 0 whatever the size said.
  if (st.st_size > 0) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.result = Failure(errno, "Cannot read", path);
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (out.bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
    out.bytes.insert(out.bytes.end(), buffer, buffer + n);
  }
  return out;
}

// Follows links, so a link that leads nowhere counts as absent, as does a path that stat cannot
// reach for any other reason.
bool FileExists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool NameTaken(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string NotARegularFile(const fs::path& path) {
  struct stat st {};
  // Any failure of stat gives the empty text too, so empty does not prove that a regular file is
  // there.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return S_ISDIR(st.st_mode) ? "a folder" : NotAFileText(st.st_mode);
}

// Follows links and does not check the type: only for a regular file is the length that of its
// content.
FileSize FileLength(const fs::path& path) {
  FileSize out;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    out.result = Failure(errno, "Cannot find the length of", path);
    return out;
  }
  out.length = static_cast<std::int64_t>(st.st_size);
  return out;
}

FileResult CreateEmptyFile(const fs::path& path) {
  // Read-only open: an existing file needs no write permission to be left alone.
  // Non-blocking: a named pipe in the way must not hold the program.
  UniqueFd fd(
      OpenRetrying(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
  if (!fd.valid()) return Failure(errno, "Cannot create", path);
  // A failure reported only on closing still counts as a failed creation.
  if (const int e = fd.Close(); e != 0) return Failure(e, "Cannot create", path);
  return {};
}

// Works in two passes, first gathering the matches and then deleting them, so the folder does not
// change under the iterator and a listing that fails halfway deletes nothing.
DeletedFiles DeleteMatchingFiles(const fs::path& dir, std::string_view prefix,
                                 std::string_view suffix) {
  DeletedFiles out;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) {
    out.result = Failure(error.value(), "Cannot list the files of", dir);
    return out;
  }
  std::vector<fs::path> matches;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // The length test keeps prefix and suffix from sharing letters: for "ab" and "bc" the name
    // "abc" passes both other tests, but its 3 letters are fewer than the 4 needed.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    std::error_code kind_error;
    // symlink_status looks at the entry itself, so a link to a regular file is skipped; an entry
    // that cannot be looked at has another type and is skipped too.
    if (it->symlink_status(kind_error).type() != fs::file_type::regular) continue;
    matches.push_back(it->path());
  }
  // A failed increment can also end the loop by its own condition, so the error is tested again
  // here.
  if (error) {
    out.result = Failure(error.value(), "Cannot list the files of", dir);
    return out;
  }
  for (const fs::path& path : matches) {
    // A file that vanished meanwhile is neither listed as deleted nor a failure. After any other
    // error the remaining matches are still tried, and the first error is the one kept.
    if (::unlink(path.c_str()) == 0) {
      out.deleted.push_back(path.filename().string());
    } else if (errno != ENOENT && out.result.ok) {
      out.result = Failure(errno, "Cannot delete", path);
    }
  }
  return out;
}

}  // namespace gmecm::os
