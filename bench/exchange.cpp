// Measures the exchange on the real serial port against the virtual ECM at 8192 baud with
// the wire's pace: exchanges per second back to back (for several ECM turnaround times),
// the length of a time-out with a silent ECM, and the CPU seconds this process spends per
// wall second meanwhile (waiting must sleep, not spin).
//
//   bench_exchange [EMULATOR [SECONDS]]
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "config/settings.hpp"
#include "decode/value_table.hpp"
#include "keys/keyboard.hpp"
#include "link/exchange.hpp"
#include "os/clock.hpp"
#include "peripherals/speaker.hpp"
#include "uikit/kit.hpp"
#include "video/text_screen.hpp"

namespace {

using namespace gmecm;

using namespace gmecm::bench;

// Members are built in the order declared, and the later ones take the earlier: keyboard takes
// input, kit takes the screen, keyboard, clock and speaker, and c takes kit, settings, state and
// values. Keep that order when adding or moving a member.
struct Rig {
  os::SystemClock clock;
  SleepingInput input;
  keys::Keyboard keyboard{input};
  video::TextScreen screen;
  Quiet speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};
  config::Settings settings;
  link::LinkState state;
  decode::ValueSlots values{};
  link::LinkContext c{kit, settings, state, values, {}};

  explicit Rig(const std::string& device) {
    settings.EcmMode = 0;
    // Type 2 goes with the emulator's "--ecm 730"; the two must change together.
    settings.EcmType = 2;
    settings.ComPort = 1;
    settings.BaudRate = 8192;
    // ComPort counts from 1 and this array from 0, so port 1 is entry 0.
    state.ComDevices[0] = device;
    state.LinkVerified = 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* emulator = argc > 1 ? argv[1] : kEmulator;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_exchange: no emulator (pass its path)\n");
    return 1;
  }

  std::printf("ECM 730 data pack exchanges at 8192 baud, back to back, %.0f s each:\n", seconds);
  for (const char* turnaround : {"0", "5", "16"}) {
    // Declared before the rig, so it is destroyed after it: the emulator is stopped and reaped
    // only once the rig is gone, on the early returns too.
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive", "--turnaround-ms", turnaround})) return 1;
    Rig rig(ecm.path);
    if (!link::OpenPort(rig.c)) {
      std::fprintf(stderr, "%s\n", rig.state.PortReport.c_str());
      return 1;
    }
    int good = 0, bad = 0;
    // Taken after the port is open, so start-up is left out. The CPU clock covers this process
    // alone, not the emulator.
    const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
    // The time is checked only between exchanges, so the last one may overrun; the rates therefore
    // divide by the measured wall time.
    while (WallSeconds() - wall0 < seconds) {
      link::RunExchange(rig.c);
      (rig.state.LinkStatus == link::kLinkGood ? good : bad) += 1;
    }
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
    // The rate counts good exchanges, the milliseconds average good and failed together. For
    // scale, 72 bytes of 10 bits take 87.9 ms at 8192 baud; with a 5 ms turnaround that is 92.9
    // ms, or about 10.8 a second.
    std::printf(
        "  turnaround %2s ms: %6.2f exchanges/s (%d good, %d failed), %.1f ms each, "
        "%.4f CPU s per wall s\n",
        turnaround, good / wall, good, bad, 1000 * wall / (good + bad), cpu / wall);
  }

  {
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--silent"})) return 1;
    Rig rig(ecm.path);
    link::OpenPort(rig.c);
    // A fixed count instead of a duration, so the wall time divides into whole time-outs.
    const int count = 3;
    const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
    for (int i = 0; i < count; ++i) link::RunExchange(rig.c);
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
    std::printf(
        "silent ECM: %.3f s per failed exchange (600 empty polls and the port reset), "
        "%.4f CPU s per wall s\n",
        wall / count, cpu / wall);
  }
  return 0;
}
