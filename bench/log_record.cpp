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

#include "bench_support.hpp"
#include "config/settings.hpp"
#include "logging/data_log.hpp"
#include "shell/load_forms.hpp"
#include "shell/program.hpp"

namespace {

using namespace gmecm;
using namespace gmecm::bench;

// Records written to one file before the benchmark starts a fresh one.
constexpr int kRecordsPerFile = 20000;

// The program object on a screen nobody sees, its data log in a temporary folder.
struct BenchLog {
  explicit BenchLog(float disk_buffer_size)
      : dir(std::filesystem::temp_directory_path() /
            ("gmecm-bench-log-" + std::to_string(::getpid()))),
        program(screen, keyboard, clock, speaker, dir),
        ctx(shell::LogContextOf(program)) {
    std::filesystem::create_directories(dir);
    config::Settings& settings = program.settings;
    settings.LogFileName = "GM122101.csv";
    settings.LogSize = 1;
    settings.EcmType = 1;
    settings.DatalogMode = 0;
    settings.DiskBufferSize = disk_buffer_size;
    if (!config::SaveSettings(settings, dir).ok()) throw std::runtime_error("settings");
    const std::string problems =
        logging::AllocateDiskBuffer(program.log, ctx) + shell::LoadFormsAndOpenLog(program, ctx);
    if (!problems.empty()) throw std::runtime_error(problems);
  }
  ~BenchLog() {
    logging::StopLogging(program.log, ctx, reload);
    logging::CloseDataLog(program.log);
    std::filesystem::remove_all(dir);
  }

  // Ends the current file, removes it and starts the next one.
  void FreshFile() {
    const std::filesystem::path old = program.log.File.path();
    logging::StopLogging(program.log, ctx, reload);
    if (!old.empty()) std::filesystem::remove(old);
    const std::string problems = logging::StartLogging(program.log, ctx, reload);
    if (!problems.empty()) throw std::runtime_error(problems);
    // Made-up values, in place of those the start's conversion left.
    for (int slot = 1; slot <= 88; ++slot)
      values[static_cast<unsigned>(slot)] =
          slot <= 63 ? static_cast<float>((slot * 37) % 256) : static_cast<float>(slot) * 1.25f;
  }

  std::filesystem::path dir;
  os::ManualClock clock;
  SleepingInput input;
  keys::Keyboard keyboard{input};
  video::TextScreen screen;
  Quiet speaker;
  shell::Program program;
  logging::LogContext ctx;
  decode::ValueSlots& values = program.decode.ValueTable;
  const logging::LoadFormsAndOpenLogStep reload = [this] {
    return shell::LoadFormsAndOpenLog(program, ctx);
  };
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
      bytes += bench.program.log.File.Length() - bytes_before;
      bench.FreshFile();
      bytes_before = bench.program.log.File.Length();
      in_file = 0;
      run.ResumeTiming();
    }
    bench.clock.Advance(cycle_micros);
    bench.program.pages.CycleTime = os::SecondsSinceMidnight(bench.clock);
    bench.values[64] = static_cast<float>(in_file % 256) * 25;
    const std::string problems = logging::LogRecord(bench.program.log, bench.ctx);
    if (!problems.empty()) {
      run.SkipWithError(problems.c_str());
      break;
    }
  }
  bytes += bench.program.log.File.Length() - bytes_before;
  run.counters["bytes_per_record"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(run.iterations()));
}
BENCHMARK(BM_FullLogRecord)
    ->ArgNames({"DiskBufferSize", "cycle_ms"})
    ->ArgsProduct({{1, 10, 50}, {0, 250}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
