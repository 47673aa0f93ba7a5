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

#include "config/settings.hpp"
#include "decode/value_table.hpp"
#include "link/exchange.hpp"
#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/speaker.hpp"
#include "platform/text_screen.hpp"
#include "uikit/kit.hpp"

namespace {

using namespace gmecm;

#ifdef GMECM_EMULATOR
constexpr const char* kEmulator = GMECM_EMULATOR;
#else
constexpr const char* kEmulator = "";
#endif

// No keys; waits sleep on the wake descriptors as the terminal's do.
struct SleepingInput final : platform::InputSource {
  std::optional<platform::InputEvent> Poll() override { return std::nullopt; }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    std::vector<pollfd> fds;
    for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
    poll(fds.data(), fds.size(), max_ms);
  }
};

struct Quiet final : platform::Speaker {
  void Beep() override {}
  void Tone(double, double) override {}
  void Rest(double) override {}
};

struct Child {
  pid_t pid = -1;
  std::string path;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool Start(Child& child, const char* emulator, std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) return false;
  args.insert(args.begin(), emulator);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], 1);
    close(out[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') child.path += c;
  close(out[0]);
  return !child.path.empty();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Rig {
  platform::SystemClock clock;
  SleepingInput input;
  platform::Keyboard keyboard{input};
  platform::TextScreen screen;
  Quiet speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};
  config::Settings settings;
  link::LinkState state;
  decode::ValueSlots values{};
  link::LinkContext c{kit, settings, state, values, {}};

  explicit Rig(const std::string& device) {
    settings.EcmMode = 0;
    settings.EcmType = 2;
    settings.ComPort = 1;
    settings.BaudRate = 8192;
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
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive", "--turnaround-ms", turnaround})) return 1;
    Rig rig(ecm.path);
    if (!link::OpenPort(rig.c)) {
      std::fprintf(stderr, "%s\n", rig.state.PortReport.c_str());
      return 1;
    }
    int good = 0, bad = 0;
    const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
    while (WallSeconds() - wall0 < seconds) {
      link::RunExchange(rig.c);
      (rig.state.LinkStatus == link::kLinkGood ? good : bad) += 1;
    }
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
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
