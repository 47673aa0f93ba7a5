#pragma once
// What the benchmarks of the commands that read large Full logs share (bench_export,
// bench_cells): the real binary run as a child with its wall time and peak resident set,
// and a large log made from a real one, `gmecm log --full` against the virtual ECM for a few
// seconds, its records repeated up to the size asked for, in a temporary folder that goes
// again at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.hpp"

namespace gmecm::bench {

struct Run {
  bool ok = false;
  double wall = 0;   // seconds
  long max_rss = 0;  // kilobytes
};

// Runs the binary with `args`, stdout to `out` (when not empty), stdin and stderr from and
// to /dev/null, and waits for it.
inline Run RunBinary(std::vector<std::string> args, const std::string& out = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double start = WallSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    const int out_fd =
        out.empty() ? null_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(null_fd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, WallSeconds() - start, usage.ru_maxrss};
}

// The header lines and the record lines of a data log.
inline bool SplitLog(const std::filesystem::path& path, std::string& header, std::string& records) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  for (int line = 0; line < 2; ++line) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    at = end + 2;
  }
  header = text.substr(0, at);
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    if (end > at) records.append(text, at, end + 2 - at);  // (not the empty closing line)
  return !records.empty();
}

// A real Full ECM 730 log in a temporary folder of its own, which goes with it.
class SourceLog {
 public:
  SourceLog() = default;
  SourceLog(const SourceLog&) = delete;
  SourceLog& operator=(const SourceLog&) = delete;
  ~SourceLog() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Makes the folder (gmecm-bench-NAME-...), starts `emulator` with `emulator_args`, logs
  // it with `gmecm log --full` for `seconds` and reads the log back. On a failure it says
  // why as "bench_NAME: ..." on stderr and returns false.
  bool Make(const std::string& name, const char* emulator,
            const std::vector<std::string>& emulator_args, const std::string& seconds) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / ("gmecm-bench-" + name + "-XXXXXX")).string();
    if (mkdtemp(folder.data()) == nullptr) return false;
    dir_ = folder;
    const std::string program = "bench_" + name;
    {
      Child ecm;
      if (!Start(ecm, emulator, emulator_args)) {
        std::fprintf(stderr, "%s: the emulator did not start\n", program.c_str());
        return false;
      }
      const Run logged =
          RunBinary({GMECM_BINARY, "log", "--com1", ecm.path, "--ecm", "730", "--update", "0.05",
                     "--full", "--dir", dir_.string(), "--for", seconds});
      if (!logged.ok) {
        std::fprintf(stderr, "%s: gmecm log failed\n", program.c_str());
        return false;
      }
    }
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().extension() == ".csv") source_ = entry.path();
    if (source_.empty() || !SplitLog(source_, header_, records_)) {
      std::fprintf(stderr, "%s: no records in the log\n", program.c_str());
      return false;
    }
    return true;
  }

  // Writes BIG.csv in the folder: the header and the records repeated up to `megabytes`,
  // then the closing empty line. Returns its path.
  std::filesystem::path WriteBig(double megabytes) const {
    const std::filesystem::path big = dir_ / "BIG.csv";
    std::ofstream out(big, std::ios::binary);
    out << header_;
    const auto wanted = static_cast<std::uintmax_t>(megabytes * 1024 * 1024);
    for (std::uintmax_t written = header_.size(); written < wanted; written += records_.size())
      out << records_;
    out << "\r\n";
    return big;
  }

  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& source() const { return source_; }
  // The length of one record line, its CR LF included.
  std::size_t record_size() const { return records_.find("\r\n") + 2; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path source_;
  std::string header_;
  std::string records_;
};

}  // namespace gmecm::bench
