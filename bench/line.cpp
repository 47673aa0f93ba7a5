// Measures the '93 LT1 and the ECM 730 on the lines of real cars: the acquisition cycle on
// the real serial port against the virtual ECM at 8192 baud with the wire's pace (5 ms
// turnaround), on a clean line, with other modules' chatter every 10, 20, 40, 80 and 200
// ms of idle line (the 730's: the Corvette's CCM, 10, 20 and 40 ms), with chatter that
// comes back by itself 100 ms after the last poll, and with a stray byte before every
// reply. Prints good packs per second at UpdateTime 0.05 s (against the wire
// limit: cycles run back to back) and 0.25 s (against 4 per second), the failed exchanges,
// and CPU seconds per wall second.
//
//   bench_line [EMULATOR [SECONDS]]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "config/settings.hpp"
#include "keys/keyboard.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "os/clock.hpp"
#include "peripherals/speaker.hpp"
#include "program_rig.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "video/text_screen.hpp"

namespace {

using namespace gmecm;
using namespace gmecm::bench;

struct Figures {
  double packs_per_second = 0;
  double cpu_per_wall = 0;
  float errors = 0;
};

std::optional<Figures> Run(const char* emulator, const char* type, std::vector<std::string> args,
                           float update_time, double seconds) {
  const bool lt1 = std::string(type) == "lt1";
  args.insert(args.begin(), {"--ecm", type, "--drive"});
  Child ecm;
  if (!Start(ecm, emulator, args)) return std::nullopt;
  ProgramRig rig(ecm.path, lt1 ? 3 : 2, update_time, 4);
  if (!link::OpenPort(rig.wiring->exchange)) return std::nullopt;
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  while (WallSeconds() - wall0 < seconds) {
    link::AcquisitionCycle(rig.wiring->cycle);
    link::WaitForNextTurn(rig.wiring->cycle);
  }
  const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
  link::ClosePort(rig.program.link);
  return Figures{static_cast<double>(rig.program.cycle.GoodPackCount) / wall, cpu / wall,
                 rig.program.cycle.ErrorCount};
}

}  // namespace

int main(int argc, char** argv) {
  const char* emulator = argc > 1 ? argv[1] : kEmulator;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_line: pass the emulator's path\n");
    return 1;
  }
  struct Case {
    const char* type;
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"lt1", "LT1 clean line", {}},
      {"lt1", "LT1 chatter every 10 ms", {"--chatter", "10"}},
      {"lt1", "LT1 chatter every 20 ms", {"--chatter", "20"}},
      {"lt1", "LT1 chatter every 40 ms", {"--chatter", "40"}},
      {"lt1", "LT1 chatter every 80 ms", {"--chatter", "80"}},
      {"lt1", "LT1 chatter every 200 ms", {"--chatter", "200"}},
      {"lt1",
       "LT1 chatter 10 ms, resumes after 100 ms",
       {"--chatter", "10", "--chatter-resume", "100"}},
      {"lt1", "LT1 a stray byte before every reply", {"--stray-bytes", "1"}},
      {"730", "730 clean line", {}},
      {"730", "730 CCM chatter every 10 ms", {"--chatter", "10"}},
      {"730", "730 CCM chatter every 20 ms", {"--chatter", "20"}},
      {"730", "730 CCM chatter every 40 ms", {"--chatter", "40"}},
  };
  // The exchange's bytes (5 request bytes echoed, a 67-byte reply) at 10 bits each, plus
  // the emulator's 5 ms turnaround: the same for both, which speak the same dialect.
  const double wire_limit = 1.0 / ((5 + 67) * 10.0 / 8192.0 + 0.005);
  std::printf(
      "'93 LT1 and ECM 730 at 8192 baud, 5 ms turnaround, %.0f s each; wire limit %.2f packs/s\n",
      seconds, wire_limit);
  std::printf("  %-38s %-30s %-30s\n", "line", "UpdateTime 0.05", "UpdateTime 0.25");
  for (const Case& c : cases) {
    const std::optional<Figures> fast = Run(emulator, c.type, c.args, 0.05f, seconds);
    const std::optional<Figures> slow = Run(emulator, c.type, c.args, 0.25f, seconds);
    if (!fast || !slow) {
      std::printf("  %-38s (the emulator did not start with these options)\n", c.what);
      continue;
    }
    char left[64], right[64];
    std::snprintf(left, sizeof left, "%.3f of the limit, %.0f err",
                  fast->packs_per_second / wire_limit, static_cast<double>(fast->errors));
    std::snprintf(right, sizeof right, "%.2f/s, %.0f err", slow->packs_per_second,
                  static_cast<double>(slow->errors));
    std::printf("  %-38s %-30s %-30s CPU %.4f / %.4f\n", c.what, left, right, fast->cpu_per_wall,
                slow->cpu_per_wall);
  }
  return 0;
}
