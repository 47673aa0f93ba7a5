// What it costs to show one plot frame through the picture presenters, in Google
// Benchmark's form (--benchmark_filter):
//   EncodeSixel/640, /416, /1280: the frame as sixel bytes at 640 x 480 (a terminal that did
//                   not tell its size), 416 x 312 (xterm's 80 x 25 cells of 6 x 13) and
//                   1280 x 960 (a large window), libsixel with the 16 colours given;
//   KittyPicture:   the frame as a PNG in base64 chunks;
//   SixelLivePass, KittyLivePass: a live plot pass between two redraws of the curves, the
//                   12 values and the last time changed, through the presenter on 80 x 31
//                   cells of 8 x 16 (the blocks of cells that changed);
//   WritePng:       the frame as a PNG file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "pictures/kitty_presenter.hpp"
#include "pictures/png_image.hpp"
#include "pictures/sixel_presenter.hpp"
#include "video/graphics_screen.hpp"

namespace {

using namespace gmecm;

// A plot frame as the plotter draws one: 12 curves of 124 points at 5 pixels a point,
// their legend lines and the numbers of the text rows.
video::GraphicsScreen PlotFrame() {
  video::GraphicsScreen g;
  for (int k = 1; k <= 12; ++k) {
    g.DrawLine(8 * 20 + 10, 16 * k + 279, 640 - 8 * 6 - 30, 16 * k + 279, k);
    g.PutText(k + 18, 1, "Field label of some length", 7, 0);
    g.PutText(k + 18, 46, "  -12.5", 7, 0);
    g.PutText(k + 18, 59, "  112.5", 7, 0);
    g.PutText(k + 18, 73, "   42.0", 7, 0);
    int last_y = 135;
    for (int p = 1; p < 124; ++p) {
      const int y =
          135 - static_cast<int>(120.0f * std::sin(0.05f * static_cast<float>(p + 9 * k)));
      g.DrawLine((p - 1) * 5, last_y, p * 5, y, k);
      last_y = y;
    }
  }
  g.PutText(1, 1, "H=Help", 7, 0);
  g.PutText(30, 1, "10:00:00.0", 7, 0);
  g.PutText(30, 70, "10:04:10.0", 7, 0);
  return g;
}

void EncodeSixel(benchmark::State& state) {
  const video::GraphicsScreen frame = PlotFrame();
  const int width = static_cast<int>(state.range(0));
  const pictures::PictureSize size{width, width * 3 / 4};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string sixel = pictures::EncodeSixel(frame, size);
    bytes = sixel.size();
    benchmark::DoNotOptimize(sixel.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeSixel)->Arg(640)->Arg(416)->Arg(1280)->Unit(benchmark::kMillisecond);

void KittyPicture(benchmark::State& state) {
  const video::GraphicsScreen frame = PlotFrame();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string picture = pictures::KittyPicture(frame.Pixels(), {640, 480}, 1, 0);
    bytes = picture.size();
    benchmark::DoNotOptimize(picture.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(KittyPicture)->Unit(benchmark::kMillisecond);

// Every pass changes the 12 live values and the time of the last point.
template <typename Presenter>
void LivePass(benchmark::State& state) {
  video::GraphicsScreen frame = PlotFrame();
  Presenter presenter(pictures::CellSize{8, 16});
  const pictures::CellArea area{31, 80};
  presenter.Show(frame, area, false);
  std::size_t bytes = 0;
  int pass = 0;
  for (auto _ : state) {
    ++pass;
    for (int k = 1; k <= 12; ++k)
      frame.PutText(k + 18, 73, "  " + std::to_string(1000 + (pass * k) % 9000), 7, 0);
    frame.PutText(30, 70, "10:04:" + std::to_string(10 + pass % 50) + ".0", 7, 0);
    const std::string sent = presenter.Show(frame, area, pass % 20 == 0);  // a redraw now and then
    bytes += sent.size();
    benchmark::DoNotOptimize(sent.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
void SixelLivePass(benchmark::State& state) {
  LivePass<pictures::SixelPresenter>(state);
}
void KittyLivePass(benchmark::State& state) {
  LivePass<pictures::KittyPresenter>(state);
}
BENCHMARK(SixelLivePass)->Unit(benchmark::kMillisecond);
BENCHMARK(KittyLivePass)->Unit(benchmark::kMillisecond);

void WritePng(benchmark::State& state) {
  const video::GraphicsScreen frame = PlotFrame();
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("gmecm-bench-" + std::to_string(::getpid()) + ".png");
  for (auto _ : state) {
    const os::FileResult result = pictures::WritePng(frame, path);
    if (!result.ok) state.SkipWithError(result.message.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(WritePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
