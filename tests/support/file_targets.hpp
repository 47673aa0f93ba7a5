#pragma once
// What a test puts under a name before a writer of the program runs, and whether it is
// the same afterwards: a snapshot of a path that follows no link (a file's bytes, a link's
// target, a device's numbers), a device node, and a folder that cannot be written.

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace gmecm::test {

// What stands at a path, looked at without following a symbolic link.
struct PathState {
  bool exists = false;
  mode_t type = 0;      // S_IFREG, S_IFLNK, S_IFCHR, S_IFIFO, ...
  std::string content;  // a file's bytes, a link's target
  dev_t device = 0;     // a device node's numbers
  bool operator==(const PathState&) const = default;
};
PathState StateOf(const std::filesystem::path& path);
// "a file of 35 bytes", "a symbolic link to /x", ... for a failure's words.
std::string Describe(const PathState& state);
// How GoogleTest shows one.
void PrintTo(const PathState& state, std::ostream* out);

// Makes a character device node with /dev/null's numbers at `path`. Empty, or why it
// cannot be made (mknod needs root).
std::string MakeDeviceNode(const std::filesystem::path& path);

// A folder that stops taking new files once its files are in, and whose files cannot be
// written. Root writes through any permission, so as root it is a tmpfs of its own, mounted
// read-only; otherwise the write permission of the folder and its files is taken away. The
// mount goes (or the folder's permission comes back) with the object.
class ReadOnlyFolder {
 public:
  // `dir` must exist and should be empty: as root a tmpfs is mounted over it at once.
  explicit ReadOnlyFolder(std::filesystem::path dir);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Empty when the folder could be set up; else why not (a test skips then).
  const std::string& Problem() const { return problem_; }
  // Takes away the right to write in it. Empty, or why it could not.
  std::string MakeReadOnly();

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  bool read_only_ = false;
  std::string problem_;
};

}  // namespace gmecm::test
