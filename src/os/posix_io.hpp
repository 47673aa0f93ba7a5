#pragma once
// The few POSIX file calls every writer of the os room needs, each carrying on
// after interrupted calls and partial writes. They return 0 or the errno of the failure.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace gmecm::os {

// open() with O_CLOEXEC; the descriptor, or -1 with errno set.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// Writes all of `bytes`; a write that takes nothing counts as EIO. `written`, when given,
// receives how much went in before a failure.
int WriteAll(int fd, std::string_view bytes, std::size_t* written = nullptr);

// fsync() of the data and the file's metadata.
int SyncFile(int fd);

// fdatasync(). Files that cannot be synced at all (a device, some special file systems)
// answer EINVAL; there is nothing more to do for them, so that counts as success.
int SyncData(int fd);

// fsync() of the folder that holds `path`, so that a new or renamed entry is on the disk.
// Folders that cannot be synced (EINVAL) count as success.
int SyncFolderOf(const std::filesystem::path& path);

}  // namespace gmecm::os
