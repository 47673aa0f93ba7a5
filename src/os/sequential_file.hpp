#pragma once
// A text file written from its start, in order: the data log. Each Write hands the whole
// text to the kernel at once, so what Write accepted survives the program being killed;
// Sync puts it on the disk itself, so it survives a power cut as well.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "os/files.hpp"

namespace gmecm::os {

// How Create makes the file.
enum class CreateMode {
  // The name must be free: the file is created new (O_EXCL), never through a symbolic
  // link, so it can never cut short a file that is there (another log, a file planted
  // under the name). The data log's name is chosen free beforehand.
  kNew,
  // The path is opened for writing as it stands, cut to nothing if it is a file: only for a
  // path the caller names outright rather than a name in the folder (a test's /dev/full).
  kAsNamed,
};

// Where an open file stands against its name.
enum class FilePresence {
  kUnderItsName,  // the name still leads to this very file
  kGone,          // nothing under the name any more: deleted or moved away
  kReplaced,      // another file has the name now
};

class SequentialFile {
 public:
  SequentialFile() = default;
  ~SequentialFile();
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  SequentialFile(SequentialFile&& other) noexcept;
  SequentialFile& operator=(SequentialFile&& other) noexcept;

  // Creates the file empty (see CreateMode) and flushes its folder so that the new name
  // itself is on the disk. A file that was open is closed first.
  FileResult Create(const std::filesystem::path& path, CreateMode mode = CreateMode::kNew);

  // Writes all of `text`. When the disk refuses part of it, the file is cut back to where
  // it was before the call, so that it never ends in half a line, and the error is
  // returned.
  FileResult Write(std::string_view text);

  // Puts everything written so far on the disk (the data and the file's length).
  FileResult Sync();

  // Syncs what is unsynced, then closes. Closing a closed file does nothing.
  FileResult Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // Bytes written since Create.
  std::int64_t Length() const { return length_; }
  // True when bytes were written after the last Sync.
  bool Unsynced() const { return unsynced_; }
  // Whether the open file is still the one under its name (device and inode, and a link
  // left to it). What cannot be looked at counts as still there.
  FilePresence Presence() const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::int64_t length_ = 0;
  bool unsynced_ = false;
};

}  // namespace gmecm::os
