/*
 * Records what stands at a path so that a test can compare it before and after, and sets up
 * targets that are awkward to write to. StateOf takes the snapshot, and Describe and PrintTo put
 * it into words for a failure message. ReadOnlyFolder works in two stages: the constructor
 * prepares the folder, the test puts its files in, and MakeReadOnly then locks it. Which of two
 * ways it uses depends on whether the process is root, and the destructor undoes the one that was
 * used.
 */
#include "support/file_targets.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gmecm::test {

PathState StateOf(const std::filesystem::path& path) {
  PathState state;
  struct stat st {};
  // When lstat fails for whatever reason, the state stays at its defaults and reads as "nothing".
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  // The mask drops the permission bits, so a change of mode alone leaves two snapshots equal.
  state.type = st.st_mode & S_IFMT;
  // Only regular files are opened. Opening a named pipe for reading would block until a writer
  // came.
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    state.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else if (S_ISLNK(st.st_mode)) {
    std::error_code error;
    state.content = std::filesystem::read_symlink(path, error).string();
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    state.device = st.st_rdev;
  }
  return state;
}

std::string Describe(const PathState& state) {
  if (!state.exists) return "nothing";
  switch (state.type) {
    case S_IFREG:
      return "a file of " + std::to_string(state.content.size()) + " bytes";
    case S_IFLNK:
      return "a symbolic link to " + state.content;
    case S_IFCHR:
      return "a character device";
    case S_IFIFO:
      return "a named pipe";
    case S_IFDIR:
      return "a folder";
    default:
      return "something else";
  }
}

void PrintTo(const PathState& state, std::ostream* out) {
  *out << Describe(state);
}

std::string MakeDeviceNode(const std::filesystem::path& path) {
  if (::geteuid() != 0) return "a device node needs root (mknod)";
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    return std::string("mknod failed: ") + std::strerror(errno);
  return {};
}

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
  // Without root there is nothing to prepare; MakeReadOnly does it all through permissions.
  if (::geteuid() != 0) return;
  // The mount hides what the folder held before, so files must be put in after construction.
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
    // The failure is kept rather than thrown, and MakeReadOnly returns it again.
    problem_ = std::string("root cannot mount a tmpfs here to make a read-only folder: ") +
               std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  // Detaching works even while something still has a file open there. In the other case only the
  // folder gets its rights back, which is enough for its owner to delete the files in it.
  if (mounted_) {
    ::umount2(dir_.c_str(), MNT_DETACH);
  } else if (read_only_) {
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
}

std::string ReadOnlyFolder::MakeReadOnly() {
  if (!problem_.empty()) return problem_;
  if (mounted_) {
    // A remount changes the flags of the existing tmpfs and keeps the files already in it.
    if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return std::string("the tmpfs cannot be remounted read-only: ") + std::strerror(errno);
  } else {
    std::error_code error;
    // (the files in it too: the folder's permission alone does not stop a file's growth)
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
      if (entry.is_regular_file(error))
        std::filesystem::permissions(entry.path(),
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, error);
    // This replaces the whole mode with 0500: the owner can still list and enter the folder, but
    // cannot create, rename or remove anything in it.
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
    if (error) return "the folder's permissions cannot be changed: " + error.message();
  }
  read_only_ = true;
  return {};
}

}  // namespace gmecm::test
