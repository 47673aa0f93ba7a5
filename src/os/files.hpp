#pragma once
// Whole-file reads and the small file operations, with every failure reported in plain
// words. Writing a file goes through os/safe_file, the one way to write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::os {

// How a file operation failed, in the terms the file error handling needs.
enum class FileErrorKind {
  kNone,          // it worked
  kNotFound,      // the file (or a folder on the way) does not exist
  kAccessDenied,  // permission denied, read-only disk or file: it stays so
  kInUse,         // the file is in use (busy, locked): that may pass
  kOther,         // anything else: disk full, I/O error, not a folder, ...
};

struct FileResult {
  bool ok = true;
  FileErrorKind kind = FileErrorKind::kNone;
  int error_number = 0;  // errno of the call that failed; 0 when ok
  std::string message;   // what was being done and why it failed; empty when ok

  bool NotFound() const { return kind == FileErrorKind::kNotFound; }
};

struct FileBytes {
  FileResult result;
  std::vector<std::uint8_t> bytes;  // the whole file when result.ok
};

struct FileSize {
  FileResult result;
  std::int64_t length = 0;  // bytes, when result.ok
};

// Plain words for an errno value: "the disk is full", "permission denied", ...
std::string ErrorText(int error_number);

// A failed result for `error_number`, with the message "<doing> <path>: <ErrorText>" (the
// path's control characters escaped, util/printable).
FileResult Failure(int error_number, const std::string& doing, const std::filesystem::path& path);

// The most ReadFileBytes reads unless its caller's kind of file says less.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// Reads the whole file. Only a regular file is read: the open never waits (a named pipe
// with no writer), and a folder, pipe, device or socket is refused with words saying which it
// is. A file longer than `max_bytes` is refused too, so a file can never fill the memory.
FileBytes ReadFileBytes(const std::filesystem::path& path, std::size_t max_bytes = kMaxFileBytes);

// True when something exists at `path` (a file, folder, device, ...).
bool FileExists(const std::filesystem::path& path);

// True when the name is taken: anything at `path`, a symbolic link (even one that leads
// nowhere) too.
bool NameTaken(const std::filesystem::path& path);

// What stands at `path` when it is neither a regular file nor missing: "a named pipe",
// "a folder", "a device", ...; empty otherwise (links are followed).
std::string NotARegularFile(const std::filesystem::path& path);

// Length in bytes; a missing file is an error of kind kNotFound.
FileSize FileLength(const std::filesystem::path& path);

// Creates an empty file when none exists; an existing file is left as it is. A symbolic
// link under the name is not followed (refused, ELOOP).
FileResult CreateEmptyFile(const std::filesystem::path& path);

// What DeleteMatchingFiles did.
struct DeletedFiles {
  FileResult result;                 // the first failure; ok when every match went
  std::vector<std::string> deleted;  // the names deleted, in no particular order
};

// Deletes the regular files directly in `dir` whose names start with `prefix` and end with
// `suffix` ("GM" and ".csv" for the pattern GM*.csv), letters compared as they are.
// Folders, symbolic links, devices and files in sub-folders are never touched.
DeletedFiles DeleteMatchingFiles(const std::filesystem::path& dir, std::string_view prefix,
                                 std::string_view suffix);

}  // namespace gmecm::os
