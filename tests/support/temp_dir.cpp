/*
 * Gives tests a directory of their own, whole-file reads and writes, splitters for the text they
 * read back, and a cap on file size. TempDir and FileSizeLimit each change something outside the
 * object when built and undo it when destroyed. Reads and writes that fail throw, while the
 * destructors pass over errors.
 */
#include "support/temp_dir.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gmecm::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gmecm-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string is the directory's path only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may take permissions away; give them back so that everything can be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check covers the open and the write, since a stream that did not open stays failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\n\r\nb" gives "a", "" and "b"; a final CR LF adds no empty line, and a lone LF stays
  // inside its line.
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> CsvColumns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // Without another comma the count is still longer than what is left, so substr stops at the
    // end. "a,,b" gives "a", "" and "b", and an empty line gives one empty column.
    columns.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return columns;
    start = comma + 1;
  }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &old_limit_);
  // Ignored before the limit drops, because the signal's default action would end the process; the
  // destructor goes in the opposite order.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit_;
  // Only the soft limit moves, capped by the hard one, so an unprivileged process can raise it
  // again afterwards.
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_limit_);
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace gmecm::test
