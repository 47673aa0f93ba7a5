#pragma once
// The one way the program writes a file: the settings, the colours, plot layouts, memory
// dumps, exports, pictures, the pass log and screen prints to a file all go through here
// (the data log too: os::SequentialFile creates it new, the same way).
//
//   - Only regular files are written: never through a symbolic link (the program makes
//     none), never into a folder, device, named pipe or socket.
//   - A new file is created new (O_EXCL): it never takes the place of one that turned up
//     meanwhile.
//   - A file is replaced only by a complete new one: written beside it under a temporary
//     name in the same folder, flushed to the disk, renamed over it, and the folder flushed.
//   - A name is taken within the folder the user works in; one that climbs out of it
//     ("../x.plt") or runs through a folder that is a symbolic link is refused, unless it is
//     an absolute path, which says where outright.
//   - A name that holds a file of another kind (os/file_kind: a data log, DEFAULT.DAT,
//     KLEUR.TAB, ...) is refused. One that holds a file of the writer's own kind is replaced
//     only when the caller says so: the program's own files (DEFAULT.DAT, KLEUR.TAB) always,
//     a name the user typed after a yes on the screen or --force on the command line.

#include <sys/types.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "os/file_kind.hpp"
#include "os/files.hpp"

namespace gmecm::os {

// Whether a file of the writer's own kind under the name may be replaced.
enum class Replace { kNo, kYes };

// Where a file of some kind may be written, as CheckSaveName found it.
struct SaveCheck {
  FileResult result;           // not ok: the name is refused, in words; nothing was written
  std::filesystem::path path;  // where the file goes
  // A file of the writer's own kind is there: replacing it needs Replace::kYes.
  bool exists = false;
};

// Refuses a name that names no file, or one that leads out of `work_dir` ("..") or through
// a folder that is a symbolic link, unless it is absolute.
FileResult CheckNameWithin(const std::filesystem::path& work_dir,
                           const std::filesystem::path& name);

// Checks `name` for a file of `kind`: within `work_dir` unless it is absolute. Nothing under
// the name, an empty file that is of no kind by its name, or (exists) a regular file of
// `kind` are fine; a file of another kind, anything that is not a regular file, a name that
// leads out of `work_dir` or through a folder that is a symbolic link are refused, and so is
// a file of the kind that may not be written (its permission bits).
SaveCheck CheckSaveName(const std::filesystem::path& work_dir, const std::filesystem::path& name,
                        FileKind kind);

// A whole file written in pieces: under a temporary name beside its place until Commit puts
// it there. A writer destroyed without Commit (a failure, an exception unwinding) removes
// what it wrote; what was under the name stays as it was.
class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates the temporary file beside `path`. With Replace::kYes the new file takes the
  // place of a regular file there (and its permission bits); with kNo the name must stay
  // free until Commit.
  FileResult Open(const std::filesystem::path& path, Replace replace);
  // Writes all of `bytes`; when the disk refuses part of them, the file is cut back to
  // where it was before the call.
  FileResult Write(std::string_view bytes);
  // Flushes the file to the disk, puts it under its name and flushes the folder. Refused
  // when the name meanwhile holds something that is not a regular file (with kYes) or
  // anything at all (kNo); the temporary file is removed then.
  FileResult Commit();
  // Removes the temporary file, if any.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  std::int64_t Length() const { return length_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  Replace replace_ = Replace::kNo;
  bool keep_mode_ = false;
  mode_t mode_ = 0;
  std::int64_t length_ = 0;
};

// Replaces (Replace::kYes) or creates (kNo: only while the name is free) the file at `path`
// with `bytes` through a FileWriter, so that a reader sees the old file or the new one,
// never a mixture, and on failure the old file is untouched and no temporary file is left.
// Only a regular file is replaced, and a file that may not be written is not.
FileResult WriteFileAtomically(const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes,
                               Replace replace = Replace::kYes);

// CheckSaveName, then WriteFileAtomically: a file of `kind` named `name` in `work_dir`.
// A file of the kind already there is replaced only with Replace::kYes (else: "... the file
// already exists").
FileResult SaveFile(const std::filesystem::path& work_dir, const std::filesystem::path& name,
                    FileKind kind, std::span<const std::uint8_t> bytes, Replace replace);

// A file opened to add to its end: the pass log, a screen print to a file.
struct AppendTarget {
  FileResult result;
  int fd = -1;           // open for appending when result.ok; the caller closes it
  bool created = false;  // the file was not there and was made new
};

// Opens `path` to append to it: created new (O_EXCL) when missing; when there, only a
// regular file is opened, never through a symbolic link, and nothing else is opened at all
// (a device is not touched). Adding takes nothing away, so a file of `kind`, an empty one
// or one the program did not write (kOther) is fine; another of the program's kinds (a
// data log, DEFAULT.DAT, ...), whose form the text would break, is refused.
AppendTarget OpenForAppend(const std::filesystem::path& path, FileKind kind);

// The refusal words: "Cannot write <path>: <reason>", of a kind the file error handler
// shows at once (waiting does not change it); `error_number` says what stood in the way.
FileResult Refusal(const std::filesystem::path& path, const std::string& reason,
                   int error_number = EPERM);

}  // namespace gmecm::os
