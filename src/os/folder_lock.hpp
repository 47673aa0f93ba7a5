#pragma once
// The lock one instance of the program holds on a folder while it logs there, so that two
// instances (two terminals, or the program beside `gmecm log`) never write, name or clean up
// data logs in the same folder at once: flock() on the file ".gmecm.lock" in the folder,
// which holds the holder's process id for the others to name. The kernel lets go of the
// lock when its holder ends, however it ends, so a lock is never left behind; the file
// stays (empty) and is taken again by the next one.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace gmecm::os {

inline constexpr const char* kFolderLockName = ".gmecm.lock";

enum class FolderLockState {
  kHeld,           // this instance holds it
  kHeldElsewhere,  // another open of the lock file holds it (another instance)
  kFailed,         // the lock file cannot be made or locked (words in `problem`)
};

struct FolderLockResult {
  FolderLockState state = FolderLockState::kFailed;
  pid_t holder = 0;     // kHeldElsewhere: the holder's process id, 0 when it gave none yet
  std::string problem;  // kFailed: what went wrong, in words
};

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;

  // Takes the lock of `dir` without waiting, unless this one holds it already (a lock held
  // on another folder is let go first). The lock file is opened without following a
  // symbolic link and must be a regular file.
  FolderLockResult Take(const std::filesystem::path& dir);
  // Lets go of the lock (its file emptied of the process id first); nothing when not held.
  void Release();

  bool Held() const { return fd_ >= 0; }
  // The folder of the lock held.
  const std::filesystem::path& dir() const { return dir_; }

 private:
  int fd_ = -1;
  std::filesystem::path dir_;
};

}  // namespace gmecm::os
