#pragma once
// The monkey: random keys, function keys, hot keys and mouse clicks through the whole
// program (start-up, main menu and every screen), start after start in one folder, as on
// the program fixture: offline on the manual clock, or against the virtual ECM on the real
// clock. After every start the files the program keeps are checked with the program's own
// loaders: DEFAULT.DAT within the settings editor's limits, KLEUR.TAB whole, every data log
// read back by the plotter's loader without a fault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::test {

struct MonkeyPlan {
  std::uint32_t seed = 1;
  long keys = 1000;  // keys and mouse events in all, over as many starts as they take
  // Empty: offline on the manual clock. Otherwise the serial device of COM1-COM4 (the
  // virtual ECM), on the real clock, in ECM mode.
  std::string device;
};

struct MonkeyReport {
  long keys = 0;   // keys and mouse events (a click is two) the program took
  int starts = 0;  // program runs: each ends by the exit screen or a quit request
  int exits = 0;   // of them, those that left through the exit screen
  // The longest a key waited to be taken: manual-clock milliseconds offline, steady-clock
  // milliseconds against the emulator.
  std::int64_t longest_wait_ms = 0;
  std::vector<std::string> problems;  // what went wrong, with the start it happened in
};

MonkeyReport RunMonkey(const MonkeyPlan& plan);

// What is wrong with the files the program keeps in `dir`; empty when nothing is. Data logs
// last written before `since` are passed over (a long run checks each log once it is done).
std::vector<std::string> CheckProgramFiles(
    const std::string& dir,
    std::filesystem::file_time_type since = std::filesystem::file_time_type::min());

}  // namespace gmecm::test
