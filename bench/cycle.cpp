// Measures what a live page costs while it runs: a page loop on the acquisition cycle at
// 4 updates per second (UpdateTime 0.25 s) that draws 21 rows of values each turn and sleeps
// in WaitForNextTurn, offline and against the virtual ECM at 8192 baud with the wire's pace.
// Prints CPU seconds per wall second and the updates per second; for comparison also the
// loop without the wait, spinning as fast as it can.
//
//   bench_cycle [EMULATOR [SECONDS]]
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "uikit/picture.hpp"
#include "video/text_screen.hpp"

namespace {

using namespace gmecm;

using namespace gmecm::bench;

// The raw byte page's loop on the program.
struct Rig : ProgramRig {
  explicit Rig(const std::string& device) : ProgramRig(device, 2, 0.25f, 1) {}

  // What the raw byte page draws each turn.
  void Draw() {
    for (int u = 1; u <= 21; ++u) {
      screen.MoveCursor(u + 2, 2);
      screen.PutText(
          uikit::Picture("## = ### _: ", {static_cast<float>(u),
                                          program.decode.ValueTable[static_cast<unsigned>(u)]}),
          false);
    }
  }
};

struct Figures {
  double cpu_per_wall = 0;
  double updates_per_second = 0;
  long turns = 0;
};

Figures RunPage(Rig& rig, double seconds, bool wait) {
  const float exchanges0 = rig.program.cycle.GoodPackCount;
  long turns = 0;
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  while (WallSeconds() - wall0 < seconds) {
    link::AcquisitionCycle(rig.cycle());
    rig.Draw();
    if (wait) link::WaitForNextTurn(rig.cycle());
    ++turns;
  }
  const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
  return {cpu / wall, static_cast<double>(rig.program.cycle.GoodPackCount - exchanges0) / wall,
          turns};
}

void Print(const char* what, const Figures& f, double seconds) {
  std::printf("  %-34s %.5f CPU s per wall s, %.2f updates/s, %.1f turns/s\n", what, f.cpu_per_wall,
              f.updates_per_second, static_cast<double>(f.turns) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const char* emulator = argc > 1 ? argv[1] : kEmulator;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;

  std::printf("Live page loop on the acquisition cycle, UpdateTime 0.25 s, %.0f s each:\n",
              seconds);
  {
    Rig rig("");
    Print("offline, waiting for the turn:", RunPage(rig, seconds, true), seconds);
    Print("offline, spinning (no wait):", RunPage(rig, seconds / 5, false), seconds / 5);
  }
  if (emulator[0] == '\0') {
    std::printf("  (no emulator: pass its path for the ECM mode figures)\n");
    return 0;
  }
  Child ecm;
  if (!Start(ecm, emulator, {"--ecm", "730", "--drive"})) {
    std::fprintf(stderr, "bench_cycle: the emulator did not start\n");
    return 1;
  }
  Rig rig(ecm.path);
  if (!link::OpenPort(rig.wiring->exchange)) {
    std::fprintf(stderr, "bench_cycle: %s\n", rig.program.link.PortReport.c_str());
    return 1;
  }
  Print("ECM 730 at 8192 baud, waiting:", RunPage(rig, seconds, true), seconds);
  Print("ECM 730 at 8192 baud, spinning:", RunPage(rig, seconds / 5, false), seconds / 5);
  if (rig.program.cycle.ErrorCount > 0)
    std::printf("  (%.0f failed exchanges)\n", static_cast<double>(rig.program.cycle.ErrorCount));

  // As fast as the wire allows: UpdateTime 0.05 s is shorter than one exchange, so the
  // cycles run back to back. The limit is the exchange's bytes (5 request bytes echoed, a
  // 67-byte reply) at 10 bits each, plus the emulator's 5 ms turnaround.
  rig.program.settings.UpdateTime = 0.05f;
  const double wire_limit = 1.0 / ((5 + 67) * 10.0 / 8192.0 + 0.005);
  const Figures fast = RunPage(rig, seconds, true);
  std::printf("UpdateTime 0.05 s against the emulator (ECM 730, 8192 baud, 5 ms turnaround):\n");
  std::printf(
      "  %.2f good packs/s of a wire limit of %.2f/s = %.3f of the limit, %.5f CPU s per "
      "wall s\n",
      fast.updates_per_second, wire_limit, fast.updates_per_second / wire_limit, fast.cpu_per_wall);
  return 0;
}
