// Measures what the link costs the processor and how soon keys show, at UpdateTime 0.05 s
// against the virtual ECM at 8192 baud with the wire's pace (5 ms turnaround):
//
//   1. CPU seconds per wall second on each live page (ECM 730, the screens as the main
//      menu starts them), on the summary page while logging, during a memory dump, and on
//      the link-test screen of a '93 LT1 whose line carries other modules' frames every
//      10 ms (the screen left waiting for the 1 key);
//   2. key latency on the summary page: from a space bar to the next look for input after
//      the page has reset its trackers (where the terminal shows the screen), and from a
//      page digit (1 and 4 in turn, through the main menu's page loop) to the first look
//      for input with the new page's frame on the screen. p50 and p95 of each.
//
// The keys come from an input source of this benchmark at chosen moments; the screen is
// the program's text screen (no terminal: its output is not what is measured here).
//
//   bench_line_cost [EMULATOR [SECONDS [PRESSES [ONLY]]]]   ONLY: the runs whose name holds it
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "config/settings.hpp"
#include "keys/keyboard.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "os/clock.hpp"
#include "os/signals.hpp"
#include "program_rig.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/live_pages.hpp"
#include "shell/load_forms.hpp"
#include "shell/main_menu.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "video/text_screen.hpp"

namespace {

using namespace gmecm;
using namespace gmecm::bench;

// Keys at given moments (wall seconds); every look for input is reported to `on_look`.
class TimedKeys final : public keys::InputSource {
 public:
  struct Key {
    double due;
    std::string text;
  };
  std::deque<Key> keys;
  std::function<void()> on_look;
  std::function<void(const Key&)> on_take;

  std::optional<keys::InputEvent> Poll() override {
    if (keys.empty() || keys.front().due > WallSeconds()) return std::nullopt;
    Key key = keys.front();
    keys.pop_front();
    if (on_take) on_take(key);
    return keys::InputEvent(key.text);
  }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    if (on_look) on_look();
    if (!keys.empty()) {
      const double until_key_ms = (keys.front().due - WallSeconds()) * 1000;
      if (until_key_ms <= 0) return;
      max_ms = std::min(max_ms, static_cast<int>(until_key_ms) + 1);
    }
    std::vector<pollfd> fds;
    fds.push_back({os::SignalWakeFd(), POLLIN, 0});
    for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
    poll(fds.data(), fds.size(), std::max(0, max_ms));
  }
};

// The program in a folder of its own on the real clock, the link taken as made (or not,
// for the link-test screen), with the keys above.
struct Rig {
  os::SystemClock clock;
  TimedKeys input;
  keys::Keyboard keyboard{input};
  video::TextScreen screen;
  Quiet speaker;
  std::filesystem::path dir;
  std::optional<shell::Program> program;

  Rig(const std::string& device, float ecm_type, bool verified) {
    dir = std::filesystem::temp_directory_path() /
          ("gmecm-line-cost-" + std::to_string(getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::create_directories(dir);
    program.emplace(screen, keyboard, clock, speaker, dir);
    shell::SetConstants(*program);
    config::Settings& s = program->settings;
    s.LogFileName = "GM010101.csv";
    SetBenchSettings(s, ecm_type, 0.05f);
    s.EcmMode = 0;
    s.DiskBufferSize = 10;
    if (!config::SaveSettings(s, dir).ok())
      throw std::runtime_error("bench_line_cost: cannot write DEFAULT.DAT in " + dir.string());
    shell::LoadFormsAndOpenLog(*program);
    program->link.ComDevices[0] = device;
    program->link.LinkVerified = verified ? 1 : 0;
    program->link.LinksToGo = verified ? 0 : 1;
  }
  ~Rig() {
    program.reset();
    std::filesystem::remove_all(dir);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool Open() {
    shell::CycleWiring wiring(*program);
    return link::OpenPort(wiring.exchange);
  }

 private:
  static inline int runs_ = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// CPU seconds per wall second of `screen` until Esc after `seconds`; `keys` come first.
double CpuRun(Rig& rig, const std::function<void(shell::Program&)>& screen, double seconds,
              const std::vector<std::string>& keys = {}) {
  const double start = WallSeconds();
  double at = start + 0.2;
  for (const std::string& k : keys) rig.input.keys.push_back({at += 0.05, k});
  rig.input.keys.push_back({start + seconds, "\x1b"});
  const double cpu0 = CpuSeconds();
  screen(*rig.program);
  const double wall = WallSeconds() - start;
  return (CpuSeconds() - cpu0) / wall;
}

bool Shows(const video::TextScreen& screen, int row, const std::string& text) {
  std::string line;
  for (int c = 1; c <= video::kColumns; ++c)
    line.push_back(static_cast<char>(screen.ReadCell(row, c, 0)));
  return line.find(text) != std::string::npos;
}
bool ShowsAnywhere(const video::TextScreen& screen, const std::string& text) {
  for (int row = 1; row <= video::kRows; ++row)
    if (Shows(screen, row, text)) return true;
  return false;
}

void Line(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s p50 %6.1f ms  p95 %6.1f ms  (%zu presses)\n", what, Percentile(ms, 0.5),
              Percentile(ms, 0.95), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* emulator = argc > 1 ? argv[1] : kEmulator;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const int presses = argc > 3 ? std::atoi(argv[3]) : 40;
  const std::string only = argc > 4 ? argv[4] : "";
  auto wanted = [&](const std::string& what) { return what.find(only) != std::string::npos; };
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_line_cost: pass the emulator's path\n");
    return 1;
  }
  std::printf("UpdateTime 0.05 s, 8192 baud, 5 ms turnaround, %.0f s each: CPU s per wall s\n",
              seconds);
  struct Page {
    const char* what;
    void (*run)(shell::Program&);
    std::vector<std::string> keys;
  };
  const Page pages[] = {
      {"raw byte page (1)", shell::RunRawBytePage, {}},
      {"bit status page (2)", shell::RunBitStatusPage, {}},
      {"fuel-trim cell page (3)", shell::RunCellPage, {}},
      {"summary page (4)", shell::RunSummaryPage, {}},
      {"pass page (5)", shell::RunPassPage, {}},
      {"trouble code page (6)", shell::RunTroubleCodePage, {}},
      {"summary page while logging", shell::RunSummaryPage, {"L"}},
      {"memory dump", shell::RunMemoryDumpPage, {"\r", "\r", "\r"}},
  };
  for (const Page& page : pages) {
    if (!wanted(page.what)) continue;
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive"})) return 1;
    Rig rig(ecm.path, 2, true);
    if (!rig.Open()) return 1;
    const double cpu = CpuRun(rig, page.run, seconds, page.keys);
    std::error_code error;
    const auto dumped = std::filesystem::file_size(rig.dir / "dump.bin", error);
    // Good packs of the whole run: the cycle's GoodPackCount starts again whenever the
    // summary page resets its trackers (L among them).
    const link::CycleState& cycle = rig.program->cycle;
    std::printf("  %-44s %.5f  (%.0f good packs, %.0f errors", page.what, cpu,
                static_cast<double>(cycle.ExchangeCount - cycle.ErrorCount),
                static_cast<double>(cycle.ErrorCount));
    if (!error) std::printf(", %.0f bytes dumped", static_cast<double>(dumped));
    std::printf(")\n");
  }
  if (wanted("link-test screen")) {
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "lt1", "--chatter", "10"})) return 1;
    Rig rig(ecm.path, 3, false);
    const double cpu = CpuRun(rig, shell::RunLinkTestScreen, seconds);
    std::printf("  %-44s %.5f\n", "link-test screen, LT1, chatter every 10 ms", cpu);
  }

  std::printf("Key latency, UpdateTime 0.05 s, ECM 730:\n");
  std::mt19937 random(852);
  std::uniform_int_distribution<int> pause_ms(150, 400);
  if (wanted("space bar")) {
    // The space bar: the summary page resets its trackers; the RPM row shows one value
    // twice once it has.
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive"})) return 1;
    Rig rig(ecm.path, 2, true);
    if (!rig.Open()) return 1;
    std::vector<double> latencies;
    double pressed = -1;
    rig.input.on_take = [&](const TimedKeys::Key& key) {
      if (key.text == " ") pressed = key.due;
    };
    rig.input.on_look = [&] {
      if (pressed < 0) return;
      latencies.push_back((WallSeconds() - pressed) * 1000);
      pressed = -1;
    };
    double at = WallSeconds() + 1;
    for (int i = 0; i < presses; ++i)
      rig.input.keys.push_back({at += pause_ms(random) / 1000.0, " "});
    rig.input.keys.push_back({at + 0.5, "\x1b"});
    shell::RunSummaryPage(*rig.program);
    Line("space bar on the summary page", latencies);
  }
  if (wanted("page switch")) {
    // Page digits through the main menu's page loop: 1 and 4 in turn.
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive"})) return 1;
    Rig rig(ecm.path, 2, true);
    if (!rig.Open()) return 1;
    std::vector<double> to_summary, to_raw;
    double pressed = -1;
    std::string digit;
    rig.input.on_take = [&](const TimedKeys::Key& key) {
      if (key.text == "1" || key.text == "4") {
        pressed = key.due;
        digit = key.text;
      }
    };
    rig.input.on_look = [&] {
      if (pressed < 0) return;
      const video::TextScreen& s = rig.screen;
      const bool summary = Shows(s, 1, "Page 4/5") && ShowsAnywhere(s, "Minimum/Maximum");
      const bool raw = Shows(s, 1, "Page 1/5") && Shows(s, 3, "=");
      if ((digit == "4" && summary) || (digit == "1" && raw)) {
        (digit == "4" ? to_summary : to_raw).push_back((WallSeconds() - pressed) * 1000);
        pressed = -1;
      }
    };
    double at = WallSeconds() + 1;
    for (int i = 0; i < presses; ++i)
      rig.input.keys.push_back({at += pause_ms(random) / 1000.0, i % 2 == 0 ? "4" : "1"});
    rig.input.keys.push_back({at + 0.5, "\x1b"});
    shell::PageLoop(*rig.program, 1);
    Line("page 1 -> summary page 4", to_summary);
    Line("summary page 4 -> page 1", to_raw);
  }
  return 0;
}
