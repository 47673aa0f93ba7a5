// Measures the summary page on a real terminal: the page runs in a child process whose
// terminal is a pseudo-terminal, and this process reads the screen back through libvterm.
//
//   1. CPU seconds per wall second while the page shows 4 updates per second (UpdateTime
//      0.25 s), offline and, when the virtual ECM was built, against it on its own
//      pseudo-terminal at 8192 baud;
//   2. the time from a key press to the changed screen arriving at the terminal: the space
//      bar resets the trackers, so the RPM row shows the same minimum and maximum once the
//      page has redrawn it.
//
// usage: bench_summary_page [seconds per CPU run] [key presses]
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "keys/keyboard.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "os/clock.hpp"
#include "pages/summary_page.hpp"
#include "peripherals/speaker.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/load_forms.hpp"
#include "shell/program.hpp"
#include "support/emulator.hpp"
#include "support/vterm_screen.hpp"
#include "terminal/terminal.hpp"
#include "video/text_screen.hpp"

namespace {

using namespace gmecm;
using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

config::Settings BenchSettings(bool online) {
  config::Settings s;
  s.LogFileName = "GM010101.csv";
  s.EcmMode = online ? 0 : 1;
  s.BaudRate = 8192;
  s.UpdateTime = 0.25f;
  s.VssFactor = 1;
  s.PassTrigger = 5;
  s.EcmType = 2;
  s.TpsZeroVolts = 0.54f;
  s.TpsWotVolts = 4.5f;
  s.DiskBufferSize = 1;
  s.VehicleWeight = 3500;
  s.ComPort = 1;
  return s;
}

// The child: the summary page on this process's terminal, in a program object wired as
// the main menu wires a page, until Esc. Writes its CPU and wall seconds on the page to
// `report_fd`.
int RunPage(const std::filesystem::path& dir, const std::string& device, int report_fd) {
  os::SystemClock clock;
  video::TextScreen screen;
  terminal::Terminal terminal(screen, clock);
  keys::Keyboard keyboard(terminal);
  const std::unique_ptr<peripherals::Speaker> speaker = peripherals::MakeSpeaker(
      peripherals::SoundMode::kOff, &terminal::Terminal::RingBell, &terminal, clock);
  shell::Program program(screen, keyboard, clock, *speaker, dir);
  program.settings = BenchSettings(!device.empty());
  if (!config::SaveSettings(program.settings, dir).ok()) return 3;
  if (!shell::LoadFormsAndOpenLog(program).empty()) return 4;
  shell::CycleWiring wiring(program);
  if (!device.empty()) {
    program.link.ComDevices[0] = device;
    program.link.LinkVerified = 1;
    program.link.LinksToGo = 0;
    if (!link::OpenPort(wiring.exchange)) return 5;
  }

  const double cpu = CpuSeconds();
  const Clock::time_point start = Clock::now();
  pages::SummaryPage(wiring.cycle, program.page_counters);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string report = std::to_string(CpuSeconds() - cpu) + " " + std::to_string(wall) + "\n";
  if (write(report_fd, report.data(), report.size()) < 0) return 6;
  return 0;
}

// The parent's side of one run.
class PageRun {
 public:
  PageRun(const std::filesystem::path& dir, const std::string& device) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      close(report[0]);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      _exit(RunPage(dir, device, report[1]));
    }
    close(report[1]);
    report_ = report[0];
  }
  ~PageRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  // Reads what the page wrote for up to `ms`, or until `done` holds.
  bool Pump(int ms, const std::function<bool()>& done = {}) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    char buf[8192];
    for (;;) {
      if (done && done()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      vt_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) throw std::runtime_error("write");
  }
  const test::VtermScreen& Screen() const { return vt_; }

  // Esc, then the child's report: CPU seconds, wall seconds.
  std::pair<double, double> Finish() {
    Type("\x1b");
    Pump(2000, [this] { return Exited(); });
    char text[256] = {};
    const ssize_t n = read(report_, text, sizeof text - 1);
    double cpu = -1, wall = -1;
    if (n > 0) std::sscanf(text, "%lf %lf", &cpu, &wall);
    return {cpu, wall};
  }

 private:
  bool Exited() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  test::VtermScreen vt_;
};

// The minimum and maximum of the RPM row (row 18), as the terminal shows them.
std::optional<std::pair<int, int>> RpmRow(const test::VtermScreen& screen) {
  const std::string row = screen.Row(18);
  const std::size_t colon = row.find("Minimum/Maximum");
  if (colon == std::string::npos) return std::nullopt;
  int minimum = 0, maximum = 0;
  if (std::sscanf(row.c_str() + colon, "Minimum/Maximum : %d / %d", &minimum, &maximum) != 2)
    return std::nullopt;
  return std::make_pair(minimum, maximum);
}

bool PageShown(const test::VtermScreen& screen) {
  return screen.Shows("Calculated horsepower") && RpmRow(screen).has_value();
}

void CpuRun(const std::string& what, const std::filesystem::path& dir, const std::string& device,
            double seconds) {
  PageRun run(dir, device);
  if (!run.Pump(10000, [&] { return PageShown(run.Screen()); })) {
    std::printf("%s: the page did not show\n%s\n", what.c_str(), run.Screen().Text().c_str());
    return;
  }
  run.Pump(static_cast<int>(seconds * 1000));
  const bool rate_shown = run.Screen().Shows("Data @");
  const std::string rate = run.Screen().Row(24).substr(29, 22);
  const auto [cpu, wall] = run.Finish();
  std::printf("%s: %.4f CPU s in %.2f s on the page = %.5f CPU s per wall s (goal below 0.02);%s\n",
              what.c_str(), cpu, wall, cpu / wall,
              rate_shown ? (" rate window:" + rate).c_str() : " no rate shown");
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void KeyRun(const std::string& what, const std::filesystem::path& dir, const std::string& device,
            int presses) {
  PageRun run(dir, device);
  if (!run.Pump(10000, [&] { return PageShown(run.Screen()); })) {
    std::printf("%s: the page did not show\n", what.c_str());
    return;
  }
  std::mt19937 random(852);
  std::uniform_int_distribution<int> pause_ms(50, 400);
  std::vector<double> latencies;
  for (int i = 0; i < presses; ++i) {
    // Until the trackers have spread out, a reset would change nothing on the screen.
    if (!run.Pump(8000, [&] {
          const auto rpm = RpmRow(run.Screen());
          return rpm && rpm->first != rpm->second;
        }))
      continue;
    run.Pump(pause_ms(random));  // a press at any point of the update cycle
    const auto rpm = RpmRow(run.Screen());
    if (!rpm || rpm->first == rpm->second) continue;
    const Clock::time_point pressed = Clock::now();
    run.Type(" ");
    if (!run.Pump(2000, [&] {
          const auto now = RpmRow(run.Screen());
          return now && now->first == now->second;
        }))
      continue;
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
  }
  run.Finish();
  if (latencies.empty()) {
    std::printf("%s: no key press measured\n", what.c_str());
    return;
  }
  std::printf(
      "%s: space bar to the reset trackers on the terminal, %zu presses: median %.2f ms, 95th "
      "percentile %.2f ms, worst %.2f ms (goal below 20 ms at the 95th percentile)\n",
      what.c_str(), latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
      *std::max_element(latencies.begin(), latencies.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int presses = argc > 2 ? std::atoi(argv[2]) : 40;
  const auto dir =
      std::filesystem::temp_directory_path() / ("gmecm-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  CpuRun("summary page, offline", dir, "", seconds);
  KeyRun("summary page, offline", dir, "", presses);
  if (gmecm::test::HaveEmulator()) {
    // Packs whose engine speed steps through 800, 900, 1000 and 1100 RPM, so that the
    // trackers spread out again within a second of a reset.
    const auto script = dir / "packs.txt";
    {
      std::FILE* f = std::fopen(script.c_str(), "w");
      for (int rpm_byte : {0x20, 0x24, 0x28, 0x2C}) {
        for (int b = 1; b <= 63; ++b) std::fprintf(f, "%02X ", b == 11 ? rpm_byte : 0x80);
        std::fputc('\n', f);
      }
      std::fclose(f);
    }
    gmecm::test::Emulator ecm({"--ecm", "730", "--script", script.string()});
    if (ecm.path().empty()) {
      std::printf("virtual ECM: no device\n%s\n", ecm.ErrorOutput().c_str());
    } else {
      CpuRun("summary page, virtual ECM 730", dir, ecm.path(), seconds);
      KeyRun("summary page, virtual ECM 730", dir, ecm.path(), presses);
    }
  } else {
    std::printf("virtual ECM not built: the run against it is left out\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
