#pragma once
// A data log set up as the program has it, on real files in a temporary directory: the
// settings file, the fixture's form file, a value table, a manual clock and the
// acquisition cycle's clocks.

#include <array>
#include <string>
#include <vector>

#include "logging/data_log.hpp"
#include "support/form_fixture.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::test {

struct LogRig {
  // Writes DEFAULT.DAT with `settings` and the form file of its ECM type.
  explicit LogRig(const config::Settings& settings,
                  platform::LocalTime start = {2026, 12, 21, 10, 0, 0, 0});

  // One acquisition cycle `seconds` after the last: the clock moves on, the cycle takes
  // its reading, and LogRecord runs while logging is on.
  std::string Cycle(float seconds = 0.25f);

  TempDir dir;
  config::Settings settings;
  logging::FormTables forms;
  std::array<float, 89> values{};
  platform::ManualClock clock;
  float CycleTime = 0;
  float PaceClock = 0;
  int conversions = 0;
  logging::LogContext ctx;
  logging::DataLog log;
};

}  // namespace gmecm::test
