// Measures `gmecm export` of a large Full log: the real binary's peak memory (resident set)
// and its throughput in MB of log per second, to a file with -o and to stdout (/dev/null).
// The log is made from a real one: `gmecm log --full` against the virtual ECM's drive for a
// few seconds, whose records are then repeated until the log has the size asked for, in a
// temporary folder that goes again at the end.
//
//   bench_export [MEGABYTES [EMULATOR]]     (default 1024 MB)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gmecm;

struct Run {
  bool ok = false;
  double wall = 0;   // seconds
  long max_rss = 0;  // kilobytes
};

// Runs the binary with `args`, stdout to `out` (when not empty), stdin and stderr from and
// to /dev/null, and waits for it.
Run RunBinary(std::vector<std::string> args, const std::string& out = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double start = bench::WallSeconds();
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
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, bench::WallSeconds() - start,
          usage.ru_maxrss};
}

// The header lines and the record lines of a data log.
bool SplitLog(const fs::path& path, std::string& header, std::string& records) {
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

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1024;
  const char* emulator = argc > 2 ? argv[2] : bench::kEmulator;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_export: no ecm-emulator\n");
    return 1;
  }
  std::string folder = (fs::temp_directory_path() / "gmecm-bench-export-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const fs::path dir = folder;

  // A real Full log of the drive loop.
  {
    bench::Child ecm;
    if (!bench::Start(ecm, emulator, {"--ecm", "730", "--drive", "--no-timing"})) {
      std::fprintf(stderr, "bench_export: the emulator did not start\n");
      return 1;
    }
    const Run logged =
        RunBinary({GMECM_BINARY, "log", "--com1", ecm.path, "--ecm", "730", "--update", "0.05",
                   "--full", "--dir", dir.string(), "--for", "5"});
    if (!logged.ok) {
      std::fprintf(stderr, "bench_export: gmecm log failed\n");
      return 1;
    }
  }
  fs::path source;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".csv") source = entry.path();
  std::string header, records;
  if (source.empty() || !SplitLog(source, header, records)) {
    std::fprintf(stderr, "bench_export: no records in the log\n");
    return 1;
  }

  const fs::path big = dir / "BIG.csv";
  {
    std::ofstream out(big, std::ios::binary);
    out << header;
    const auto wanted = static_cast<std::uintmax_t>(megabytes * 1024 * 1024);
    for (std::uintmax_t written = header.size(); written < wanted; written += records.size())
      out << records;
    out << "\r\n";
  }
  const double size_mb = static_cast<double>(fs::file_size(big)) / (1024.0 * 1024.0);
  std::printf("gmecm export of a Full ECM 730 log of %.0f MB (%zu-byte records, %s's repeated):\n",
              size_mb, records.find("\r\n") + 2, source.filename().string().c_str());

  const Run to_file =
      RunBinary({GMECM_BINARY, "export", big.string(), "-o", (dir / "tidy.csv").string()});
  std::printf("  -o FILE   %s: %6.1f s, %7.1f MB/s, peak resident %6.1f MB\n",
              to_file.ok ? "ok    " : "FAILED", to_file.wall, size_mb / to_file.wall,
              static_cast<double>(to_file.max_rss) / 1024.0);
  std::error_code ignored;
  fs::remove(dir / "tidy.csv", ignored);
  const Run to_stdout = RunBinary({GMECM_BINARY, "export", big.string()}, "/dev/null");
  std::printf("  stdout    %s: %6.1f s, %7.1f MB/s, peak resident %6.1f MB\n",
              to_stdout.ok ? "ok    " : "FAILED", to_stdout.wall, size_mb / to_stdout.wall,
              static_cast<double>(to_stdout.max_rss) / 1024.0);
  fs::remove_all(dir, ignored);
  return to_file.ok && to_stdout.ok ? 0 : 1;
}
