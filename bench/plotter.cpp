// The plotter's costs so far, in Google Benchmark's form (--benchmark_filter):
//   LoadFull730Log: reading a data log of 1000 Full ECM 730 records (249 columns each, as
//                   the program writes them) into points;
//   DrawFrame:      clearing the graphics screen and drawing 12 curves of 124 points at
//                   5 pixels a point, with legend lines and the numbers of the 13 text rows;
//   DrawAsText/25, DrawAsText/30: turning that frame into braille text for a terminal of
//                   25 and of 30 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/graphics_screen.hpp"
#include "platform/text_graphics.hpp"
#include "plotter/log_loader.hpp"

namespace {

using namespace gmecm;

std::string Full730Log(int records) {
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, big\r\nElapsed(s)";
  const int columns = plotter::RecordColumns(20, true);
  for (int c = 2; c <= columns; ++c) text += ",Column " + std::to_string(c);
  text += "\r\n";
  char number[32];
  for (int r = 0; r < records; ++r) {
    std::snprintf(number, sizeof number, "%11.4f,", 0.25 * r);
    text += number;
    for (int b = 1; b <= 63; ++b) text += std::to_string((b * 37 + r) % 256) + ",";
    for (int bit = 0; bit < 160; ++bit) text += (bit + r) % 3 == 0 ? "1," : "0,";
    for (int v = 1; v <= 25; ++v) {
      std::snprintf(number, sizeof number, "%7.1f", 100.0 * std::sin(0.01 * (r + 7 * v)));
      text += number;
      text += v < 25 ? "," : "\r\n";
    }
  }
  return text;
}

void LoadFull730Log(benchmark::State& state) {
  const std::string text = Full730Log(1000);
  for (auto _ : state) {
    const plotter::LoadedLog log = plotter::LoadDataLog(text);
    if (log.Points.size() != 1000) state.SkipWithError("the log did not load");
    benchmark::DoNotOptimize(log.Points.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(LoadFull730Log)->Unit(benchmark::kMillisecond);

void DrawPlotFrame(platform::GraphicsScreen& g) {
  g.Clear(0);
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
}

void DrawFrame(benchmark::State& state) {
  platform::GraphicsScreen g;
  for (auto _ : state) {
    DrawPlotFrame(g);
    benchmark::DoNotOptimize(g.Pixels().data());
  }
}
BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

void DrawAsText(benchmark::State& state) {
  platform::GraphicsScreen g;
  DrawPlotFrame(g);
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const platform::TextPicture picture = platform::DrawAsText(g, rows);
    benchmark::DoNotOptimize(picture.At(1, 1));
  }
}
BENCHMARK(DrawAsText)->Arg(25)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
