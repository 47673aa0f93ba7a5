// Measures `gmecm export` of a large Full log: the real binary's peak memory (resident set)
// and its throughput in MB of log per second, to a file with -o and to stdout (/dev/null).
// The log is made from a real one: `gmecm log --full` against the virtual ECM's drive for a
// few seconds, whose records are then repeated until the log has the size asked for, in a
// temporary folder that goes again at the end.
//
//   bench_export [MEGABYTES [EMULATOR]]     (default 1024 MB)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "big_log.hpp"

namespace fs = std::filesystem;
namespace bench = gmecm::bench;
using bench::Run;
using bench::RunBinary;

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1024;
  const char* emulator = argc > 2 ? argv[2] : bench::kEmulator;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_export: no ecm-emulator\n");
    return 1;
  }
  // A real Full log of the drive loop.
  bench::SourceLog log;
  if (!log.Make("export", emulator, {"--ecm", "730", "--drive", "--no-timing"}, "5")) return 1;
  const fs::path& dir = log.dir();
  const fs::path big = log.WriteBig(megabytes);
  const double size_mb = static_cast<double>(fs::file_size(big)) / (1024.0 * 1024.0);
  std::printf("gmecm export of a Full ECM 730 log of %.0f MB (%zu-byte records, %s's repeated):\n",
              size_mb, log.record_size(), log.source().filename().string().c_str());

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
  return to_file.ok && to_stdout.ok ? 0 : 1;
}
