// Measures `gmecm cells` over large Full logs against pandas doing the same with
// `pandas.read_csv` and a groupby: wall time, MB of log a second and the peak resident
// set of each, for each size. The log is made from a real one (`gmecm log --full` against
// the virtual ECM's closed-loop drive for a few seconds), its records repeated up to the
// size, in a temporary folder that goes at the end. Needs python3 with pandas.
//
//   bench_cells [MEGABYTES...]     (default 100 1024)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "big_log.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = gmecm::bench;
using bench::Run;
using bench::RunBinary;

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
  bench::SourceLog log;
  if (!log.Make("cells", emulator,
                {"--ecm", "730", "--drive", "--no-timing", "--time-scale", "40", "--fuel-error",
                 "0:5,13:-6"},
                "8"))
    return 1;
  const fs::path& dir = log.dir();
  { std::ofstream(dir / "pandas_cells.py") << kPandas; }
  bool ok = true;
  std::error_code ignored;
  for (const double megabytes : sizes) {
    const fs::path big = log.WriteBig(megabytes);
    const double size_mb = static_cast<double>(fs::file_size(big)) / (1024.0 * 1024.0);
    std::printf("A Full ECM 730 log of %.0f MB (%zu-byte records):\n", size_mb, log.record_size());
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
  return ok ? 0 : 1;
}
