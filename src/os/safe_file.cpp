#include "os/safe_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <string_view>

#include "os/posix_io.hpp"
#include "util/printable.hpp"

namespace gmecm::os {
namespace {

namespace fs = std::filesystem;

// The refusal of a name that holds something other than a regular file.
FileResult NotARegularFileThere(const fs::path& path, mode_t mode) {
  if (S_ISLNK(mode))
    return Refusal(path, "it is a symbolic link, and the program does not write through one",
                   ELOOP);
  if (S_ISDIR(mode)) return Refusal(path, "it is a folder", EISDIR);
  if (S_ISFIFO(mode)) return Refusal(path, "it is a named pipe, not a file", EINVAL);
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Refusal(path, "it is a device, not a file", EINVAL);
  if (S_ISSOCK(mode)) return Refusal(path, "it is a socket, not a file", EINVAL);
  return Refusal(path, "it is something other than a file", EINVAL);
}

// "it is a data log, which is kept (a plot layout is not written over it)".
std::string OtherKindWords(FileKind found, FileKind wanted) {
  std::string words = "it is " + std::string(KindText(found)) + ", which is kept";
  if (wanted != FileKind::kOther)
    words += " (" + std::string(KindText(wanted)) + " is not written over it)";
  return words;
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Refuses anything at `path` that is not a regular file; a missing name is fine.
FileResult RegularOrMissing(const fs::path& path, bool& exists, struct stat& st) {
  exists = false;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Failure(errno, "Cannot write", path);
  }
  exists = true;
  if (!S_ISREG(st.st_mode)) return NotARegularFileThere(path, st.st_mode);
  return {};
}

// Whether `text` is a number of decimal digits, as `value`.
bool DigitsOnly(std::string_view text, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The copies of `name` that writers killed while they wrote left beside it (a SIGKILL, a
// power cut): ".NAME.PID.N.tmp" regular files of processes that are gone. They are removed,
// so that a killed export keeps no space for ever; a live writer's copy, a link and any
// other name stay. Best effort: a copy that cannot be looked at or removed stays, and the
// write goes on.
void RemoveCopiesOfGoneWriters(const fs::path& dir, const std::string& name) {
  const std::string prefix = "." + name + ".";
  constexpr std::string_view kEnd = ".tmp";
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= prefix.size() + kEnd.size() || !entry.starts_with(prefix) ||
        !entry.ends_with(kEnd))
      continue;
    const std::string_view middle =
        std::string_view(entry).substr(prefix.size(), entry.size() - prefix.size() - kEnd.size());
    const std::size_t dot = middle.find('.');
    long long pid = 0, attempt = 0;
    if (dot == std::string_view::npos || !DigitsOnly(middle.substr(0, dot), pid) ||
        !DigitsOnly(middle.substr(dot + 1), attempt))
      continue;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) continue;
    // Alive, or another user's (EPERM): not gone.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace

FileResult Refusal(const fs::path& path, const std::string& reason, int error_number) {
  FileResult r;
  r.ok = false;
  r.kind = FileErrorKind::kAccessDenied;
  r.error_number = error_number;
  r.message = "Cannot write " + util::Printable(path.string()) + ": " + reason;
  return r;
}

FileResult CheckNameWithin(const fs::path& work_dir, const fs::path& name) {
  const fs::path path = name.is_absolute() ? name : work_dir / name;
  if (name.empty() || !name.has_filename() || name.filename() == ".")
    return Refusal(path, "it names no file", EISDIR);
  if (name.is_absolute()) return {};
  // Within the folder: no "..", and no folder on the way that is a link elsewhere.
  fs::path folder = work_dir;
  for (auto part = name.begin(); part != name.end(); ++part) {
    if (*part == "..") {
      return Refusal(path,
                     "the name leads out of the folder " +
                         util::Printable(work_dir.empty() ? std::string(".") : work_dir.string()) +
                         " (an absolute path, from /, says where outright)");
    }
    if (std::next(part) == name.end()) break;
    if (*part == "." || part->empty()) continue;
    folder /= *part;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return Refusal(path, "the folder " + util::Printable(part->string()) +
                               " is a symbolic link, and the program does not write through one");
    }
  }
  return {};
}

SaveCheck CheckSaveName(const fs::path& work_dir, const fs::path& name, FileKind kind) {
  SaveCheck check;
  check.path = name.is_absolute() ? name : work_dir / name;
  check.result = CheckNameWithin(work_dir, name);
  if (!check.result.ok) return check;
  bool exists = false;
  struct stat st {};
  check.result = RegularOrMissing(check.path, exists, st);
  if (!check.result.ok || !exists) return check;
  const KindFound found = KindOfFileAt(check.path);
  if (!found.result.ok) {
    check.result = found.result;
    return check;
  }
  if (found.kind == FileKind::kEmpty) return check;  // nothing in it to lose
  if (found.kind != kind) {
    check.result = Refusal(check.path, OtherKindWords(found.kind, kind));
    return check;
  }
  if (::access(check.path.c_str(), W_OK) != 0) {
    check.result = Failure(errno, "Cannot write", check.path);
    return check;
  }
  check.exists = true;
  return check;
}

FileWriter::~FileWriter() {
  Discard();
}

FileResult FileWriter::Open(const fs::path& path, Replace replace) {
  Discard();
  const fs::path name = path.filename();
  if (name.empty()) return Failure(EISDIR, "Cannot write", path);
  bool exists = false;
  struct stat old {};
  if (FileResult r = RegularOrMissing(path, exists, old); !r.ok) return r;
  if (exists && replace == Replace::kNo) return Failure(EEXIST, "Cannot write", path);
  // A file that may not be written is not replaced either.
  if (exists && ::access(path.c_str(), W_OK) != 0) return Failure(errno, "Cannot write", path);

  // A unique name beside the target, so that the rename stays within one file system.
  const fs::path dir = FolderOf(path);
  const std::string stem = "." + name.string() + "." + std::to_string(::getpid()) + ".";
  int fd = -1;
  fs::path temporary;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = dir / (stem + std::to_string(attempt) + ".tmp");
    fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failure(errno, "Cannot create a new copy of", path);
  RemoveCopiesOfGoneWriters(dir, name.string());
  fd_ = fd;
  path_ = path;
  temporary_ = temporary;
  replace_ = replace;
  length_ = 0;
  keep_mode_ = exists;
  mode_ = old.st_mode & 07777;
  if (keep_mode_ && ::fchmod(fd_, mode_) != 0) {
    const int e = errno;
    Discard();
    return Failure(e, "Cannot set the permissions of the new copy of", path);
  }
  return {};
}

FileResult FileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return Failure(EBADF, "Cannot write", path_);
  std::size_t done = 0;
  if (const int e = WriteAll(fd_, bytes, &done); e != 0) {
    // The piece that went in is taken back: the file ends with the last whole write.
    if (done > 0 && ::ftruncate(fd_, length_) == 0) ::lseek(fd_, length_, SEEK_SET);
    return Failure(e, "Cannot write", path_);
  }
  length_ += static_cast<std::int64_t>(done);
  return {};
}

FileResult FileWriter::Commit() {
  if (fd_ < 0) return Failure(EBADF, "Cannot write", path_);
  auto fail = [this](const FileResult& r) {
    Discard();
    return r;
  };
  if (const int e = SyncFile(fd_); e != 0) return fail(Failure(e, "Cannot flush to disk", path_));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR)
    return fail(Failure(errno, "Cannot finish writing", path_));

  if (replace_ == Replace::kYes) {
    // Whatever took the name since Open must be a regular file too.
    bool exists = false;
    struct stat st {};
    if (FileResult r = RegularOrMissing(path_, exists, st); !r.ok) return fail(r);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
      return fail(Failure(errno, "Cannot replace", path_));
  } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) !=
             0) {
    // File systems without the no-replace rename: a hard link refuses a taken name as well.
    if (errno != EINVAL && errno != ENOSYS) return fail(Failure(errno, "Cannot write", path_));
    if (::link(temporary_.c_str(), path_.c_str()) != 0)
      return fail(Failure(errno, "Cannot write", path_));
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  // Make the rename itself durable. Some file systems cannot sync a folder (EINVAL); the new
  // file is in place either way.
  if (const int e = SyncFolderOf(path_); e != 0)
    return Failure(e, "Cannot flush the folder of", path_);
  return {};
}

void FileWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

FileResult WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                               Replace replace) {
  FileWriter writer;
  if (FileResult r = writer.Open(path, replace); !r.ok) return r;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (FileResult r = writer.Write(text); !r.ok) return r;
  return writer.Commit();
}

FileResult SaveFile(const fs::path& work_dir, const fs::path& name, FileKind kind,
                    std::span<const std::uint8_t> bytes, Replace replace) {
  const SaveCheck check = CheckSaveName(work_dir, name, kind);
  if (!check.result.ok) return check.result;
  if (check.exists && replace == Replace::kNo) return Failure(EEXIST, "Cannot write", check.path);
  return WriteFileAtomically(check.path, bytes, check.exists ? Replace::kYes : Replace::kNo);
}

AppendTarget OpenForAppend(const fs::path& path, FileKind kind) {
  AppendTarget out;
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  bool exists = false;
  struct stat before {};
  if (out.result = RegularOrMissing(path, exists, before); !out.result.ok) return out;
  if (!exists) {
    out.fd = OpenRetrying(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (out.fd >= 0) {
      out.created = true;
      return out;
    }
    if (errno != EEXIST) {
      out.result = Failure(errno, "Cannot create", path);
      return out;
    }
    // Made meanwhile: looked at as one that was there.
    if (out.result = RegularOrMissing(path, exists, before); !out.result.ok) return out;
  }
  const KindFound found = KindOfFileAt(path);
  if (!found.result.ok) {
    out.result = found.result;
    return out;
  }
  // Adding to a file takes nothing from it: only the program's other kinds of file, whose
  // form an added text would break, are refused.
  if (found.kind != kind && found.kind != FileKind::kEmpty && found.kind != FileKind::kOther) {
    out.result = Refusal(path, OtherKindWords(found.kind, kind));
    return out;
  }
  const int fd = OpenRetrying(path.c_str(), kFlags);
  if (fd < 0) {
    out.result = Failure(errno, "Cannot open", path);
    return out;
  }
  // The file opened must be the one looked at.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != before.st_ino ||
      st.st_dev != before.st_dev) {
    ::close(fd);
    out.result = Refusal(path, "it changed while it was opened");
    return out;
  }
  out.fd = fd;
  return out;
}

}  // namespace gmecm::os
