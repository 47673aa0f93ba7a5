// Measures what the live plot costs while it runs: the plotter (plotter::PlotLog) started
// from the summary page with a layout of 12 fields, answered with DEFAULT.PLT and live data,
// left with Esc after SECONDS. Its passes run the acquisition cycle, the curves are drawn
// again every 3 s and the numbers every pass; the graphics screen is turned into braille
// text whenever it changed, as the text presenter does before it writes to the terminal.
// Prints CPU seconds per wall second, good packs and pictures drawn as text per second,
// offline and against the virtual ECM (ECM 730, 8192 baud) at UpdateTime 0.25 s and 0.05 s,
// at 0.05 s with the sixel presenter instead (640 x 480, its bytes written to /dev/null),
// and at 0.05 s once more without drawing (the plot loop and the cycle alone).
//
//   bench_plot_live [EMULATOR [SECONDS]]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "link/exchange.hpp"
#include "pictures/sixel_presenter.hpp"
#include "pictures/text_graphics.hpp"
#include "plotter/plotter.hpp"
#include "program_rig.hpp"
#include "video/graphics_screen.hpp"

namespace {

using namespace gmecm;
using namespace gmecm::bench;

// How the watched graphics screen is presented when it changed.
enum class Presenting { kNone, kText, kSixel };

// Keys at set wall-clock times; waits sleep on the wake descriptors as the terminal's do,
// and the graphics screen watched is presented whenever it changed.
class TimedKeys final : public keys::InputSource {
 public:
  TimedKeys() : sink_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~TimedKeys() override {
    if (sink_ >= 0) ::close(sink_);
  }
  TimedKeys(const TimedKeys&) = delete;
  TimedKeys& operator=(const TimedKeys&) = delete;

  // The screen to present when it changed, and how; none: nothing is drawn.
  void Watch(const video::GraphicsScreen* graphics, Presenting how) {
    graphics_ = graphics;
    how_ = how;
  }
  void Add(std::string key, double at) { keys_.push_back({std::move(key), at}); }
  long Presented() const { return presented_; }
  // The bytes the sixel presenter wrote.
  double BytesWritten() const { return bytes_written_; }

  std::optional<keys::InputEvent> Poll() override {
    Present();
    if (keys_.empty() || WallSeconds() < keys_.front().at) return std::nullopt;
    std::string key = std::move(keys_.front().key);
    keys_.pop_front();
    return keys::InputEvent(std::move(key));
  }

  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    Present();
    int wait_ms = max_ms;
    if (!keys_.empty()) {
      const double until = std::max(0.0, keys_.front().at - WallSeconds());
      const int key_ms = static_cast<int>(std::ceil(until * 1000));
      wait_ms = wait_ms < 0 ? key_ms : std::min(wait_ms, key_ms);
    }
    sleeping_.WaitForInput(wait_ms, wake_fds);
  }

 private:
  void Present() {
    if (graphics_ == nullptr || !graphics_->Shown() || graphics_->Generation() == generation_)
      return;
    generation_ = graphics_->Generation();
    ++presented_;
    if (how_ == Presenting::kText) {
      const pictures::TextPicture& picture = text_.Draw(*graphics_, 30);
      corner_ = picture.At(1, 1).ch;
      return;
    }
    // A terminal of 31 rows of 8 x 16 cells: the picture at 640 x 480 above the last row.
    const std::string bytes = sixel_.Show(*graphics_, {31, 80}, false);
    bytes_written_ += static_cast<double>(bytes.size());
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(sink_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        std::perror("bench_plot_live: /dev/null");
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  struct Timed {
    std::string key;
    double at;
  };
  const video::GraphicsScreen* graphics_ = nullptr;
  pictures::TextGraphics text_;
  Presenting how_ = Presenting::kNone;
  pictures::SixelPresenter sixel_{pictures::CellSize{8, 16}};
  int sink_ = -1;
  double bytes_written_ = 0;
  keys::SleepingInput sleeping_;
  std::deque<Timed> keys_;
  std::uint64_t generation_ = 0;
  long presented_ = 0;
  char32_t corner_ = 0;  // what the last picture held, so that it is made
};

struct Figures {
  double cpu_per_wall = 0;
  double packs_per_second = 0;
  double presents_per_second = 0;
  double bytes_per_second = 0;
};

// The rig's keyboard reads the timed keys, which watch its graphics screen.
struct PlotRig {
  TimedKeys keys;
  ProgramRig rig;
  PlotRig(const std::string& device, float update_time, const std::filesystem::path& dir,
          Presenting how = Presenting::kText)
      : rig(device, 2, update_time, 4, &keys) {
    if (how != Presenting::kNone) keys.Watch(&rig.program.graphics, how);
    rig.program.kit.work_dir = dir;
  }
};

// One plotter run of `seconds`: DEFAULT.PLT, live data, Esc.
Figures RunPlot(PlotRig& plot, double seconds) {
  const double start = WallSeconds();
  plot.keys.Add("\r", start);
  plot.keys.Add("\r", start);
  plot.keys.Add("\x1b", start + seconds);
  const float packs0 = plot.rig.program.cycle.GoodPackCount;
  const long presented0 = plot.keys.Presented();
  const double bytes0 = plot.keys.BytesWritten();
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  plotter::PlotLog(plot.rig.cycle(), plot.rig.program.graphics);
  const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
  return {cpu / wall, static_cast<double>(plot.rig.program.cycle.GoodPackCount - packs0) / wall,
          static_cast<double>(plot.keys.Presented() - presented0) / wall,
          (plot.keys.BytesWritten() - bytes0) / wall};
}

void Print(const char* what, const Figures& f) {
  std::printf("  %-40s %.5f CPU s per wall s, %.2f good packs/s, %.1f pictures/s\n", what,
              f.cpu_per_wall, f.packs_per_second, f.presents_per_second);
  if (f.bytes_per_second > 0) std::printf("  %-40s %.0f sixel bytes/s\n", "", f.bytes_per_second);
}

}  // namespace

int main(int argc, char** argv) {
  const char* emulator = argc > 1 ? argv[1] : kEmulator;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;

  char pattern[] = "/tmp/bench_plot_live.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("bench_plot_live: mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  {
    std::ofstream layout(dir / "DEFAULT.PLT", std::ios::binary);
    layout << " 12 \r\n";
    for (int v = 64; v <= 75; ++v) layout << " " << v << " \r\n";
  }

  std::printf("Live plot of 12 fields, %.0f s each:\n", seconds);
  {
    PlotRig plot("", 0.25f, dir);
    Print("offline, UpdateTime 0.25 s:", RunPlot(plot, seconds));
  }
  int status = 0;
  if (emulator[0] == '\0') {
    std::printf("  (no emulator: pass its path for the ECM mode figures)\n");
  } else {
    Child ecm;
    if (!Start(ecm, emulator, {"--ecm", "730", "--drive"})) {
      std::fprintf(stderr, "bench_plot_live: the emulator did not start\n");
      status = 1;
    } else {
      struct Run {
        float update_time;
        Presenting how;
        const char* words;
      };
      for (const Run r :
           {Run{0.25f, Presenting::kText, " s:"}, Run{0.05f, Presenting::kText, " s:"},
            Run{0.05f, Presenting::kSixel, " s, sixel:"},
            Run{0.05f, Presenting::kNone, " s, nothing drawn:"}}) {
        PlotRig plot(ecm.path, r.update_time, dir, r.how);
        if (!link::OpenPort(plot.rig.wiring->exchange)) {
          std::fprintf(stderr, "bench_plot_live: %s\n", plot.rig.program.link.PortReport.c_str());
          status = 1;
          break;
        }
        const std::string what =
            "ECM 730, UpdateTime " + std::to_string(r.update_time).substr(0, 4) + r.words;
        Print(what.c_str(), RunPlot(plot, seconds));
        if (plot.rig.program.cycle.ErrorCount > 0)
          std::printf("  (%.0f failed exchanges)\n",
                      static_cast<double>(plot.rig.program.cycle.ErrorCount));
      }
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
