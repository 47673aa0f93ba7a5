// The cost of one Full LogRecord (ECM 165, 217 columns) with its share of the write-out,
// in microseconds, for a few disk buffer sizes. The data log is a real file in a temporary
// folder, with the shipped form file's pictures.
//   cycle_ms 0:   the clock stands still, so the file is never synced: buffering, text
//                 and write() only;
//   cycle_ms 250: records come every 0.25 s of the clock, as at the default update time,
//                 so every fourth record also pays for the once-a-second sync to the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "config/settings.hpp"
#include "logging/data_log.hpp"

namespace {

using namespace gmecm;

// Records written to one file before the benchmark starts a fresh one.
constexpr int kRecordsPerFile = 20000;

struct BenchLog {
  explicit BenchLog(float disk_buffer_size)
      : dir(std::filesystem::temp_directory_path() /
            ("gmecm-bench-log-" + std::to_string(::getpid()))),
        ctx(settings, forms, values, clock, CycleTime, PaceClock, dir) {
    std::filesystem::create_directories(dir);
    settings.LogFileName = "GM122101.csv";
    settings.LogSize = 1;
    settings.EcmType = 1;
    settings.DatalogMode = 0;
    settings.DiskBufferSize = disk_buffer_size;
    if (!config::SaveSettings(settings, dir).ok()) throw std::runtime_error("settings");
    ctx.form_dirs = logging::FormSearchDirs(dir);
    for (int slot = 1; slot <= 88; ++slot)
      values[static_cast<unsigned>(slot)] =
          slot <= 63 ? static_cast<float>((slot * 37) % 256) : static_cast<float>(slot) * 1.25f;
    const std::string problems =
        logging::AllocateDiskBuffer(log, ctx) + logging::LoadFormsAndOpenLog(log, ctx);
    if (!problems.empty()) throw std::runtime_error(problems);
  }
  ~BenchLog() {
    logging::StopLogging(log, ctx);
    logging::CloseDataLog(log);
    std::filesystem::remove_all(dir);
  }

  // Ends the current file, removes it and starts the next one.
  void FreshFile() {
    const std::filesystem::path old = log.File.path();
    logging::StopLogging(log, ctx);
    if (!old.empty()) std::filesystem::remove(old);
    const std::string problems = logging::StartLogging(log, ctx);
    if (!problems.empty()) throw std::runtime_error(problems);
  }

  std::filesystem::path dir;
  config::Settings settings;
  logging::FormTables forms;
  std::array<float, 89> values{};
  platform::ManualClock clock;
  float CycleTime = 0;
  float PaceClock = 0;
  logging::LogContext ctx;
  logging::DataLog log;
};

void BM_FullLogRecord(benchmark::State& run) {
  BenchLog bench(static_cast<float>(run.range(0)));
  const auto cycle_micros = static_cast<std::int64_t>(run.range(1)) * 1000;
  bench.FreshFile();
  int in_file = 0;
  std::int64_t bytes_before = 0;
  std::int64_t bytes = 0;
  for (auto _ : run) {
    if (++in_file == kRecordsPerFile) {
      run.PauseTiming();
      bytes += bench.log.File.Length() - bytes_before;
      bench.FreshFile();
      bytes_before = bench.log.File.Length();
      in_file = 0;
      run.ResumeTiming();
    }
    bench.clock.Advance(cycle_micros);
    bench.CycleTime = platform::SecondsSinceMidnight(bench.clock);
    bench.values[64] = static_cast<float>(in_file % 256) * 25;
    const std::string problems = logging::LogRecord(bench.log, bench.ctx);
    if (!problems.empty()) {
      run.SkipWithError(problems.c_str());
      break;
    }
  }
  bytes += bench.log.File.Length() - bytes_before;
  run.counters["bytes_per_record"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(run.iterations()));
}
BENCHMARK(BM_FullLogRecord)
    ->ArgNames({"DiskBufferSize", "cycle_ms"})
    ->ArgsProduct({{1, 10, 50}, {0, 250}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
