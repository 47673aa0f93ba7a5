#pragma once
// Test helpers: a temporary directory that is removed with everything in it, and plain
// byte-level file access written independently of the program's own file code.

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Names of the entries in the directory, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
// The file's text.
std::string ReadText(const std::filesystem::path& path);
// The lines of a text without their CR LF; a last line without an end is kept as it is.
std::vector<std::string> Lines(const std::string& text);
// The comma-separated columns of one line (without its line end).
std::vector<std::string> CsvColumns(const std::string& line);

// While alive, no file of this process may grow beyond `bytes` (writes past it fail with
// EFBIG instead of raising SIGXFSZ). A stand-in for a full disk that works as root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace gmecm::test
