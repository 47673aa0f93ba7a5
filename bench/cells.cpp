// Measures `gmecm cells` over large Full logs against pandas doing the same with
// `pandas.read_csv` and a groupby: wall time, MB of log a second and the peak resident
// set of each, for each size. The log is made from a real one (`gmecm log --full` against
// the virtual ECM's closed-loop drive for a few seconds), its records repeated up to the
// size, in a temporary folder that goes at the end. Needs python3 with pandas.
//
//   bench_cells [MEGABYTES...]     (default 100 1024)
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

namespace {

// The same statistics in pandas: the values are the last 25 columns, the learn bit bit 1
// of raw byte 63, one run.
constexpr const char* kPandas = R"(
import sys
import pandas as pd
log = pd.read_csv(sys.argv[1], skiprows=1, skipinitialspace=True, header=0)
n = log.shape[1]
v = lambda slot: log.iloc[:, n - 25 + slot - 64]
closed = v(86) == 1
learn = (log.iloc[:, 63].astype(int) & 2) != 0
warm = (v(70) - 32) * 5 / 9 >= 70
steady = v(68).diff().abs() <= 2
t = log.iloc[:, 0]
entry = closed & ~closed.shift(1, fill_value=False)
settled = ~closed | (t - t.where(entry).ffill() >= 2)
sample = closed & learn & warm & steady & settled
d = pd.DataFrame({'Cell': v(75), 'BLM': v(76).where(sample), 'INT': v(77).where(sample),
                  'Trim': ((v(76) * v(77) / 16384 - 1) * 100).where(sample), 'sample': sample,
                  'Knock': (v(72) - v(72).shift(1)).mod(256).fillna(0)})
g = d.groupby('Cell').agg(Samples=('sample', 'sum'), BLM=('BLM', 'mean'), INT=('INT', 'mean'),
                          Trim=('Trim', 'mean'), Knock=('Knock', 'sum'))
g.to_csv(sys.argv[2])
)";

void Report(const char* what, const Run& run, double size_mb) {
  std::printf("  %-8s %s: %7.1f s, %7.1f MB/s, peak resident %7.1f MB\n", what,
              run.ok ? "ok    " : "FAILED", run.wall, size_mb / run.wall,
              static_cast<double>(run.max_rss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {100, 1024};
  const char* emulator = bench::kEmulator;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_cells: no ecm-emulator\n");
    return 1;
  }
  std::string folder = (fs::temp_directory_path() / "gmecm-bench-cells-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const fs::path dir = folder;
  { std::ofstream(dir / "pandas_cells.py") << kPandas; }
  {
    bench::Child ecm;
    if (!bench::Start(ecm, emulator,
                      {"--ecm", "730", "--drive", "--no-timing", "--time-scale", "40",
                       "--fuel-error", "0:5,13:-6"})) {
      std::fprintf(stderr, "bench_cells: the emulator did not start\n");
      return 1;
    }
    const Run logged =
        RunBinary({GMECM_BINARY, "log", "--com1", ecm.path, "--ecm", "730", "--update", "0.05",
                   "--full", "--dir", dir.string(), "--for", "8"});
    if (!logged.ok) {
      std::fprintf(stderr, "bench_cells: gmecm log failed\n");
      return 1;
    }
  }
  fs::path source;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".csv") source = entry.path();
  std::string header, records;
  if (source.empty() || !SplitLog(source, header, records)) {
    std::fprintf(stderr, "bench_cells: no records in the log\n");
    return 1;
  }
  bool ok = true;
  std::error_code ignored;
  for (const double megabytes : sizes) {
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
    std::printf("A Full ECM 730 log of %.0f MB (%zu-byte records):\n", size_mb,
                records.find("\r\n") + 2);
    const Run cells = RunBinary(
        {GMECM_BINARY, "cells", big.string(), "--csv", (dir / "cells.csv").string()}, "/dev/null");
    Report("gmecm", cells, size_mb);
    const Run pandas = RunBinary({"/usr/bin/python3", (dir / "pandas_cells.py").string(),
                                  big.string(), (dir / "pandas.csv").string()});
    Report("pandas", pandas, size_mb);
    ok = ok && cells.ok && pandas.ok;
    fs::remove(dir / "cells.csv", ignored);
    fs::remove(big, ignored);
  }
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
